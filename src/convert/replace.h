// SPDX-License-Identifier: MIT
// Replacing a file's content without ever losing it.
//
// A TReplacement takes the new content in a temporary file (replace_temporary.h) and puts it in place
// only at Commit(). Success means the whole content is on disk: the data synced and the result
// checked, every close checked, the file in place and its folder synced (with syncfs where the folder
// cannot be opened for a sync). Paths are bytes, opened exactly as given; links are followed by the
// kernel, so its protections (fs.protected_symlinks) apply, and a link loop fails with its reason.
// Nothing is opened in a way that could block, and anything there but a regular file is refused.
//
// The way is decided by ChooseWay() from what Begin() found at the path. Where the file system
// refuses a way before anything changed (it cannot exchange, or cannot name a new file without
// replacing), Commit() adds that to what was found and takes the way ChooseWay() gives then. The
// ways, and what each promises:
//
// kCreate: nothing is at the path. The temporary file lies in the path's folder and is created as
//   open(O_CREAT, 0666) would create the file there (umask, the folder's default ACL); at Commit it
//   gets the name, which fails if something appeared there meanwhile (kOutputChanged). Atomic:
//   a crash leaves no file or the whole file, never a part (an unnamed temporary file vanishes; a
//   named one, only where the file system has no unnamed ones, may stay after SIGKILL or a crash).
//
// kCreateByCopy: nothing is at the path, on a file system that can neither rename without replacing
//   nor link (FAT through FUSE). The whole output is made, synced and named first; then the file is
//   created at the path, exclusively (a file that appeared there meanwhile is someone else's: it
//   stays), and the content copied in as for kCopy. Not atomic: a crash during the copy leaves the
//   new file part written, and the whole output under its hidden name beside it.
//
// kExchange: an ordinary file, or the file that a symbolic link names (the link stays, the file it
//   names is replaced in its own folder once its entry is checked to be the file the kernel opened),
//   with one name, in a folder that can be written. At Commit the temporary file gets the old file's
//   owner, group, inode flags, extended attributes (ACLs and capabilities among them) and exact mode
//   bits, then the two are exchanged in one step and the exchange is checked: had the name in its
//   folder come to name another file, had the check failed, or had its folder not been synced, the
//   exchange is undone; SIGTERM, SIGINT, SIGHUP and SIGQUIT wait from the exchange until it is
//   checked or undone. Atomic: a crash leaves the whole old or the whole new content at the path,
//   and at worst the other one under a hidden name (.tarnwick-XXXXXXXXXX.tmp) beside it.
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
//   - set-id bits and capabilities that writing clears are checked to be restorable, the file-size
//     limit is checked and space is reserved (fallocate), so that these fail before the first byte;
//   - the path must still lead to the file, and the file still have a name, before the first byte
//     and after the last;
//   - SIGTERM, SIGINT, SIGHUP and SIGQUIT are held back from the first byte until the file is synced
//     and checked, then delivered;
//   - the file is written from its start, then cut to the new size, its set-id bits and
//     capabilities put back and synced.
//   A first write that fails having written nothing leaves the file as it was (kUnchanged, with
//   what it may have cleared put back). From the first byte on, a failure never says kUnchanged:
//   the whole output stays under its name (keptAt) and the file is kIncomplete, or holds the
//   whole output (kAttributesLost; or kWrittenElsewhere when the path no longer leads to it). Only
//   SIGKILL or a crash during the copy leaves the file part new, part old, with the whole output
//   under its name.
//
// kCreateThroughLink: the path is a symbolic link to nothing. The whole output is made, synced and
//   named as for kCopy; only at Commit is the file the link names created: the links are followed to
//   the name that nothing has, as fs.protected_symlinks lets the kernel follow them whatever its
//   setting (in a sticky folder that everyone may write, only the follower's own links and those of
//   the folder's owner), the file is created there exclusively (a file that appeared there
//   meanwhile is someone else's: it stays), and the kernel's own lookup through the link must then
//   lead to it. The content is copied in as for kCopy. Before the first byte a failure or a signal
//   removes the empty file again; from the first byte on, as kCopy.
//
// The output's folder is held open from Begin. The ways that give the temporary file the output's
// name (kCreate, kExchange, kRename) check the name in that folder, wherever the folder lies by
// then: a folder renamed or moved meanwhile gets the output under its new path. The copy ways check that
// the whole path still leads to the file.
//
// Whenever the path came to name another file before anything changed (kOutputChanged), Commit
// fails, leaves what is there as it is, and keeps the whole output under the temporary name (keptAt).
// Every file that stays is named in the result: keptAt, displaced, leftover.
//
// The named temporary file is short whatever the path's length; until the copy of kCopy begins,
// SIGTERM, SIGINT, SIGHUP and SIGQUIT remove it before the signal takes its course. One replacement
// at a time per process (replace_signals.h).
//
// The choice of the way, Commit with its clean-up guard (replace_cleanup.h), the copy into a file
// and the order of the steps are shared by every platform (replace_way.cpp); the system calls are
// POSIX's in posix/replace_posix.cpp, and Windows's in win32/replace_win32.cpp, which says what
// each way does there, with the same results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "file_kind.h"
#include "replace_temporary.h"

namespace tarnwick {

class TClearedByWriting;

class TReplacement {
 public:
  enum class TWay { kCreate, kCreateByCopy, kExchange, kRename, kCopy, kCreateThroughLink };

  // What Begin() found at the path, and what Commit() learned of its file system: the facts that
  // ChooseWay() decides on.
  struct TFound {
    enum class TTarget { kNothing, kLinkToNothing, kFile };
    TTarget target = TTarget::kNothing;
    bool throughProc = false;        // a file named through /proc (/dev/fd/N)
    bool placeUnknown = false;       // a file a link names, whose entry in its folder was not found
    bool otherNames = false;         // a file with other hard links
    bool appendOnlyFolder = false;   // its folder lets files in but never out again
    bool folderNotWritable = false;  // no temporary file can be made in its folder
    // Learned at Commit, where a way was refused before anything changed:
    bool metadataNotKept = false;  // a new file cannot get everything the old one has
    bool noExchange = false;       // the file system cannot exchange two files
    bool noNewName = false;        // it can neither rename without replacing nor link
  };

  // The way for what was found (see above). Pure: it looks at nothing else.
  static TWay ChooseWay(const TFound& found) noexcept;

  // The step that failed.
  enum class TStep {
    kNone,
    kLookAtOutput,    // Begin: the entry of the file just opened, looked up to check that it is
                      // that file (a hook's only: Begin's failures are a TOpenFailure)
    kSyncTemporary,   // fsync of the temporary file
    kCloseTemporary,  // its close
    kNameTemporary,   // giving it a name (linkat)
    kSyncTemporaryFolder,  // the sync of the folder it lies in, before a copy
    kReadTemporary,        // opening it again to read it, before a copy
    kKeepAttributes,       // giving the new file what the old one has (before anything changed)
    kOutputChanged,      // the path no longer names the file opened at the start (no error number)
    kCheckOutput,        // looking up where the path leads, to check that (an error number)
    kLock,               // flock of the file
    kReserve,            // fallocate of the new size, or the file-size limit
    kCreateTarget,       // creating the file for the output (through a link to nothing, or by copy)
    kCopy,               // the copy into the file
    kSyncOutput,         // fsync of the file after the copy
    kCloseOutput,        // its close
    kRestoreAttributes,  // putting back set-id bits or capabilities that the copy cleared
    kRename,             // the exchange, or the rename or link into place
    kSyncFolder,         // the sync of the output's folder
    kRemoveTemporary,    // removing the temporary file afterwards (only ever in `leftoverError`)
  };

  // What a failed Commit() left at the path.
  enum class TOutput {
    kUnchanged,         // its old content (or nothing, as before)
    kNotDurable,        // the whole new content, but a crash may still undo the change
    kAttributesLost,    // the whole new content, synced, but without what kRestoreAttributes says
    kIncomplete,        // part new, part old: the whole new content is in keptAt
    kMovedAway,         // nothing was put at the path: the old content is in `displaced`, the
                        // whole new content in keptAt (Windows, where moving it back failed)
    kWrittenElsewhere,  // the file written into holds the whole new content, but the path may no
                        // longer lead to it: the whole new content is also in keptAt
  };

  struct TResult {
    bool ok = false;
    TStep step = TStep::kNone;
    int error = 0;                     // the error number of the failed step; 0 for kOutputChanged
    TOutput output = TOutput::kUnchanged;
    std::string keptAt;                // not empty: the whole new content is in this file
    std::string displaced;             // not empty: what stood at the path before lies here now
    std::string leftover;              // not empty: a file that could not be removed (error in `leftoverError`)
    int leftoverError = 0;
  };

  // Called before the system call of a step (tests use it to fail a step or act at that moment);
  // returns 0 to go on, or an error number that the step then fails with, as if the call had.
  using TStepHook = std::function<int(TStep)>;

  // Prepares the replacement of the file at `path` (created if nothing is there). Returns null when
  // that fails (no such folder, a folder or device or pipe of that name, no permission, a link loop,
  // a name that holds a NUL), with the reason in *failure. The path itself is not touched.
  static std::unique_ptr<TReplacement> Begin(const std::string& path, TOpenFailure* failure,
                                             TStepHook hook = nullptr);

  ~TReplacement();  // without a successful Commit(): as Abandon()
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  // The temporary file, open for writing at its start: write the new content here.
  int Descriptor() const noexcept { return temp_.Descriptor(); }
  // The way chosen so far (Commit may still learn that the file system refuses it).
  TWay Way() const noexcept { return way_; }
  // The folder of the temporary file when it is not the output's own ($TMPDIR or /tmp); else empty.
  const std::string& TemporaryFolder() const noexcept { return elsewhere_; }
  // The file that Begin found at the path (the one a link leads to), which Commit replaces or
  // copies into; nothing when nothing was there. Callers that looked at the path earlier compare it
  // with what they found then.
  std::optional<TFileId> Replaced() const noexcept { return replaced_; }

  // Makes what was written to Descriptor() the content of the path, as promised above. Afterwards
  // nothing is open. Call at most once. A successful result may still name a leftover file.
  TResult Commit();

  // Drops the new content: the path keeps its old content and no temporary file stays.
  void Abandon() noexcept;

 private:
  class TCleanup;  // the clean-up guard of a commit (replace_cleanup.h)
  struct TMade;
  struct TCheck {
    bool same = false;
    int error = 0;  // the lookup failed for this reason: whether it is the same is not known
  };

  TReplacement() = default;
  TOpenFailure Look();
  TOpenFailure LookAtFile(TFileKind kind);  // POSIX: the file the path leads to, of this kind
  bool MoveToLinkedFile();
  TOpenFailure MakeTemporary();

  TResult TakeWay(TCleanup& made);
  std::optional<TResult> CreateWay(TCleanup& made);
  std::optional<TResult> ExchangeWay(TCleanup& made);
  std::optional<TResult> RenameWay(TCleanup& made);
  TResult CopyWay(TCleanup& made);  // kCopy, kCreateThroughLink and kCreateByCopy

  // Parts of the ways: each returns the failure, or nothing when it went well. Shared:
  TResult CopyAndSync(TCleanup& made, std::int64_t size);
  std::optional<TResult> StillThere(TCleanup& made, const TCheck& check);
  // The temporary file synced, then closed or named or both (named before the close where the
  // platform must: kNameBeforeClose).
  enum class TFinish { kClose, kName, kCloseAndName };
  std::optional<TResult> FinishTemporary(TFinish finish);
  static const bool kNameBeforeClose;
  // Each platform's own:
  std::optional<TResult> PrepareRename(TCleanup& made);
  std::optional<TResult> PrepareWholeOutput(std::int64_t* size);
  std::optional<TResult> CreateTarget(TCleanup& made);
  std::optional<TResult> PrepareTarget(TCleanup& made, std::int64_t size);
  int GiveOutputName();
  int FindLinkTarget(int* folder, std::string* name) const;
  // Copies `size` bytes of the temporary file into the file from its start, then cuts the file to
  // that size: only once the new content is all there, so that a shorter file never shows less
  // than it had. *written counts the bytes written into the file. 0, or the error number.
  int CopyBytes(std::int64_t size, std::int64_t* written);
  // After a first write that wrote nothing: whether the file is known to be as it was, what the
  // write may have cleared put back.
  bool AsItWas();
  // Puts back what writing into the file cleared (set-id bits, capabilities). 0, or the error.
  int RestoreCleared();
  int SyncOutput();   // the file written into made durable. 0, or the error number
  int CloseOutput();  // target_ closed, and the close checked. 0, or the error number
  TCheck CheckEntry(const std::string& name) const;
  TCheck CheckPath() const;
  // Runs one step of a way: the hook's error where it injects one, else call()'s result.
  template <class TCall>
  int Step(TStep step, TCall call) const {
    if (hook_) {
      if (const int injected = hook_(step); injected != 0) return injected;
    }
    return call();
  }
  // The error of a Commit that found no way left to take (the platform's "invalid" code), and of
  // one whose temporary file is not open (the platform's "bad handle" code).
  static const int kNoWayLeft;
  static const int kNotOpen;
  // Removes a file made at the output's place (each platform's own): 0; kMadeGone when it is not
  // there, or not the file that was made, any more; or the error number.
  int RemoveMade(const TMade& made);
  static constexpr int kMadeGone = -1;

  TStepHook hook_;
  TFound found_;
  TWay way_ = TWay::kCreate;
  std::string path_;          // as given
  std::string folderPath_;    // where the file lies (for a link: the folder of the file it names)
  std::string name_;          // the last component there
  int folder_ = -1;           // that folder, open
  int target_ = -1;  // the existing (or created) file, open for writing; -1 when nothing is there
  std::optional<TFileId> replaced_;  // the identity of the file Begin found there
  // What a platform keeps of target_ beyond its identity, defined by each platform (POSIX: the
  // whole stat record, whose owner, group, mode and link count the ways decide on; Windows keeps
  // none and asks the open file).
  struct TTargetRecord;
  struct TDropRecord {
    void operator()(TTargetRecord* record) const noexcept;
  };
  std::unique_ptr<TTargetRecord, TDropRecord> record_;
  int createdIn_ = -1;  // the folder a created target lies in, open
  std::shared_ptr<TClearedByWriting> cleared_;  // what writing into target_ clears, once read
  TTemporaryFile temp_;
  int tempFolderFd_ = -1;     // elsewhere_, open
  std::string elsewhere_;     // $TMPDIR or /tmp, when the temporary file lies there
};

}  // namespace tarnwick
