// SPDX-License-Identifier: MIT
#include "line_bar.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "progress.h"
#include "codec.h"

namespace tarnwick {

TLineBar::TLineBar(TProgress& progress, const codec::TLineLength& length, std::int64_t totalChars)
    : progress_(progress),
      length_(length),
      total_(totalChars),
      inverse_(1.0f / static_cast<float>(2 * totalChars)) {
  // The float sum of 2n steps stays exact while it is below 2^(24 + the trailing zero bits of 2n).
  if (N() > 0) {
    exactLimit_ = std::int64_t{1} << (24 + std::countr_zero(static_cast<std::uint64_t>(2 * N())));
  }
}

void TLineBar::LinesEnded(std::int64_t lines, std::int64_t before) {
  const std::int64_t n = N();
  if (n <= 0) return;
  // Line k (from 1) ends at before + k * n: it moves the bar when that is below the total.
  const std::int64_t steps = std::clamp<std::int64_t>((total_ - 1 - before) / n, 0, lines);
  // While the sum is exact, the value after line k of these is known at once,
  // inverse_ * (exactWritten_ + 2nk), and it never falls as k grows: a step changes the bar only
  // where its percentage changes. Those lines are found by bisection, and only they are stepped to.
  if (exactLimit_ > 0 && exactWritten_ + steps * 2 * n <= exactLimit_) {
    const std::int64_t start = exactWritten_;
    const auto valueAfter = [&](std::int64_t k) {
      return inverse_ * static_cast<float>(start + k * 2 * n);
    };
    // A debug log that listens only watches: it gets every line's value, the bar the same steps.
    if (DebugLogEnabled()) {
      for (std::int64_t k = 1; k <= steps; ++k) Log(valueAfter(k));
    }
    const auto percentAfter = [&](std::int64_t k) { return static_cast<int>(valueAfter(k) * 100.0f); };
    for (std::int64_t done = 0; done < steps && percentAfter(steps) != progress_.ShownPercent();) {
      const int shown = progress_.ShownPercent();
      std::int64_t low = done + 1;  // the first line after `done` that shows another percentage
      std::int64_t high = steps;
      while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (percentAfter(middle) != shown) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      progress_.SetProgress(valueAfter(low));
      done = low;
    }
    exactWritten_ = start + steps * 2 * n;
    written_ = static_cast<float>(exactWritten_);
    return;
  }
  // Past that, the sum is taken line by line as it rounds, in a tight loop: the bar is called only
  // where its percentage changes (it filters the same values itself), and not at all once the sum
  // has stopped growing (2n below half a unit of its last place), which it does for good. A file of
  // gigabytes has tens of millions of lines there.
  const float step = static_cast<float>(2 * n);
  const bool log = DebugLogEnabled();
  for (std::int64_t k = 0; k < steps; ++k) {
    const float next = written_ + step;
    if (next == written_ && !log) break;
    written_ = next;
    if (exactLimit_ > 0) {
      exactWritten_ += 2 * n;
      if (exactWritten_ > exactLimit_) exactLimit_ = 0;  // the float sum may round from here on
    }
    const float p = inverse_ * written_;
    if (log) Log(p);
    if (static_cast<int>(p * 100.0f) != progress_.ShownPercent()) progress_.SetProgress(p);
  }
}

void TLineBar::Finish() { progress_.SetProgress(1.0f); }

void TLineBar::Log(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(value));
  DebugLog(text);
}

}  // namespace tarnwick
