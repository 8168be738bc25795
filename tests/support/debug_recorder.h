// SPDX-License-Identifier: MIT
// Records what reaches the debug log while it lives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec.h"

namespace tarnwick::testing {

class DebugRecorder {
 public:
  DebugRecorder() {
    previous_ = SetDebugSink([this](std::string_view t) { texts.emplace_back(t); });
  }
  ~DebugRecorder() { SetDebugSink(previous_); }
  DebugRecorder(const DebugRecorder&) = delete;
  DebugRecorder& operator=(const DebugRecorder&) = delete;

  std::vector<std::string> texts;

 private:
  DebugSink previous_;
};

}  // namespace tarnwick::testing
