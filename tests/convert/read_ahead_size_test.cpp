// SPDX-License-Identifier: MIT
// The outputs either side of the program's own read-ahead size, where a conversion changes from
// small chunks in one thread to large ones read ahead: files of tens of MiB, hence apart from the
// quick tests, and in lines of 64 characters only (the quick tests have the other lengths).
#include <gtest/gtest.h>

#include "conversion.h"
#include "support/reading_support.h"

namespace {

TEST(ReadAheadSizeTest, OutputsAreTheSameEitherSideOfTheProgramsReadAheadSize) {
  tarnwick::testing::ExpectTheSameEitherSideOfTheReadAheadSize(tarnwick::TChunkSizes{}, {64});
}

}  // namespace
