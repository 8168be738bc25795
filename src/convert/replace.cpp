// SPDX-License-Identifier: MIT
#include "replace.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include "file_kind.h"

namespace tarnwick {
namespace {

// --- The named temporary file, removed on SIGTERM, SIGINT and SIGHUP. ---

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kTempNameSize = 32;

volatile std::sig_atomic_t gTempActive = 0;
int gTempFolder = -1;
char gTempName[kTempNameSize];
struct sigaction gPrevious[std::size(kCleanupSignals)];

void RemoveTemporaryAndResignal(int signal) {
  if (gTempActive != 0) {
    unlinkat(gTempFolder, gTempName, 0);
    gTempActive = 0;
  }
  for (std::size_t k = 0; k < std::size(kCleanupSignals); ++k) {
    if (kCleanupSignals[k] == signal) sigaction(signal, &gPrevious[k], nullptr);
  }
  raise(signal);  // delivered with the program's own disposition once this handler returns
}

// From now on the signals remove `name` in `folder` first. Signals the program ignores stay ignored.
void GuardTemporary(int folder, const std::string& name) {
  gTempActive = 0;
  gTempFolder = folder;
  std::snprintf(gTempName, sizeof gTempName, "%s", name.c_str());
  for (std::size_t k = 0; k < std::size(kCleanupSignals); ++k) {
    struct sigaction current {};
    sigaction(kCleanupSignals[k], nullptr, &current);
    if (current.sa_handler == SIG_IGN || current.sa_handler == RemoveTemporaryAndResignal) continue;
    struct sigaction ours {};
    ours.sa_handler = RemoveTemporaryAndResignal;
    sigfillset(&ours.sa_mask);
    sigaction(kCleanupSignals[k], &ours, &gPrevious[k]);
  }
  gTempActive = 1;
}

void Unguard() { gTempActive = 0; }

// A short name that no user file is likely to have, whatever the length of the output's name.
std::string TemporaryName() {
  static std::mt19937_64 rng(std::random_device{}() ^ static_cast<std::uint64_t>(getpid()));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".tarnwick-";
  for (int k = 0; k < 10; ++k) name += kDigits[rng() % 36];
  return name + ".tmp";
}

void CloseQuietly(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The file's mode for a new file: 0666 less the process's umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Copies every extended attribute (ACLs among them) of `from` to `to`.
bool CopyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // a file system without attributes has none to keep
  std::vector<char> names(static_cast<std::size_t>(size));
  size = flistxattr(from, names.data(), names.size());
  if (size < 0) return false;
  std::vector<char> value;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[static_cast<std::size_t>(at)])) + 1) {
    const char* name = &names[static_cast<std::size_t>(at)];
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    if (fgetxattr(from, name, value.data(), value.size()) != length) return false;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Writes all of `count` bytes at `offset`, repeating partial writes. False with errno set.
bool WriteAllAt(int fd, const char* data, std::size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t put = pwrite(fd, data, count, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    data += put;
    count -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

}  // namespace

std::unique_ptr<TReplacement> TReplacement::Begin(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& reason) -> std::unique_ptr<TReplacement> {
    if (error != nullptr) *error = reason;
    return nullptr;
  };
  if (path.empty()) return fail(SystemReason(ENOENT));
  if (path.find('\0') != std::string::npos) return fail("the name holds a NUL character");

  std::unique_ptr<TReplacement> r(new TReplacement);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  r->name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (r->name_.empty() || r->name_ == "." || r->name_ == "..") return fail(RefusalReason(TFileKind::kFolder));

  r->folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (r->folder_ < 0 && errno == EACCES) {  // searchable but not readable: no folder sync then
    r->folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    r->folderSync_ = false;
  }
  if (r->folder_ < 0) return fail(SystemReason(errno));

  struct stat st {};
  if (fstatat(r->folder_, r->name_.c_str(), &st, 0) == 0) {
    // The temporary file would be renamed over a device, pipe or socket and replace it.
    if (KindOf(st) != TFileKind::kRegular) return fail(RefusalReason(KindOf(st)));
    r->target_ = openat(r->folder_, r->name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (r->target_ < 0) return fail(SystemReason(errno));
    if (fstat(r->target_, &r->targetStat_) != 0) return fail(SystemReason(errno));
    if (KindOf(r->targetStat_) != TFileKind::kRegular) {  // swapped meanwhile
      return fail(RefusalReason(KindOf(r->targetStat_)));
    }
    struct stat link {};
    if (fstatat(r->folder_, r->name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(SystemReason(errno));
    }
    // Renaming would replace the link itself, or split the file from its other names.
    r->inPlace_ = S_ISLNK(link.st_mode) || r->targetStat_.st_nlink > 1;
  } else if (errno == ENOENT) {
    struct stat link {};
    if (fstatat(r->folder_, r->name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
      r->dangling_ = r->inPlace_ = true;  // writing through the link creates what it names
    }
  } else {
    return fail(SystemReason(errno));  // a link loop, a file used as a folder, no permission
  }
  r->newMode_ = NewFileMode();

  if (const int code = r->CreateTemporary(folder, r->folder_); code != 0) {
    const bool cannotWriteFolder = code == EACCES || code == EPERM || code == EROFS;
    if (!cannotWriteFolder || (r->target_ < 0 && !r->dangling_)) return fail(SystemReason(code));
    // The file can be written but its folder cannot: make the content elsewhere, then copy it in.
    const char* tmp = std::getenv("TMPDIR");
    const std::string elsewhere = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    r->tempFolder_ = open(elsewhere.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r->tempFolder_ < 0) return fail(SystemReason(code));
    if (const int again = r->CreateTemporary(elsewhere, r->tempFolder_); again != 0) {
      return fail(SystemReason(again));
    }
    r->inPlace_ = true;
  }
  return r;
}

TReplacement::~TReplacement() { Abandon(); }

int TReplacement::CreateTemporary(const std::string& folderPath, int folder) {
  tempFolderPath_ = folderPath;
  tempIn_ = folder;
  // Unnamed first: nothing is left behind whatever happens to the process.
  temp_ = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (temp_ >= 0) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Guarded before it exists: a signal at any moment after the creation finds its name.
    const std::string name = TemporaryName();
    GuardTemporary(folder, name);
    temp_ = openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (temp_ >= 0) {
      tempName_ = name;
      return 0;
    }
    const int code = errno;
    Unguard();
    if (code != EEXIST) return code;
  }
  return EEXIST;
}

bool TReplacement::NameTemporary(std::string* error) {
  if (!tempName_.empty()) return true;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", temp_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    GuardTemporary(tempIn_, name);
    if (linkat(AT_FDCWD, self, tempIn_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && linkat(temp_, "", tempIn_, name.c_str(), AT_EMPTY_PATH) == 0)) {
      tempName_ = name;
      return true;
    }
    Unguard();
    if (errno != EEXIST) break;
  }
  *error = SystemReason(errno);
  return false;
}

std::string TReplacement::TemporaryPath() const {
  return tempFolderPath_ == "/" ? "/" + tempName_ : tempFolderPath_ + "/" + tempName_;
}

bool TReplacement::KeepMetadata() {
  if (target_ < 0) return fchmod(temp_, newMode_) == 0;
  const struct stat& old = targetStat_;
  struct stat now {};
  if (fstat(temp_, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(temp_, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (!CopyAttributes(target_, temp_) || fchmod(temp_, old.st_mode & 07777) != 0) return false;
  // The kernel drops a set-group-id bit that the caller may not set: then it is not kept.
  return fstat(temp_, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

TReplacement::CommitResult TReplacement::Commit() {
  if (temp_ < 0) return {false, SystemReason(EBADF), {}};
  if (!inPlace_ && !KeepMetadata()) inPlace_ = true;  // a new file could not keep what the old one has
  return inPlace_ ? CopyInPlace() : Rename();
}

TReplacement::CommitResult TReplacement::Rename() {
  const auto fail = [this](int code) {
    const CommitResult result{false, SystemReason(code), {}};
    Abandon();
    return result;
  };
  if (fsync(temp_) != 0) return fail(errno);
  std::string reason;
  if (!NameTemporary(&reason)) {
    Abandon();
    return {false, reason, {}};
  }
  const int closed = close(temp_);
  temp_ = -1;
  if (closed != 0) return fail(errno);

  const char* temp = tempName_.c_str();
  const char* name = name_.c_str();
  if (target_ >= 0) {
    // The old file moves to the temporary name, so that it can come back if the folder cannot be
    // synced.
    if (renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) == 0) {
      if (folderSync_ && fsync(folder_) != 0) {
        const int code = errno;
        renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE);
        return fail(code);
      }
      return Finish();  // removes the old file, now under the temporary name
    }
    if (errno != EINVAL && errno != ENOSYS) return fail(errno);
    if (renameat(folder_, temp, folder_, name) != 0) return fail(errno);  // no exchange here
  } else {
    if (renameat2(folder_, temp, folder_, name, RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return fail(errno);
      if (renameat(folder_, temp, folder_, name) != 0) return fail(errno);
    }
  }
  tempName_.clear();
  Unguard();
  if (folderSync_ && fsync(folder_) != 0) {
    const int code = errno;
    if (target_ < 0) unlinkat(folder_, name, 0);  // it was not there before
    return fail(code);
  }
  return Finish();
}

TReplacement::CommitResult TReplacement::CopyInPlace() {
  // The whole content is made and synced first; up to here nothing has changed.
  if (fsync(temp_) != 0) {
    const CommitResult result{false, SystemReason(errno), {}};
    Abandon();
    return result;
  }
  if (dangling_) {
    target_ = openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, newMode_);
    if (target_ < 0 || fstat(target_, &targetStat_) != 0 || KindOf(targetStat_) != TFileKind::kRegular) {
      const CommitResult result{false, target_ < 0 ? SystemReason(errno) : RefusalReason(KindOf(targetStat_)), {}};
      Abandon();
      return result;
    }
  }
  // From the first byte written into the file, the temporary file is its only whole copy: it gets
  // a name and no signal removes it.
  std::string reason;
  if (!NameTemporary(&reason)) {
    Abandon();
    return {false, reason, {}};
  }
  Unguard();
  const auto damaged = [this](int code) {
    CloseQuietly(target_);
    CloseQuietly(temp_);
    CommitResult result{false, SystemReason(code), TemporaryPath()};
    tempName_.clear();  // kept
    Abandon();
    return result;
  };
  std::vector<char> buffer(1 << 20);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(temp_, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return damaged(errno);
    if (got == 0) break;
    if (!WriteAllAt(target_, buffer.data(), static_cast<std::size_t>(got), offset)) return damaged(errno);
    offset += got;
  }
  if (ftruncate(target_, offset) != 0 || fsync(target_) != 0) return damaged(errno);
  const int closed = close(target_);
  target_ = -1;
  if (closed != 0) return damaged(errno);
  return Finish();
}

TReplacement::CommitResult TReplacement::Finish() {
  Abandon();  // the temporary name, if any, holds nothing of value now
  return {true, {}, {}};
}

void TReplacement::Abandon() noexcept {
  if (!tempName_.empty()) {
    unlinkat(tempIn_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  Unguard();
  CloseQuietly(temp_);
  CloseQuietly(target_);
  CloseQuietly(tempFolder_);
  CloseQuietly(folder_);
}

}  // namespace tarnwick
