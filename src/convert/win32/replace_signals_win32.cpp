// SPDX-License-Identifier: MIT
// replace_signals.h on Windows: Ctrl+C, Ctrl+Break, the console's closing and the end of the
// session, through a console control handler (SetConsoleCtrlHandler), which Windows runs on a
// thread of its own. A slot names a file by its whole path (`folder` is not used: -1); `only` is not used
// either: the files this side guards are the replacement's own temporary file and a file it created
// an instant before.
//
// The handler is this process's from its start (a static object's constructor registers it before
// main), and it is what ends the process on these events, as the signals they stand for end a
// process on POSIX: it removes what the slots name, then ends the process at once
// (TerminateProcess: no DLL detach, no atexit, no stdio flush, so no lock that the interrupted
// thread held can hang it) with the status a POSIX shell reports for that signal, never 0:
//   Ctrl+C          130 (SIGINT)
//   Ctrl+Break      131 (SIGQUIT, the other key that interrupts a program in a terminal)
//   console closed  129 (SIGHUP)
//   logoff/shutdown 143 (SIGTERM)
// Windows' own handler would end it with STATUS_CONTROL_C_EXIT, and ExitProcess from the handler
// thread could wait forever on a lock of a thread it has stopped. Before this handler is
// registered, the system's own acts (Wine 8 exits with status 0 there: see the README).
//
// Held back, Ctrl+C and Ctrl+Break wait until Release() and then end the process; the console's
// closing or the end of the session, after which Windows ends the process in a few seconds
// whatever a handler does, waits that long at most.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "replace_signals.h"
#include "win32_support.h"

namespace tarnwick::replace_signals {
namespace {

constexpr std::size_t kSlots = 2;
constexpr std::size_t kPathSize = 32768;

wchar_t gPaths[kSlots][kPathSize];      // what each slot removes; empty for nothing
volatile LONG gArmed[kSlots] = {0, 0};  // 1 while the slot's path is to be removed
volatile LONG gHolding = 0;             // THeld alive
volatile LONG gHeld = -1;               // the Ctrl+C or Ctrl+Break that came while held, or -1

std::size_t Index(TSlot slot) { return slot == TSlot::kTemporary ? 0 : 1; }

void RemoveArmed() {
  for (std::size_t k = 0; k < kSlots; ++k) {
    if (InterlockedExchange(&gArmed[k], 0) == 1) DeleteFileW(gPaths[k]);
  }
}

// The exit status of a process that a POSIX signal ended, for the signal `event` stands for.
UINT StatusOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return 128 + 2;      // SIGINT
    case CTRL_BREAK_EVENT: return 128 + 3;  // SIGQUIT
    case CTRL_CLOSE_EVENT: return 128 + 1;  // SIGHUP
    default: return 128 + 15;               // SIGTERM: logoff, shutdown
  }
}

// Removes what the slots name and ends the process as `event`'s signal would.
[[noreturn]] void End(DWORD event) {
  RemoveArmed();
  TerminateProcess(GetCurrentProcess(), StatusOf(event));
  ExitProcess(StatusOf(event));  // not reached: ending its own process, TerminateProcess stays
}

BOOL WINAPI OnControl(DWORD event) {
  if (gHolding != 0) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
      InterlockedCompareExchange(&gHeld, static_cast<LONG>(event), -1);
      return TRUE;
    }
    for (int k = 0; k < 400 && gHolding != 0; ++k) Sleep(10);
  }
  End(event);
}

struct TInstalled {
  TInstalled() { SetConsoleCtrlHandler(OnControl, TRUE); }
} const gInstalled;

}  // namespace

void RemoveOnSignal(TSlot slot, int, const std::string& name, const TFileId*) {
  const std::size_t k = Index(slot);
  InterlockedExchange(&gArmed[k], 0);
  const std::wstring path = win32::Wide(name);
  const std::size_t kept = std::min(path.size(), kPathSize - 1);
  std::wmemcpy(gPaths[k], path.data(), kept);
  gPaths[k][kept] = L'\0';
  InterlockedExchange(&gArmed[k], 1);
}

void Forget(TSlot slot) noexcept { InterlockedExchange(&gArmed[Index(slot)], 0); }

void THeld::Hold() noexcept {
  gHeld = -1;
  gHolding = 1;
}

void THeld::EndHold() noexcept {
  gHolding = 0;
  if (const LONG event = InterlockedExchange(&gHeld, -1); event != -1) {
    End(static_cast<DWORD>(event));
  }
}

}  // namespace tarnwick::replace_signals
