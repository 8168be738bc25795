// SPDX-License-Identifier: MIT
// replace_signals.h on Windows: Ctrl+C, Ctrl+Break and the console's closing, through a console
// control handler (SetConsoleCtrlHandler), which Windows runs on a thread of its own. A slot names
// a file by its whole path (`folder` is not used: -1); `only` is not used either: the files this
// side guards are the replacement's own temporary file and a file it created an instant before. Held back, Ctrl+C and Ctrl+Break wait
// until Release() and then end the process (STATUS_CONTROL_C_EXIT); the console's closing or the
// end of the session, after which Windows ends the process in a few seconds whatever a handler
// does, waits that long at most.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "replace_signals.h"
#include "wide.h"

namespace tarnwick::replace_signals {
namespace {

constexpr std::size_t kSlots = 2;
constexpr std::size_t kPathSize = 32768;

wchar_t gPaths[kSlots][kPathSize];      // what each slot removes; empty for nothing
volatile LONG gArmed[kSlots] = {0, 0};  // 1 while the slot's path is to be removed
volatile LONG gHolding = 0;             // THeld alive
volatile LONG gHeld = 0;                // a Ctrl+C or Ctrl+Break came while held

std::size_t Index(TSlot slot) { return slot == TSlot::kTemporary ? 0 : 1; }

void RemoveArmed() {
  for (std::size_t k = 0; k < kSlots; ++k) {
    if (InterlockedExchange(&gArmed[k], 0) == 1) DeleteFileW(gPaths[k]);
  }
}

BOOL WINAPI OnControl(DWORD event) {
  if (gHolding != 0) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
      gHeld = 1;
      return TRUE;
    }
    for (int k = 0; k < 400 && gHolding != 0; ++k) Sleep(10);
  }
  RemoveArmed();
  return FALSE;  // the next handler: the program's, or Windows' own, which ends the process
}

void Install() {
  static const bool installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  (void)installed;
}

}  // namespace

void RemoveOnSignal(TSlot slot, int, const std::string& name, const struct stat*) {
  Install();
  const std::size_t k = Index(slot);
  InterlockedExchange(&gArmed[k], 0);
  const std::wstring path = win32::Wide(name);
  const std::size_t kept = std::min(path.size(), kPathSize - 1);
  std::wmemcpy(gPaths[k], path.data(), kept);
  gPaths[k][kept] = L'\0';
  InterlockedExchange(&gArmed[k], 1);
}

void Forget(TSlot slot) noexcept { InterlockedExchange(&gArmed[Index(slot)], 0); }

THeld::THeld() noexcept {
  Install();
  gHeld = 0;
  gHolding = 1;
}

void THeld::Release() noexcept {
  if (released_) return;
  released_ = true;
  gHolding = 0;
  if (InterlockedExchange(&gHeld, 0) != 0) {
    RemoveArmed();
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
}

}  // namespace tarnwick::replace_signals
