// SPDX-License-Identifier: MIT
#include "stream.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "await_input.h"
#include "file_kind_posix.h"
#include "replace.h"

namespace tarnwick {
namespace {

// Whether the file at `fd` reports a size that says nothing of what reading it gives: the files of
// /proc (size 0), of sysfs (4096 whatever they hold) and of the other kernel file systems.
bool SizeIsNominal(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  switch (fs.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case 0x62656570:  // configfs
      return true;
    default:
      return false;
  }
}

// Waits on a pipe opened without blocking until a writer has written or come and gone: its data
// stays in the pipe, whenever the writer came. 0, or the error number.
int AwaitWriter(int fd) {
  struct pollfd wait {fd, POLLIN, 0};
  for (;;) {
    if (poll(&wait, 1, -1) >= 0) break;
    if (errno != EINTR) return errno;
  }
  // Blocking from now on: a read waits for a writer's bytes and ends when the last writer closes.
  return fcntl(fd, F_SETFL, 0) == 0 ? 0 : errno;
}

}  // namespace

TOpened<TInputStream> TInputStream::Opened(const std::string& path, bool pipes) {
  using TReason = TOpenFailure::TReason;
  const auto fail = [](TReason reason, int error = 0) { return TOpened<TInputStream>{nullptr, {reason, error, {}}}; };
  if (path.find('\0') != std::string::npos) return fail(TReason::kNulInName);
  // Without blocking: a pipe would wait for a writer, a device could wait for anything. What was
  // opened is checked, not what the path named a moment before.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(TReason::kSystem, errno);
  struct stat st {};
  TOpenFailure failure;
  if (fstat(fd, &st) != 0) {
    failure = {TReason::kSystem, errno, {}};
  } else if (pipes && S_ISFIFO(st.st_mode)) {
    if (const int code = AwaitWriter(fd); code != 0) failure = {TReason::kSystem, code, {}};
  } else if (KindOf(st) != TFileKind::kRegular) {
    failure.reason = KindOf(st) == TFileKind::kFolder ? TReason::kFolder : TReason::kNotRegular;
  } else if (fcntl(fd, F_SETFL, 0) != 0) {
    failure = {TReason::kSystem, errno, {}};
  }
  if (failure.reason != TReason::kNone) {
    close(fd);
    return {nullptr, failure};
  }
  return {std::unique_ptr<TInputStream>(new TInputStream(path, fd, FactsOf(st), true)), {}};
}

std::unique_ptr<TInputStream> TInputStream::FromDescriptor(int fd, std::string name) {
  struct stat st {};
  if (fstat(fd, &st) != 0) st = {};
  std::unique_ptr<TInputStream> stream(new TInputStream(std::move(name), fd, FactsOf(st), false));
  // A file is read from where it stands, as a program of a pipeline does.
  if (stream->regular_) stream->position_ = std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0);
  return stream;
}

void TInputStream::PrepareForReading() {
  if (sizeKnown_ && SizeIsNominal(fd_)) {
    sizeKnown_ = false;
    size_ = 0;
  }
  // A pipe passes its bytes in pieces of its buffer, a thread switch each: a larger buffer (where the
  // system allows it) means fewer of them.
  if (opened_.pipe) fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
}

TInputStream::~TInputStream() {
  if (fd_ >= 0 && owned_) close(fd_);
}

std::int64_t TInputStream::ReadSome(std::uint8_t* buffer, std::int64_t max) {
  for (;;) {
    const ssize_t got = read(fd_, buffer, static_cast<std::size_t>(max));
    if (got >= 0 || errno != EINTR) return got;
  }
}

TArrival AwaitInput(int fd, int wake, bool block) {
  struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, wake >= 0 ? 2 : 1, block ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return TArrival::kBytes;
    if (wake >= 0 && fds[1].revents != 0) return TArrival::kWoken;
    return fds[0].revents != 0 ? TArrival::kBytes : TArrival::kNothing;
  }
}

bool TInputStream::Unchanged() {
  if (fd_ < 0 || !regular_) return true;
  struct stat now {};
  if (fstat(fd_, &now) != 0) {
    readFailure_ = {TReadFailure::TReason::kSystem, errno, 0, 0};
    return false;
  }
  const TFileFacts facts = FactsOf(now);
  if (facts.size != opened_.size || facts.modified != opened_.modified) {
    readFailure_ = {TReadFailure::TReason::kChanged, 0, 0, 0};
    return false;
  }
  return true;
}

std::int64_t TOutputStream::WriteSome(const std::uint8_t* data, std::int64_t count) {
  for (;;) {
    const ssize_t put = write(fd_, data, static_cast<std::size_t>(count));
    if (put >= 0 || errno != EINTR) return put;
  }
}

void TOutputStream::StartWriteBack() {
  // Only a request: it fails where the file system has nothing to write back (or no such call), and
  // whether the bytes reached the disk is what the commit's fsync checks and reports.
  sync_file_range(fd_, writtenBack_, position_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
  writtenBack_ = position_;
}

}  // namespace tarnwick
