// SPDX-License-Identifier: MIT
// The bar of an encoding against a plain model, watched from the output: after each line that ends
// before the text's end it shows (1 / total) * written, at the moment that line is written (not a line
// later), and it is full only once the last byte is written. A debug log that listens gets every
// line's value and changes nothing the bar does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "conversion.h"
#include "line_bar.h"
#include "support/debug_recorder.h"
#include "support/reading_support.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::testing;

// Keeps each value the bar was drawn with, and how many bytes the output held then.
class WatchingProgress final : public TProgress {
 public:
  explicit WatchingProgress(const MemoryOutput& out) : out_(out) {}
  std::vector<std::pair<float, std::size_t>> drawn;

 protected:
  void DrawProgress(float value) override { drawn.emplace_back(value, out_.bytes.size()); }

 private:
  const MemoryOutput& out_;
};

struct Watched {
  std::vector<std::pair<float, std::size_t>> drawn;
  std::vector<std::string> logged;
  std::string output;
};

Watched EncodeWatched(const std::string& bytes, std::uint32_t n, bool logging) {
  WatchedInput in(bytes, true);
  MemoryOutput out;
  WatchingProgress progress(out);
  // The smallest output buffer: each line reaches the output as it ends, four bytes at most behind.
  TChunkSizes sizes;
  sizes.write = 4;
  std::unique_ptr<DebugRecorder> log(logging ? new DebugRecorder : nullptr);
  const TOutcome outcome = EncodeFile(in, out, *codec::TLineLength::Of(n), progress, sizes);
  EXPECT_TRUE(outcome.Done());
  return {progress.drawn, log ? log->texts : std::vector<std::string>{}, out.bytes};
}

TEST(BarTest, TheBarMovesAsLinesAreWrittenAndIsFullOnlyOnceAllIsWritten) {
  for (const std::uint32_t n : {4U, 5U, 64U, 76U}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{5000}}) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", " + std::to_string(size) + " bytes");
      const std::string bytes = RandomBytes(size, 11);
      const Watched quiet = EncodeWatched(bytes, n, false);
      ASSERT_EQ(quiet.output, TextFile(bytes, n));
      // The model: after line k (ending before the text's end), the float sum of 2n per line.
      const auto chars = static_cast<std::int64_t>((size + 2) / 3 * 4);
      const float inverse = 1.0f / static_cast<float>(2 * chars);
      float written = 0.0f;
      int shown = 0;
      std::vector<std::pair<float, std::size_t>> expected = {{0.0f, 0}};
      std::vector<std::string> logged;
      for (std::int64_t k = 1; k * n < chars; ++k) {
        written += static_cast<float>(2 * n);
        const float p = inverse * written;
        char text[32];
        std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(p));
        logged.emplace_back(text);
        if (static_cast<int>(p * 100.0f) == shown) continue;
        shown = static_cast<int>(p * 100.0f);
        expected.emplace_back(p,
                              static_cast<std::size_t>(k) * (n + 2));  // line k written, to 4 bytes
      }
      if (shown != 100) expected.emplace_back(1.0f, quiet.output.size());
      ASSERT_EQ(quiet.drawn.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("drawn value " + std::to_string(k));
        EXPECT_EQ(quiet.drawn[k].first, expected[k].first);
        EXPECT_LE(quiet.drawn[k].second, expected[k].second);
        EXPECT_GE(quiet.drawn[k].second + 4, expected[k].second);
      }
      EXPECT_EQ(quiet.drawn.back(), std::make_pair(1.0f, quiet.output.size()));

      const Watched logging = EncodeWatched(bytes, n, true);
      EXPECT_EQ(logging.drawn, quiet.drawn);
      EXPECT_EQ(logging.logged, logged);
    }
  }
}

// Past the exact range of its float sum, where the sum of lines of one character stops growing at
// once (2^25 plus 2 rounds back to 2^25), a listening log still gets every line's value; the bar
// takes no step for them.
TEST(BarTest, PastItsSumsExactRangeAListeningLogGetsEveryLine) {
  MemoryOutput out;
  WatchingProgress progress(out);
  const codec::TLineLength one = *codec::TLineLength::Of(1);
  const std::int64_t exact = std::int64_t{1} << 24;  // lines of 2 before the sum leaves its range
  TLineBar bar(progress, one, exact * 4);
  bar.LinesEnded(exact, 0);
  const std::size_t drawn = progress.drawn.size();
  DebugRecorder log;
  bar.LinesEnded(3, exact);
  const std::string value = "0.250000000";  // 2^25 / (2 * 2^26)
  EXPECT_EQ(log.texts, std::vector<std::string>(3, value));
  EXPECT_EQ(progress.drawn.size(), drawn);
}

}  // namespace
