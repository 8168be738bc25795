// SPDX-License-Identifier: MIT
// The Base64 alphabet, its decoding table and the functions that turn one group of three bytes into
// four characters and back: the plain reference that everything else in the codec builds on.
//
// A text here is a byte string: every character is one code from 0 to 255 (every text the codec sees
// came from bytes, one byte a character). Sizes and positions are 64-bit.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnwick::codec {

namespace detail {

// The codec's own names for its tables; TBase64 publishes them as _STANDARD_ALPHABET and
// _STANDARD_DECODABET (tbase64.h), where their contracts are.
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
inline constexpr std::array<std::int32_t, 127> kDecodabet = MakeDecodabet();

}  // namespace detail

// The constants, the character classes and the group functions of TBase64 (tbase64.h), which adds
// the tables' public names and the whole-text functions on top of them.
class TBase64Tables {
 public:
  TBase64Tables() = delete;

  static constexpr std::int32_t DONT_BREAK_LINES = 8;  // option bit: Encode inserts no line feeds
  static constexpr std::int32_t MAX_LINE_LENGTH = 76;  // characters per line when Encode breaks lines
  static constexpr std::int32_t EQUALS_SIGN = 61;      // the padding character "="
  static constexpr std::int32_t NEW_LINE = 10;         // the line feed that Encode inserts
  static constexpr std::int32_t WHITE_SPACE_ENC = -5;  // decoding-table class of white space
  static constexpr std::int32_t EQUALS_SIGN_ENC = -1;  // decoding-table class of "="
  static constexpr std::int32_t INVALID_ENC = -9;      // decoding-table class of any other character

  // The class of a character code: its low seven bits looked up in the decoding table
  // (TBase64::_STANDARD_DECODABET). The fold also gives 127 (for 127, 255), which the table does not
  // cover: such a code is invalid.
  static constexpr std::int32_t ClassOf(std::uint32_t code) noexcept;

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

constexpr std::int32_t TBase64Tables::ClassOf(std::uint32_t code) noexcept {
  const std::uint32_t low = code & 127U;
  return low < detail::kDecodabet.size() ? detail::kDecodabet[low] : INVALID_ENC;
}

}  // namespace tarnwick::codec
