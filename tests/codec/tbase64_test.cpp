// SPDX-License-Identifier: MIT
// TBase64's known answers, run once for every implementation of the codec this machine supports.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "support/kernel_names.h"
#include "support/random_bytes.h"
#include "support/debug_recorder.h"

namespace {

using tarnwick::testing::RandomBytes;
using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::testing::KernelNames;
using tarnwick::codec::TDecodeError;
using tarnwick::codec::ForceKernel;
using tarnwick::testing::DebugRecorder;

// A literal passed here ends at its first zero byte when it becomes a string_view, so expected
// results that hold a zero byte are written as byte lists instead.
ByteArray Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Views the characters as unsigned bytes, and takes the length from the view so that embedded zero
// bytes are encoded too. The size goes before the offset, which is 0.
std::string EncodeOf(std::string_view s, std::int32_t options) {
  return TBase64::Encode(reinterpret_cast<const std::uint8_t*>(s.data()),
                         static_cast<std::int64_t>(s.size()), 0, options);
}

// The parameter is a kernel name, so each TEST_P body runs once for every name in KernelNames().
class CodecTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so a refused kernel fails here rather
  // than passing on the work of another.
  void SetUp() override { ASSERT_TRUE(ForceKernel(GetParam())); }
  void TearDown() override { ForceKernel(""); }
};

TEST(DecodingTable, HasTheClassOfEveryCode) {
  // 127 entries cover the codes 0 to 126.
  static_assert(TBase64::_STANDARD_DECODABET.size() == 127);
  const auto& t = TBase64::_STANDARD_DECODABET;
  for (int c = 0; c < 127; ++c) {
    // Invalid unless a line below says otherwise. The conditions don't overlap, so their order
    // does not matter. For example "a" (97) gives 26, "z" (122) gives 51 and "0" (48) gives 52.
    int expected = -9;
    if (c == 9 || c == 10 || c == 13 || c == 32) expected = -5;
    if (c == 61) expected = -1;
    if (c == 43) expected = 62;
    if (c == 47) expected = 63;
    if (c >= 48 && c <= 57) expected = c - 48 + 52;
    if (c >= 65 && c <= 90) expected = c - 65;
    if (c >= 97 && c <= 122) expected = c - 97 + 26;
    EXPECT_EQ(t[static_cast<std::size_t>(c)], expected) << "code " << c;
  }
  // The fold to seven bits also gives 127 (from 127 and 255), which the table lacks: invalid.
  EXPECT_EQ(TBase64::ClassOf(127), -9);
  EXPECT_EQ(TBase64::ClassOf(255), -9);
  // 193 loses its top bit and becomes 65, which is "A", the value 0.
  EXPECT_EQ(TBase64::ClassOf(193), 0);
}

TEST_P(CodecTest, EncodesKnownAnswers) {
  struct Case {
    std::string in;
    std::int32_t options;
    std::string out;
  };
  // 57 bytes are 19 whole groups, which is 19 * 4 = 76 characters: exactly one full line.
  const std::string m57(57, 'M');
  const std::string line76 = EncodeOf(m57, TBase64::DONT_BREAK_LINES);
  ASSERT_EQ(line76.size(), 76U);
  // 56 bytes are 18 whole groups (72 characters) and two bytes more, so no line is filled by whole
  // groups and "TU0=" ends the text without a line feed.
  const Case cases[] = {
      {"", 0, ""},
      {"M", 0, "TQ=="},
      {"Ma", 0, "TWE="},
      {"Man", 0, "TWFu"},
      {"Many hands make light work.", TBase64::DONT_BREAK_LINES,
       "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"},
      {std::string("\0\xff\xfe", 3), 0, "AP/+"},
      // A line feed follows every 76 characters of whole groups, even at the very end...
      {m57, 0, line76 + "\n"},
      {m57 + m57, 0, line76 + "\n" + line76 + "\n"},
      // ...but never after a final partial group, and never with DONT_BREAK_LINES.
      {std::string(56, 'M'), 0, line76.substr(0, 72) + "TU0="},
      {m57 + "M", 0, line76 + "\nTQ=="},
      {m57, TBase64::DONT_BREAK_LINES, line76},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeOf(c.in, c.options), c.out) << "input of " << c.in.size() << " bytes";
  }
}

// Both numbers are integers, so the compiler would not catch a swap. Here count 3 at offset 2
// selects "Man"; read the other way round, the call would select "an" and give "YW4=".
TEST_P(CodecTest, EncodeTakesCountBeforeOffset) {
  const std::string data = "xxManyy";
  EXPECT_EQ(TBase64::Encode(reinterpret_cast<const std::uint8_t*>(data.data()), 3, 2, 0), "TWFu");
  EXPECT_EQ(TBase64::Encode(reinterpret_cast<const std::uint8_t*>(data.data()), 0, 2, 0), "");
}

TEST(GroupFunctions, EncodeAndDecodeOneGroup) {
  const std::uint8_t data[] = {'x', 'M', 'a', 'n'};
  // The dots on either side of the four characters show a write outside the group.
  std::uint8_t out[6] = {'.', '.', '.', '.', '.', '.'};
  // The pointer returned is the start of the array passed in, not the place at the destination
  // offset.
  EXPECT_EQ(TBase64::encode3to4(data, 1, 3, out, 1, 0), out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), ".TWFu.");
  TBase64::encode3to4(data, 1, 1, out, 1, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), ".TQ==.");
  // These calls rely on the ".TQ==." left in the buffer by the call above.
  for (int count : {0, 4, -1}) {  // nothing is written
    TBase64::encode3to4(data, 1, count, out, 1, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), ".TQ==.");
  }

  struct Case {
    std::string group;
    ByteArray bytes;
  };
  // In "A=AA" the 255 is shifted left by 12, giving 0x0FF000 and so the bytes 0F F0 00. In "==AA"
  // the first 255, shifted by 18, also fills the top bits, and the low 24 bits are FFF000.
  const Case cases[] = {
      {"TWFu", Bytes("Man")},
      {"TWE=", Bytes("Ma")},
      {"TQ==", Bytes("M")},
      {"TW=u", Bytes("M")},  // a third-place "=" yields one byte whatever follows
      // "=" in the first or second place is shifted in as 255.
      {"==AA", {0xFF, 0xF0, 0x00}},
      {"A=AA", {0x0F, 0xF0, 0x00}},
  };
  for (const auto& c : cases) {
    std::uint8_t bytes[5] = {};
    const auto* g = reinterpret_cast<const std::uint8_t*>(c.group.data());
    const std::int32_t n = TBase64::decode4to3(g, 0, bytes, 1, 0);
    // Compares just the bytes that the returned count covers, starting at the destination offset
    // of 1.
    EXPECT_EQ(ByteArray(bytes + 1, bytes + 1 + n), c.bytes) << c.group;
  }
}

TEST_P(CodecTest, DecodesKnownAnswers) {
  struct Case {
    std::string text;
    ByteArray bytes;
  };
  // The literals with \xA0 and \x89 are split before "Fu" because a hex escape would otherwise
  // take the "F" as another digit.
  const Case cases[] = {
      {"", {}},
      {"TWFu", Bytes("Man")},
      {"TWE=", Bytes("Ma")},
      {"TQ==", Bytes("M")},
      {"TWFu TWE=", Bytes("ManMa")},
      {"\tT W\r\nF u ", Bytes("Man")},
      {"TQ", {}},                         // a partial group at the end is dropped
      {"TWFuTQ", Bytes("Man")},
      {"TW=uTWFu", Bytes("MMan")},        // decoding goes on after a third-place "="
      {"TWE=TWFu", Bytes("Ma")},          // a fourth-place "=" ends it...
      {"TQ==!!!!", Bytes("M")},           // ...and what follows does not count, valid or not
      {"\xC1\xC1\xC1\xC1", {0, 0, 0}},    // 193 reads as "A"
      {"TQ\xBD\xBD", Bytes("M")},         // 189 as "="
      {"TW\xA0" "Fu", Bytes("Man")},         // 160 as a space
      {"TW\x89" "Fu", Bytes("Man")},         // 137 as a tab
      {"==AA", {0xFF, 0xF0, 0x00}},
  };
  for (const auto& c : cases) {
    TDecodeError error;
    EXPECT_EQ(TBase64::Decode(c.text, 0, 0, &error), c.bytes) << c.text;
    // An empty result alone is ambiguous: "TQ" gives one without being an error, so the flag is
    // checked as well.
    EXPECT_FALSE(error.failed) << c.text;
  }
}

TEST_P(CodecTest, RejectsInvalidCharactersWithTheirPosition) {
  struct Case {
    std::string text;
    std::int64_t offset;
    std::string message;
  };
  // The number after the colon is the byte as it stands in the text, before the fold to seven
  // bits: 255 is reported as 255, not 127. The text with a zero byte needs its explicit length, or
  // it would end at "TW".
  const Case cases[] = {
      {"TWF!", 0, "Bad Base64 input character at 3: 33"},
      {"\x80TWFu", 0, "Bad Base64 input character at 0: 128"},
      {"TWFu\x7f", 0, "Bad Base64 input character at 4: 127"},
      {"TWFu\xff", 0, "Bad Base64 input character at 4: 255"},
      {"TWFu-", 0, "Bad Base64 input character at 4: 45"},
      {std::string("TW\0u", 4), 0, "Bad Base64 input character at 2: 0"},
      {"!!TWF.", 2, "Bad Base64 input character at 5: 46"},  // positions count from the text's start
  };
  for (const auto& c : cases) {
    // Made anew for each case and before the decoding, so it holds this case's message alone.
    DebugRecorder log;
    TDecodeError error;
    EXPECT_TRUE(TBase64::Decode(c.text, c.offset, 0, &error).empty()) << c.message;
    EXPECT_TRUE(error.failed);
    EXPECT_EQ(error.Text(), c.message);
    EXPECT_EQ(log.texts, std::vector<std::string>{c.message});
    // Without an error to fill in, the result is still empty. This call comes after the log is
    // compared, so a message from it cannot upset that check.
    EXPECT_TRUE(TBase64::Decode(c.text, c.offset, 0).empty());
  }
  // The two characters before the offset would be invalid if they were read.
  EXPECT_EQ(TBase64::Decode("!!TWFu", 2, 0), Bytes("Man"));
}

TEST_P(CodecTest, RoundTripsEverySizeWithAndWithoutLineFeeds) {
  // Long enough for the bulk paths: several lines of 76 and every length up to a few thousand.
  const ByteArray data = RandomBytes<ByteArray>(3000, 7);
  // Every length up to 300, then steps of 37. As 37 is one more than a multiple of 3, the steps go
  // on through all three sizes of final group.
  for (std::int64_t n = 0; n <= 3000; n += (n < 300 ? 1 : 37)) {
    for (std::int32_t options : {0, TBase64::DONT_BREAK_LINES}) {
      const std::string text = TBase64::Encode(data.data(), n, 0, options);
      // Counts whole groups only, since a partial one earns no line feed: 56 bytes give 72 / 76 =
      // 0, and 57 give 76 / 76 = 1, for a text of 77 characters.
      const std::int64_t wrapped = options == 0 ? (n / 3 * 4) / 76 : 0;
      ASSERT_EQ(static_cast<std::int64_t>(text.size()), (n + 2) / 3 * 4 + wrapped) << n;
      ASSERT_EQ(TBase64::Decode(text, 0, 0), ByteArray(data.begin(), data.begin() + n)) << n;
    }
  }
}

TEST(CodecKernels, ReferenceIsAlwaysThereAndUnknownNamesAreRefused) {
  const auto names = KernelNames();
  // At least one kernel besides the reference is expected on the machine that runs this.
  ASSERT_GE(names.size(), 2U);
  EXPECT_EQ(names[0], "reference");
  EXPECT_FALSE(ForceKernel("no-such-kernel"));
  EXPECT_TRUE(ForceKernel(""));
}

// The kernel's name becomes the end of the test's name, so gtest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryKernel, CodecTest, ::testing::ValuesIn(KernelNames()),
                         [](const auto& p) { return p.param; });

}  // namespace
