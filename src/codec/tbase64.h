// The Base64 codec: the standard alphabet with "=" padding.
//
// A text here is a byte string: every character is one code from 0 to 255 (every text the codec sees
// came from bytes, one byte a character). A byte array is a vector of bytes. Sizes and positions are
// 64-bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using ByteArray = std::vector<std::uint8_t>;

namespace tarnwick::detail {

inline constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int32_t, 127> MakeDecodabet() noexcept {
  std::array<std::int32_t, 127> table{};
  for (auto& entry : table) entry = -9;
  for (std::size_t k = 0; k < kAlphabet.size(); ++k) {
    table[static_cast<std::uint8_t>(kAlphabet[k])] = static_cast<std::int32_t>(k);
  }
  table[9] = table[10] = table[13] = table[32] = -5;
  table[61] = -1;
  return table;
}

}  // namespace tarnwick::detail

// Where and why a text failed to decode.
struct TDecodeError {
  bool failed = false;
  std::int64_t position = 0;  // index of the bad character in the decoded text
  std::uint8_t code = 0;      // its full code (not folded to seven bits)

  // "Bad Base64 input character at <position>: <code>", or the empty string when nothing failed.
  std::string Text() const;
};

// A holder of functions and constants; it has no instances.
class TBase64 {
 public:
  TBase64() = delete;

  static constexpr std::int32_t DONT_BREAK_LINES = 8;  // option bit: Encode inserts no line feeds
  static constexpr std::int32_t MAX_LINE_LENGTH = 76;  // characters per line when Encode breaks lines
  static constexpr std::int32_t EQUALS_SIGN = 61;      // the padding character "="
  static constexpr std::int32_t NEW_LINE = 10;         // the line feed that Encode inserts
  static constexpr std::int32_t WHITE_SPACE_ENC = -5;  // decoding-table class of white space
  static constexpr std::int32_t EQUALS_SIGN_ENC = -1;  // decoding-table class of "="
  static constexpr std::int32_t INVALID_ENC = -9;      // decoding-table class of any other character

  // Character k encodes the 6-bit value k.
  static constexpr std::string_view _STANDARD_ALPHABET = tarnwick::detail::kAlphabet;

  // Indexed by the codes 0 to 126: the 6-bit value of an alphabet character, EQUALS_SIGN_ENC for "=",
  // WHITE_SPACE_ENC for tab, line feed, carriage return and space, INVALID_ENC for the rest. Built at
  // compile time and never changed.
  static constexpr std::array<std::int32_t, 127> _STANDARD_DECODABET =
      tarnwick::detail::MakeDecodabet();

  // The class of a character code: its low seven bits looked up in _STANDARD_DECODABET. The fold also
  // gives 127 (for 127, 255), which the table does not cover: such a code is invalid.
  static constexpr std::int32_t ClassOf(std::uint32_t code) noexcept;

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

  // Encodes the `count` bytes (1 to 3) at data + offset into four characters at out[outOffset]
  // onwards, padded with "="; any other count writes nothing. Returns out. `options` is ignored.
  static std::uint8_t* encode3to4(const std::uint8_t* data, std::int64_t offset, std::int32_t count,
                                  std::uint8_t* out, std::int64_t outOffset, std::int32_t options);

  // Reads the four characters (codes below 128) at group[offset] and writes one byte (when the third
  // is "="), two (when the fourth is "=") or three at out[outOffset] onwards; returns how many. A "="
  // in the first or second place is not rejected: its class masked to eight bits (255) is shifted in
  // like a value. `options` is ignored.
  static std::int32_t decode4to3(const std::uint8_t* group, std::int64_t offset, std::uint8_t* out,
                                 std::int64_t outOffset, std::int32_t options);
};

constexpr std::int32_t TBase64::ClassOf(std::uint32_t code) noexcept {
  const std::uint32_t low = code & 127U;
  return low < _STANDARD_DECODABET.size() ? _STANDARD_DECODABET[low] : INVALID_ENC;
}
