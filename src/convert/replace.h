// SPDX-License-Identifier: MIT
// Replacing a file's content without ever losing it.
//
// A TReplacement takes the new content in a temporary file and puts it in place only at Commit():
//
// - Success only when the whole content is on disk: the data synced and the result checked, every
//   close checked, the rename done and the folder synced. Any failure before that leaves the path with
//   its old content (or absent, as it was) and removes the temporary file.
// - Atomic where it can be: the temporary file lies in the path's folder and is renamed over the
//   path, so that the path shows either the old or the whole new content, never a part. A replaced
//   file keeps its owner, group, exact mode bits (set-id and sticky bits too), ACLs and other
//   extended attributes.
// - In place where a rename could not keep that: a symbolic link (the link stays, what it names gets
//   the content), a file with other hard links, an owner or group or attribute that the caller cannot
//   give a new file, a folder the caller cannot write (the temporary file then lies in $TMPDIR or
//   /tmp). The whole content is still made first; only then is it copied into the existing file,
//   which keeps everything but its content. If that copy fails part-way, the file is incomplete and
//   the temporary file is kept: CommitResult says where.
// - Paths are bytes, opened exactly as given; links are followed by the kernel, never by this code,
//   so the kernel's protections (fs.protected_symlinks) apply; a link loop fails with its reason.
// - Opening never blocks, and anything there but a regular file is refused.
// - The temporary file has no name while the file system allows that (O_TMPFILE). A named one is
//   short whatever the path's length, and SIGTERM, SIGINT and SIGHUP remove it before the signal
//   takes its course; only SIGKILL may leave it.
//
// One replacement at a time per process (the signal handlers know one temporary name).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

class TReplacement {
 public:
  // Prepares the replacement of the file at `path` (created if nothing is there). Returns null when
  // that fails (no such folder, a folder or device or pipe of that name, no permission, a link loop),
  // with the reason in *error, as the system words it. The path itself is not touched.
  static std::unique_ptr<TReplacement> Begin(const std::string& path, std::string* error);

  ~TReplacement();  // without a successful Commit(): as Abandon()
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  // The temporary file, open for writing at its start: write the new content here.
  int Descriptor() const noexcept { return temp_; }


  struct CommitResult {
    bool ok = false;
    std::string error;   // the reason, when !ok
    std::string keptAt;  // when !ok and not empty: the path is incomplete, the whole content is here
  };

  // Makes what was written to Descriptor() the content of the path, as promised above. Afterwards
  // nothing is open. Call at most once.
  CommitResult Commit();

  // Drops the new content: the path keeps its old content and no temporary file stays.
  void Abandon() noexcept;

 private:
  TReplacement() = default;
  // Creates the temporary file in `folder` (named `folderPath` in messages); 0, or the error number.
  int CreateTemporary(const std::string& folderPath, int folder);
  bool NameTemporary(std::string* error);
  std::string TemporaryPath() const;
  bool KeepMetadata();
  CommitResult Rename();
  CommitResult CopyInPlace();
  CommitResult Finish();

  std::string name_;          // the last component of the path
  int folder_ = -1;           // the path's folder
  bool folderSync_ = true;    // false when the folder can be searched but not opened for a sync
  int target_ = -1;           // the existing file, opened for writing; -1 when nothing is there
  struct stat targetStat_ {};
  mode_t newMode_ = 0644;     // the mode of a new file: 0666 less the umask
  bool dangling_ = false;     // the path is a link to nothing: writing creates what it names
  bool inPlace_ = false;
  int temp_ = -1;             // the temporary file, open for reading and writing
  int tempIn_ = -1;           // the folder it lies in: folder_ or tempFolder_
  int tempFolder_ = -1;       // $TMPDIR or /tmp, when the path's folder cannot be written
  std::string tempFolderPath_;
  std::string tempName_;      // its name there; empty while it has none
};

}  // namespace tarnwick
