// SPDX-License-Identifier: MIT
#include "replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "file_kind_posix.h"
#include "path_text.h"
#include "replace_cleanup.h"
#include "replace_metadata.h"
#include "replace_signals.h"

namespace tarnwick {
namespace {

using namespace replace_parts;  // the names the ways are written in

// 0 for a system call's result `rc` that is not negative, else the error number it set.
int Code(long rc) { return rc < 0 ? errno : 0; }

// The name in /proc of the file open at `fd`, through which it can be linked or read.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void CloseQuietly(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A folder, opened for a sync where it can be read, else only to be searched (then its file system
// is synced instead: SyncFolder). -1 with errno set when that fails.
int OpenFolder(int at, const std::string& path) {
  const int fd = openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Makes the entries of `folder` durable; `file` lies on the same file system. 0, or the error number.
int SyncFolder(int folder, int file) {
  if (fsync(folder) == 0) return 0;
  if (errno != EBADF) return errno;
  return Code(syncfs(file));  // a folder that can be searched but not read
}

bool OnProc(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool AppendOnly(int folder) {
  int flags = 0;
  return ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// Writes all of `count` bytes at `*offset`, repeating partial writes, and moves *offset past what
// was written. 0, or the error number.
int WriteAllAt(int fd, const char* data, std::size_t count, std::int64_t* offset) {
  while (count > 0) {
    const ssize_t put = pwrite(fd, data, count, *offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put == 0 ? EIO : errno;
    data += put;
    count -= static_cast<std::size_t>(put);
    *offset += put;
  }
  return 0;
}

TFileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

TOpenFailure System(int error, const std::string& temporaryFolder = {}) {
  return {TOpenFailure::TReason::kSystem, error, temporaryFolder};
}

TOpenFailure Refused(TFileKind kind) {
  return {kind == TFileKind::kFolder ? TOpenFailure::TReason::kFolder
                                     : TOpenFailure::TReason::kNotRegular,
          0,
          {}};
}

}  // namespace

// This side keeps the whole stat record of the file at the path: the ways decide on its owner,
// group, mode and link count, and compare entries with its device and inode.
struct TReplacement::TTargetRecord {
  struct stat st {};
};

void TReplacement::TDropRecord::operator()(TTargetRecord* record) const noexcept { delete record; }

// Removes the made file's entry if it is still that file.
int TReplacement::RemoveMade(const TMade& made) {
  const auto unlink = [&] {
    const int code = Code(unlinkat(made.folder, made.name.c_str(), 0));
    return code == ENOENT ? kMadeGone : code;
  };
  if (!made.file) {
    // An empty file was created an instant ago, with the signals held; the placed output is not
    // known for sure: it stays.
    return made.empty ? unlink() : ESTALE;
  }
  struct stat found {};
  if (fstatat(made.folder, made.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kMadeGone : errno;
  }
  return IdOf(found) == *made.file ? unlink() : kMadeGone;
}

// --- Begin: what is at the path, and the temporary file ---

// Begin: replace_way.cpp, which Windows shares.

// Finds what is at the path: found_, folder_ and name_, and target_ for a file.
TOpenFailure TReplacement::Look() {
  if (path_.empty()) return System(ENOENT);
  if (path_.find('\0') != std::string::npos) return {TOpenFailure::TReason::kNulInName, 0, {}};
  const TPathParts place = SplitPath(path_);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    // "dir/", "file/", "..": what the path names says what is wrong.
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) return System(errno);
    return S_ISDIR(st.st_mode) ? Refused(KindOf(st)) : System(ENOTDIR);
  }
  folder_ = OpenFolder(AT_FDCWD, place.folder);
  if (folder_ < 0) return System(errno);
  folderPath_ = place.folder;
  name_ = place.name;
  struct stat st {};
  if (fstatat(folder_, name_.c_str(), &st, 0) == 0) return LookAtFile(KindOf(st));
  if (errno != ENOENT) return System(errno);  // a link loop, a file used as a folder, no permission
  struct stat entry {};
  const bool dangling =
      fstatat(folder_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
  found_.target = dangling ? TTarget::kLinkToNothing : TTarget::kNothing;
  return {};
}

TOpenFailure TReplacement::LookAtFile(TFileKind kind) {
  // Renaming over a device, pipe or socket would replace it; opening it could block or act.
  if (kind != TFileKind::kRegular) return Refused(kind);
  target_ = openat(folder_, name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (target_ < 0) return System(errno);
  record_.reset(new TTargetRecord);
  struct stat& targetStat = record_->st;
  if (fstat(target_, &targetStat) != 0) return System(errno);
  if (KindOf(targetStat) != TFileKind::kRegular) return Refused(KindOf(targetStat));
  replaced_ = IdOf(targetStat);
  struct stat entry {};
  const auto lookAtEntry = [&] {
    return Code(fstatat(folder_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW));
  };
  if (const int code = Step(TStep::kLookAtOutput, lookAtEntry)) return System(code);
  found_.target = TTarget::kFile;
  found_.otherNames = targetStat.st_nlink > 1;
  if (OnProc(folder_)) {
    // /dev/fd/N or /proc/self/fd/N: the file another descriptor has open.
    found_.throughProc = true;
  } else if (S_ISLNK(entry.st_mode)) {
    found_.placeUnknown = !MoveToLinkedFile();
  } else if (!SameFile(entry, targetStat)) {
    return {TOpenFailure::TReason::kChanged, 0, {}};
  }
  found_.appendOnlyFolder = AppendOnly(folder_);
  return {};
}

// The file the kernel opened through a link is replaced where it lies, once its entry there is
// checked to be that very file: folder_ and name_ become its own. False when it cannot be found.
bool TReplacement::MoveToLinkedFile() {
  const std::string real = PathOf(target_);
  if (real.empty()) return false;
  const TPathParts there = SplitPath(real);
  const int folder = OpenFolder(AT_FDCWD, there.folder);
  struct stat found {};
  const auto lookAtEntry = [&] {
    return Code(fstatat(folder, there.name.c_str(), &found, AT_SYMLINK_NOFOLLOW));
  };
  if (folder < 0 || Step(TStep::kLookAtOutput, lookAtEntry) != 0 || !SameFile(found, record_->st)) {
    if (folder >= 0) close(folder);
    return false;
  }
  close(folder_);
  folder_ = folder;
  folderPath_ = there.folder;
  name_ = there.name;
  return true;
}

// The temporary file: beside the output, else, for an output that is written into, in $TMPDIR.
TOpenFailure TReplacement::MakeTemporary() {
  // A new file is created as open(O_CREAT, 0666) would create it (umask, default ACL); one that
  // replaces another stays private until it gets the old file's mode.
  const TTemporaryAccess access = found_.target == TTarget::kNothing ? TTemporaryAccess::kAsNewFile
                                                                     : TTemporaryAccess::kOwnerOnly;
  // A file named through /proc has no folder of its own; an append-only folder would keep the
  // temporary file for ever.
  const bool beside = !found_.throughProc && !found_.appendOnlyFolder;
  const int code = beside ? temp_.Create(folderPath_, folder_, access) : EACCES;
  way_ = ChooseWay(found_);
  if (code == 0) return {};
  const bool cannotWriteFolder = code == EACCES || code == EPERM || code == EROFS;
  if (!cannotWriteFolder || found_.target == TTarget::kNothing) return System(code);
  found_.folderNotWritable = beside;
  way_ = ChooseWay(found_);
  const char* tmp = std::getenv("TMPDIR");
  elsewhere_ = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  tempFolderFd_ = OpenFolder(AT_FDCWD, elsewhere_);
  if (tempFolderFd_ < 0) return System(errno, elsewhere_);
  if (const int again = temp_.Create(elsewhere_, tempFolderFd_, TTemporaryAccess::kOwnerOnly);
      again != 0) {
    return System(again, elsewhere_);
  }
  return {};
}

const int TReplacement::kNoWayLeft = EINVAL;
const int TReplacement::kNotOpen = EBADF;
// The descriptor closed first: its close may report a failed write, and an unnamed file can still
// be linked through the second descriptor.
const bool TReplacement::kNameBeforeClose = false;

// --- The ways that give the temporary file the output's name ---

// kCreate: the temporary file gets the name where nothing is; whatever appeared there meanwhile stays.
std::optional<TResult> TReplacement::CreateWay(TCleanup& made) {
  // An unnamed temporary file is linked to the output's name directly.
  if (std::optional<TResult> failed = FinishTemporary(TFinish::kClose)) return failed;
  const int code = Step(TStep::kRename, [&] { return GiveOutputName(); });
  if (code == EEXIST) {
    made.KeepOutput();
    return Failure(TStep::kOutputChanged, 0);
  }
  if (code < 0) {
    found_.noNewName = true;
    return std::nullopt;
  }
  if (code != 0) return Failure(TStep::kRename, code);
  // It was not there before: should the folder's sync fail, it goes again, unless it cannot.
  const int handle = temp_.Descriptor();
  struct stat placed {};
  TMade output{folder_, name_, {}, std::nullopt, false};
  if (fstat(handle, &placed) == 0) output.file = IdOf(placed);
  made.Made(std::move(output));
  if (const int sync = Step(TStep::kSyncFolder, [&] { return SyncFolder(folder_, handle); })) {
    return Failure(TStep::kSyncFolder, sync);
  }
  return Success();  // the clean-up removes a named temporary file that a link stood in for a rename with
}

// Gives the temporary file the output's name, only where nothing is. 0; EEXIST when something is
// there; -1 when the file system can neither link nor rename without replacing; or the error number.
int TReplacement::GiveOutputName() {
  const int fd = temp_.Descriptor();
  const char* name = name_.c_str();
  if (temp_.Name().empty()) {
    if (linkat(AT_FDCWD, FdPath(fd).c_str(), folder_, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno == ENOENT ? Code(linkat(fd, "", folder_, name, AT_EMPTY_PATH)) : errno;
  }
  const char* temp = temp_.Name().c_str();
  if (renameat2(folder_, temp, folder_, name, RENAME_NOREPLACE) == 0) {
    temp_.Renamed();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (linkat(folder_, temp, folder_, name, 0) == 0) return 0;  // the temporary name goes at the end
  return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? -1 : errno;
}

// Up to the exchange or rename: the new file synced, closed and named, and the path checked to name
// the old file still.
std::optional<TResult> TReplacement::PrepareRename(TCleanup& made) {
  if (std::optional<TResult> failed = FinishTemporary(TFinish::kCloseAndName)) return failed;
  return StillThere(made, CheckEntry(name_));
}

namespace {

// Whether the new file got everything the old one has (KeepMetadata); where it cannot, the content
// goes into the old file instead (found->metadataNotKept).
bool MetadataKept(int from, const struct stat& st, int to, TReplacement::TFound* found) {
  if (KeepMetadata(from, st, to)) return true;
  found->metadataNotKept = true;
  return false;
}

}  // namespace

// kExchange: the new file, with all the old one has, swapped with it in one step; then what came out
// is checked to be the old file and the folder synced, or the swap is undone.
std::optional<TResult> TReplacement::ExchangeWay(TCleanup& made) {
  if (!MetadataKept(target_, record_->st, temp_.Descriptor(), &found_)) return std::nullopt;
  if (std::optional<TResult> failed = PrepareRename(made)) return failed;
  const std::string temp = temp_.Name();
  const auto exchange = [&] {
    return Code(renameat2(folder_, temp.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE));
  };
  // From the exchange until it is checked or undone, the temporary name may hold a file that is not
  // the output's (another file put at the path meanwhile): a signal waits until that file is either
  // back at the path or kept, and then removes only the temporary name's own content.
  replace_signals::THeld held;
  const int code = Step(TStep::kRename, exchange);
  if (code == EINVAL || code == ENOSYS) {
    found_.noExchange = true;
    return std::nullopt;
  }
  if (code != 0) return Failure(TStep::kRename, code);
  const TCheck out = CheckEntry(temp);  // the temporary name now holds what stood at the path
  const int sync =
      out.same ? Step(TStep::kSyncFolder, [&] { return SyncFolder(folder_, temp_.Descriptor()); })
               : 0;
  // The clean-up removes the old file, now the temporary one.
  if (out.same && sync == 0) return Success();
  TResult failed = out.same         ? Failure(TStep::kSyncFolder, sync)
                   : out.error != 0 ? Failure(TStep::kCheckOutput, out.error)
                                    : Failure(TStep::kOutputChanged, 0);
  if (Step(TStep::kRename, exchange) == 0) {
    // The path holds what it held; the new file is back under the temporary name.
    if (!out.same) made.KeepOutput();
    return failed;
  }
  // Not undone: the path shows the new content, and what came out stays under the temporary name.
  failed.output = TOutput::kNotDurable;
  if (!out.same) {
    replace_signals::Forget(TSlot::kTemporary);  // another's file, which a signal must not remove
    made.KeepDisplaced();
  }
  return failed;
}

// kRename: as kExchange, on a file system without an exchange: renamed over the old file once the
// path is checked; a failed sync of the folder cannot be undone.
std::optional<TResult> TReplacement::RenameWay(TCleanup& made) {
  if (!MetadataKept(target_, record_->st, temp_.Descriptor(), &found_)) return std::nullopt;
  if (std::optional<TResult> failed = PrepareRename(made)) return failed;
  const std::string temp = temp_.Name();
  const int code = Step(TStep::kRename, [&] {
    return Code(renameat(folder_, temp.c_str(), folder_, name_.c_str()));
  });
  if (code != 0) return Failure(TStep::kRename, code);
  temp_.Renamed();
  if (const int sync =
          Step(TStep::kSyncFolder, [&] { return SyncFolder(folder_, temp_.Descriptor()); })) {
    return Failure(TStep::kSyncFolder, sync, TOutput::kNotDurable);
  }
  return Success();
}

// --- The ways that copy into a file ---

// The whole content synced and named, its folder synced: up to the first write into the file nothing
// has changed. Sets *size to the content's size.
std::optional<TResult> TReplacement::PrepareWholeOutput(std::int64_t* size) {
  const int fd = temp_.Descriptor();
  if (std::optional<TResult> failed = FinishTemporary(TFinish::kName)) return failed;
  if (const int code =
          Step(TStep::kSyncTemporaryFolder, [&] { return SyncFolder(temp_.Folder(), fd); })) {
    return Failure(TStep::kSyncTemporaryFolder, code);
  }
  if (const int code = Step(TStep::kReadTemporary, [&] { return temp_.OpenReader(); })) {
    return Failure(TStep::kReadTemporary, code);
  }
  struct stat made {};
  if (fstat(temp_.Reader(), &made) != 0) return Failure(TStep::kReadTemporary, errno);
  *size = made.st_size;
  return std::nullopt;
}

namespace {

// Whether the link `link` in the folder `folder` may be followed, as fs.protected_symlinks lets
// the kernel follow it: in a sticky folder that everyone may write, only a link of the follower's
// own or of the folder's owner; elsewhere any link. Applied whatever the setting, since the links
// followed here are read with readlinkat, which the kernel's protection never sees (links inside
// the folders on the way are the kernel's own to follow, under its setting).
bool MayFollow(int folder, const struct stat& link) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return false;
  const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

}  // namespace

// Follows the links from the path to the name that nothing has yet: *folder (opened) and *name.
// 0; EEXIST when something that is not a link is there now; or the error number (ELOOP after 40
// links, EACCES for a link that MayFollow refuses).
int TReplacement::FindLinkTarget(int* folder, std::string* name) const {
  int at = fcntl(folder_, F_DUPFD_CLOEXEC, 0);
  if (at < 0) return errno;
  std::string entry = name_;
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (fstatat(at, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) break;
      *folder = at;
      *name = entry;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      break;
    }
    if (!MayFollow(at, st)) {
      errno = EACCES;  // as the kernel refuses it
      break;
    }
    std::string text(4096, '\0');
    const ssize_t got = readlinkat(at, entry.c_str(), text.data(), text.size());
    if (got < 0) break;
    text.resize(static_cast<std::size_t>(got));
    const TPathParts next = SplitPath(text);
    const int into = OpenFolder(at, next.folder);
    if (into < 0) break;
    close(at);
    at = into;
    entry = next.name;
    errno = ELOOP;
  }
  const int code = errno;
  close(at);
  return code;
}

// Creates the file for the output, exclusively: for kCreateByCopy at the path, for kCreateThroughLink
// where the links lead. The signals are held meanwhile, so that one that comes finds it registered.
std::optional<TResult> TReplacement::CreateTarget(TCleanup& made) {
  std::string name = name_;
  int code = 0;
  if (way_ == TWay::kCreateThroughLink) {
    code = FindLinkTarget(&createdIn_, &name);
  } else {
    createdIn_ = fcntl(folder_, F_DUPFD_CLOEXEC, 0);
    code = Code(createdIn_);
  }
  replace_signals::THeld held;
  if (code == 0) {
    code = Step(TStep::kCreateTarget, [&] {
      target_ = openat(createdIn_, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       0666);
      return Code(target_);
    });
  }
  if (code == EEXIST) {
    made.KeepOutput();  // a file appeared there meanwhile: someone else's, which stays as it is
    return Failure(TStep::kOutputChanged, 0);
  }
  if (code != 0) return Failure(TStep::kCreateTarget, code);
  record_.reset(new TTargetRecord);
  code = Step(TStep::kCreateTarget, [&] { return Code(fstat(target_, &record_->st)); });
  TMade created{createdIn_, name, PathOf(target_), std::nullopt, true};
  if (code == 0) created.file = IdOf(record_->st);
  made.Made(std::move(created));
  if (code != 0) return Failure(TStep::kCreateTarget, code);
  return std::nullopt;
}

// Up to the first byte: the file locked, the path checked to lead to it, what writing clears read and
// checked to be restorable, the new size checked against the file-size limit and reserved.
std::optional<TResult> TReplacement::PrepareTarget(TCleanup& made, std::int64_t size) {
  const auto lock = [&] {
    while (flock(target_, LOCK_EX) != 0) {  // another conversion into this file finishes first
      if (errno != EINTR) return errno;
    }
    return 0;
  };
  if (const int code = Step(TStep::kLock, lock)) return Failure(TStep::kLock, code);
  if (std::optional<TResult> failed = StillThere(made, CheckPath())) return failed;
  cleared_ = std::make_shared<TClearedByWriting>();
  TClearedByWriting& cleared = *cleared_;
  int code = cleared.Read(target_, record_->st);
  if (code == 0) code = cleared.CheckRestorable(target_);
  if (code != 0) return Failure(TStep::kKeepAttributes, code);
  // A full disk or a file-size limit fails here, before anything changes.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    return Failure(TStep::kReserve, EFBIG);
  }
  code = Step(TStep::kReserve, [&] {
    return size > 0 ? Code(fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, size)) : 0;
  });
  if (code != 0 && code != EOPNOTSUPP && code != ENOSYS) {
    if (const int lost = cleared.Restore(target_); lost != 0) {
      return Failure(TStep::kRestoreAttributes, lost, TOutput::kAttributesLost);
    }
    return Failure(TStep::kReserve, code);
  }
  return std::nullopt;
}

bool TReplacement::AsItWas() { return RestoreCleared() == 0; }

int TReplacement::RestoreCleared() { return cleared_ ? cleared_->Restore(target_) : 0; }

int TReplacement::SyncOutput() {
  if (fsync(target_) != 0) return errno;
  // A file created here is new in its folder: the folder's entry is made durable too.
  return way_ != TWay::kCopy ? Code(syncfs(target_)) : 0;
}

int TReplacement::CloseOutput() { return Code(close(std::exchange(target_, -1))); }

// CopyBytes: fusefat cannot cut a file at all, so one already of the right size is left uncut.
int TReplacement::CopyBytes(std::int64_t size, std::int64_t* written) {
  if (const int code = Step(TStep::kCopy, [] { return 0; })) return code;
  std::vector<char> buffer(1 << 20);
  while (*written < size) {
    const ssize_t got = pread(temp_.Reader(), buffer.data(), buffer.size(), *written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    if (const int code =
            WriteAllAt(target_, buffer.data(), static_cast<std::size_t>(got), written)) {
      return code;
    }
  }
  struct stat now {};
  if (fstat(target_, &now) == 0 && now.st_size == size) return 0;  // fusefat cannot cut at all
  return Code(ftruncate(target_, size));
}

// --- Checks that the path still names the file ---

namespace {

// What a lookup that returned `rc` (found `st`) says of the file `want`: another file or nothing is
// there (a missing entry or folder, a loop), or the lookup itself failed.
int LookupError(int rc) {
  if (rc == 0) return 0;
  return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? -1 : errno;
}

}  // namespace

// Whether the file opened at the start still has a name, and the entry `name` of its folder is it.
TReplacement::TCheck TReplacement::CheckEntry(const std::string& name) const {
  struct stat now {};
  struct stat at {};
  const int code = Step(TStep::kCheckOutput, [&] {
    if (fstat(target_, &now) != 0) return errno;
    return LookupError(fstatat(folder_, name.c_str(), &at, AT_SYMLINK_NOFOLLOW));
  });
  if (code > 0) return {false, code};
  return {code == 0 && now.st_nlink > 0 && SameFile(at, record_->st), 0};
}

// Whether the file still has a name, and the path leads to it as the kernel follows it.
TReplacement::TCheck TReplacement::CheckPath() const {
  struct stat now {};
  struct stat at {};
  const int code = Step(TStep::kCheckOutput, [&] {
    if (fstat(target_, &now) != 0) return errno;
    return LookupError(stat(path_.c_str(), &at));
  });
  if (code > 0) return {false, code};
  return {code == 0 && now.st_nlink > 0 && SameFile(at, record_->st), 0};
}

void TReplacement::Abandon() noexcept {
  temp_.Drop();
  CloseQuietly(target_);
  CloseQuietly(createdIn_);
  CloseQuietly(tempFolderFd_);
  CloseQuietly(folder_);
}

}  // namespace tarnwick
