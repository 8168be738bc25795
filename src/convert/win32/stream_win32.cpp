// SPDX-License-Identifier: MIT
// The streams of stream.h on Windows: files opened by their UTF-16 names (CreateFileW), read and
// written through their handles, which C runtime descriptors hold (wide.h). A file opened for
// reading may be written or removed by others meanwhile (it is shared): what changed is found as on
// Linux, by its size and last-write time (to 100 ns). Error numbers are the system's
// (GetLastError), which ReadSome and WriteSome leave in errno for the shared part
// (stream_common.cpp).
//
// In the stream's struct stat, st_mode says what the handle is (a file, a pipe, a device), st_size
// its size and st_mtime its last-write time as a FILETIME, not in seconds.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "replace.h"
#include "stream.h"
#include "system.h"
#include "wide.h"

namespace tarnwick {
namespace {

using win32::HandleOf;

// What the handle is, in st_mode terms: a regular file, a pipe, or a device (a character device).
unsigned short ModeOf(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return S_IFREG;
    case FILE_TYPE_PIPE: return S_IFIFO;
    default: return S_IFCHR;
  }
}

// The size and last-write time of a file (both 0 for anything else); false with the error set.
bool Stamp(HANDLE handle, struct stat* st) {
  st->st_mode = ModeOf(handle);
  if (st->st_mode != S_IFREG) return true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) st->st_mode = S_IFDIR;
  st->st_size = static_cast<off_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                   info.nFileSizeLow);
  st->st_mtime =
      static_cast<time_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                          info.ftLastWriteTime.dwLowDateTime);
  return true;
}

}  // namespace

TOpened<TInputStream> TInputStream::Opened(const std::string& path, bool pipes) {
  using TReason = TOpenFailure::TReason;
  const auto fail = [](TReason reason, int error = 0) {
    return TOpened<TInputStream>{nullptr, {reason, error, {}}};
  };
  if (path.find('\0') != std::string::npos) return fail(TReason::kNulInName);
  const std::wstring name = win32::SystemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail(TReason::kFolder);
  // Shared for reading, writing and removal: others may go on with the file; a change shows.
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fail(TReason::kSystem, static_cast<int>(GetLastError()));
  struct stat st {};
  TOpenFailure failure;
  if (!Stamp(handle, &st)) {
    failure = {TReason::kSystem, static_cast<int>(GetLastError()), {}};
  } else if (KindOf(st) != TFileKind::kRegular && !(pipes && S_ISFIFO(st.st_mode))) {
    failure.reason = KindOf(st) == TFileKind::kFolder ? TReason::kFolder : TReason::kNotRegular;
  }
  if (failure.reason != TReason::kNone) {
    CloseHandle(handle);
    return {nullptr, failure};
  }
  const int fd = win32::DescriptorOf(handle);
  if (fd < 0) return fail(TReason::kSystem, ERROR_TOO_MANY_OPEN_FILES);
  return {std::unique_ptr<TInputStream>(new TInputStream(path, fd, st, true)), {}};
}

std::unique_ptr<TInputStream> TInputStream::FromDescriptor(int fd, std::string name) {
  struct stat st {};
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || !Stamp(handle, &st)) st = {};
  std::unique_ptr<TInputStream> stream(new TInputStream(std::move(name), fd, st, false));
  // A file is read from where it stands, as a program of a pipeline does.
  LARGE_INTEGER at{};
  if (stream->regular_ && SetFilePointerEx(handle, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
    stream->position_ = std::max<std::int64_t>(at.QuadPart, 0);
  }
  return stream;
}

TInputStream::TInputStream(std::string path, int fd, const struct stat& opened, bool owned)
    : TStream(std::move(path), S_ISREG(opened.st_mode) && opened.st_size > 0 ? opened.st_size : -1),
      fd_(fd),
      opened_(opened),
      regular_(S_ISREG(opened.st_mode)),
      owned_(owned) {}

TInputStream::~TInputStream() {
  if (fd_ >= 0 && owned_) _close(fd_);
}

std::int64_t TInputStream::ReadSome(std::uint8_t* buffer, std::int64_t max) {
  DWORD got = 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::int64_t>(max, 1 << 30));
  if (ReadFile(HandleOf(fd_), buffer, ask, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
    return 0;  // the writer is gone: the end
  errno = static_cast<int>(error);
  return -1;
}

TArrival AwaitInput(int fd, int, bool block) {
  if (block) return TArrival::kBytes;  // the read waits for itself
  const HANDLE handle = HandleOf(fd);
  // A console cannot be looked at without reading: what came so far is handed over.
  if (GetFileType(handle) != FILE_TYPE_PIPE) return TArrival::kNothing;
  DWORD available = 0;
  // A pipe whose writer is gone cannot be looked at either: the read then finds its end.
  if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return TArrival::kBytes;
  return available > 0 ? TArrival::kBytes : TArrival::kNothing;
}

bool TInputStream::Unchanged() {
  if (fd_ < 0 || !regular_) return true;
  struct stat now {};
  if (!Stamp(HandleOf(fd_), &now)) {
    readFailure_ = {TReadFailure::TReason::kSystem, static_cast<int>(GetLastError()), 0, 0};
    return false;
  }
  if (now.st_size != opened_.st_size || now.st_mtime != opened_.st_mtime) {
    readFailure_ = {TReadFailure::TReason::kChanged, 0, 0, 0};
    return false;
  }
  return true;
}

std::int64_t TOutputStream::WriteSome(const std::uint8_t* data, std::int64_t count) {
  DWORD put = 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::int64_t>(count, 1 << 30));
  if (WriteFile(HandleOf(fd_), data, ask, &put, nullptr)) return put;
  errno = static_cast<int>(GetLastError());
  return -1;
}

// Windows has no call that only starts the write-back of a file: the commit's flush writes it all.
void TOutputStream::StartWriteBack() { writtenBack_ = position_; }

}  // namespace tarnwick
