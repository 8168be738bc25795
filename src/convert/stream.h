// SPDX-License-Identifier: MIT
// The streams of a conversion, by role: an input and an output, each with a byte position and a size
// (64-bit), where the size is taken when the file is opened and afterwards grows only through the
// stream's own writes.
//
// Paths are byte strings, opened exactly as given; messages are UTF-8 text that quotes them. (On
// Windows paths are UTF-8, opened by their UTF-16 form: win32/stream_win32.cpp.)
//
// An input stream reads a regular file to its end and fails, rather than yield a mix, when the file
// changes while it is read: it ends before its size at opening, goes on past it, or its size or
// modification time differ afterwards (Unchanged()). A file whose size says nothing (the files of
// /proc report 0, those of sysfs 4096) has no size to hold it to and is read to its end, as is a
// pipe. A file that ends before its size while its size and time stay as they were says so.
//
// An output stream that replaces a file owns a TReplacement (replace.h) and its temporary file: the
// path changes only when Commit() succeeds. Destroyed or discarded without Commit(), it leaves the
// path as it was and no temporary file behind. While it is written, the system is asked every few
// MiB to start writing the new bytes to the disk, so that the sync of the commit finds little left
// to wait for; the commit's sync and its check stay as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// A stream just opened, or why it could not be.
template <typename Stream>
struct TOpened {
  std::unique_ptr<Stream> stream;  // null when opening failed
  TOpenFailure failure;
};

// What every stream of a conversion has: the path it names in messages, a byte position and a size
// (64-bit). The two roles are TInputStream and TOutputStream.
class TStream {
 public:
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  const std::string& Path() const noexcept { return path_; }
  std::int64_t Position() const noexcept { return position_; }
  std::int64_t Size() const noexcept { return size_; }
  // False for a file whose size says nothing: its end is known only once it is read.
  bool SizeKnown() const noexcept { return sizeKnown_; }

 protected:
  // `size` as taken at the opening; -1 when it is not known.
  TStream(std::string path, std::int64_t size)
      : path_(std::move(path)), size_(size < 0 ? 0 : size), sizeKnown_(size >= 0) {}

  std::string path_;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  bool sizeKnown_ = true;
};

// The input of a conversion: a regular file, a pipe, or a descriptor already open.
class TInputStream : public TStream {
 public:
  // Opens the regular file at `path` for reading, without blocking on a pipe or device. Fails on
  // nothing there, a folder, a device, pipe or socket, no read permission, a link loop.
  static TOpened<TInputStream> Open(const std::string& path);

  // As Open, but a pipe (FIFO) is taken too: it is read to its end, and opening it waits until a
  // writer has written or come and gone (what a writer left in it before is read all the same).
  static TOpened<TInputStream> OpenOrPipe(const std::string& path);

  // A descriptor that is already open, such as standard input, named `name` in messages; read from
  // where it stands, and not closed.
  static std::unique_ptr<TInputStream> FromDescriptor(int fd, std::string name);

  ~TInputStream() override;

  // True for a regular file (its size may still say nothing, as for one of /proc); false for a pipe
  // or another descriptor.
  bool Regular() const noexcept { return regular_; }

  // Reads up to `max` bytes into `buffer`: from a file, fewer only at its end; from a pipe (or any
  // descriptor that is no regular file), what has arrived, waiting only while nothing has. Returns the
  // count (0 at the end), or -1 when the read failed or the file turned out to have changed
  // (ReadFailure() says why). `wake`, when not -1, is a descriptor that another thread makes readable
  // to end a wait for a pipe's writer: the read then fails (ECANCELED).
  std::int64_t Read(std::uint8_t* buffer, std::int64_t max, int wake = -1);

  // True when the file still has the size and modification time (to the nanosecond) it had when it
  // was opened (always for a stream that is not a file of its own). Sets ReadFailure() otherwise.
  bool Unchanged();

  const TReadFailure& ReadFailure() const noexcept { return readFailure_; }

 protected:
  // An input whose bytes come from elsewhere (tests and fuzzers), through ReadSome(). `size` as for
  // a file at its opening; -1 when it is not known.
  TInputStream(std::string path, std::int64_t size) : TStream(std::move(path), size) {}

  // Like read(2) on the file: a count (0 at the end), or -1 with errno set.
  virtual std::int64_t ReadSome(std::uint8_t* buffer, std::int64_t max);

 private:
  TInputStream(std::string path, int fd, const TFileFacts& opened, bool owned);
  static TOpened<TInputStream> Opened(const std::string& path, bool pipes);
  // Each platform's own: what the descriptor needs before the first read (POSIX: a size that only
  // pretends to be one, as /proc's files give, taken as unknown; a pipe's buffer made larger).
  void PrepareForReading();

  int fd_ = -1;
  TFileFacts opened_;
  bool regular_ = false;  // a regular file: its size and time are checked for changes
  bool owned_ = true;     // the descriptor is closed with the stream
  TReadFailure readFailure_;
};

// The output of a conversion: a file replaced only at Commit() (replace.h), or a descriptor written
// as the conversion goes.
class TOutputStream : public TStream {
 public:
  // Prepares `path` for writing: a temporary file, which this stream owns, takes the bytes until
  // Commit(). Fails on no such folder, a folder or device of that name, no permission. The path
  // itself is not touched; destroyed or discarded without Commit(), it stays as it was and no
  // temporary file is left.
  static TOpened<TOutputStream> Replacing(const std::string& path);

  // A descriptor that is already open, such as standard output, named `name` in messages: written
  // straight into, nothing to commit, nothing kept back on failure; not closed.
  static std::unique_ptr<TOutputStream> Direct(int fd, std::string name);

  ~TOutputStream() override;

  // True for a stream made by Direct: what is written is there at once, with no way back.
  bool WritesDirectly() const noexcept { return !replacement_ && fd_ >= 0; }

  // Writes all `count` bytes, repeating partial writes. False when a write fails or writes nothing;
  // WriteError() then says why, and the output must be discarded.
  bool WriteBytes(const std::uint8_t* data, std::int64_t count);

  // The error number of the failed write; 0 when a write wrote nothing.
  int WriteError() const noexcept { return writeError_; }

  // Makes what was written the content of the output path. False when that fails: CommitResult()
  // says which step failed and what it left at the path. Afterwards the stream is closed. A stream
  // that writes directly needs no commit.
  bool Commit();

  // Drops what was written; the output path keeps its old content and no temporary file stays.
  void Discard();

  // After Commit(): what it did (a success may still name a file that could not be removed).
  const TReplacement::TResult& CommitResult() const noexcept { return commit_; }
  // The folder of the temporary file when it is not the output's own ($TMPDIR); else empty.
  const std::string& TemporaryFolder() const noexcept { return temporaryFolder_; }
  // For a stream made by Replacing: the file found at the path (TReplacement::Replaced); else
  // nothing.
  std::optional<TFileId> ReplacedFile() const noexcept {
    return replacement_ ? replacement_->Replaced() : std::nullopt;
  }

 protected:
  // An output whose bytes go elsewhere (tests and fuzzers), through WriteSome().
  explicit TOutputStream(std::string path) : TStream(std::move(path), 0) {}

  // Like write(2) on the file: a count, or -1 with errno set.
  virtual std::int64_t WriteSome(const std::uint8_t* data, std::int64_t count);

 private:
  static TReplacement::TResult Committed() {
    TReplacement::TResult ok;
    ok.ok = true;
    return ok;
  }

  // Bytes written between two starts of the write-back of the temporary file: enough that a start
  // costs little, few enough that the disk is kept busy while the conversion goes on.
  static constexpr std::int64_t kWriteBackStep = 8 << 20;

  // Starts writing what was written since the last start to the disk, without waiting for it.
  void StartWriteBack();

  int fd_ = -1;                                // the temporary file's, or the direct descriptor
  std::unique_ptr<TReplacement> replacement_;  // owns the temporary file until Commit()
  std::int64_t writtenBack_ = 0;               // the bytes whose write-back has been started
  int writeError_ = 0;
  TReplacement::TResult commit_ = Committed();
  std::string temporaryFolder_;
};

}  // namespace tarnwick
