// SPDX-License-Identifier: MIT
// What the streams of stream.h do on every platform: reading to the end and finding a change by
// the sizes, writing all of a buffer, and the commit. What they ask of the system is the
// platform's: posix/stream_posix.cpp or win32/stream_win32.cpp, and await_input.h.
#include <algorithm>
#include <cerrno>
#include <utility>

#include "await_input.h"
#include "replace.h"
#include "stream.h"

namespace tarnwick {

TOpened<TInputStream> TInputStream::Open(const std::string& path) { return Opened(path, false); }

TOpened<TInputStream> TInputStream::OpenOrPipe(const std::string& path) { return Opened(path, true); }

TInputStream::TInputStream(std::string path, int fd, const TFileFacts& opened, bool owned)
    : TStream(std::move(path),
              opened.kind == TFileKind::kRegular && opened.size > 0 ? opened.size : -1),
      fd_(fd),
      opened_(opened),
      regular_(opened.kind == TFileKind::kRegular),
      owned_(owned) {
  PrepareForReading();
}

std::int64_t TInputStream::Read(std::uint8_t* buffer, std::int64_t max, int wake) {
  // A pipe's bytes are handed over as they arrive, so that what follows them (an error in the text)
  // is known at once, not when the writer has written a whole buffer or gone.
  const bool arriving = fd_ >= 0 && !regular_;
  std::int64_t total = 0;
  while (total < max) {
    if (arriving) {
      const TArrival arrival = AwaitInput(fd_, wake, total == 0);
      if (arrival == TArrival::kNothing) break;
      if (arrival == TArrival::kWoken) {
        readFailure_ = {TReadFailure::TReason::kSystem, ECANCELED, 0, 0};
        return -1;
      }
    }
    const std::int64_t got = ReadSome(buffer + total, max - total);
    if (got < 0) {
      readFailure_ = {TReadFailure::TReason::kSystem, errno, 0, 0};
      return -1;
    }
    if (got == 0) {
      // Ending before the size it had: changed while it was read, unless its size and time say
      // otherwise (a file whose size promises more than it holds).
      if (sizeKnown_ && position_ + total != size_) {
        const bool file = fd_ >= 0 && regular_;  // a file of its own, whose size and time tell
        if (!file) {
          readFailure_ = {TReadFailure::TReason::kChanged, 0, 0, 0};
        } else if (Unchanged()) {
          readFailure_ = {TReadFailure::TReason::kEndedEarly, 0, position_ + total, size_};
        }
        return -1;
      }
      break;
    }
    total += got;
    if (sizeKnown_ && position_ + total > size_) {
      readFailure_ = {TReadFailure::TReason::kChanged, 0, 0, 0};
      return -1;
    }
  }
  position_ += total;
  if (!sizeKnown_) size_ = std::max(size_, position_);
  return total;
}

TOpened<TOutputStream> TOutputStream::Replacing(const std::string& path) {
  TOpenFailure failure;
  std::unique_ptr<TReplacement> replacement = TReplacement::Begin(path, &failure);
  if (!replacement) return {nullptr, failure};
  std::unique_ptr<TOutputStream> stream(new TOutputStream(path));
  stream->fd_ = replacement->Descriptor();
  stream->temporaryFolder_ = replacement->TemporaryFolder();
  stream->replacement_ = std::move(replacement);
  return {std::move(stream), {}};
}

std::unique_ptr<TOutputStream> TOutputStream::Direct(int fd, std::string name) {
  std::unique_ptr<TOutputStream> stream(new TOutputStream(std::move(name)));
  stream->fd_ = fd;
  return stream;
}

TOutputStream::~TOutputStream() = default;  // a replacement without a commit drops its temporary file

bool TOutputStream::WriteBytes(const std::uint8_t* data, std::int64_t count) {
  while (count > 0) {
    const std::int64_t put = WriteSome(data, count);
    if (put <= 0) {
      writeError_ = put < 0 ? errno : 0;
      return false;
    }
    data += put;
    count -= put;
    position_ += put;
    size_ = std::max(size_, position_);
  }
  if (replacement_ && position_ - writtenBack_ >= kWriteBackStep) StartWriteBack();
  return true;
}

bool TOutputStream::Commit() {
  if (!replacement_) return true;
  commit_ = replacement_->Commit();
  replacement_.reset();
  fd_ = -1;
  return commit_.ok;
}

void TOutputStream::Discard() {
  if (!replacement_) return;
  replacement_.reset();  // no commit: the temporary file goes
  fd_ = -1;
}

}  // namespace tarnwick
