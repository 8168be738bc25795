// SPDX-License-Identifier: MIT
// The Start command without its window: the checks on what the user entered, then one conversion,
// and the window's texts for all of it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "convert_ui.h"
#include "stream.h"

namespace tarnwick {

// The items of the mode list, by index.
enum TMode : int { kDecode = 0, kEncode = 1 };

inline constexpr char kNoInputMessage[] = "Please choose a Input-File";
inline constexpr char kNoOutputMessage[] = "Please choose a Output-File";

// How a Start ended.
enum class TStartOutcome {
  kDone,         // "DONE!"
  kPathRefused,  // a path did not pass its check: nothing was opened and the bar was not touched
  kFailed,       // refused or failed after the paths passed (the length, opening, the conversion)
};

struct TStartRequest {
  std::string input;       // the input path as typed, as bytes
  std::string output;      // the output path as typed, as bytes
  int mode = kDecode;      // a TMode
  std::string lineLength;  // the "characters per line" text, read by TypedLineLength
};

// Checks the input path (something must exist there: "Please choose a Input-File") and the folder of
// the output path (it must exist: "Please choose a Output-File"); both checks always run, so both
// messages can be shown. When encoding, a line length that is negative or too large is refused too. Only when all is well:
// empties the bar, opens the input and prepares the output (a failure to open either is reported with
// its path and reason) and runs the conversion of `mode`. `streams`, when given, receives the two
// streams of this conversion ([0] input, [1] output).
TStartOutcome RunStart(const TStartRequest& request, TConvertUi& ui,
              std::array<std::unique_ptr<TStream>, 2>* streams = nullptr);

}  // namespace tarnwick
