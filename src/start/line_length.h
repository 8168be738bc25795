// SPDX-License-Identifier: MIT
// The "characters per line" value: how the typed text is read, which values are refused, and the
// message that says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec.h"

namespace tarnwick {

// The integer value of a text: leading tab, line feed, vertical tab, form feed, carriage return and
// space are skipped; then at most one "+" or "-"; then "$" and hexadecimal digits, "%" and binary
// digits, or decimal digits, up to the first character that is no digit of that base. No digits give
// 0. The arithmetic is 32-bit and wraps without notice; the sign is applied at the end.
std::int32_t IntegerValue(std::string_view text);

// The line length that the text typed in the field asks for: its IntegerValue, or nothing when that
// is refused: a negative number, or one whose digits name more than 2147483647 (which the 32-bit
// arithmetic would wrap to some other length: "4294967360" to 64).
std::optional<codec::TLineLength> TypedLineLength(std::string_view text);

// The message for a line length that is not valid, quoting it as `typed`: "-5", or a number too large
// for 32 bits, which reads as negative.
std::string InvalidLineLengthMessage(std::string_view typed);

}  // namespace tarnwick
