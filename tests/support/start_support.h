// SPDX-License-Identifier: MIT
// What the tests of the window's Start command and conversions share beside the engine's: a window
// stand-in that records, and a fixture whose folder the Start command works in.
#pragma once

#include <string>
#include <vector>

#include "start.h"
#include "support/convert_support.h"
#include "window_conversion.h"

namespace tarnwick::testing {

// Stands in for the window: keeps every value the bar was redrawn with and every message.
class RecordingUi final : public TConvertUi {
 public:
  void ShowMessage(const std::string& text, TMessageKind kind) override {
    messages.push_back(text);
    errors += kind == TMessageKind::kError ? 1 : 0;
  }

  std::vector<float> values;  // every value the bar was redrawn with
  std::vector<int> percents;  // and the percentage it showed
  std::vector<std::string> messages;
  int errors = 0;

 protected:
  void DrawProgress(float value) override {
    values.push_back(value);
    percents.push_back(static_cast<int>(value * 100.0f));
  }
};

// A temporary folder, and the Start command on its files.
class StartFolderTest : public TempFolderTest {
 protected:
  // The Start command on two files of the folder.
  bool Start(const std::string& in, const std::string& out, int mode, TConvertUi& ui,
             const std::string& length = "64") const {
    return RunStart({Path(in), Path(out), mode, length}, ui) == TStartOutcome::kDone;
  }

};

}  // namespace tarnwick::testing
