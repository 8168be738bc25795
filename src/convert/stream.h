// A file opened for the conversion: a byte position and a size (64-bit), where the size is taken when
// the file is opened and afterwards grows only through the stream's own writes.
//
// An output stream writes into a temporary file beside its path (QSaveFile): the path itself changes
// only when Commit() succeeds, and keeps the permissions of the file it replaces. An output stream
// destroyed or discarded without Commit() leaves the path as it was and no temporary file behind.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tbase64.h"

class QIODevice;

namespace tarnwick {

class TStream {
 public:
  // Opens the file at `path` for reading. Returns null when that fails (nothing there, a folder, no
  // read permission), with a message in *error that names the path and the reason.
  static std::unique_ptr<TStream> OpenRead(const QString& path, QString* error);

  // Prepares `path` for writing: a temporary file beside it takes the bytes until Commit(). Returns
  // null when that fails (no such folder, a folder of that name, no write permission), with a message
  // in *error that names the path and the reason. The path itself is not touched.
  static std::unique_ptr<TStream> OpenWrite(const QString& path, QString* error);

  // Wraps a device that is already open (tests use devices that fail on purpose). `path` is the name
  // messages give it. An output device that is a QSaveFile is committed by Commit().
  TStream(std::unique_ptr<QIODevice> device, QString path);
  ~TStream();
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  const QString& Path() const noexcept { return path_; }
  std::int64_t Position() const noexcept { return position_; }
  std::int64_t Size() const noexcept { return size_; }
  bool Eof() const noexcept { return position_ >= size_; }

  // Reads up to `max` bytes into `buffer`; fewer only when the stream ends. Returns the count (0 at
  // the end), or -1 when the read failed (ErrorString() says why).
  std::int64_t Read(std::uint8_t* buffer, std::int64_t max);

  // All bytes from the position to the end, as one array (empty at the end or on a read error).
  ByteArray ReadRest();

  // Reads byte by byte up to the end, a line feed (10) or a NUL (0), consuming that byte without
  // keeping it; carriage returns (13) are dropped wherever they stand. No length limit.
  std::string ReadLine();

  // Moves the read position to `position` (0 to Size()). False when that fails.
  bool Seek(std::int64_t position);

  // Writes all `count` bytes, repeating partial writes. False when a write fails or writes nothing;
  // ErrorString() then says why, and the output must be discarded.
  bool WriteBytes(const std::uint8_t* data, std::int64_t count);

  // Writes the bytes of `text` and then CR LF (the CR LF only when the text was written whole).
  // Returns 1 when all was written, else 0.
  std::int32_t WriteLine(std::string_view text);

  // Makes what was written the content of the output path, replacing any file there. False when that
  // fails (the path then keeps its old content); ErrorString() says why. Afterwards the stream is
  // closed. A stream that does not write needs no commit.
  bool Commit();

  // Drops what was written; the output path keeps its old content and no temporary file stays.
  void Discard();

  // The reason of the last failure, as the system words it.
  QString ErrorString() const;

 private:
  std::unique_ptr<QIODevice> device_;
  QString path_;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  QString error_;
};

}  // namespace tarnwick
