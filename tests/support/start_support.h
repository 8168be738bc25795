// SPDX-License-Identifier: MIT
// What the tests of the window's Start command and conversions share beside the engine's: a window
// stand-in that records, and a fixture whose folder the Start command works in.
#pragma once

#include <string>
#include <vector>

#include "start.h"
#include "support/convert_support.h"
#include "support/recording_ui.h"
#include "window_conversion.h"

namespace tarnwick::testing {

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
