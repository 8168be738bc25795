// SPDX-License-Identifier: MIT
// How the conversions read their input: below the read-ahead size by the converting thread itself, in
// small chunks no larger than the input; from it on, and for an input of unknown size, in the full
// chunks, on a second thread unless the process may run on one CPU only. Either way, and either side
// of that size, the outputs are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "conversion.h"
#include "read_ahead.h"
#include "support/reading_support.h"
#include "usable_cpus.h"

namespace {

using tarnwick::TChunkSizes;
using tarnwick::TOutcome;
using namespace tarnwick::testing;

// Below the read-ahead size the converting thread reads, in chunks no larger than the input, nor than
// the small-chunk size; an input that does not tell its size is read ahead all the same.
TEST(ReadingTest, SmallInputIsReadByTheConvertingThreadInChunksNoLargerThanIt) {
  const TChunkSizes sizes;
  const std::size_t limit = static_cast<std::size_t>(sizes.smallChunk);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, limit - 1, limit + 1, 3 * limit}) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, 7);
    const Converted encoded = Encode(bytes, true, sizes);
    ASSERT_TRUE(encoded.outcome.Done());
    EXPECT_EQ(encoded.output, TextFile(bytes, 64));
    EXPECT_EQ(encoded.readers, ThisThread());
    EXPECT_LE(encoded.largestRead, std::max<std::int64_t>(static_cast<std::int64_t>(size + 2) / 3 * 3, 3));
    EXPECT_LE(encoded.largestRead, sizes.smallChunk);

    const std::string text = TextFile(bytes, 64);
    const Converted decoded = Decode(text, true, sizes);
    ASSERT_TRUE(decoded.outcome.Done());
    EXPECT_TRUE(decoded.output == bytes);
    EXPECT_EQ(decoded.readers, ThisThread());
    EXPECT_LE(decoded.largestRead, static_cast<std::int64_t>(text.size()));
    EXPECT_LE(decoded.largestRead, sizes.smallChunk);
  }
  if (tarnwick::UsableCpus() < 2) GTEST_SKIP() << "one CPU here: nothing is read ahead";
  const Converted piped = Encode("Man", false, sizes);
  EXPECT_EQ(piped.output, "TWFu\r\n");
  EXPECT_EQ(piped.readers.count(std::this_thread::get_id()), 0U);
}

// From the read-ahead size on, a second thread reads in the full chunks, unless the process may run
// on one CPU only: then the converting thread reads them.
TEST(ReadingTest, LargeInputIsReadAheadUnlessThereIsOneCpu) {
  TChunkSizes sizes;
  sizes.readAhead = 100000;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(sizes.readAhead), 8);
  const std::string text = TextFile(bytes, 64);
  if (tarnwick::UsableCpus() >= 2) {
    const Converted encoded = Encode(bytes, true, sizes);
    EXPECT_EQ(encoded.output, text);
    EXPECT_EQ(encoded.readers.size(), 1U);
    EXPECT_EQ(encoded.readers.count(std::this_thread::get_id()), 0U);
    EXPECT_EQ(encoded.largestRead, std::min(sizes.encode, (sizes.readAhead + 2) / 3 * 3));
    const Converted decoded = Decode(text, true, sizes);
    EXPECT_TRUE(decoded.output == bytes);
    EXPECT_EQ(decoded.readers.count(std::this_thread::get_id()), 0U);
  }
  const OneCpu pin;
  if (!pin.Pinned()) GTEST_SKIP() << "the test cannot set its CPU affinity";
  EXPECT_EQ(tarnwick::UsableCpus(), 1);
  for (const bool sizeKnown : {true, false}) {
    SCOPED_TRACE(sizeKnown ? "a file" : "a pipe");
    const Converted encoded = Encode(bytes, sizeKnown, sizes);
    EXPECT_EQ(encoded.output, text);
    EXPECT_EQ(encoded.readers, ThisThread());
    EXPECT_EQ(encoded.largestRead, sizeKnown ? (sizes.readAhead + 2) / 3 * 3 : sizes.encode);
    const Converted decoded = Decode(text, sizeKnown, sizes);
    EXPECT_TRUE(decoded.output == bytes);
    EXPECT_EQ(decoded.readers, ThisThread());
    EXPECT_EQ(decoded.largestRead, sizeKnown ? static_cast<std::int64_t>(text.size()) : sizes.decode);
  }
}

// Either side of the read-ahead size the outputs are the same, in lines of 64 and 76 characters and
// in one line: with small sizes whose chunks and buffers end at every sort of place, and with the
// program's chunks (tests/convert/read_ahead_size_test.cpp has the program's read-ahead size itself).
TEST(ReadingTest, OutputsAreTheSameEitherSideOfTheReadAheadSize) {
  ExpectTheSameEitherSideOfTheReadAheadSize(
      {.encode = 48 * 4, .decode = 100, .write = 100, .readAhead = 1000, .smallChunk = 96}, {64, 76, 0});
  TChunkSizes program;
  program.readAhead = 1 << 20;
  ExpectTheSameEitherSideOfTheReadAheadSize(program, {64, 76, 0});
}

// Lines ended by LF alone are the CR LF lines without their CR, for line lengths that split groups
// and that do not, through buffers that end inside a line and after many, from a file and a pipe.
TEST(LineEndTest, LfLinesAreTheCrLfLinesWithoutTheirCr) {
  const auto withoutCr = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  for (const std::size_t size : {0U, 1U, 2U, 3U, 47U, 48U, 49U, 1000U, 5000U}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    for (const std::uint32_t n : {1U, 3U, 4U, 64U, 76U, 0U}) {
      for (const std::size_t write : {4U, 67U, 1000U}) {
        for (const bool sizeKnown : {true, false}) {
          SCOPED_TRACE(std::to_string(size) + " bytes, lines of " + std::to_string(n) +
                       ", a buffer of " + std::to_string(write) + (sizeKnown ? "" : ", a pipe"));
          const Converted lf =
              Encode(bytes, sizeKnown, {.encode = 48 * 4, .write = write, .smallChunk = 96}, n,
                     tarnwick::codec::TLineEnd::kLf);
          ASSERT_TRUE(lf.outcome.Done());
          EXPECT_EQ(lf.output, withoutCr(TextFile(bytes, n)));
        }
      }
    }
  }
}

}  // namespace
