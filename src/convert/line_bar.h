// SPDX-License-Identifier: MIT
// The bar while a text is written as lines: after each line that ends before the text's end, the bar
// moves to (1 / (2 * total)) * written, computed in single precision, where written is a float sum of
// 2n for each line so far (n the line length, total the text's length in characters). A debug log that
// listens gets each value, formatted as "%#.9g"; it only watches: the bar takes the same steps whether
// it listens or not. The bar itself is redrawn only when its percentage changes.
#pragma once

#include <cstdint>

#include "text_layout.h"

namespace tarnwick {

class TProgress;

class TLineBar {
 public:
  // Lines of `length` characters, which the line writer that owns this bar keeps (it must outlive the
  // bar); `totalChars` the text's length, or -1 when it is not known: the bar then stays where it is
  // until Finish().
  TLineBar(TProgress& progress, const codec::TLineLength& length, std::int64_t totalChars);

  // `lines` lines of n characters have just ended, the first of them starting at character `before`
  // of the text; those that end before the text's end move the bar.
  void LinesEnded(std::int64_t lines, std::int64_t before);

  // The text is written: the bar goes to 1.
  void Finish();

 private:
  static void Log(float value);  // passes a value of the bar to the debug log

  std::int64_t N() const noexcept { return length_.Chars(); }

  TProgress& progress_;
  const codec::TLineLength& length_;
  const std::int64_t total_;
  const float inverse_;
  float written_ = 0.0f;
  std::int64_t exactWritten_ = 0;  // written_ as an integer while exactLimit_ > 0
  std::int64_t exactLimit_ = 0;    // 0 once the float sum may have rounded
};

}  // namespace tarnwick
