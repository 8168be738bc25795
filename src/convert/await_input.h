// SPDX-License-Identifier: MIT
// The wait for a pipe's bytes, and the wake-up that ends it: what the reading of stream.h and
// read_ahead.h asks of the system besides the read itself. One implementation per platform, chosen
// when it is built: POSIX (posix/stream_posix.cpp, posix/system_posix.cpp) or Win32
// (win32/stream_win32.cpp, win32/system_win32.cpp).
#pragma once

namespace tarnwick {

// What a wait for a pipe's bytes found.
enum class TArrival { kBytes, kNothing, kWoken };

// Waits on the pipe or device `fd` until it can be read (or has ended), or `wake` is raised, as long
// as `block` says; without it only looks. A failing wait is kBytes: the read then says what is wrong.
// (POSIX: poll. Windows: a pipe is read by a thread of its own, whose bytes are waited for with
// `wake`; a console is not looked at, its wait is the read's own.)
TArrival AwaitInput(int fd, int wake, bool block);

// A wake-up for a reading thread that waits on a pipe: -1 when none can be had (then the wait ends
// only with the pipe's writer). POSIX: an eventfd. Windows: an event.
int MakeWake() noexcept;
// Raises `wake` (nothing for -1): AwaitInput on it returns kWoken from now on.
void RaiseWake(int wake) noexcept;
void CloseWake(int wake) noexcept;

}  // namespace tarnwick
