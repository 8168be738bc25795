// SPDX-License-Identifier: MIT
// What a conversion started from the window needs of it: the progress bar and the message box.
#pragma once

#include <string>

#include "progress.h"

namespace tarnwick {

// kWarning: the conversion is done, but something beside it went wrong (the text says what).
enum class TMessageKind { kInformation, kWarning, kError };

class TConvertUi : public TProgress {
 public:
  // Shows `text` (UTF-8; a path in it is quoted as its bytes) in a message box and returns when it is
  // dismissed.
  virtual void ShowMessage(const std::string& text, TMessageKind kind) = 0;
};

}  // namespace tarnwick
