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

  // For an input whose size is not known (a pipe, a file of /proc), which gives the bar nothing to
  // move by: `bytes` of it have been read so far. Called after each chunk; does nothing here.
  virtual void InputRead(std::int64_t /*bytes*/) {}

 protected:
  // Shows `value` on the bar and redraws it at once.
  virtual void DrawProgress(float value) = 0;

 private:
  int shownPercent_ = -1;
};

}  // namespace tarnwick
