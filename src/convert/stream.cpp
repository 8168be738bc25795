// SPDX-License-Identifier: MIT
#include "stream.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "file_kind.h"
#include "replace.h"

namespace tarnwick {
namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

constexpr char kChanged[] = "the file changed while it was read";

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

std::unique_ptr<TStream> TStream::OpenRead(const std::string& path, std::string* error) {
  return Open(path, false, error);
}

std::unique_ptr<TStream> TStream::OpenReadOrPipe(const std::string& path, std::string* error) {
  return Open(path, true, error);
}

std::unique_ptr<TStream> TStream::Open(const std::string& path, bool pipes, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = "Cannot open the input file " + Quoted(path) + ": " + reason;
    return nullptr;
  };
  if (path.find('\0') != std::string::npos) return fail("the name holds a NUL character");
  // Without blocking: a pipe would wait for a writer, a device could wait for anything. What was
  // opened is checked, not what the path named a moment before.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(SystemReason(errno));
  struct stat st {};
  std::string reason;
  if (fstat(fd, &st) != 0) {
    reason = SystemReason(errno);
  } else if (pipes && S_ISFIFO(st.st_mode)) {
    if (const int code = AwaitWriter(fd); code != 0) reason = SystemReason(code);
  } else if (KindOf(st) != TFileKind::kRegular) {
    reason = RefusalReason(KindOf(st));
  } else if (fcntl(fd, F_SETFL, 0) != 0) {
    reason = SystemReason(errno);
  }
  if (!reason.empty()) {
    if (fd >= 0) close(fd);
    return fail(reason);
  }
  return std::unique_ptr<TStream>(new TStream(path, fd, st));
}

std::unique_ptr<TStream> TStream::FromDescriptor(int fd, std::string name) {
  struct stat st {};
  if (fstat(fd, &st) != 0) st = {};
  std::unique_ptr<TStream> stream(new TStream(std::move(name), fd, st));
  stream->owned_ = false;
  // A file is read from where it stands, as a program of a pipeline does.
  if (stream->regular_) stream->position_ = std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0);
  return stream;
}

std::unique_ptr<TStream> TStream::OpenWrite(const std::string& path, std::string* error) {
  std::string reason;
  std::unique_ptr<TReplacement> replacement = TReplacement::Begin(path, &reason);
  if (!replacement) {
    if (error != nullptr) *error = "Cannot create the output file " + Quoted(path) + ": " + reason;
    return nullptr;
  }
  struct stat none {};
  std::unique_ptr<TStream> stream(new TStream(path, replacement->Descriptor(), none));
  stream->replacement_ = std::move(replacement);
  stream->size_ = 0;
  return stream;
}

TStream::TStream(std::string path, int fd, const struct stat& opened)
    : path_(std::move(path)), fd_(fd), opened_(opened), size_(S_ISREG(opened.st_mode) ? opened.st_size : 0),
      sizeKnown_(S_ISREG(opened.st_mode) && opened.st_size > 0), regular_(S_ISREG(opened.st_mode)) {
  if (sizeKnown_ && SizeIsNominal(fd_)) {
    sizeKnown_ = false;
    size_ = 0;
  }
  // A pipe passes its bytes in pieces of its buffer, a thread switch each: a larger buffer (where the
  // system allows it) means fewer of them.
  if (S_ISFIFO(opened.st_mode)) fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
}

TStream::TStream(std::string path, std::int64_t size)
    : path_(std::move(path)), size_(std::max<std::int64_t>(size, 0)), sizeKnown_(size >= 0) {}

TStream::~TStream() {
  if (fd_ >= 0 && !replacement_ && owned_) close(fd_);  // a replacement closes its own descriptor
}

void TStream::SetSystemError(int code) { error_ = SystemReason(code); }

std::int64_t TStream::ReadSome(std::uint8_t* buffer, std::int64_t max) {
  for (;;) {
    const ssize_t got = read(fd_, buffer, static_cast<std::size_t>(max));
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::int64_t TStream::WriteSome(const std::uint8_t* data, std::int64_t count) {
  for (;;) {
    const ssize_t put = write(fd_, data, static_cast<std::size_t>(count));
    if (put >= 0 || errno != EINTR) return put;
  }
}

bool TStream::SeekTo(std::int64_t position) {
  return lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

std::int64_t TStream::Read(std::uint8_t* buffer, std::int64_t max) {
  std::int64_t total = 0;
  while (total < max) {
    const std::int64_t got = ReadSome(buffer + total, max - total);
    if (got < 0) {
      SetSystemError(errno);
      return -1;
    }
    if (got == 0) {
      ended_ = true;
      // Ending before the size it had: changed while it was read, unless its size and time say
      // otherwise (a file whose size promises more than it holds).
      if (sizeKnown_ && position_ + total != size_) {
        error_ = Unchanged() ? "the file ended after " + std::to_string(position_ + total) + " of the " +
                                   std::to_string(size_) + " bytes its size promised"
                             : kChanged;
        return -1;
      }
      break;
    }
    total += got;
    if (sizeKnown_ && position_ + total > size_) {
      error_ = kChanged;
      return -1;
    }
  }
  position_ += total;
  if (!sizeKnown_) size_ = std::max(size_, position_);
  return total;
}

codec::ByteArray TStream::ReadRest() {
  codec::ByteArray bytes;
  constexpr std::int64_t kStep = 1 << 16;
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kStep);
    const std::int64_t got = Read(bytes.data() + have, kStep);
    bytes.resize(have + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got < kStep) return got < 0 ? codec::ByteArray() : bytes;
  }
}

std::string TStream::ReadLine() {
  std::string line;
  std::uint8_t byte = 0;
  while (!Eof() && Read(&byte, 1) == 1) {
    if (byte == 10 || byte == 0) break;
    if (byte != 13) line.push_back(static_cast<char>(byte));
  }
  return line;
}

bool TStream::Seek(std::int64_t position) {
  if (position < 0 || position > size_ || !SeekTo(position)) return false;
  position_ = position;
  ended_ = false;
  return true;
}

bool TStream::Unchanged() {
  if (fd_ < 0 || replacement_ || !regular_) return true;
  struct stat now {};
  if (fstat(fd_, &now) != 0) {
    SetSystemError(errno);
    return false;
  }
  if (now.st_size != opened_.st_size || !SameTime(now.st_mtim, opened_.st_mtim)) {
    error_ = kChanged;
    return false;
  }
  return true;
}

bool TStream::WriteBytes(const std::uint8_t* data, std::int64_t count) {
  while (count > 0) {
    const std::int64_t put = WriteSome(data, count);
    if (put <= 0) {
      if (put < 0) SetSystemError(errno);
      else error_ = "nothing could be written";
      // The temporary file lies in $TMPDIR: a full disk there is not the output's.
      if (replacement_ && !replacement_->TemporaryFolder().empty()) {
        error_ += " (in the temporary folder " + Quoted(replacement_->TemporaryFolder()) + ")";
      }
      return false;
    }
    data += put;
    count -= put;
    position_ += put;
    size_ = std::max(size_, position_);
  }
  return true;
}

bool TStream::Commit() {
  if (!replacement_) return true;
  temporaryFolder_ = replacement_->TemporaryFolder();
  commit_ = replacement_->Commit();
  replacement_.reset();
  fd_ = -1;
  return commit_.ok;
}

void TStream::Discard() {
  if (!replacement_) return;
  replacement_.reset();  // no commit: the temporary file goes
  fd_ = -1;
}

}  // namespace tarnwick
