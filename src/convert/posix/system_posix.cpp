// SPDX-License-Identifier: MIT
// The POSIX side of what the file layer asks of the system beyond files: the CPUs, the text of an
// error number, and the wake-up of a read (an eventfd). (Windows: win32/system_win32.cpp.)
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <algorithm>
#include <string>
#include <system_error>

#include "await_input.h"
#include "system_reason.h"
#include "usable_cpus.h"

namespace tarnwick {

int UsableCpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  // Only a machine with more CPUs than the set can name fails here: count those online.
  return static_cast<int>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

std::string SystemReason(int code) { return std::generic_category().message(code); }

int MakeWake() noexcept { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void RaiseWake(int wake) noexcept {
  if (wake < 0) return;
  const std::uint64_t one = 1;
  if (write(wake, &one, sizeof one) < 0) {
    // cannot fail on a fresh eventfd: its count is far from the maximum
  }
}

void CloseWake(int wake) noexcept {
  if (wake >= 0) close(wake);
}

}  // namespace tarnwick
