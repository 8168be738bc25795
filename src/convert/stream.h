// SPDX-License-Identifier: MIT
// A file opened for the conversion: a byte position and a size (64-bit), where the size is taken when
// the file is opened and afterwards grows only through the stream's own writes.
//
// Paths are byte strings, opened exactly as given; messages are UTF-8 text that quotes them.
//
// An input stream reads a regular file to its end and fails, rather than yield a mix, when the file
// changes while it is read: it ends before its size at opening, goes on past it, or its size or
// modification time differ afterwards (Unchanged()). A file whose size says nothing (the files of
// /proc report 0, those of sysfs 4096) has no size to hold it to and is read to its end, as is a
// pipe. A file that ends before its size while its size and time stay as they were says so.
//
// An output stream writes through a TReplacement (replace.h): the path changes only when Commit()
// succeeds, and keeps its owner, mode, attributes and links. An output stream destroyed or discarded
// without Commit() leaves the path as it was and no temporary file behind.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "codec.h"
#include "file_kind.h"
#include "replace.h"

namespace tarnwick {

// Why a read failed.
struct TReadFailure {
  enum class TReason {
    kNone,
    kSystem,      // the system's error `error`
    kChanged,     // the file changed while it was read
    kEndedEarly,  // it ended after `got` of the `promised` bytes, its size and time unchanged
  };
  TReason reason = TReason::kNone;
  int error = 0;
  std::int64_t got = 0;
  std::int64_t promised = 0;
};

class TStream;

// A stream just opened, or why it could not be.
struct TOpened {
  std::unique_ptr<TStream> stream;  // null when opening failed
  TOpenFailure failure;
};

class TStream {
 public:
  // Opens the regular file at `path` for reading, without blocking on a pipe or device. Fails on
  // nothing there, a folder, a device, pipe or socket, no read permission, a link loop.
  static TOpened OpenRead(const std::string& path);

  // As OpenRead, but a pipe (FIFO) is taken too: it is read to its end, and opening it waits until a
  // writer has written or come and gone (what a writer left in it before is read all the same).
  static TOpened OpenReadOrPipe(const std::string& path);

  // A descriptor that is already open, such as standard input or output, named `name` in messages.
  // It is not closed, and an output stream writes straight into it: nothing to commit, nothing kept
  // back on failure.
  static std::unique_ptr<TStream> FromDescriptor(int fd, std::string name);

  // Prepares `path` for writing: a temporary file takes the bytes until Commit() (replace.h). Fails
  // on no such folder, a folder or device of that name, no permission. The path itself is not
  // touched.
  static TOpened OpenWrite(const std::string& path);

  virtual ~TStream();
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  const std::string& Path() const noexcept { return path_; }
  std::int64_t Position() const noexcept { return position_; }
  std::int64_t Size() const noexcept { return size_; }
  // False for a file whose size says nothing: its end is known only once it is read.
  bool SizeKnown() const noexcept { return sizeKnown_; }
  bool Eof() const noexcept { return sizeKnown_ ? position_ >= size_ : ended_; }
  // True for a stream made by FromDescriptor: what is written is there at once, with no way back.
  bool WritesDirectly() const noexcept { return !owned_; }
  // True for a regular file, which can be read again from any position (Seek).
  bool Seekable() const noexcept { return regular_; }

  // Reads up to `max` bytes into `buffer`; fewer only at the end of the file. Returns the count (0 at
  // the end), or -1 when the read failed or the file turned out to have changed (ReadFailure() says
  // why).
  std::int64_t Read(std::uint8_t* buffer, std::int64_t max);

  // Moves the read position to `position` (0 to Size()). False when that fails.
  bool Seek(std::int64_t position);

  // True when the file still has the size and modification time (to the nanosecond) it had when it
  // was opened (always for a stream that is not a file of its own). Sets ReadFailure() otherwise.
  bool Unchanged();

  const TReadFailure& ReadFailure() const noexcept { return readFailure_; }

  // Writes all `count` bytes, repeating partial writes. False when a write fails or writes nothing;
  // WriteError() then says why, and the output must be discarded.
  bool WriteBytes(const std::uint8_t* data, std::int64_t count);

  // The error number of the failed write; 0 when a write wrote nothing.
  int WriteError() const noexcept { return writeError_; }

  // Makes what was written the content of the output path. False when that fails: CommitResult()
  // says which step failed and what it left at the path. Afterwards the stream is closed. A reading
  // stream, or one that writes directly, needs no commit.
  bool Commit();

  // Drops what was written; the output path keeps its old content and no temporary file stays.
  void Discard();

  // After Commit(): what it did (a success may still name a file that could not be removed).
  const TReplacement::TResult& CommitResult() const noexcept { return commit_; }
  // The folder of the temporary file when it is not the output's own ($TMPDIR); else empty.
  const std::string& TemporaryFolder() const noexcept { return temporaryFolder_; }

 protected:
  // A stream whose bytes come from elsewhere (tests and fuzzers): it reads through ReadSome() and
  // writes through WriteSome(). `size` as for a file at its opening; -1 when it is not known.
  TStream(std::string path, std::int64_t size);

  // Like read(2) and write(2) on the file: a count (0 at the end), or -1 with errno set.
  virtual std::int64_t ReadSome(std::uint8_t* buffer, std::int64_t max);
  virtual std::int64_t WriteSome(const std::uint8_t* data, std::int64_t count);
  // Moves the file's own position; false with errno set.
  virtual bool SeekTo(std::int64_t position);

 private:
  TStream(std::string path, int fd, const struct stat& opened);
  static TOpened Open(const std::string& path, bool pipes);
  static TReplacement::TResult Committed() {
    TReplacement::TResult ok;
    ok.ok = true;
    return ok;
  }

  std::string path_;
  int fd_ = -1;
  struct stat opened_ {};
  std::unique_ptr<TReplacement> replacement_;  // an output's
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  bool sizeKnown_ = true;
  bool regular_ = false;  // a regular file: it can be sought in and checked for changes
  bool owned_ = true;     // the descriptor is closed with the stream
  bool ended_ = false;
  TReadFailure readFailure_;
  int writeError_ = 0;
  TReplacement::TResult commit_ = Committed();
  std::string temporaryFolder_;
};

}  // namespace tarnwick
