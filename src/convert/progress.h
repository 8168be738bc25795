// SPDX-License-Identifier: MIT
// Where a conversion shows how far it is: a bar of 0 to 100 percent in the window, a line on the
// terminal for the command line.
#pragma once

#include <cstdint>

namespace tarnwick {

class TProgress {
 public:
  virtual ~TProgress() = default;

  // Sets the bar to `value` (0 to 1), shown as trunc(value * 100) percent. The bar is redrawn (through
  // DrawProgress) only when that percentage changes: the one place that filters.
  void SetProgress(float value);

  // The percentage the bar shows now; -1 before the first value.
  int ShownPercent() const noexcept { return shownPercent_; }

  // After each piece of the input is converted and its output handed to the output stream: `bytes`
  // of the input are done so far, whether its size is known or not. A measure of the work itself,
  // beside the bar's value (which follows the lines of a text as single-precision sums, and may stand
  // still where such a sum stops growing). Does nothing here.
  virtual void Converted(std::int64_t /*bytes*/) {}

  // The conversion waits for the input's next bytes (`waiting`), or has them: called before and after
  // each read, from the converting thread. A pipe whose writer stalls keeps it waiting. Does nothing
  // here.
  virtual void Waiting(bool /*waiting*/) {}

  // The whole output is written and is now made durable and put in place: the sync of a large output
  // may keep the disk busy for a while. Does nothing here.
  virtual void Committing() {}

 protected:
  // Shows `value` on the bar and redraws it at once.
  virtual void DrawProgress(float value) = 0;

 private:
  int shownPercent_ = -1;
};

}  // namespace tarnwick
