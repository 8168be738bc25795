// SPDX-License-Identifier: MIT
#include "replace_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

namespace tarnwick::replace_signals {
namespace {

constexpr int kGuardedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// A file a signal removes. `armed` is written last when it is set and first when it is cleared, so
// that the handler never reads a half-written slot.
struct TRemoval {
  volatile std::sig_atomic_t armed = 0;
  int folder = -1;
  char name[64] = {};
  bool checked = false;  // only while the entry is still the file of dev/ino
  dev_t dev = 0;
  ino_t ino = 0;
};

TRemoval gRemovals[2];
volatile std::sig_atomic_t gHolding = 0;
volatile std::sig_atomic_t gHeld = 0;  // the signal that came during the hold, or 0
struct sigaction gPrevious[std::size(kGuardedSignals)];

void RemoveArmed() {
  for (TRemoval& r : gRemovals) {
    if (r.armed == 0) continue;
    r.armed = 0;
    struct stat st {};
    if (r.checked && (fstatat(r.folder, r.name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                      st.st_dev != r.dev || st.st_ino != r.ino)) {
      continue;  // not the file that was made: left alone
    }
    unlinkat(r.folder, r.name, 0);
  }
}

void OnSignal(int signal) {
  if (gHolding != 0) {
    gHeld = signal;
    return;
  }
  RemoveArmed();
  for (std::size_t k = 0; k < std::size(kGuardedSignals); ++k) {
    if (kGuardedSignals[k] == signal) sigaction(signal, &gPrevious[k], nullptr);
  }
  raise(signal);  // delivered with the program's own disposition once the handler returns
}

// Puts the handler in place of each guarded signal's disposition, unless the program ignores it or
// it is there already (the program may have set its own since the last replacement).
void Install() {
  for (std::size_t k = 0; k < std::size(kGuardedSignals); ++k) {
    struct sigaction current {};
    sigaction(kGuardedSignals[k], nullptr, &current);
    if (current.sa_handler == SIG_IGN || current.sa_handler == OnSignal) continue;
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    sigfillset(&ours.sa_mask);
    sigaction(kGuardedSignals[k], &ours, &gPrevious[k]);
  }
}

}  // namespace

void RemoveOnSignal(TSlot slot, int folder, const std::string& name, const TFileId* only) {
  TRemoval& r = gRemovals[static_cast<int>(slot)];
  r.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the handler sees the slot whole or not at all
  r.folder = folder;
  const std::size_t kept = std::min(name.size(), sizeof r.name - 1);
  std::memcpy(r.name, name.data(), kept);
  r.name[kept] = '\0';
  r.checked = only != nullptr;
  r.dev = only != nullptr ? static_cast<dev_t>(only->device) : 0;
  r.ino = only != nullptr ? static_cast<ino_t>(only->index) : 0;
  Install();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.armed = 1;
}

void Forget(TSlot slot) noexcept { gRemovals[static_cast<int>(slot)].armed = 0; }

void THeld::Hold() noexcept {
  gHeld = 0;
  gHolding = 1;
}

void THeld::EndHold() noexcept {
  gHolding = 0;
  if (const int signal = gHeld; signal != 0) {
    gHeld = 0;
    OnSignal(signal);
  }
}

}  // namespace tarnwick::replace_signals
