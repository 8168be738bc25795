// SPDX-License-Identifier: MIT
// The Windows side of terminal.h: wmain, UTF-16 arguments, binary standard input and output, the
// devices (NUL, CON, COM1...) and pipes (\\.\pipe\...) written as they stand, text written into the
// console as characters, and a console of the program's own (own_console.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "own_console.h"
#include "terminal.h"
#include "win32_support.h"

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

// Whether `handle` is a console (where WriteConsoleW and ReadConsoleInputW work).
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// How the process was started, for own_console.h.
TConsoleFacts FactsOf(const std::vector<std::string>& arguments) {
  TConsoleFacts facts;
  DWORD processes[2];
  facts.ownConsole = GetConsoleProcessList(processes, 2) == 1;
  if (!facts.ownConsole) return facts;  // nothing else counts (and no path is looked at)
  facts.inputConsole = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
  facts.outputConsole = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  if (!arguments.empty() && arguments.front().find('\0') == std::string::npos) {
    const DWORD attributes = GetFileAttributesW(win32::SystemPath(arguments.front()).c_str());
    facts.argumentIsFile =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return facts;
}

// Waits until a key is pressed in the console of standard input (keys pressed before are
// forgotten); returns at once where there is no such console.
void WaitForAKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(input)) return;
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) != 0 && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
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

bool WriteText(TStandard where, const std::string& text) {
  std::FILE* stream = where == TStandard::kOutput ? stdout : stderr;
  const HANDLE handle =
      GetStdHandle(where == TStandard::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!IsConsole(handle)) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
  }
  // The console takes characters, not bytes in its code page: nothing to switch, nothing to put
  // back. What the C library holds for it goes first.
  std::fflush(stream);
  const std::wstring wide = win32::Wide(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Windows has no names for a caller's descriptors (/dev/fd/N is an ordinary path there): only a
// standard handle given as "-" that the caller did not leave open is refused.
int CallersDescriptorError(int fd) { return _get_osfhandle(fd) == -1 ? ERROR_INVALID_HANDLE : 0; }

TNamedFile LookBeforeOpening(const std::string& path, int standardFd) {
  const int error = path == "-" ? CallersDescriptorError(standardFd) : 0;
  return {error != 0 ? TNamedFile::TKind::kClosed : TNamedFile::TKind::kNotLooked, {}, error};
}

TProgressLine ProgressLineOf() {
  return IsConsole(GetStdHandle(STD_ERROR_HANDLE)) ? TProgressLine::kPadded : TProgressLine::kNone;
}

}  // namespace tarnwick::cli

int wmain(int argc, wchar_t** argv) {
  using namespace tarnwick::cli;
  // The bytes of a conversion pass through standard input and output unchanged (no CR LF for LF).
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> arguments;
  for (int k = 1; k < argc; ++k) {
    // A lone surrogate has no UTF-8: made U+FFFD, the name would name another file. U+FFFD
    // itself stands for bytes that no text could show (Wine gives it for a Unix name that is not
    // UTF-8), and is refused as the window refuses it.
    std::string argument;
    if (!tarnwick::win32::Utf8Exactly(argv[k], &argument) || std::wcschr(argv[k], 0xFFFD)) {
      WriteText(TStandard::kError,
                std::string(tarnwick::cli::kProgram) + ": The file name \"" +
                    tarnwick::win32::Utf8(argv[k]) +
                    "\" cannot be used: it holds a character that no file name here can hold "
                    "exactly.\n");
      return 1;
    }
    arguments.push_back(std::move(argument));
  }
  if (const TAlone alone = AloneOf(arguments, FactsOf(arguments)); alone != TAlone::kCommandLine) {
    WriteText(TStandard::kOutput, AloneText(alone, arguments));
    WaitForAKey();
    return AloneStatus(alone);
  }
  return Main(arguments);
}
