// SPDX-License-Identifier: MIT
#include "replace_temporary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "file_kind_posix.h"
#include "replace_signals.h"

namespace tarnwick {
namespace {

using replace_signals::TSlot;

// Makes a fresh hidden name in folder with make(name), which returns true on success and leaves
// errno set otherwise: up to kTemporaryNameTries names while they are taken (EEXIST). Each name
// is guarded by the signal handlers before it can exist, so a signal at any moment after make
// finds it. Returns the name, or an empty name with the error number in *code.
template <typename TMake>
std::string MakeUnderFreshName(int folder, int* code, TMake make) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string name = TemporaryName(static_cast<std::uint64_t>(getpid()));
    replace_signals::RemoveOnSignal(TSlot::kTemporary, folder, name);
    if (make(name)) return name;
    *code = errno;
    replace_signals::Forget(TSlot::kTemporary);
    if (*code != EEXIST) return {};
  }
  return {};
}

// Where `folder` lies now: `given`, its path as the caller named it, while that still leads to it;
// else the system's own path of the open folder, which follows it when it is moved (renamed, or
// another folder put in its place), so that a file kept there is named where it can be found. A
// folder that was removed, or whose place cannot be read, keeps the name it was given.
std::string FolderNow(const std::string& given, int folder) {
  struct stat open {};
  if (fstat(folder, &open) != 0) return given;
  const auto leads = [&](const std::string& path) {
    struct stat at {};
    return !path.empty() && stat(path.c_str(), &at) == 0 && SameFile(at, open);
  };
  if (leads(given)) return given;
  // A removed folder has no path; one out of this process's view leads elsewhere.
  const std::string now = PathOf(folder);
  return leads(now) ? now : given;
}

}  // namespace

int TTemporaryFile::Create(const std::string& folderPath, int folder, TTemporaryAccess access) {
  const mode_t mode = access == TTemporaryAccess::kAsNewFile ? 0666 : 0600;
  folderPath_ = folderPath;
  folder_ = folder;
  // Unnamed first: nothing is left behind whatever happens to the process.
  fd_ = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd_ >= 0) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  int code = EEXIST;
  name_ = MakeUnderFreshName(folder, &code, [&](const std::string& name) {
    fd_ = openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd_ >= 0;
  });
  return name_.empty() ? code : 0;
}

std::string TTemporaryFile::Path() const {
  if (name_.empty()) return {};
  const std::string folder = FolderNow(folderPath_, folder_);
  return folder == "/" ? "/" + name_ : folder + "/" + name_;
}

int TTemporaryFile::GiveName() {
  if (!name_.empty()) return 0;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  int code = EEXIST;
  name_ = MakeUnderFreshName(folder_, &code, [&](const std::string& name) {
    return linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0);
  });
  return name_.empty() ? code : 0;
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
  if (unlinkat(folder_, name_.c_str(), 0) != 0 && errno != ENOENT) return errno;
  replace_signals::Forget(TSlot::kTemporary);
  name_.clear();
  return 0;
}

void TTemporaryFile::RemoveOnSignal() {
  replace_signals::RemoveOnSignal(TSlot::kTemporary, folder_, name_);
}

void TTemporaryFile::Drop() noexcept {
  if (!name_.empty()) {
    unlinkat(folder_, name_.c_str(), 0);
    replace_signals::Forget(TSlot::kTemporary);
    name_.clear();
  }
  if (fd_ >= 0) close(fd_);
  if (reader_ >= 0) close(reader_);
  fd_ = -1;
  reader_ = -1;
}

}  // namespace tarnwick
