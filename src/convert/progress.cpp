// SPDX-License-Identifier: MIT
#include "progress.h"

namespace tarnwick {

void TProgress::SetProgress(float value) {
  const int percent = static_cast<int>(value * 100.0f);
  if (percent == shownPercent_) return;
  // Stored before the draw, so that ShownPercent() already gives the new percentage inside
  // DrawProgress.
  shownPercent_ = percent;
  DrawProgress(value);
}

}  // namespace tarnwick
