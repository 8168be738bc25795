// SPDX-License-Identifier: MIT
// The Base64 codec: the standard alphabet with "=" padding, for whole texts.
//
// A text here is a byte string: every character is one code from 0 to 255. A byte array is a vector
// of bytes. Sizes and positions are 64-bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base64_decoder.h"
#include "groups.h"

namespace tarnwick::codec {

using ByteArray = std::vector<std::uint8_t>;

// A holder of functions and constants; it has no instances. The constants and the group functions
// encode3to4 and decode4to3 come from TBase64Tables.
class TBase64 : public TBase64Tables {
 public:
  TBase64() = delete;

  // Character k encodes the 6-bit value k.
  static constexpr std::string_view _STANDARD_ALPHABET = detail::kAlphabet;

  // Indexed by the codes 0 to 126: the 6-bit value of an alphabet character, EQUALS_SIGN_ENC for "=",
  // WHITE_SPACE_ENC for tab, line feed, carriage return and space, INVALID_ENC for the rest. Built at
  // compile time and never changed.
  static constexpr const std::array<std::int32_t, 127>& _STANDARD_DECODABET = detail::kDecodabet;

  // Encodes the `count` bytes at data + offset. Unless `options` holds DONT_BREAK_LINES, a line feed
  // follows every MAX_LINE_LENGTH characters produced by whole groups of three bytes (so a text that
  // ends on such a boundary ends with a line feed; the final partial group never adds one). The last
  // one or two bytes are padded with "=". count 0 gives the empty text; a negative count is treated
  // as 0.
  static std::string Encode(const std::uint8_t* data, std::int64_t count, std::int64_t offset,
                            std::int32_t options);

  // Decodes the characters of `text` from `offset` to its end. Only the low seven bits of a code
  // count; white space is skipped; a "=" in the fourth place of a group ends the decoding (the rest
  // is ignored); one to three characters left over at the end are dropped. An invalid character gives
  // an empty array and passes "Bad Base64 input character at I: C" to the debug log, so an invalid text
  // cannot be told from an empty one: use the overload with `error` to learn which.
  static ByteArray Decode(std::string_view text, std::int64_t offset, std::int32_t options);
  // As above; `error` (not null) receives where the text failed, or failed = false.
  static ByteArray Decode(std::string_view text, std::int64_t offset, std::int32_t options,
                          TDecodeError* error);
};

}  // namespace tarnwick::codec
