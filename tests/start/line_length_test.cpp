// SPDX-License-Identifier: MIT
#include "line_length.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using tarnwick::IntegerValue;
using tarnwick::InvalidLineLengthMessage;

TEST(IntegerValue, ReadsLikeTheLengthField) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"64", 64},
      {"abc", 0},
      {"", 0},
      {" 64", 64},
      {"\t\n\v\f\r 12", 12},
      {"64abc", 64},
      {"$40", 64},
      {"$fF", 255},
      {"$", 0},
      {"$g", 0},
      {"%101", 5},
      {"%102", 2},
      {"%2", 0},
      {"+7", 7},
      {"-5", -5},
      {"-$10", -16},
      {"--5", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},  // 32-bit arithmetic wraps without notice
      {"4294967296", 0},
      {"4294967297", 1},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(IntegerValue(c.text), c.value) << c.text;
}

// A typed number past 2147483647 is too large, whatever the 32-bit arithmetic would wrap it to; a
// negative one is refused; anything else is its IntegerValue.
TEST(TypedLineLength, RefusesWhatWrapsAndWhatIsNegative) {
  const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
      {"64", 64},
      {"abc", 0},
      {"0", 0},
      {"2147483647", 2147483647},
      {"$7FFFFFFF", 2147483647},
      {"2147483648", std::nullopt},
      {"3000000000", std::nullopt},
      {"4294967360", std::nullopt},  // wraps to 64
      {"99999999999", std::nullopt},  // wraps to a positive length too
      {"$100000040", std::nullopt},
      {"%10000000000000000000000000000000001000000", std::nullopt},
      {"-5", std::nullopt},
      {"-0", 0},
      {"-4294967296", std::nullopt},
  };
  for (const auto& [text, length] : cases) {
    const auto typed = tarnwick::TypedLineLength(text);
    EXPECT_EQ(typed ? std::optional<std::int32_t>(static_cast<std::int32_t>(typed->Chars()))
                    : std::nullopt,
              length)
        << text;
  }
}

// The message quotes the field as typed, whatever the number it reads as.
TEST(InvalidLineLengthMessage, QuotesTheFieldAsTyped) {
  EXPECT_EQ(InvalidLineLengthMessage("-5"),
            "The line length \"-5\" is negative. Please enter 0 or more characters per line (0 writes "
            "the whole text on one line).");
  EXPECT_EQ(InvalidLineLengthMessage("2147483648").rfind("The line length \"2147483648\" is too large.", 0), 0U);
  EXPECT_EQ(InvalidLineLengthMessage(" -$10").rfind("The line length \" -$10\" is negative.", 0), 0U);
}

}  // namespace
