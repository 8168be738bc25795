#include "stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <utility>

namespace tarnwick {
namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString NotRegular() {
  return QStringLiteral("it is a device, pipe or socket, not a regular file");
}

}  // namespace

std::unique_ptr<TStream> TStream::OpenRead(const QString& path, QString* error) {
  const auto fail = [&](const QString& reason) {
    if (error != nullptr) {
      *error = QStringLiteral("Cannot open the input file \"%1\": %2").arg(Native(path), reason);
    }
    return nullptr;
  };
  const QFileInfo info(path);
  if (info.isDir()) return fail(QStringLiteral("it is a folder, not a file"));
  // A pipe would block the open, and a device has no size to read up to.
  if (info.exists() && !info.isFile()) return fail(NotRegular());
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return fail(file->errorString());
  return std::make_unique<TStream>(std::move(file), path);
}

std::unique_ptr<TStream> TStream::OpenWrite(const QString& path, QString* error) {
  const auto fail = [&](const QString& reason) {
    if (error != nullptr) {
      *error = QStringLiteral("Cannot create the output file \"%1\": %2").arg(Native(path), reason);
    }
    return nullptr;
  };
  const QFileInfo info(path);  // follows a symbolic link to what it names
  if (info.isDir()) return fail(QStringLiteral("it is a folder, not a file"));
  // The temporary file would be renamed over a device, pipe or socket and replace it.
  if (info.exists() && !info.isFile()) return fail(NotRegular());
  auto file = std::make_unique<QSaveFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file->errorString());
  return std::make_unique<TStream>(std::move(file), path);
}

TStream::TStream(std::unique_ptr<QIODevice> device, QString path)
    : device_(std::move(device)), path_(std::move(path)) {
  if (device_ && device_->isReadable()) size_ = device_->size();
}

TStream::~TStream() = default;  // a QSaveFile never committed removes its temporary file

std::int64_t TStream::Read(std::uint8_t* buffer, std::int64_t max) {
  std::int64_t total = 0;
  if (!device_) return -1;
  max = std::min(max, size_ - position_);
  while (total < max) {
    const qint64 got = device_->read(reinterpret_cast<char*>(buffer) + total, max - total);
    if (got < 0) {
      error_ = device_->errorString();
      return -1;
    }
    if (got == 0) {  // the file shrank since it was opened: it ends here
      size_ = position_ + total;
      break;
    }
    total += got;
  }
  position_ += total;
  return total;
}

ByteArray TStream::ReadRest() {
  ByteArray bytes(static_cast<std::size_t>(std::max<std::int64_t>(size_ - position_, 0)));
  const std::int64_t got = Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return bytes;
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
  if (!device_ || position < 0 || position > size_ || !device_->seek(position)) return false;
  position_ = position;
  return true;
}

bool TStream::WriteBytes(const std::uint8_t* data, std::int64_t count) {
  if (!device_) {
    error_ = QStringLiteral("the file is closed");
    return false;
  }
  while (count > 0) {
    const qint64 put = device_->write(reinterpret_cast<const char*>(data), count);
    if (put <= 0) {
      error_ = device_->errorString();
      if (error_.isEmpty() || put == 0) error_ = QStringLiteral("nothing could be written");
      return false;
    }
    data += put;
    count -= put;
    position_ += put;
    size_ = std::max(size_, position_);
  }
  return true;
}

std::int32_t TStream::WriteLine(std::string_view text) {
  static constexpr std::uint8_t kCrLf[2] = {13, 10};
  if (!WriteBytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                  static_cast<std::int64_t>(text.size()))) {
    return 0;
  }
  return WriteBytes(kCrLf, 2) ? 1 : 0;
}

bool TStream::Commit() {
  if (!device_) return false;
  if (auto* save = qobject_cast<QSaveFile*>(device_.get())) {
    if (!save->commit()) {
      error_ = save->errorString();
      return false;
    }
    return true;
  }
  if (auto* file = qobject_cast<QFileDevice*>(device_.get())) {
    if (!file->flush()) {
      error_ = file->errorString();
      return false;
    }
  }
  device_->close();
  return true;
}

void TStream::Discard() {
  if (device_ && device_->isWritable()) device_.reset();  // no commit: the temporary file goes
}

QString TStream::ErrorString() const { return error_; }

}  // namespace tarnwick
