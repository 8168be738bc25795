// SPDX-License-Identifier: MIT
// Replacing a file's content without ever losing it.
//
// A TReplacement takes the new content in a temporary file and puts it in place only at Commit().
// Success means the whole content is on disk: the data synced and the result checked, every close
// checked, the file in place and its folder synced (with syncfs where the folder cannot be opened
// for a sync). Paths are bytes, opened exactly as given; links are followed by the kernel, never by
// this code, so its protections (fs.protected_symlinks) apply, and a link loop fails with its reason.
// Nothing is opened in a way that could block, and anything there but a regular file is refused.
//
// The way is chosen once, in Begin(), and revised at most once, in Commit():
//
// kCreate: nothing is at the path. The temporary file lies in the path's folder and is created as
//   open(O_CREAT, 0666) would create the file there (umask, the folder's default ACL); at Commit it
//   gets the name, which fails if something appeared there meanwhile (kOutputChanged). Atomic:
//   a crash leaves no file or the whole file, never a part (an unnamed temporary file vanishes; a
//   named one, only where the file system has no unnamed ones, may stay after SIGKILL or a crash).
//
// kExchange: an ordinary file, or the file that a symbolic link names (the link stays, the file it
//   names is replaced in its own folder once its entry is checked to be the file the kernel opened),
//   with one name, in a folder that can be written. At Commit the temporary file gets the old file's
//   owner, group, inode flags, extended attributes (ACLs and capabilities among them) and exact mode
//   bits, then the two are exchanged in one step and the exchange is checked: had the path come to
//   name another file, or had its folder not been synced, the exchange is undone. Atomic: a crash
//   leaves the whole old or the whole new content at the path, and at worst the other one under a
//   hidden name (.tarnwick-XXXXXXXXXX.tmp) beside it. Where the new file cannot get everything the
//   old one has, the way becomes kCopy; where the file system cannot exchange, kRename.
//
// kRename: as kExchange on a file system without an exchange: the path is checked just before, and
//   the temporary file is renamed over it. Atomic as kExchange, but a failed sync of the folder
//   cannot be undone: the file is replaced and the change may not survive a crash (kNotDurable).
//
// kCopy: the content is copied into the existing file, which keeps everything but its content: a
//   file with other hard links (every name shows the new content), one in a folder that cannot be
//   written or that is append-only, one named through /proc (/dev/fd/N), or one whose owner, group,
//   flags or attributes a new file cannot get from the caller. Not atomic, so it is guarded:
//   - the whole output is made, synced and named first, and the folder it lies in is synced: in the
//     output's folder, else in $TMPDIR (or /tmp) when that folder cannot be written;
//   - the file is locked (flock, exclusive), so that two conversions into it take turns;
//   - space is reserved (fallocate) before the first byte, so that a full disk fails there; set-id
//     bits and capabilities that writing clears are checked to be restorable;
//   - the path must still name the file, and the file still have a name, before the first write and
//     after the last;
//   - SIGTERM, SIGINT, SIGHUP and SIGQUIT are held back from the first write until the file is
//     synced, then delivered;
//   - the file is written from its start, then cut to the new size, its set-id bits and
//     capabilities put back and synced.
//   Only SIGKILL or a crash during the copy leaves the file part new, part old: the whole output
//   then stays in the named temporary file. A failure during the copy says the same (kIncomplete).
//
// kCreateThroughLink: the path is a symbolic link to nothing. The whole output is made, synced and
//   named as for kCopy; only at Commit is the file the link names created (by the kernel, through
//   the link) and the content copied in as for kCopy. If that fails, the created file is removed
//   again.
//
// Whenever the path came to name another file during the conversion (kOutputChanged), Commit fails,
// leaves what is there as it is, and keeps the whole output under the temporary name (keptAt).
//
// The named temporary file is short whatever the path's length; until the copy of kCopy begins,
// SIGTERM, SIGINT, SIGHUP and SIGQUIT remove it before the signal takes its course. One replacement
// at a time per process (the signal handlers know one temporary name).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "file_kind.h"

namespace tarnwick {

class TReplacement {
 public:
  enum class TWay { kCreate, kExchange, kRename, kCopy, kCreateThroughLink };

  // The step that failed.
  enum class TStep {
    kNone,
    kSyncTemporary,        // fsync of the temporary file
    kCloseTemporary,       // its close
    kNameTemporary,        // giving it a name (linkat)
    kSyncTemporaryFolder,  // the sync of the folder it lies in, before a copy
    kKeepAttributes,       // giving the new file what the old one has (before anything changed)
    kOutputChanged,        // the path no longer names the file opened at the start (no error number)
    kLock,                 // flock of the file
    kReserve,              // fallocate of the new size
    kCreateTarget,         // creating the file that a link to nothing names
    kCopy,                 // the copy into the file
    kSyncOutput,           // fsync of the file after the copy
    kCloseOutput,          // its close
    kRestoreAttributes,    // putting back set-id bits or capabilities that the copy cleared
    kRename,               // the exchange, or the rename or link into place
    kSyncFolder,           // the sync of the output's folder
  };

  // What a failed Commit() left at the path.
  enum class TOutput {
    kUnchanged,          // its old content (or nothing, as before)
    kNotDurable,         // the whole new content, but a crash may still undo the change
    kAttributesLost,     // the whole new content, synced, but without what kRestoreAttributes says
    kIncomplete,         // part new, part old: the whole new content is in keptAt
  };

  struct TResult {
    bool ok = false;
    TStep step = TStep::kNone;
    int error = 0;                     // the error number of the failed step; 0 for kOutputChanged
    TOutput output = TOutput::kUnchanged;
    std::string keptAt;                // not empty: the whole new content is in this file
    std::string leftover;              // not empty: a file that could not be removed (error in `leftoverError`)
    int leftoverError = 0;
  };

  // Prepares the replacement of the file at `path` (created if nothing is there). Returns null when
  // that fails (no such folder, a folder or device or pipe of that name, no permission, a link loop,
  // a name that holds a NUL), with the reason in *failure. The path itself is not touched.
  static std::unique_ptr<TReplacement> Begin(const std::string& path, TOpenFailure* failure);

  ~TReplacement();  // without a successful Commit(): as Abandon()
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  // The temporary file, open for writing at its start: write the new content here.
  int Descriptor() const noexcept { return temp_; }
  TWay Way() const noexcept { return way_; }
  // The folder of the temporary file when it is not the output's own ($TMPDIR or /tmp); else empty.
  const std::string& TemporaryFolder() const noexcept { return elsewhere_; }

  // Makes what was written to Descriptor() the content of the path, as promised above. Afterwards
  // nothing is open. Call at most once. A successful result may still name a leftover file.
  TResult Commit();

  // Drops the new content: the path keeps its old content and no temporary file stays.
  void Abandon() noexcept;

 private:
  TReplacement() = default;
  // Creates the temporary file in `folder` (named `folderPath` in messages) with `mode`; 0, or the
  // error number.
  int CreateTemporary(const std::string& folderPath, int folder, mode_t mode);
  int NameTemporary(int fd);
  std::string TemporaryPath() const;
  int RemoveTemporary();
  void RemoveTemporaryFor(TResult& result);  // and names it in `result` when it cannot be removed
  bool KeepMetadata();
  bool StillNamesTarget() const;
  TResult Place();
  TResult CopyInto();
  TResult Failed(TStep step, int error, TOutput output = TOutput::kUnchanged);
  TResult Succeeded();  // removes the temporary file, naming it when it cannot

  TWay way_ = TWay::kCreate;
  std::string path_;          // as given
  std::string name_;          // the last component of where the file lies
  int folder_ = -1;           // where the file lies (for a link: the folder of the file it names)
  int target_ = -1;           // the existing file, opened for writing; -1 when nothing is there
  struct stat targetStat_ {};
  int temp_ = -1;             // the temporary file, open for reading and writing
  int tempIn_ = -1;           // the folder it lies in: folder_ or elsewhere_'s
  std::string tempFolderPath_;
  std::string tempName_;      // its name there; empty while it has none
  int tempFolderFd_ = -1;     // elsewhere_, open
  std::string elsewhere_;     // $TMPDIR or /tmp, when the temporary file lies there
};

}  // namespace tarnwick
