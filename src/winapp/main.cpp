// SPDX-License-Identifier: MIT
// tarnwick.exe: the window program over the Win32 toolkit.
#include <windows.h>

#include <string>

#include "tmain.h"
#include "win32_toolkit.h"

namespace {

// Makes the folder holding the running executable the working directory (the requesters start
// there, and relative paths typed into the fields resolve against it). The working directory stays
// when that folder cannot be found or entered.
void EnterExecutableFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return;
  path.resize(length);
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  // A drive's root keeps its backslash ("C:\").
  path.resize(slash == 2 && path[1] == L':' ? slash + 1 : slash);
  SetCurrentDirectoryW(path.c_str());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  EnterExecutableFolder();
  // While a conversion runs the program handles no messages, yet its bar moves: without this,
  // Windows would lay a frozen copy of the window over it after five seconds.
  DisableProcessWindowsGhosting();
  tarnwick::TWin32Toolkit toolkit(instance);
  tarnwick::RunWindowProgram(toolkit);
  return 0;
}
