// SPDX-License-Identifier: MIT
// What SIGTERM, SIGINT, SIGHUP and SIGQUIT do while an output is being replaced: before they take
// their course, they remove the files the replacement made and has not yet given up (its named
// temporary file; a file it created for the output and has not yet written into). During the copy
// into a file they are held back instead, and delivered when the hold ends.
//
// The state lives in this file and is read by the signal handler: one replacement at a time per
// process. Signals the program ignores stay ignored.
#pragma once

#include <string>

#include "file_kind.h"

namespace tarnwick::replace_signals {

// The files a signal removes: one of each kind at a time.
enum class TSlot { kTemporary, kCreated };

// From now on a guarded signal removes the entry `name` of `folder` (kept open by the caller until
// Forget) first; with `only` set, only while that entry is still the file `only` describes. `name`
// is cut to 63 bytes (the replacement's own names are short).
void RemoveOnSignal(TSlot slot, int folder, const std::string& name, const TFileId* only = nullptr);

// The signal no longer removes what `slot` named (it was removed, renamed or is kept).
void Forget(TSlot slot) noexcept;

// Holds the guarded signals back while it lives, or until Release(): then the one that came, if any,
// takes its course, removing what the slots name at that moment.
class THeld {
 public:
  THeld() noexcept { Hold(); }
  ~THeld() { Release(); }
  THeld(const THeld&) = delete;
  THeld& operator=(const THeld&) = delete;
  void Release() noexcept {
    if (released_) return;
    released_ = true;
    EndHold();
  }

 private:
  // Each platform's own: the hold begins, with no signal come yet; the hold ends, and the signal
  // that came meanwhile, if any, takes its course.
  static void Hold() noexcept;
  static void EndHold() noexcept;

  bool released_ = false;
};

}  // namespace tarnwick::replace_signals
