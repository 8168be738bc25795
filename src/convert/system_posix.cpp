// SPDX-License-Identifier: MIT
// The POSIX side of what the file layer asks of the system beyond files: the CPUs and the text of
// an error number. (Windows: win32/system_win32.cpp.)
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "path_text.h"
#include "read_ahead.h"

namespace tarnwick {

int UsableCpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  // Only a machine with more CPUs than the set can name fails here: count those online.
  return static_cast<int>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

std::string SystemReason(int code) { return std::generic_category().message(code); }

}  // namespace tarnwick
