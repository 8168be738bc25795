// SPDX-License-Identifier: MIT
// The replacement of replace.h on Windows, with the calls a careful Windows program uses. The new
// content goes into a temporary file beside the output (replace_temporary_win32.cpp), marked for
// deletion while it is written: if the process ends before the commit, however it ends (Ctrl+C, a
// crash, the task manager), Windows removes it. At Commit it is flushed (FlushFileBuffers), its
// mark taken off, and it is put in place. The way is ChooseWay()'s, from what Look() found; the
// ways, and what each promises on Windows:
//
// kCreate: nothing is at the path. MoveFileExW(MOVEFILE_WRITE_THROUGH) gives the flushed file its
//   name, and returns only once the move is on disk; it fails if something appeared there
//   meanwhile (kOutputChanged, the output kept). A crash leaves no file or the whole file.
//
// kExchange: a file with one name (nNumberOfLinks). ReplaceFileW puts the new file in place of the
//   old one, which it gives the old file's ACL, attributes, alternate data streams and creation
//   time (the attributes and the time are given by this code too, as far as it can, where
//   ReplaceFileW does not); the old file goes to a second temporary name first and is removed
//   after. While another program holds the old file (a virus scanner), it is tried again for about
//   a second. The path is checked to name the file of the start (volume and file index) just
//   before. The new file is flushed again afterwards, so that the replacement is on disk as far as
//   the file system can tell; where that fails, the file is replaced but the change may not survive
//   a crash (kNotDurable, kSyncOutput). Ctrl+C waits from the first rename until the old file is
//   removed. A crash leaves the old or the new content at the path, and at worst the other one
//   under a temporary name.
//
// kRename: as kExchange where the file system has no ReplaceFileW (noExchange):
//   MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which keeps only the name.
//
// kCopy: a file with other hard links (otherNames: a rename would split them), one that a symbolic
//   link names (placeUnknown: the link stays), or one whose folder cannot be written
//   (folderNotWritable: the temporary file then lies in %TEMP%). The whole output is made, flushed
//   and named first; the file is then opened so that nobody else may write it meanwhile, checked to
//   be the file of the start, written from its start, cut to the new size and flushed. Ctrl+C and
//   Ctrl+Break wait from the first byte written until the file is flushed. From the first byte on,
//   a failure keeps the whole output under its temporary name (kIncomplete); only a crash or a
//   forced end during the copy leaves the file part new, part old, with the whole output beside it.
//
// kCreateThroughLink: the path is a symbolic link to nothing; the file it names is created at
//   Commit, only where nothing is, and the content copied in as for kCopy (removed again if that
//   fails before the first byte).
//
// A file that is read-only (its attribute), open in another program that does not share writing
// (or, to be replaced, removal), a folder, or a device (NUL, CON) or pipe is refused at Begin with
// the system's own words, and nothing changes.
//
// Members as this side uses them: folderPath_ and name_ the output's folder and last component;
// target_ a descriptor on the existing file, at first with no access to its content (shared with
// everyone), which tells its volume and file index, then, for the copy, open for writing;
// folder_, createdIn_, tempFolderFd_ and targetStat_ are not used.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "file_kind.h"
#include "path_text.h"
#include "replace.h"
#include "replace_signals.h"
#include "wide.h"

namespace tarnwick {
namespace {

using TStep = TReplacement::TStep;
using TOutput = TReplacement::TOutput;
using TResult = TReplacement::TResult;
using TWay = TReplacement::TWay;
using TTarget = TReplacement::TFound::TTarget;
using replace_signals::TSlot;
using win32::HandleOf;
using win32::Wide;

int LastError() { return static_cast<int>(GetLastError()); }

TResult Failure(TStep step, int error, TOutput output = TOutput::kUnchanged) {
  TResult result;
  result.step = step;
  result.error = error;
  result.output = output;
  return result;
}

TResult Success() {
  TResult result;
  result.ok = true;
  return result;
}

TOpenFailure System(int error, const std::string& temporaryFolder = {}) {
  return {TOpenFailure::TReason::kSystem, error, temporaryFolder};
}

void CloseQuietly(int& fd) noexcept {
  if (fd >= 0) _close(fd);
  fd = -1;
}

// Where a file lies: its volume and its index there, and how many names it has.
struct TIdentity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  DWORD links = 0;
  bool operator==(const TIdentity& o) const { return volume == o.volume && index == o.index; }
};

bool IdentityOf(HANDLE handle, TIdentity* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id->volume = info.dwVolumeSerialNumber;
  id->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->links = info.nNumberOfLinks;
  return true;
}

// Opens what `path` names (following links) without access to its content, shared with everyone.
HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Writes all `count` bytes at `*offset`, and moves *offset past what was written; 0, or the error.
int WriteAllAt(HANDLE handle, const char* data, DWORD count, off_t* offset) {
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*offset) >> 32);
    DWORD put = 0;
    if (!WriteFile(handle, data, count, &put, &at)) return LastError();
    if (put == 0) return ERROR_WRITE_FAULT;
    data += put;
    count -= put;
    *offset += put;
  }
  return 0;
}

// A second name for the old file while ReplaceFileW swaps the two, beside it.
std::wstring BackupName(const std::wstring& folder) {
  static std::mt19937_64 rng(std::random_device{}() ^
                             static_cast<std::uint64_t>(GetCurrentProcessId()));
  static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::wstring name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + L"\\.tarnwick-";
    for (int k = 0; k < 10; ++k) name += kDigits[rng() % 36];
    name += L".tmp";
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) break;
  }
  return name;
}

// ReplaceFileW, tried again for about a second while another program has the old file open without
// sharing its removal: a virus scanner or a search indexer opens a file just written, and lets go
// of it soon. 0, or the error of the last try.
int ReplaceWithRetries(const std::wstring& target, const std::wstring& temp,
                       const std::wstring& backup) {
  for (int attempt = 1;; ++attempt) {
    if (ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), 0, nullptr, nullptr)) return 0;
    const int code = LastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                      code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
    if (!held || attempt == 10) return code;
    Sleep(static_cast<DWORD>(20 * attempt));
  }
}

// Gives the temporary file the old file's attributes (hidden, system, archive, not indexed) and
// creation time, which ReplaceFileW gives it too where it can (Wine's does not). Best effort: where
// it fails, ReplaceFileW still merges them, and fails if it cannot.
void KeepAttributes(HANDLE from, HANDLE to) {
  FILE_BASIC_INFO old{};
  if (!GetFileInformationByHandleEx(from, FileBasicInfo, &old, sizeof old)) return;
  FILE_BASIC_INFO now{};
  now.CreationTime = old.CreationTime;
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  now.FileAttributes =
      (old.FileAttributes & kKept) != 0 ? old.FileAttributes & kKept : FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(to, FileBasicInfo, &now, sizeof now);
}

}  // namespace

// What a way made, and what becomes of it once the commit ends, whichever way it ends: the
// temporary file is removed (a failure to remove it named as a leftover) unless the way kept it; a
// file created for the output is removed again unless writing into it began. From the first byte
// written on, a failure keeps the whole output and never says kUnchanged.
class TReplacement::TCleanup {
 public:
  TCleanup(TReplacement& r, TResult& result) : r_(r), result_(result) {}
  ~TCleanup() {
    if (writingBegan_ && !result_.ok) {
      keep_ = true;
      if (result_.output == TOutput::kUnchanged) result_.output = TOutput::kIncomplete;
    }
    TTemporaryFile& temp = r_.temp_;
    if (keep_ && temp.GiveName() == 0) {
      result_.keptAt = temp.Keep();
    } else if (const int code = r_.Step(TStep::kRemoveTemporary, [&] { return temp.Remove(); })) {
      result_.leftover = temp.Keep();
      result_.leftoverError = code;
    }
    if (created_.empty()) return;
    replace_signals::Forget(TSlot::kCreated);
    if (result_.ok || writingBegan_) return;
    CloseQuietly(r_.target_);
    if (!DeleteFileW(created_.c_str()) && result_.leftover.empty()) {
      result_.leftover = win32::Utf8(created_);
      result_.leftoverError = LastError();
    }
  }
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

  void KeepOutput() { keep_ = true; }
  // The file at `path` was created for the output, empty: a failure or Ctrl+C before the first
  // byte removes it again.
  void Created(const std::wstring& path) {
    created_ = path;
    replace_signals::RemoveOnSignal(TSlot::kCreated, -1, win32::Utf8(path));
  }
  // The first byte is about to be written: what was made stays from now on.
  void WritingBegan() {
    writingBegan_ = true;
    replace_signals::Forget(TSlot::kTemporary);
    replace_signals::Forget(TSlot::kCreated);
  }

 private:
  TReplacement& r_;
  TResult& result_;
  bool keep_ = false;
  bool writingBegan_ = false;
  std::wstring created_;
};

// --- Begin: what is at the path, and the temporary file ---

// Finds what is at the path: found_, folderPath_ and name_, and target_ for a file.
TOpenFailure TReplacement::Look() {
  using TReason = TOpenFailure::TReason;
  if (path_.empty()) return System(ERROR_FILE_NOT_FOUND);
  if (path_.find('\0') != std::string::npos) return {TReason::kNulInName, 0, {}};
  const std::wstring target = win32::SystemPath(path_);
  const std::wstring folder = win32::FolderOf(target);
  folderPath_ = win32::Utf8(folder);
  name_ = win32::Utf8(target.substr(std::min(target.size(), target.find_last_of(L'\\') + 1)));
  const bool endsInSlash = path_.back() == '/' || path_.back() == '\\';
  if (win32::IsPipeName(target)) return {TReason::kNotRegular, 0, {}};  // opening one connects
  const DWORD own = GetFileAttributesW(target.c_str());  // of the path itself, a link not followed
  const bool link = own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT);

  HANDLE query = OpenForQuery(target);
  if (query == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    if (code != ERROR_FILE_NOT_FOUND) return System(code);
    if (endsInSlash) return System(ERROR_PATH_NOT_FOUND);
    found_.target = link ? TTarget::kLinkToNothing : TTarget::kNothing;
    return {};
  }
  const DWORD type = GetFileType(query);
  BY_HANDLE_FILE_INFORMATION info;
  TIdentity id;
  const bool known =
      type == FILE_TYPE_DISK && GetFileInformationByHandle(query, &info) && IdentityOf(query, &id);
  const int code = LastError();
  target_ = win32::DescriptorOf(query);
  if (type != FILE_TYPE_DISK) return {TReason::kNotRegular, 0, {}};  // NUL, CON, a pipe
  if (!known) return System(code);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {TReason::kFolder, 0, {}};
  if (endsInSlash) return System(ERROR_DIRECTORY);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return System(win32::kReadOnlyFile);
  found_.target = TTarget::kFile;
  found_.otherNames = id.links > 1;
  found_.placeUnknown = link;  // the file a symbolic link names gets the content; the link stays
  // Whether it can be written (and, to be replaced, removed) now, before the conversion: open in
  // another program that does not share that, no permission.
  const DWORD access =
      ChooseWay(found_) == TWay::kExchange ? GENERIC_WRITE | DELETE : GENERIC_WRITE;
  HANDLE probe =
      CreateFileW(target.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return System(LastError());
  CloseHandle(probe);
  return {};
}

// The temporary file: beside the output, else, for an output that is written into, in %TEMP%.
TOpenFailure TReplacement::MakeTemporary() {
  const int code = temp_.Create(folderPath_, -1, 0);
  way_ = ChooseWay(found_);
  if (code == 0) return {};
  if (code != ERROR_ACCESS_DENIED || found_.target == TTarget::kNothing) return System(code);
  found_.folderNotWritable = true;
  way_ = ChooseWay(found_);
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return System(LastError());
  elsewhere_ = win32::Utf8(win32::FolderOf(std::wstring(temp, n)));
  if (const int again = temp_.Create(elsewhere_, -1, 0); again != 0) {
    return System(again, elsewhere_);
  }
  return {};
}

// --- Commit: the way taken (TakeWay, replace_way.cpp) inside one clean-up guard ---

const int TReplacement::kNoWayLeft = ERROR_INVALID_FUNCTION;

TReplacement::TResult TReplacement::Commit() {
  TResult result;
  if (temp_.Descriptor() < 0) return Failure(TStep::kSyncTemporary, ERROR_INVALID_HANDLE);
  {
    TCleanup made(*this, result);
    result = TakeWay(made);
  }
  Abandon();
  return result;
}

// --- The ways that give the temporary file the output's name ---

// kCreate: the temporary file gets the name where nothing is; whatever appeared there meanwhile
//   stays.
std::optional<TResult> TReplacement::CreateWay(TCleanup& made) {
  if (const int code = Step(TStep::kSyncTemporary, [&] { return temp_.Sync(); })) {
    return Failure(TStep::kSyncTemporary, code);
  }
  if (const int code = Step(TStep::kNameTemporary, [&] { return temp_.GiveName(); })) {
    return Failure(TStep::kNameTemporary, code);
  }
  if (const int code = Step(TStep::kCloseTemporary, [&] { return temp_.CloseChecked(); })) {
    return Failure(TStep::kCloseTemporary, code);
  }
  const std::wstring temp = Wide(temp_.Path());
  const std::wstring target = win32::SystemPath(path_);
  const int code = Step(TStep::kRename, [&] {
    return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
  });
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
    made.KeepOutput();
    return Failure(TStep::kOutputChanged, 0);
  }
  if (code != 0) return Failure(TStep::kRename, code);
  temp_.Renamed();
  return Success();
}

// Up to the replacement: the new file flushed, named and closed, and the path checked to name the
// old file still.
std::optional<TResult> TReplacement::PrepareRename(TCleanup& made) {
  if (const int code = Step(TStep::kSyncTemporary, [&] { return temp_.Sync(); })) {
    return Failure(TStep::kSyncTemporary, code);
  }
  if (const int code = Step(TStep::kNameTemporary, [&] { return temp_.GiveName(); })) {
    return Failure(TStep::kNameTemporary, code);
  }
  if (const int code = Step(TStep::kCloseTemporary, [&] { return temp_.CloseChecked(); })) {
    return Failure(TStep::kCloseTemporary, code);
  }
  const TCheck check = CheckPath();
  if (check.error != 0) return Failure(TStep::kCheckOutput, check.error);
  if (!check.same) {
    made.KeepOutput();
    return Failure(TStep::kOutputChanged, 0);
  }
  return std::nullopt;
}

// kExchange: ReplaceFileW, the old file going to a second name first and removed once the new one
// is in place; then the new file flushed under its name.
std::optional<TResult> TReplacement::ExchangeWay(TCleanup& made) {
  if (temp_.Descriptor() >= 0) KeepAttributes(HandleOf(target_), HandleOf(temp_.Descriptor()));
  if (std::optional<TResult> failed = PrepareRename(made)) return failed;
  const std::wstring temp = Wide(temp_.Path());
  const std::wstring target = win32::SystemPath(path_);
  const std::wstring backup = BackupName(win32::FolderOf(target));
  // Ctrl+C waits while the two files change names, and until the old one is removed: at no moment
  // may it remove a name that holds the only copy of something.
  replace_signals::THeld held;
  const int code = Step(TStep::kRename, [&] { return ReplaceWithRetries(target, temp, backup); });
  if (code == 0) {
    temp_.Renamed();
    TResult done = Success();
    if (!DeleteFileW(backup.c_str())) {
      done.leftover = win32::Utf8(backup);
      done.leftoverError = LastError();
    }
    held.Release();
    // The new file flushed under its name: the replacement on disk as far as the system tells.
    const int flushed = Step(TStep::kSyncOutput, [&] {
      HANDLE placed = CreateFileW(target.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
      if (placed == INVALID_HANDLE_VALUE) return LastError();
      const int error = FlushFileBuffers(placed) ? 0 : LastError();
      CloseHandle(placed);
      return error;
    });
    if (flushed != 0) {
      done.ok = false;
      done.step = TStep::kSyncOutput;
      done.error = flushed;
      done.output = TOutput::kNotDurable;
    }
    return done;
  }
  if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file is under the second name, the new one under its temporary name: the old goes
    // back. Where it cannot, both stay where they are, named, and the path holds nothing.
    if (MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return Failure(TStep::kRename, code);
    }
    replace_signals::Forget(TSlot::kTemporary);
    made.KeepOutput();
    TResult failed = Failure(TStep::kRename, code, TOutput::kIncomplete);
    failed.displaced = win32::Utf8(backup);
    return failed;
  }
  if (code == ERROR_CALL_NOT_IMPLEMENTED || code == ERROR_NOT_SUPPORTED ||
      code == ERROR_INVALID_FUNCTION) {
    found_.noExchange = true;  // the file system cannot replace: renamed over it instead
    return std::nullopt;
  }
  return Failure(TStep::kRename, code);
}

// kRename: renamed over the old file, write-through, once the path is checked.
std::optional<TResult> TReplacement::RenameWay(TCleanup& made) {
  if (std::optional<TResult> failed = PrepareRename(made)) return failed;
  const std::wstring temp = Wide(temp_.Path());
  const std::wstring target = win32::SystemPath(path_);
  const int code = Step(TStep::kRename, [&] {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return MoveFileExW(temp.c_str(), target.c_str(), flags) ? 0 : LastError();
  });
  if (code != 0) return Failure(TStep::kRename, code);
  temp_.Renamed();
  return Success();
}

// --- The ways that copy into a file ---

// kCopy: the whole output, made and kept first, copied into the file, which is opened so that no
// one else writes it meanwhile. kCreateThroughLink comes here with the file it created open.
TResult TReplacement::CopyWay(TCleanup& made) {
  off_t size = 0;
  if (std::optional<TResult> failed = PrepareWholeOutput(&size)) return *failed;
  const std::wstring target = win32::SystemPath(path_);
  if (way_ == TWay::kCopy) {
    HANDLE out = INVALID_HANDLE_VALUE;
    const int code = Step(TStep::kLock, [&] {
      out = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                        nullptr);
      return out == INVALID_HANDLE_VALUE ? LastError() : 0;
    });
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      made.KeepOutput();
      return Failure(TStep::kOutputChanged, 0);
    }
    if (code != 0) return Failure(TStep::kLock, code);
    TIdentity then;
    TIdentity now;
    const bool same = IdentityOf(HandleOf(target_), &then) && IdentityOf(out, &now) && now == then;
    CloseQuietly(target_);
    target_ = win32::DescriptorOf(out);  // the file, open for writing, from now on
    if (!same || target_ < 0) {
      made.KeepOutput();
      return Failure(TStep::kOutputChanged, 0);
    }
  }
  // Space asked for first where the file system takes the request (a full disk fails here then).
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = size;
  SetFileInformationByHandle(HandleOf(target_), FileAllocationInfo, &allocation, sizeof allocation);

  replace_signals::THeld held;
  made.WritingBegan();
  off_t written = 0;
  if (const int code = CopyBytes(size, &written)) return Failure(TStep::kCopy, code);
  if (const int code = Step(TStep::kSyncOutput, [&] {
        return FlushFileBuffers(HandleOf(target_)) ? 0 : LastError();
      })) {
    return Failure(TStep::kSyncOutput, code);
  }
  // Written into a file that the path no longer leads to: the output is not where it was asked for.
  const TCheck check = CheckPath();
  if (check.error != 0) {
    return Failure(TStep::kCheckOutput, check.error, TOutput::kWrittenElsewhere);
  }
  if (!check.same) return Failure(TStep::kOutputChanged, 0, TOutput::kWrittenElsewhere);
  const int closing = std::exchange(target_, -1);
  if (const int code =
          Step(TStep::kCloseOutput, [&] { return _close(closing) == 0 ? 0 : LastError(); })) {
    return Failure(TStep::kCloseOutput, code);
  }
  return Success();
}

// kCreateThroughLink (and kCreateByCopy, which Windows does not choose): as kCopy, into a file
// created for the output once the whole output is kept.
TResult TReplacement::CreateAndCopyWay(TCleanup& made) {
  off_t size = 0;
  if (std::optional<TResult> failed = PrepareWholeOutput(&size)) return *failed;
  if (std::optional<TResult> failed = CreateTarget(made)) return *failed;
  return CopyWay(made);
}

// The whole content flushed and named: up to the first write into the file nothing has changed.
// Sets *size to the content's size.
std::optional<TResult> TReplacement::PrepareWholeOutput(off_t* size) {
  if (const int code = Step(TStep::kSyncTemporary, [&] { return temp_.Sync(); })) {
    return Failure(TStep::kSyncTemporary, code);
  }
  if (const int code = Step(TStep::kNameTemporary, [&] { return temp_.GiveName(); })) {
    return Failure(TStep::kNameTemporary, code);
  }
  LARGE_INTEGER made{};
  if (!GetFileSizeEx(HandleOf(temp_.Descriptor()), &made)) {
    return Failure(TStep::kReadTemporary, LastError());
  }
  *size = static_cast<off_t>(made.QuadPart);
  return std::nullopt;
}

// Creates the file a link to nothing names, through the link, only where nothing is (a file that
// appeared there meanwhile is someone else's: it stays). Ctrl+C is held meanwhile, so that one that
// comes finds it registered.
std::optional<TResult> TReplacement::CreateTarget(TCleanup& made) {
  const std::wstring target = win32::SystemPath(path_);
  replace_signals::THeld held;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool existed = false;
  const int code = Step(TStep::kCreateTarget, [&] {
    out = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0,
                      nullptr);
    existed = out != INVALID_HANDLE_VALUE && GetLastError() == ERROR_ALREADY_EXISTS;
    return out == INVALID_HANDLE_VALUE ? LastError() : 0;
  });
  if (code != 0) return Failure(TStep::kCreateTarget, code);
  if (existed) {
    CloseHandle(out);
    made.KeepOutput();
    return Failure(TStep::kOutputChanged, 0);
  }
  CloseQuietly(target_);
  target_ = win32::DescriptorOf(out);
  if (target_ < 0) return Failure(TStep::kCreateTarget, ERROR_TOO_MANY_OPEN_FILES);
  made.Created(target);
  return std::nullopt;
}

// Copies `size` bytes of the temporary file into the file from its start, then cuts the file to
// that size: only once the new content is all there, so that a shorter file never shows less than
// it had. *written counts the bytes written into the file. 0, or the error.
int TReplacement::CopyBytes(off_t size, off_t* written) {
  if (const int code = Step(TStep::kCopy, [] { return 0; })) return code;
  const HANDLE from = HandleOf(temp_.Descriptor());
  const HANDLE to = HandleOf(target_);
  std::vector<char> buffer(1 << 20);
  while (*written < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(*written);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*written) >> 32);
    DWORD got = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &at)) {
      return LastError();
    }
    if (got == 0) return ERROR_HANDLE_EOF;
    if (const int code = WriteAllAt(to, buffer.data(), got, written)) return code;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end) ? 0 : LastError();
}

// Whether the path still leads to the file found at the start (its volume and file index).
TReplacement::TCheck TReplacement::CheckPath() const {
  TIdentity then;
  TIdentity now;
  const int code = Step(TStep::kCheckOutput, [&] {
    if (!IdentityOf(HandleOf(target_), &then)) return LastError();
    HANDLE at = OpenForQuery(win32::SystemPath(path_));
    if (at == INVALID_HANDLE_VALUE) {
      const int error = LastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -1 : error;
    }
    const bool known = IdentityOf(at, &now);
    const int error = known ? 0 : LastError();
    CloseHandle(at);
    return error;
  });
  if (code > 0) return {false, code};
  return {code == 0 && now == then, 0};
}

void TReplacement::Abandon() noexcept {
  temp_.Drop();
  CloseQuietly(target_);
}

}  // namespace tarnwick
