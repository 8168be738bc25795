// SPDX-License-Identifier: MIT
// The system's own text for an error number, which the wording (src/wording) puts in its sentences.
// One implementation per platform: posix/system_posix.cpp, win32/system_win32.cpp.
#pragma once

#include <string>

namespace tarnwick {

// The system's text for the error number `code`, without a full stop: errno's on POSIX ("No space
// left on device"), GetLastError's on Windows ("There is not enough space on the disk").
std::string SystemReason(int code);

}  // namespace tarnwick
