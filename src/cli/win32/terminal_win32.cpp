// SPDX-License-Identifier: MIT
// The Windows side of terminal.h: wmain, UTF-16 arguments, binary standard input and output, the
// devices (NUL, CON, COM1...) and pipes (\\.\pipe\...) written as they stand, and the console's
// virtual terminal mode for the progress line.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal.h"
#include "wide.h"

namespace tarnwick::cli {
namespace {

// What the handle open at `path` is; FILE_TYPE_UNKNOWN when nothing can be opened there.
DWORD TypeAt(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type;
}

// Ctrl+C and Ctrl+Break end the program as Windows' own handler would, with the status that says
// so (STATUS_CONTROL_C_EXIT), never 0. (A replacement under way registers its own handler, which
// runs first: it removes its temporary file, or holds the event back until its copy is flushed.)
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

TOutputWay WayOf(const std::string& output) {
  if (output == "-") return TOutputWay::kStandardOutput;
  if (output.find('\0') != std::string::npos) return TOutputWay::kReplaced;
  const std::wstring path = win32::SystemPath(output);
  if (win32::IsPipeName(path)) return TOutputWay::kDirect;  // not opened twice: once connects
  // A device by its name (CON, NUL, COM1, which GetFullPathNameW turns into "\\.\CON"): written
  // as it stands even where it cannot be opened to look at it; OpenDirect says why.
  const bool deviceName = path.rfind(L"\\\\.\\", 0) == 0 &&
                          path.find(L'\\', 4) == std::wstring::npos &&
                          path.find(L':', 4) == std::wstring::npos;
  if (deviceName) return TOutputWay::kDirect;
  const DWORD type = TypeAt(path);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? TOutputWay::kDirect
                                                          : TOutputWay::kReplaced;
}

int OpenDirect(const std::string& path, TOpenFailure& failure) {
  using TReason = TOpenFailure::TReason;
  // OPEN_EXISTING: a device or pipe is opened as it is, nothing is created or cut.
  HANDLE handle =
      CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = {TReason::kSystem, static_cast<int>(GetLastError()), {}};
    return -1;
  }
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    // Something else took its place since WayOf looked, a file say: that is never written in place.
    CloseHandle(handle);
    failure = {TReason::kChanged, 0, {}};
    return -1;
  }
  const int fd = win32::DescriptorOf(handle);
  if (fd < 0) failure = {TReason::kSystem, ERROR_TOO_MANY_OPEN_FILES, {}};
  return fd;
}

int CloseDirect(int fd) {
  const HANDLE handle = win32::HandleOf(fd);
  // A pipe's reader has everything once the close returns; a device has nothing to flush.
  if (GetFileType(handle) == FILE_TYPE_PIPE) FlushFileBuffers(handle);
  return _close(fd) == 0 ? 0 : static_cast<int>(GetLastError());
}

namespace {
DWORD gConsoleMode = 0;  // standard error's console mode before this program changed it
void RestoreConsoleMode() { SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), gConsoleMode); }
}  // namespace

int CallersDescriptorError(int fd) { return _get_osfhandle(fd) == -1 ? ERROR_INVALID_HANDLE : 0; }

TNamedFile LookBeforeOpening(const std::string& path, int standardFd) {
  // No path leads through the program's own handles here: only a standard handle given as "-" that
  // the caller did not leave open is refused.
  const int error = path == "-" ? CallersDescriptorError(standardFd) : 0;
  return {error != 0 ? TNamedFile::TKind::kClosed : TNamedFile::TKind::kNotLooked, {}, error};
}

bool TerminalShowsProgress() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (err == nullptr || err == INVALID_HANDLE_VALUE || !GetConsoleMode(err, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  if (!SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  // The console is the user's: it gets its mode back when the program ends.
  gConsoleMode = mode;
  std::atexit(RestoreConsoleMode);
  return true;
}

}  // namespace tarnwick::cli

int wmain(int argc, wchar_t** argv) {
  // The bytes of a conversion pass through standard input and output unchanged (no CR LF for LF).
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  // Messages are UTF-8, as are the paths they quote.
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCtrlHandler(tarnwick::cli::OnControl, TRUE);
  std::vector<std::string> arguments;
  for (int k = 1; k < argc; ++k) arguments.push_back(tarnwick::win32::Utf8(argv[k]));
  return tarnwick::cli::Main(arguments);
}
