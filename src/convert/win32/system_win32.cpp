// SPDX-License-Identifier: MIT
// The Win32 side of what the file layer asks of the system beyond files: the CPUs, the text of an
// error number, the wake-up of a reading thread, and the conversions between UTF-8 and UTF-16
// (wide.h).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <bit>
#include <string>
#include <utility>

#include "await_input.h"
#include "file_kind.h"
#include "system_reason.h"
#include "usable_cpus.h"
#include "win32_support.h"

namespace tarnwick {

namespace win32 {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

bool Utf8Exactly(const std::wstring& utf16, std::string* utf8) {
  if (utf16.empty()) {
    utf8->clear();
    return true;
  }
  const int size = static_cast<int>(utf16.size());
  const DWORD exact = WC_ERR_INVALID_CHARS;
  const int n =
      WideCharToMultiByte(CP_UTF8, exact, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, exact, utf16.data(), size, text.data(), n, nullptr, nullptr);
  *utf8 = std::move(text);
  return true;
}

std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  // Below MAX_PATH less room for the temporary file's name, the classic form; above, the long one.
  if (full.size() < MAX_PATH - 24 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool IsPipeName(const std::wstring& path) {
  if (path.size() < 9 || path[0] != L'\\' || path[1] != L'\\' ||
      (path[2] != L'.' && path[2] != L'?') || path[3] != L'\\') {
    return false;
  }
  const std::wstring word = path.substr(4, 5);
  return (word[0] == L'p' || word[0] == L'P') && (word[1] == L'i' || word[1] == L'I') &&
         (word[2] == L'p' || word[2] == L'P') && (word[3] == L'e' || word[3] == L'E') &&
         word[4] == L'\\';
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return L".";
  if (slash == 2 && path[1] == L':') return path.substr(0, 3);
  return path.substr(0, slash);
}

int DescriptorOf(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

HANDLE HandleOf(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace win32

TFileKind KindAt(const std::string& path) noexcept {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return TFileKind::kNothing;
  if (S_ISREG(st.st_mode)) return TFileKind::kRegular;
  return S_ISDIR(st.st_mode) ? TFileKind::kFolder : TFileKind::kOther;
}

int UsableCpus() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

std::string SystemReason(int code) {
  if (code == win32::kReadOnlyFile) return "Access is denied: the file is read-only";
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = n > 0 ? win32::Utf8(std::wstring(text, n)) : "Error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // One sentence inside the program's own: no line break, no full stop of its own.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

// A wake-up is an event that stays raised (manual reset). Its handle is kept in the int: a handle
// holds 32 significant bits (HandleToLong, LongToHandle), and is never -1.
int MakeWake() noexcept {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event == nullptr ? -1 : HandleToLong(event);
}

void RaiseWake(int wake) noexcept {
  if (wake != -1) SetEvent(LongToHandle(wake));
}

void CloseWake(int wake) noexcept {
  if (wake != -1) CloseHandle(LongToHandle(wake));
}

}  // namespace tarnwick
