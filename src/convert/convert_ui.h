// SPDX-License-Identifier: MIT
// What a conversion needs of the window: the progress bar and the message box.
#pragma once

#include <string>

namespace tarnwick {

// kWarning: the conversion is done, but something beside it went wrong (the text says what).
enum class TMessageKind { kInformation, kWarning, kError };

class TConvertUi {
 public:
  virtual ~TConvertUi() = default;

  // Sets the bar to `value` (0 to 1), shown as trunc(value * 100) percent. The bar is redrawn (through
  // DrawProgress) only when that percentage changes.
  void SetProgress(float value);

  // Shows `text` (UTF-8; a path in it is quoted as its bytes) in a message box and returns when it is
  // dismissed.
  virtual void ShowMessage(const std::string& text, TMessageKind kind) = 0;

  // A line added to the message about a bad character when the input does not look like Base64 text
  // at all (a binary file, say), in the words of this user interface; empty for none.
  virtual std::string NotBase64Hint() const { return {}; }

 protected:
  // Shows `value` on the bar and redraws it at once.
  virtual void DrawProgress(float value) = 0;

 private:
  int shownPercent_ = -1;
};

}  // namespace tarnwick
