// SPDX-License-Identifier: MIT
#include "replace_temporary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "replace_signals.h"

namespace tarnwick {
namespace {

using replace_signals::TSlot;

// A short name that no user file is likely to have, whatever the length of the output's name.
std::string TemporaryName() {
  // Seeded once, at the first call; later calls draw on from the same sequence, so a retry after a
  // taken name tries another one.
  static std::mt19937_64 rng(std::random_device{}() ^ static_cast<std::uint64_t>(getpid()));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".tarnwick-";
  for (int k = 0; k < 10; ++k) name += kDigits[rng() % 36];
  return name + ".tmp";
}

}  // namespace

int TTemporaryFile::Create(const std::string& folderPath, int folder, mode_t mode) {
  folderPath_ = folderPath;
  folder_ = folder;
  // Unnamed first: nothing is left behind whatever happens to the process.
  fd_ = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd_ >= 0) return 0;
  // These three errors are how a file system or kernel without unnamed files answers, so a named
  // file is tried. Others, such as ENOSPC, are returned at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Guarded before it exists: a signal at any moment after the creation finds its name.
    const std::string name = TemporaryName();
    replace_signals::RemoveOnSignal(TSlot::kTemporary, folder, name);
    // O_EXCL makes a taken name fail with EEXIST instead of opening a file that belongs to someone
    // else.
    fd_ = openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      name_ = name;
      return 0;
    }
    // Saved first, since the call to Forget may change errno. The slot is emptied because this
    // name was not created here.
    const int code = errno;
    replace_signals::Forget(TSlot::kTemporary);
    if (code != EEXIST) return code;
  }
  return EEXIST;
}

std::string TTemporaryFile::Path() const {
  if (name_.empty()) return {};
  return folderPath_ == "/" ? "/" + name_ : folderPath_ + "/" + name_;
}

int TTemporaryFile::GiveName() {
  if (!name_.empty()) return 0;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    replace_signals::RemoveOnSignal(TSlot::kTemporary, folder_, name);
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the file behind
    // it. ENOENT, as when /proc is not mounted, leads to linking straight from the descriptor.
    if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0)) {
      name_ = name;
      return 0;
    }
    const int code = errno;
    replace_signals::Forget(TSlot::kTemporary);
    if (code != EEXIST) return code;
  }
  return EEXIST;
}

int TTemporaryFile::Sync() {
  if (synced_) return 0;
  if (fsync(fd_) != 0) return errno;
  synced_ = true;
  return 0;
}

int TTemporaryFile::OpenReader() {
  if (reader_ >= 0) return 0;
  reader_ = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
  return reader_ >= 0 ? 0 : errno;
}

int TTemporaryFile::CloseChecked() {
  if (closed_) return 0;
  // Duplicated before the close, because an unnamed file vanishes with its last descriptor. The
  // number in fd_ changes here, so a value taken from Descriptor() earlier is stale afterwards.
  const int handle = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return errno;
  const int closed = close(fd_);
  const int code = errno;
  fd_ = handle;
  closed_ = closed == 0;
  return closed == 0 ? 0 : code;
}

int TTemporaryFile::Remove() {
  if (name_.empty()) return 0;
  // A name already gone counts as removed. After any other error the name and its signal slot
  // stay, so Keep() or Drop() can still deal with them.
  if (unlinkat(folder_, name_.c_str(), 0) != 0 && errno != ENOENT) return errno;
  replace_signals::Forget(TSlot::kTemporary);
  name_.clear();
  return 0;
}

std::string TTemporaryFile::Keep() {
  replace_signals::Forget(TSlot::kTemporary);
  // Built before the name is cleared, since Path() returns an empty string without one.
  std::string path = Path();
  name_.clear();
  return path;
}

void TTemporaryFile::Renamed() {
  replace_signals::Forget(TSlot::kTemporary);
  name_.clear();
}

void TTemporaryFile::Drop() noexcept {
  if (!name_.empty()) {
    unlinkat(folder_, name_.c_str(), 0);
    replace_signals::Forget(TSlot::kTemporary);
    name_.clear();
  }
  if (fd_ >= 0) close(fd_);
  if (reader_ >= 0) close(reader_);
  // Reset so that a second Drop(), such as the destructor's, closes nothing twice.
  fd_ = -1;
  reader_ = -1;
}

}  // namespace tarnwick
