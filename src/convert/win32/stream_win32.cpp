// SPDX-License-Identifier: MIT
// The streams of stream.h on Windows: files opened by their UTF-16 names (CreateFileW), read and
// written through their handles, which C runtime descriptors hold (wide.h). A file opened for
// reading may be written or removed by others meanwhile (it is shared): what changed is found as on
// Linux, by its size and last-write time (to 100 ns). Error numbers are the system's
// (GetLastError), which ReadSome and WriteSome leave in errno for the shared part
// (stream_common.cpp). A pipe is read by a thread of its own (TPump below), so that a wait for its
// bytes can be woken.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "await_input.h"
#include "replace.h"
#include "stream.h"
#include "win32_support.h"

namespace tarnwick {
namespace {

using win32::HandleOf;

// What the handle is (a file on a disk, a folder, a pipe, a device), and for a file its size and
// last-write time (to 100 ns); false with the error set.
bool Stamp(HANDLE handle, TFileFacts* facts) {
  *facts = {};
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: facts->pipe = true; return true;
    default: return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    facts->kind = TFileKind::kFolder;
    return true;
  }
  facts->kind = TFileKind::kRegular;
  facts->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  facts->modified = {static_cast<std::int64_t>(ticks / 10'000'000),
                     static_cast<std::int64_t>(ticks % 10'000'000) * 100};
  return true;
}

// A pipe is read on a thread of its own (a pump), a chunk at a time, into a buffer that the
// stream's reads take from, so that a wait for its bytes can be woken: a read that waits on a pipe
// cannot be, where CancelSynchronousIo and CancelIoEx leave it waiting and PeekNamedPipe cannot
// look into the pipe (Wine, for the pipes a shell gives a program), and the pipes a program is
// given cannot be read overlapped. The pump owns its copy of the handle and its buffer, so that it
// may be left in a read that never ends: the end of the process ends it. Once the stream is gone,
// what its pump still reads is dropped, as what a read-ahead had read.
struct TPump {
  HANDLE pipe = INVALID_HANDLE_VALUE;  // the pump's own
  HANDLE arrived = nullptr;            // set while bytes, the end or a failure wait to be taken
  std::mutex mutex;
  std::condition_variable taken;  // every byte was taken, or the stream is gone
  std::vector<std::uint8_t> bytes;
  std::size_t offset = 0;  // bytes before it were taken
  bool ended = false;
  DWORD error = 0;    // the read failed: why (0 at the end)
  bool gone = false;  // the stream is gone: the pump stops after its read
  ~TPump() {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    if (arrived != nullptr) CloseHandle(arrived);
  }
};

void Pump(const std::shared_ptr<TPump>& pump) {
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    const BOOL ok =
        ReadFile(pump->pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    std::unique_lock lock(pump->mutex);
    if (ok && got > 0) {
      pump->bytes.assign(buffer.data(), buffer.data() + got);
      pump->offset = 0;
    } else {
      pump->ended = true;  // the writer is gone
      pump->error = error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : error;
    }
    SetEvent(pump->arrived);
    if (pump->ended) return;
    pump->taken.wait(lock, [&] { return pump->gone || pump->offset == pump->bytes.size(); });
    if (pump->gone) return;
  }
}

std::mutex gPumpsLock;
std::map<int, std::shared_ptr<TPump>> gPumps;  // by the descriptor of the stream's pipe

// The pump of the pipe `fd`, started at its first use; null for anything but a pipe, or where no
// thread or event can be had (the stream then reads the pipe itself).
std::shared_ptr<TPump> PumpOf(int fd) {
  const std::lock_guard lock(gPumpsLock);
  if (const auto found = gPumps.find(fd); found != gPumps.end()) return found->second;
  const HANDLE handle = HandleOf(fd);
  if (GetFileType(handle) != FILE_TYPE_PIPE) return nullptr;
  auto pump = std::make_shared<TPump>();
  pump->arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE self = GetCurrentProcess();
  if (pump->arrived == nullptr ||
      !DuplicateHandle(self, handle, self, &pump->pipe, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  try {
    std::thread([pump] { Pump(pump); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  gPumps.emplace(fd, pump);
  return pump;
}

// The stream of `fd` is gone: its pump stops once its read returns.
void DropPump(int fd) {
  std::shared_ptr<TPump> pump;
  {
    const std::lock_guard lock(gPumpsLock);
    const auto found = gPumps.find(fd);
    if (found == gPumps.end()) return;
    pump = std::move(found->second);
    gPumps.erase(found);
  }
  const std::lock_guard lock(pump->mutex);
  pump->gone = true;
  pump->taken.notify_one();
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
  TFileFacts st;
  TOpenFailure failure;
  if (!Stamp(handle, &st)) {
    failure = {TReason::kSystem, static_cast<int>(GetLastError()), {}};
  } else if (st.kind != TFileKind::kRegular && !(pipes && st.pipe)) {
    failure.reason = st.kind == TFileKind::kFolder ? TReason::kFolder : TReason::kNotRegular;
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
  TFileFacts st;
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

// Nothing: Windows gives a file's real size, and a pipe gets the thread that reads it at its first
// use (PumpOf).
void TInputStream::PrepareForReading() {}

TInputStream::~TInputStream() {
  if (fd_ < 0) return;
  DropPump(fd_);
  if (owned_) _close(fd_);
}

std::int64_t TInputStream::ReadSome(std::uint8_t* buffer, std::int64_t max) {
  if (!regular_) {
    if (const std::shared_ptr<TPump> pump = PumpOf(fd_)) {
      WaitForSingleObject(pump->arrived, INFINITE);
      const std::lock_guard lock(pump->mutex);
      const std::size_t left = pump->bytes.size() - pump->offset;
      if (left > 0) {
        const std::size_t n = std::min(left, static_cast<std::size_t>(max));
        std::memcpy(buffer, pump->bytes.data() + pump->offset, n);
        pump->offset += n;
        if (pump->offset == pump->bytes.size()) {
          ResetEvent(pump->arrived);
          pump->taken.notify_one();
        }
        return static_cast<std::int64_t>(n);
      }
      if (pump->error == 0) return 0;  // the end
      errno = static_cast<int>(pump->error);
      return -1;
    }
  }
  DWORD got = 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::int64_t>(max, 1 << 30));
  if (ReadFile(HandleOf(fd_), buffer, ask, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
    return 0;  // the writer is gone: the end
  errno = static_cast<int>(error);
  return -1;
}

TArrival AwaitInput(int fd, int wake, bool block) {
  const HANDLE handle = HandleOf(fd);
  // A console cannot be looked at without reading: what came so far is handed over, and a wait is
  // the read's own.
  if (GetFileType(handle) != FILE_TYPE_PIPE) return block ? TArrival::kBytes : TArrival::kNothing;
  const std::shared_ptr<TPump> pump = PumpOf(fd);
  if (!pump) {
    // Read directly: the read waits for itself, and a pipe whose writer is gone cannot be
    // looked at either (the read then finds its end).
    DWORD available = 0;
    if (block || !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
      return TArrival::kBytes;
    }
    return available > 0 ? TArrival::kBytes : TArrival::kNothing;
  }
  if (WaitForSingleObject(pump->arrived, 0) == WAIT_OBJECT_0) return TArrival::kBytes;
  if (!block) return TArrival::kNothing;
  const HANDLE events[2] = {pump->arrived, wake == -1 ? nullptr : LongToHandle(wake)};
  const DWORD ready = WaitForMultipleObjects(wake == -1 ? 1 : 2, events, FALSE, INFINITE);
  return ready == WAIT_OBJECT_0 + 1 ? TArrival::kWoken : TArrival::kBytes;
}

bool TInputStream::Unchanged() {
  if (fd_ < 0 || !regular_) return true;
  TFileFacts now;
  if (!Stamp(HandleOf(fd_), &now)) {
    readFailure_ = {TReadFailure::TReason::kSystem, static_cast<int>(GetLastError()), 0, 0};
    return false;
  }
  if (now.size != opened_.size || now.modified != opened_.modified) {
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
