// SPDX-License-Identifier: MIT
// The lines of the Base64 text file, the one place that knows them.
//
// Written: lines of n Base64 characters, each followed by CR LF (13 10), the last line too; the last
// line holds 1 to n characters, or none for an empty input (which gives exactly 13 10); with n = 0, or
// n at least the text's length, the whole text is one line. No header, trailer or other lines. Asked
// for (TLineEnd::kLf), the lines end with LF (10) alone, as Unix tools write them.
//
// Read: any bytes; the bytes 0, 10 and 13 end lines and vanish when the lines are joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick::codec {

// What ends every written line.
inline constexpr std::uint8_t kLineEnd[] = {13, 10};
inline constexpr std::size_t kLineEndSize = sizeof kLineEnd;

// The characters of every written line but the last, n: 1 to 2147483647, or 0 for the whole text on
// one line. The one type a line length has from the parsers of the window and the command line down
// to the line writer, which alone keeps it: a negative or larger count cannot be made.
class TLineLength {
 public:
  static constexpr std::int64_t kMost = 2147483647;

  // `chars` as a line length; nothing when it is negative or more than kMost.
  static constexpr std::optional<TLineLength> Of(std::int64_t chars) noexcept {
    if (chars < 0 || chars > kMost) return std::nullopt;
    return TLineLength(chars);
  }

  constexpr std::int64_t Chars() const noexcept { return chars_; }
  constexpr bool OneLine() const noexcept { return chars_ == 0; }
  friend constexpr bool operator==(TLineLength, TLineLength) noexcept = default;

 private:
  constexpr explicit TLineLength(std::int64_t chars) noexcept : chars_(chars) {}
  std::int64_t chars_;
};

// What ends each written line: CR LF, the text file's own, or LF alone where asked for.
enum class TLineEnd { kCrLf, kLf };

// The bytes that end a line, and how many.
constexpr const std::uint8_t* LineEndBytes(TLineEnd end) noexcept {
  return end == TLineEnd::kLf ? kLineEnd + 1 : kLineEnd;
}
constexpr std::size_t LineEndSize(TLineEnd end) noexcept {
  return end == TLineEnd::kLf ? 1 : kLineEndSize;
}

// Writes the line end at `out` and returns the byte after it.
inline std::uint8_t* EndLine(std::uint8_t* out) noexcept {
  out[0] = kLineEnd[0];
  out[1] = kLineEnd[1];
  return out + kLineEndSize;
}

// True for the bytes that vanish when the lines of a text are joined.
constexpr bool IsLineBreak(std::uint8_t b) noexcept { return b == 0 || b == 10 || b == 13; }

// How a decoder reads the bytes 0, 10 and 13.
enum class TLineBreaks {
  kWhiteSpace,  // as TBase64::Decode: 10 and 13 are white space like tab and space, 0 is invalid
  kJoined,      // as the text file: all three vanish, and positions count the joined text
};

}  // namespace tarnwick::codec
