// SPDX-License-Identifier: MIT
#include "line_length.h"

#include <algorithm>

namespace tarnwick {

namespace {

// What a text's digits say, read as IntegerValue reads them: the sign, the value in 32-bit
// arithmetic that wraps, and the number itself in 64 bits, held at 2^32 once it passes it.
struct TDigits {
  bool negative = false;
  std::uint32_t wrapped = 0;
  std::uint64_t magnitude = 0;
};

TDigits ReadDigits(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == '\t' || text[i] == '\n' || text[i] == '\v' || text[i] == '\f' ||
                   text[i] == '\r' || text[i] == ' ')) {
    ++i;
  }
  TDigits digits;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    digits.negative = text[i] == '-';
    ++i;
  }
  std::uint32_t base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < n && text[i] == '%') {
    base = 2;
    ++i;
  }
  constexpr std::uint64_t kHeld = 1ULL << 32;
  for (; i < n; ++i) {
    const char c = text[i];
    std::uint32_t digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    if (digit >= base) break;
    digits.wrapped = digits.wrapped * base + digit;  // unsigned: wraps without notice
    digits.magnitude = std::min(digits.magnitude * base + digit, kHeld);
  }
  return digits;
}

}  // namespace

std::optional<codec::TLineLength> TypedLineLength(std::string_view text) {
  const TDigits digits = ReadDigits(text);
  if (digits.negative && digits.magnitude > 0) return std::nullopt;
  return codec::TLineLength::Of(static_cast<std::int64_t>(digits.magnitude));
}

std::int32_t IntegerValue(std::string_view text) {
  const TDigits digits = ReadDigits(text);
  return static_cast<std::int32_t>(digits.negative ? 0U - digits.wrapped : digits.wrapped);
}

std::string InvalidLineLengthMessage(std::string_view typed) {
  // A number past the 32-bit range wraps to a negative one: say so in the user's own terms.
  const std::size_t first = typed.find_first_not_of(" \t\n\v\f\r");
  const bool minus = first != std::string_view::npos && typed[first] == '-';
  return "The line length \"" + std::string(typed) + (minus ? "\" is negative." : "\" is too large.") +
         " Please enter 0 or more characters per line (0 writes the whole text on one line).";
}

}  // namespace tarnwick
