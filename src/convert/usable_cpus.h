// SPDX-License-Identifier: MIT
// How many CPUs this process may run on: what decides whether a conversion reads ahead on a second
// thread. Each platform answers it: posix/system_posix.cpp, win32/system_win32.cpp.
#pragma once

namespace tarnwick {

// The CPUs the calling thread may run on (its affinity mask, as taskset or a container's CPU set
// leaves it; on Windows the process's), at least 1.
int UsableCpus() noexcept;

}  // namespace tarnwick
