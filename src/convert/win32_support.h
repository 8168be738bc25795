// SPDX-License-Identifier: MIT
// What the Win32 side of the file layer (win32/) shares with itself and offers the Win32 code above
// it (the command line's terminal, the window's toolkit, their tests): paths as UTF-8 in the
// program and as UTF-16 for the system, handles kept in C runtime descriptors (so that the layer's
// int descriptors stay what they are), and the error numbers of its own that no Win32 call gives.
// Only a Win32 build has it, and no header that every platform shares includes it.
//
// On Windows every error number the file layer reports is the system's own (GetLastError), or one
// of the application codes below (bit 29 set, which Windows leaves to applications).
#pragma once

#include <windows.h>

#include <string>

namespace tarnwick::win32 {

// The file is read-only (its attribute): Windows refuses to write or replace it.
constexpr int kReadOnlyFile = 0x20000001;

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& utf16);
// UTF-16 to UTF-8 only where every unit has its exact UTF-8: false for a lone surrogate (which a
// Windows name may hold), *utf8 then unchanged.
bool Utf8Exactly(const std::wstring& utf16, std::string* utf8);

// `path` as an absolute name the file calls take at any length: made absolute (GetFullPathNameW,
// which also turns "/" into "\"), and given the "\\?\" prefix (or "\\?\UNC\" for "\\server\share")
// where it is longer than the classic limit. A device name (NUL, CON) stays the device's
// ("\\.\NUL").
std::wstring SystemPath(const std::string& path);

// Whether `path` (as SystemPath gives it) names a pipe ("\\.\pipe\..."): opening one, even only to
// look at it, connects to its server.
bool IsPipeName(const std::wstring& path);

// The folder part of an absolute name (without the trailing "\", except for a root "C:\").
std::wstring FolderOf(const std::wstring& path);

// A C runtime descriptor that owns `handle` (closed with _close), or -1 (the handle closed then).
int DescriptorOf(HANDLE handle);
// The handle behind a descriptor, or INVALID_HANDLE_VALUE.
HANDLE HandleOf(int fd);

}  // namespace tarnwick::win32
