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
// kCopy: a file with other hard links (otherNames: a rename would split them); one that a link
//   names (placeUnknown: the link stays; a symbolic link or junction, which is a reparse point, or
//   under Wine a Unix link, which only the name Windows gives the opened file shows); one whose
//   name has a twin in another case in its folder (placeUnknown: a rename could hit the twin); or
//   one whose folder cannot be written (folderNotWritable: the temporary file then lies in
//   %TEMP%). The whole output is made, flushed and named first; the file is then opened so that
//   nobody else may write it meanwhile, checked to be the file of the start, written from its
//   start, cut to the new size and flushed. Ctrl+C and Ctrl+Break wait from the first byte written
//   until the file is flushed. From the first byte on, a failure keeps the whole output under its
//   temporary name (kIncomplete); only a crash or a forced end during the copy leaves the file part
//   new, part old, with the whole output beside it.
//
// No link is ever renamed over or given to ReplaceFileW, which would put a file in its place or
//   follow it and remove the file it names: just before a rename, the entry at the path itself
//   must still be the file of the start.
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
// replaced_ its volume and file index as Look found them; folder_, createdIn_ and tempFolderFd_
// are not used, and no record of the file is kept (record_): the open file is asked.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_kind.h"
#include "path_text.h"
#include "replace.h"
#include "replace_cleanup.h"
#include "replace_signals.h"
#include "win32_support.h"

namespace tarnwick {
namespace {

using namespace replace_parts;  // the names the ways are written in
using win32::HandleOf;
using win32::Wide;

int LastError() { return static_cast<int>(GetLastError()); }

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

// Whether a name is opened as it stands or through the links it is.
enum class TFollow { kLinks, kNot };

// Opens what `path` names without access to its content, shared with everyone: the file that its
// links lead to, or, with TFollow::kNot, the entry itself (a symbolic link or a junction).
HANDLE OpenForQuery(const std::wstring& path, TFollow follow = TFollow::kLinks) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                      (follow == TFollow::kNot ? FILE_FLAG_OPEN_REPARSE_POINT : DWORD{0});
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

// The name of what `handle` has open, every link in it resolved ("\\?\C:\..."); empty where none
// can be had.
std::wstring FinalName(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    const bool fits = n < name.size();
    name.resize(n);
    if (fits) return name;
  }
}

// Whether the entry at `path` is a link of any kind. `led` is the file its name leads to, or null
// where it leads to nothing. A link shows as a reparse point (a symbolic link, a junction), or
// opens as another file than the one it leads to when it is not followed. Wine (8) shows a Unix
// link neither way, but names the file it opened through one by where the link leads: a file
// whose name is not its folder's and its own last component came through a link (an 8.3 short
// name does too, which only costs the atomic way).
bool IsLink(const std::wstring& path, HANDLE led) {
  const DWORD own = GetFileAttributesW(path.c_str());  // of the entry itself
  if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  HANDLE itself = OpenForQuery(path, TFollow::kNot);
  if (itself == INVALID_HANDLE_VALUE) return false;
  TIdentity entry;
  TIdentity file;
  const bool other =
      led == nullptr || !IdentityOf(itself, &entry) || !IdentityOf(led, &file) || !(entry == file);
  CloseHandle(itself);
  if (other) return true;
  HANDLE folder = OpenForQuery(win32::FolderOf(path));
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::wstring expected = FinalName(folder);
  CloseHandle(folder);
  if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
  expected += path.substr(path.find_last_of(L'\\') + 1);
  const std::wstring actual = FinalName(led);
  return !actual.empty() &&
         CompareStringOrdinal(expected.data(), static_cast<int>(expected.size()), actual.data(),
                              static_cast<int>(actual.size()), TRUE) != CSTR_EQUAL;
}

// Whether the folder holds another entry whose name differs from the path's last component only
// in case (a case-sensitive folder: Wine's on Linux, or one set so on Windows): a rename to that
// name could hit either of them.
bool HasCaseTwin(const std::wstring& path) {
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  if (name.empty()) return false;
  // A pattern, which is matched without regard to case (a plain name may be looked up exactly):
  // the name with its last character left open.
  const std::wstring pattern = path.substr(0, path.size() - 1) + L'?';
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  int alike = 0;
  do {
    const int size = static_cast<int>(wcslen(data.cFileName));
    const int n = static_cast<int>(name.size());
    if (CompareStringOrdinal(data.cFileName, size, name.data(), n, TRUE) == CSTR_EQUAL) ++alike;
  } while (alike < 2 && FindNextFileW(find, &data));
  FindClose(find);
  return alike > 1;
}

// Whether an entry that nothing opens is there all the same: Wine (8) shows a Unix link to nothing
// as nothing at all, but a file cannot be created in its place (and one created through it is
// said to have been there). The probe's file, where one can be made, is removed as it closes.
bool HiddenEntry(const std::wstring& path) {
  HANDLE probe = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  const DWORD code = GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// Writes all `count` bytes at `*offset`, and moves *offset past what was written; 0, or the error.
int WriteAllAt(HANDLE handle, const char* data, DWORD count, std::int64_t* offset) {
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

// A second name for the old file while ReplaceFileW swaps the two, beside it: the temporary file's
// name with ".old" before its ".tmp" (".tarnwick-XXXXXXXXXX.old.tmp"), so that the two are seen to
// belong together; where something has that name, a fresh temporary name.
std::wstring BackupName(const std::wstring& temporary) {
  const std::wstring folder = temporary.substr(0, temporary.rfind(L'\\') + 1);
  const std::wstring::size_type dot = temporary.rfind(L'.');
  std::wstring name = temporary.substr(0, dot) + L".old" + temporary.substr(dot);
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    name = folder + Wide(TemporaryName(GetCurrentProcessId()));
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

struct TReplacement::TTargetRecord {};

void TReplacement::TDropRecord::operator()(TTargetRecord* record) const noexcept { delete record; }

// Removes the file created for the output (closed first: Windows removes no open file). Only an
// empty file is ever made here.
int TReplacement::RemoveMade(const TMade&) {
  CloseQuietly(target_);
  return DeleteFileW(win32::SystemPath(path_).c_str()) ? 0 : LastError();
}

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
  HANDLE query = OpenForQuery(target);
  if (query == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    if (code != ERROR_FILE_NOT_FOUND) return System(code);
    if (endsInSlash) return System(ERROR_PATH_NOT_FOUND);
    if (IsLink(target, nullptr)) {
      found_.target = TTarget::kLinkToNothing;
    } else if (HiddenEntry(target)) {
      // A link that Windows cannot see (a Unix link under Wine): where it leads is not known, and
      // a file created through it could not be told from one that appeared there meanwhile.
      return System(ERROR_CANT_RESOLVE_FILENAME);
    }
    return {};
  }
  // A link is never replaced: ReplaceFileW and MoveFileExW would put a file in its place, or
  // follow it and remove the file it names. The file it names gets the content (kCopy).
  const bool link = IsLink(target, query);
  if (!link) {
    // The name as the folder holds it, where it was given in another case: a rename to the name
    // as given would change the file's name (which a Linux folder under Wine shows).
    const std::wstring entry = FinalName(query);
    const std::wstring own = entry.substr(std::min(entry.size(), entry.find_last_of(L'\\') + 1));
    if (!own.empty() && own != Wide(name_)) {
      name_ = win32::Utf8(own);
      path_ = win32::Utf8(folder + L'\\' + own);
    }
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
  replaced_ = TFileId{id.volume, id.index};
  found_.otherNames = id.links > 1;
  // The file a link names gets the content, and the link stays; so does the file a name with a
  // twin in another case opens, which a rename could not be sure to reach.
  found_.placeUnknown = link || HasCaseTwin(target);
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
  const int code = temp_.Create(folderPath_, -1, TTemporaryAccess::kOwnerOnly);
  way_ = ChooseWay(found_);
  if (code == 0) return {};
  if (code != ERROR_ACCESS_DENIED || found_.target == TTarget::kNothing) return System(code);
  found_.folderNotWritable = true;
  way_ = ChooseWay(found_);
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return System(LastError());
  elsewhere_ = win32::Utf8(win32::FolderOf(std::wstring(temp, n)));
  if (const int again = temp_.Create(elsewhere_, -1, TTemporaryAccess::kOwnerOnly); again != 0) {
    return System(again, elsewhere_);
  }
  return {};
}

const int TReplacement::kNoWayLeft = ERROR_INVALID_FUNCTION;
const int TReplacement::kNotOpen = ERROR_INVALID_HANDLE;
// A file still marked for deletion goes as it closes: its mark is taken off (GiveName) first.
const bool TReplacement::kNameBeforeClose = true;

// --- The ways that give the temporary file the output's name ---

namespace {

// Whether a twin of the name in another case appeared since Begin, which a rename could hit: the
// file is then written into instead, as where one was there from the start (found->placeUnknown).
bool TwinAppeared(const std::string& path, TReplacement::TFound* found) {
  if (!HasCaseTwin(win32::SystemPath(path))) return false;
  found->placeUnknown = true;
  return true;
}

}  // namespace

// kCreate: the temporary file gets the name where nothing is; whatever appeared there meanwhile
//   stays.
std::optional<TResult> TReplacement::CreateWay(TCleanup& made) {
  if (std::optional<TResult> failed = FinishTemporary(TFinish::kCloseAndName)) return failed;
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
  if (std::optional<TResult> failed = FinishTemporary(TFinish::kCloseAndName)) return failed;
  return StillThere(made, CheckPath());
}

// kExchange: ReplaceFileW, the old file going to a second name first and removed once the new one
// is in place; then the new file flushed under its name.
std::optional<TResult> TReplacement::ExchangeWay(TCleanup& made) {
  if (TwinAppeared(path_, &found_)) return std::nullopt;
  if (temp_.Descriptor() >= 0) KeepAttributes(HandleOf(target_), HandleOf(temp_.Descriptor()));
  if (std::optional<TResult> failed = PrepareRename(made)) return failed;
  const std::wstring temp = Wide(temp_.Path());
  const std::wstring target = win32::SystemPath(path_);
  const std::wstring backup = BackupName(win32::SystemPath(temp_.Path()));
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
    TResult failed = Failure(TStep::kRename, code, TOutput::kMovedAway);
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

// kRename: renamed over the old file, write-through, once the path is checked. Windows refuses to
// rename over a file that is open, even to look at it: the old file's handle is closed first.
std::optional<TResult> TReplacement::RenameWay(TCleanup& made) {
  if (TwinAppeared(path_, &found_)) return std::nullopt;
  if (std::optional<TResult> failed = PrepareRename(made)) return failed;
  CloseQuietly(target_);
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

// Up to the first byte, for kCopy: the file opened so that no one else writes it meanwhile, and
// checked to be the file of the start (a created file is open so already). Then space asked for
// first where the file system takes the request (a full disk fails here then).
std::optional<TResult> TReplacement::PrepareTarget(TCleanup& made, std::int64_t size) {
  if (way_ == TWay::kCopy) {
    const std::wstring target = win32::SystemPath(path_);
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
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = size;
  SetFileInformationByHandle(HandleOf(target_), FileAllocationInfo, &allocation, sizeof allocation);
  return std::nullopt;
}

// Whether a first write that failed having written nothing left the file as it was is not told
// here: the output is kept for it (kIncomplete).
bool TReplacement::AsItWas() { return false; }

int TReplacement::RestoreCleared() { return 0; }  // writing clears nothing that must be put back

int TReplacement::SyncOutput() { return FlushFileBuffers(HandleOf(target_)) ? 0 : LastError(); }

int TReplacement::CloseOutput() {
  return _close(std::exchange(target_, -1)) == 0 ? 0 : LastError();
}

// The whole content flushed and named: up to the first write into the file nothing has changed.
// Sets *size to the content's size.
std::optional<TResult> TReplacement::PrepareWholeOutput(std::int64_t* size) {
  if (std::optional<TResult> failed = FinishTemporary(TFinish::kName)) return failed;
  LARGE_INTEGER made{};
  if (!GetFileSizeEx(HandleOf(temp_.Descriptor()), &made)) {
    return Failure(TStep::kReadTemporary, LastError());
  }
  *size = static_cast<std::int64_t>(made.QuadPart);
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
  made.Made({-1, win32::Utf8(target), win32::Utf8(target), std::nullopt, true});
  return std::nullopt;
}

int TReplacement::CopyBytes(std::int64_t size, std::int64_t* written) {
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

// Whether the path still leads to the file found at the start (its volume and file index). For
// the ways that rename, the entry itself must be that file: a link put there meanwhile, even to the
// same file, would be replaced or followed.
TReplacement::TCheck TReplacement::CheckPath() const {
  TIdentity then;
  TIdentity now;
  const bool renames = way_ == TWay::kExchange || way_ == TWay::kRename;
  const int code = Step(TStep::kCheckOutput, [&] {
    if (!IdentityOf(HandleOf(target_), &then)) return LastError();
    const std::wstring path = win32::SystemPath(path_);
    HANDLE at = OpenForQuery(path);
    if (at == INVALID_HANDLE_VALUE) {
      const int error = LastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -1 : error;
    }
    const bool known = IdentityOf(at, &now);
    const int error = known ? 0 : LastError();
    const bool link = renames && IsLink(path, at);
    CloseHandle(at);
    return link ? -1 : error;
  });
  if (code > 0) return {false, code};
  return {code == 0 && now == then, 0};
}

void TReplacement::Abandon() noexcept {
  temp_.Drop();
  CloseQuietly(target_);
}

}  // namespace tarnwick
