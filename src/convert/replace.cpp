// SPDX-License-Identifier: MIT
#include "replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "file_kind.h"
#include "path_text.h"

namespace tarnwick {
namespace {

// --- Signals: the named temporary file removed, or the signals held back during a copy. ---

constexpr int kGuardedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr std::size_t kTempNameSize = 32;

// What a guarded signal does before it takes its course.
enum TGuard : int {
  kOff = 0,   // nothing
  kRemove,    // removes the named temporary file
  kHold,      // is kept back until Release(); nothing is removed (the copy into the file is under way)
};

volatile std::sig_atomic_t gGuard = kOff;
volatile std::sig_atomic_t gHeld = 0;  // the signal kept back during kHold, or 0
int gTempFolder = -1;
char gTempName[kTempNameSize];
struct sigaction gPrevious[std::size(kGuardedSignals)];

void Resignal(int signal) {
  for (std::size_t k = 0; k < std::size(kGuardedSignals); ++k) {
    if (kGuardedSignals[k] == signal) sigaction(signal, &gPrevious[k], nullptr);
  }
  raise(signal);  // delivered with the program's own disposition once the handler returns
}

void OnSignal(int signal) {
  if (gGuard == kHold) {
    gHeld = signal;
    return;
  }
  if (gGuard == kRemove) {
    unlinkat(gTempFolder, gTempName, 0);
    gGuard = kOff;
  }
  Resignal(signal);
}

// From now on the signals remove `name` in `folder` first. Signals the program ignores stay ignored.
void GuardTemporary(int folder, const std::string& name) {
  gGuard = kOff;
  gTempFolder = folder;
  const std::size_t kept = std::min(name.size(), sizeof gTempName - 1);
  std::memcpy(gTempName, name.data(), kept);
  gTempName[kept] = '\0';
  for (std::size_t k = 0; k < std::size(kGuardedSignals); ++k) {
    struct sigaction current {};
    sigaction(kGuardedSignals[k], nullptr, &current);
    if (current.sa_handler == SIG_IGN || current.sa_handler == OnSignal) continue;
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    sigfillset(&ours.sa_mask);
    sigaction(kGuardedSignals[k], &ours, &gPrevious[k]);
  }
  gGuard = kRemove;
}

void Unguard() { gGuard = kOff; }

// Holds the guarded signals back while it lives; then delivers the one that came, with the guard as
// it is at that moment (so a kept temporary file stays, a redundant one is removed).
class THeldSignals {
 public:
  THeldSignals() : before_(gGuard) {
    gHeld = 0;
    gGuard = kHold;
  }
  ~THeldSignals() { Release(); }
  THeldSignals(const THeldSignals&) = delete;
  THeldSignals& operator=(const THeldSignals&) = delete;
  // The copy is over: `keep` true when the temporary file must stay (it holds the only whole copy).
  void Release(bool keep = false) {
    if (released_) return;
    released_ = true;
    gGuard = keep ? kOff : before_;
    if (const int signal = gHeld; signal != 0) {
      gHeld = 0;
      OnSignal(signal);
    }
  }

 private:
  const std::sig_atomic_t before_;
  bool released_ = false;
};

// --- Files ---

// The name in /proc of the file open at `fd`, through which it can be linked or read.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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

// A folder, opened for a sync where it can be read, else only to be searched (then its file system
// is synced instead: SyncFolder). -1 with errno set when that fails.
int OpenFolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Makes the entries of `folder` durable; `file` lies on the same file system. 0, or the error number.
int SyncFolder(int folder, int file) {
  if (fsync(folder) == 0) return 0;
  if (errno != EBADF) return errno;
  return syncfs(file) == 0 ? 0 : errno;  // a folder that can be searched but not read
}

bool OnProc(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool AppendOnly(int folder) {
  int flags = 0;
  return ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path of the file open at `fd`, as the kernel knows it; empty when it has none.
std::string PathOf(int fd) {
  const std::string self = FdPath(fd);
  std::string path(4096, '\0');
  const ssize_t got = readlink(self.c_str(), path.data(), path.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= path.size() || path[0] != '/') return {};
  path.resize(static_cast<std::size_t>(got));
  return path;
}

// Inode flags that a user may set on a file of their own and that a replaced file keeps
// (chattr +s +u +c +S +d +A +m +C +j).
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                           FS_NOCOMP_FL | FS_NOCOW_FL | FS_JOURNAL_DATA_FL;

bool CopyFlags(int from, int to) {
  int old = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &old) != 0) return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL;
  old &= kKeptFlags;
  int now = 0;
  if (ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return old == 0;
  if ((now & kKeptFlags) == old) return true;
  int want = (now & ~kKeptFlags) | old;
  return ioctl(to, FS_IOC_SETFLAGS, &want) == 0 && ioctl(to, FS_IOC_GETFLAGS, &now) == 0 &&
         (now & kKeptFlags) == old;
}

// The names of the extended attributes of `fd`; false when they cannot be listed. A file system
// without extended attributes has none.
bool AttributeNames(int fd, std::vector<std::string>* names) {
  names->clear();
  ssize_t size = flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> list(static_cast<std::size_t>(size));
  size = flistxattr(fd, list.data(), list.size());
  if (size < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size); at += names->back().size() + 1) {
    names->emplace_back(&list[at]);
  }
  return true;
}

// Gives `to` exactly the extended attributes of `from` (ACLs and capabilities among them): those of
// `from` copied, others that `to` got on creation (an ACL from the folder's default) removed.
bool CopyAttributes(int from, int to) {
  std::vector<std::string> old;
  std::vector<std::string> now;
  if (!AttributeNames(from, &old) || !AttributeNames(to, &now)) return false;
  for (const auto& name : now) {
    if (std::find(old.begin(), old.end(), name) == old.end() && fremovexattr(to, name.c_str()) != 0) return false;
  }
  std::vector<char> value;
  for (const auto& name : old) {
    const ssize_t length = fgetxattr(from, name.c_str(), nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    if (fgetxattr(from, name.c_str(), value.data(), value.size()) != length) return false;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

constexpr char kCapabilities[] = "security.capability";

// The file's capabilities (empty when it has none); false when they cannot be read.
bool Capabilities(int fd, std::vector<char>* value) {
  value->clear();
  const ssize_t length = fgetxattr(fd, kCapabilities, nullptr, 0);
  if (length < 0) return errno == ENODATA || errno == ENOTSUP;
  value->resize(static_cast<std::size_t>(length));
  return fgetxattr(fd, kCapabilities, value->data(), value->size()) == length;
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

// Removes the file at `path` if it is still the file `st` describes; 0, or the error number.
int RemoveFile(const std::string& path, const struct stat& st) {
  if (path.empty()) return ENOENT;
  const TPathParts place = SplitPath(path);
  const int folder = OpenFolder(place.folder);
  if (folder < 0) return errno;
  struct stat found {};
  int code = 0;
  if (fstatat(folder, place.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) code = errno;
  else if (!SameFile(found, st)) code = ESTALE;
  else if (unlinkat(folder, place.name.c_str(), 0) != 0) code = errno;
  close(folder);
  return code;
}

// Set-id bits that a write by this process clears, and that must be put back afterwards.
mode_t ClearedByWriting(const struct stat& st) {
  mode_t bits = st.st_mode & S_ISUID;
  if ((st.st_mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP)) bits |= S_ISGID;
  return bits;
}

}  // namespace

std::unique_ptr<TReplacement> TReplacement::Begin(const std::string& path, TOpenFailure* failure) {
  using TReason = TOpenFailure::TReason;
  std::string temporaryFolder;  // set once the temporary file is sought in $TMPDIR
  const auto fail = [&](TReason reason, int error = 0) -> std::unique_ptr<TReplacement> {
    if (failure != nullptr) *failure = {reason, error, temporaryFolder};
    return nullptr;
  };
  const auto refuse = [&](const struct stat& st) {
    return fail(KindOf(st) == TFileKind::kFolder ? TReason::kFolder : TReason::kNotRegular);
  };
  if (path.empty()) return fail(TReason::kSystem, ENOENT);
  if (path.find('\0') != std::string::npos) return fail(TReason::kNulInName);

  std::unique_ptr<TReplacement> r(new TReplacement);
  r->path_ = path;
  TPathParts place = SplitPath(path);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    // "dir/", "file/", "..": what the path names says what is wrong.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return fail(TReason::kSystem, errno);
    return S_ISDIR(st.st_mode) ? fail(TReason::kFolder) : fail(TReason::kSystem, ENOTDIR);
  }
  r->folder_ = OpenFolder(place.folder);
  if (r->folder_ < 0) return fail(TReason::kSystem, errno);
  r->name_ = place.name;

  struct stat st {};
  bool besideIt = true;  // whether the temporary file may lie in the file's folder
  if (fstatat(r->folder_, r->name_.c_str(), &st, 0) == 0) {
    // Renaming over a device, pipe or socket would replace it; opening it could block or act.
    if (KindOf(st) != TFileKind::kRegular) return refuse(st);
    r->target_ = openat(r->folder_, r->name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (r->target_ < 0) return fail(TReason::kSystem, errno);
    if (fstat(r->target_, &r->targetStat_) != 0) return fail(TReason::kSystem, errno);
    if (KindOf(r->targetStat_) != TFileKind::kRegular) return refuse(r->targetStat_);
    struct stat entry {};
    if (fstatat(r->folder_, r->name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return fail(TReason::kSystem, errno);
    r->way_ = TWay::kExchange;
    if (OnProc(r->folder_)) {
      // /dev/fd/N or /proc/self/fd/N: the file another descriptor has open gets the content.
      r->way_ = TWay::kCopy;
      besideIt = false;
    } else if (S_ISLNK(entry.st_mode)) {
      // The file the kernel opened through the link is replaced where it lies, once its entry there
      // is checked to be that very file.
      const std::string real = PathOf(r->target_);
      const TPathParts there = SplitPath(real);
      const int folder = real.empty() ? -1 : OpenFolder(there.folder);
      struct stat found {};
      if (folder >= 0 && fstatat(folder, there.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
          SameFile(found, r->targetStat_)) {
        close(r->folder_);
        r->folder_ = folder;
        r->name_ = there.name;
        place = there;
      } else {
        if (folder >= 0) close(folder);
        r->way_ = TWay::kCopy;  // its place cannot be found: the file itself gets the content
      }
    } else if (!SameFile(entry, r->targetStat_)) {
      return fail(TReason::kChanged);
    }
    if (r->targetStat_.st_nlink > 1) r->way_ = TWay::kCopy;  // a rename would split it from its other names
    // An append-only folder lets a file in but never out again: the temporary file would stay.
    if (AppendOnly(r->folder_)) besideIt = false;
  } else if (errno == ENOENT) {
    struct stat entry {};
    const bool dangling = fstatat(r->folder_, r->name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(entry.st_mode);
    r->way_ = dangling ? TWay::kCreateThroughLink : TWay::kCreate;
  } else {
    return fail(TReason::kSystem, errno);  // a link loop, a file used as a folder, no permission
  }

  // A new file is created as open(O_CREAT, 0666) would create it (umask, default ACL); one that
  // replaces another stays private until it gets the old file's mode.
  const mode_t mode = r->way_ == TWay::kCreate ? 0666 : 0600;
  const int code = besideIt ? r->CreateTemporary(place.folder, r->folder_, mode) : EACCES;
  if (code == 0) return r;
  const bool cannotWriteFolder = code == EACCES || code == EPERM || code == EROFS;
  if (!cannotWriteFolder || r->way_ == TWay::kCreate) return fail(TReason::kSystem, code);
  // The file can be written but its folder cannot: the content is made elsewhere, then copied in.
  if (r->way_ != TWay::kCreateThroughLink) r->way_ = TWay::kCopy;
  const char* tmp = std::getenv("TMPDIR");
  r->elsewhere_ = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  temporaryFolder = r->elsewhere_;
  r->tempFolderFd_ = OpenFolder(r->elsewhere_);
  if (r->tempFolderFd_ < 0) return fail(TReason::kSystem, errno);
  if (const int again = r->CreateTemporary(r->elsewhere_, r->tempFolderFd_, 0600); again != 0) {
    return fail(TReason::kSystem, again);
  }
  return r;
}

TReplacement::~TReplacement() { Abandon(); }

int TReplacement::CreateTemporary(const std::string& folderPath, int folder, mode_t mode) {
  tempFolderPath_ = folderPath;
  tempIn_ = folder;
  // Unnamed first: nothing is left behind whatever happens to the process.
  temp_ = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (temp_ >= 0) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Guarded before it exists: a signal at any moment after the creation finds its name.
    const std::string name = TemporaryName();
    GuardTemporary(folder, name);
    temp_ = openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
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

// Gives the unnamed temporary file, open at `fd`, a hidden name in its folder; 0, or the error number.
int TReplacement::NameTemporary(int fd) {
  if (!tempName_.empty()) return 0;
  const std::string self = FdPath(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    GuardTemporary(tempIn_, name);
    if (linkat(AT_FDCWD, self.c_str(), tempIn_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && linkat(fd, "", tempIn_, name.c_str(), AT_EMPTY_PATH) == 0)) {
      tempName_ = name;
      return 0;
    }
    const int code = errno;
    Unguard();
    if (code != EEXIST) return code;
  }
  return EEXIST;
}

std::string TReplacement::TemporaryPath() const {
  return tempFolderPath_ == "/" ? "/" + tempName_ : tempFolderPath_ + "/" + tempName_;
}

// Removes the named temporary file; 0, or the error number (the name is kept then).
int TReplacement::RemoveTemporary() {
  if (tempName_.empty()) return 0;
  Unguard();
  if (unlinkat(tempIn_, tempName_.c_str(), 0) != 0 && errno != ENOENT) return errno;
  tempName_.clear();
  return 0;
}

bool TReplacement::KeepMetadata() {
  const struct stat& old = targetStat_;
  // The flags first: setting them needs the caller to own the file, which a chown may end.
  if (!CopyFlags(target_, temp_)) return false;
  struct stat now {};
  if (fstat(temp_, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(temp_, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // The attributes after the chown, which clears capabilities; the mode last, over the ACL's mask.
  if (!CopyAttributes(target_, temp_)) return false;
  if (fstat(temp_, &now) != 0) return false;
  if ((now.st_mode & 07777) != (old.st_mode & 07777) && fchmod(temp_, old.st_mode & 07777) != 0) return false;
  // The kernel drops a set-group-id bit that the caller may not set: then it is not kept.
  return fstat(temp_, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Whether the path still names the file opened at the start, and that file still has a name: its
// entry in its folder for the ways that rename, what the kernel finds at the path for a copy.
bool TReplacement::StillNamesTarget() const {
  struct stat now {};
  if (fstat(target_, &now) != 0 || now.st_nlink == 0) return false;
  struct stat at {};
  const bool found = way_ == TWay::kExchange || way_ == TWay::kRename
                         ? fstatat(folder_, name_.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0
                         : stat(path_.c_str(), &at) == 0;
  return found && SameFile(at, targetStat_);
}

TReplacement::TResult TReplacement::Failed(TStep step, int error, TOutput output) {
  TResult result;
  result.step = step;
  result.error = error;
  result.output = output;
  // Whenever the file may hold part of the new content, or the path came to name another file, the
  // whole output stays where it is, under its name.
  const bool keep = !tempName_.empty() && (output == TOutput::kIncomplete || step == TStep::kOutputChanged);
  if (keep) {
    result.keptAt = TemporaryPath();
    Unguard();
    tempName_.clear();
  } else {
    RemoveTemporaryFor(result);
  }
  Abandon();
  return result;
}

void TReplacement::RemoveTemporaryFor(TResult& result) {
  if (const int code = RemoveTemporary(); code != 0) {
    result.leftover = TemporaryPath();
    result.leftoverError = code;
    tempName_.clear();
  }
}

TReplacement::TResult TReplacement::Succeeded() {
  TResult done;
  done.ok = true;
  RemoveTemporaryFor(done);
  Abandon();
  return done;
}

TReplacement::TResult TReplacement::Commit() {
  if (temp_ < 0) return Failed(TStep::kSyncTemporary, EBADF);
  switch (way_) {
    case TWay::kExchange:
      if (!KeepMetadata()) way_ = TWay::kCopy;  // a new file could not get what the old one has
      return way_ == TWay::kCopy ? CopyInto() : Place();
    case TWay::kCreate:
    case TWay::kRename:
      return Place();
    case TWay::kCopy:
    case TWay::kCreateThroughLink:
      return CopyInto();
  }
  return Failed(TStep::kRename, EINVAL);
}

TReplacement::TResult TReplacement::Place() {
  if (fsync(temp_) != 0) return Failed(TStep::kSyncTemporary, errno);
  // A second descriptor stays open until the end: it links an unnamed file after the checked close,
  // and names the file system for syncfs.
  const int handle = fcntl(temp_, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return Failed(TStep::kCloseTemporary, errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{handle};
  const int closed = close(temp_);
  temp_ = -1;
  if (closed != 0) return Failed(TStep::kCloseTemporary, errno);

  const char* name = name_.c_str();
  if (way_ == TWay::kCreate) {
    // The name is given only where nothing is: whatever appeared there meanwhile stays.
    int placed = 0;
    if (tempName_.empty()) {
      placed = linkat(AT_FDCWD, FdPath(handle).c_str(), folder_, name, AT_SYMLINK_FOLLOW);
      if (placed != 0 && errno == ENOENT) placed = linkat(handle, "", folder_, name, AT_EMPTY_PATH);
    } else {
      placed = renameat2(folder_, tempName_.c_str(), folder_, name, RENAME_NOREPLACE);
      if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        placed = linkat(folder_, tempName_.c_str(), folder_, name, 0);  // no such rename here
      }
    }
    if (placed != 0) {
      const int code = errno;
      if (code != EEXIST) return Failed(TStep::kRename, code);
      NameTemporary(handle);  // something appeared there meanwhile: the output stays beside it
      return Failed(TStep::kOutputChanged, 0);
    }
    if (const int code = SyncFolder(folder_, handle); code != 0) {
      // It was not there before: it goes again, unless it cannot.
      const bool gone = unlinkat(folder_, name, 0) == 0;
      return Failed(TStep::kSyncFolder, code, gone ? TOutput::kUnchanged : TOutput::kNotDurable);
    }
    return Succeeded();  // removes a named temporary file that a link stood in for a rename with
  }

  if (const int code = NameTemporary(handle); code != 0) return Failed(TStep::kNameTemporary, code);
  if (!StillNamesTarget()) return Failed(TStep::kOutputChanged, 0);
  const char* temp = tempName_.c_str();
  if (way_ == TWay::kExchange) {
    if (renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) == 0) {
      // What came out must be the file opened at the start; the folder must be synced. Otherwise the
      // old file goes back.
      struct stat out {};
      const bool same = fstatat(folder_, temp, &out, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(out, targetStat_);
      const int code = same ? SyncFolder(folder_, handle) : 0;
      if (!same || code != 0) {
        if (renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) != 0) {
          return Failed(same ? TStep::kSyncFolder : TStep::kOutputChanged, code, TOutput::kNotDurable);
        }
        return Failed(same ? TStep::kSyncFolder : TStep::kOutputChanged, code);
      }
      return Succeeded();  // removes the old file, now under the temporary name
    }
    if (errno != EINVAL && errno != ENOSYS) return Failed(TStep::kRename, errno);
    way_ = TWay::kRename;  // the file system cannot exchange
  }
  if (renameat(folder_, temp, folder_, name) != 0) return Failed(TStep::kRename, errno);
  tempName_.clear();
  Unguard();
  if (const int code = SyncFolder(folder_, handle); code != 0) {
    return Failed(TStep::kSyncFolder, code, TOutput::kNotDurable);
  }
  return Succeeded();
}

TReplacement::TResult TReplacement::CopyInto() {
  // The whole content is made, synced and named first, with its folder synced; up to the first
  // write into the file nothing has changed.
  if (fsync(temp_) != 0) return Failed(TStep::kSyncTemporary, errno);
  if (const int code = NameTemporary(temp_); code != 0) return Failed(TStep::kNameTemporary, code);
  if (const int code = SyncFolder(tempIn_, temp_); code != 0) return Failed(TStep::kSyncTemporaryFolder, code);
  struct stat made {};
  if (fstat(temp_, &made) != 0) return Failed(TStep::kSyncTemporary, errno);
  const off_t size = made.st_size;

  if (way_ == TWay::kCreateThroughLink) {
    // The file the link names is created only now, by the kernel through the link.
    target_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (target_ < 0) return Failed(TStep::kCreateTarget, errno);
    if (fstat(target_, &targetStat_) != 0) return Failed(TStep::kCreateTarget, errno);
    if (KindOf(targetStat_) != TFileKind::kRegular || targetStat_.st_size != 0) {
      CloseQuietly(target_);  // not the file this conversion created: left alone
      return Failed(TStep::kOutputChanged, 0);
    }
  }
  // A file created through the link that did not get its whole content goes again.
  const std::string created = way_ == TWay::kCreateThroughLink ? PathOf(target_) : std::string();
  const auto failed = [&](TStep step, int error, TOutput output = TOutput::kUnchanged) {
    int removal = 0;
    if (way_ == TWay::kCreateThroughLink) {
      removal = RemoveFile(created, targetStat_);
      if (removal == 0 && output == TOutput::kIncomplete) output = TOutput::kUnchanged;
    }
    TResult result = Failed(step, error, output);
    if (removal != 0 && result.leftover.empty()) {
      result.leftover = created.empty() ? path_ : created;
      result.leftoverError = removal;
    }
    return result;
  };
  while (flock(target_, LOCK_EX) != 0) {  // another conversion into this file finishes first
    if (errno != EINTR) return failed(TStep::kLock, errno);
  }
  if (!StillNamesTarget()) return failed(TStep::kOutputChanged, 0);

  // Writing and reserving clear set-id bits (for a caller without CAP_FSETID) and capabilities (for
  // everyone): they are read, and must be restorable, before anything changes.
  const mode_t mode = targetStat_.st_mode & 07777;
  std::vector<char> capabilities;
  if (!Capabilities(target_, &capabilities)) return failed(TStep::kKeepAttributes, errno);
  if (ClearedByWriting(targetStat_) != 0) {
    struct stat now {};
    if (fchmod(target_, mode) != 0) return failed(TStep::kKeepAttributes, errno);
    if (fstat(target_, &now) != 0 || (now.st_mode & 07777) != mode) return failed(TStep::kKeepAttributes, EPERM);
  }
  if (!capabilities.empty() &&
      fsetxattr(target_, kCapabilities, capabilities.data(), capabilities.size(), XATTR_REPLACE) != 0) {
    return failed(TStep::kKeepAttributes, errno);
  }

  // A full disk or a file-size limit fails here, before anything changes.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    return failed(TStep::kReserve, EFBIG);
  }
  // Puts back what writing or reserving cleared; 0, or the error number.
  const auto restore = [&]() -> int {
    struct stat now {};
    if (fstat(target_, &now) != 0) return errno;
    if ((now.st_mode & 07777) != mode && fchmod(target_, mode) != 0) return errno;
    if (!capabilities.empty() &&
        fsetxattr(target_, kCapabilities, capabilities.data(), capabilities.size(), 0) != 0) {
      return errno;
    }
    return 0;
  };
  if (size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    const int code = errno;
    if (const int lost = restore(); lost != 0) return failed(TStep::kRestoreAttributes, lost, TOutput::kAttributesLost);
    return failed(TStep::kReserve, code);
  }
  // From the first byte written until the file is synced, the signals wait.
  THeldSignals held;
  std::vector<char> buffer(1 << 20);
  for (off_t offset = 0; offset < size;) {
    const ssize_t got = pread(temp_, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      held.Release(true);
      return failed(TStep::kCopy, got < 0 ? errno : EIO, TOutput::kIncomplete);
    }
    if (!WriteAllAt(target_, buffer.data(), static_cast<std::size_t>(got), offset)) {
      const int code = errno;
      held.Release(true);
      return failed(TStep::kCopy, code, TOutput::kIncomplete);
    }
    offset += got;
  }
  // Cut only once the new content is all there: a shorter file never shows less than it had.
  if (ftruncate(target_, size) != 0) {
    const int code = errno;
    held.Release(true);
    return failed(TStep::kCopy, code, TOutput::kIncomplete);
  }
  const int lost = restore();
  if (fsync(target_) != 0 || (way_ == TWay::kCreateThroughLink && syncfs(target_) != 0)) {
    const int code = errno;
    held.Release(true);
    return failed(TStep::kSyncOutput, code, TOutput::kIncomplete);
  }
  const int closed = close(target_);
  target_ = -1;
  if (closed != 0) {
    const int code = errno;
    held.Release(true);
    return failed(TStep::kCloseOutput, code, TOutput::kIncomplete);
  }
  held.Release();
  if (lost != 0) return Failed(TStep::kRestoreAttributes, lost, TOutput::kAttributesLost);
  // Written into a file that the path no longer leads to: the output is not where it was asked for.
  struct stat at {};
  if (stat(path_.c_str(), &at) != 0 || !SameFile(at, targetStat_)) {
    return Failed(TStep::kOutputChanged, 0);
  }
  return Succeeded();
}

void TReplacement::Abandon() noexcept {
  if (!tempName_.empty()) {
    unlinkat(tempIn_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  Unguard();
  CloseQuietly(temp_);
  CloseQuietly(target_);
  CloseQuietly(tempFolderFd_);
  CloseQuietly(folder_);
}

}  // namespace tarnwick
