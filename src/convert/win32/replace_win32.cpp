// SPDX-License-Identifier: MIT
// The replacement of replace.h on Windows, with the calls a careful Windows program uses. The new
// content goes into a temporary file beside the output (.tarnwick-XXXXXXXXXX.tmp), which is marked
// for deletion while it is written: if the process ends before the commit, however it ends (Ctrl+C,
// a crash, the task manager), Windows removes it. At Commit it is flushed (FlushFileBuffers), given
// its name back, and put in place; what each way promises:
//
// kCreate: nothing is at the path. MoveFileExW(MOVEFILE_WRITE_THROUGH) gives the flushed file its
//   name, and returns only once the move is on disk; it fails if something appeared there meanwhile
//   (kOutputChanged, the output kept). A crash leaves no file or the whole file.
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
// kRename: as kExchange where the file system cannot ReplaceFileW: MoveFileExW(MOVEFILE_REPLACE_
//   EXISTING | MOVEFILE_WRITE_THROUGH), which keeps nothing of the old file but its name.
//
// kCopy: a file with other hard links (a rename would split them), one that a symbolic link names
//   (the link stays), or one whose folder cannot be written (the temporary file then lies in
//   %TEMP%). The whole output is made, flushed and named first; the file is then opened so that
//   nobody else may write it meanwhile, written from its start, cut to the new size and flushed.
//   Ctrl+C and Ctrl+Break wait from the first byte written until the file is flushed. Only a crash
//   or a forced end during the copy leaves the file part new, part old: the whole output then stays
//   in the temporary file (kIncomplete), as after a failed write.
//
// kCreateThroughLink: the path is a symbolic link to nothing; the file it names is created at
//   Commit and the content copied in as for kCopy (removed again if that fails).
//
// A file that is read-only (its attribute), open elsewhere without sharing its writing, or a device
// (NUL, CON) or pipe is refused at Begin with the system's own words, and nothing changes.
//
// Members as this side uses them: path_ the path as given; name_ the temporary file's name;
// tempFolderPath_ its folder (UTF-8); tempName_ that name while the file would stay after the
// process (its deletion mark taken off), empty while Windows would remove it; target_ a descriptor
// on the existing file with no access to its content (shared with everyone), which tells its volume
// and file index; targetStat_.st_nlink its links; temp_ the temporary file, open for writing.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "file_kind.h"
#include "path_text.h"
#include "replace.h"
#include "wide.h"

namespace tarnwick {
namespace {

using win32::HandleOf;
using win32::Wide;

// --- Ctrl+C: the named temporary file removed, or the event held back during a copy. ---

enum TGuard : LONG {
  kOff = 0,  // nothing
  kRemove,   // removes the named temporary file, then the process ends as it would have
  kHold,     // Ctrl+C and Ctrl+Break wait until Release(); closing the console waits for it
};

volatile LONG gGuard = kOff;
volatile LONG gHeld = 0;  // a Ctrl+C or Ctrl+Break came during kHold
wchar_t gTempPath[32768];

void RemoveGuarded() { DeleteFileW(gTempPath); }

BOOL WINAPI OnControl(DWORD event) {
  if (gGuard == kHold) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
      gHeld = 1;
      return TRUE;
    }
    // The console closes, or the session ends: Windows ends the process in a few seconds whatever
    // this handler does, so it waits for the copy that long at most.
    for (int k = 0; k < 400 && gGuard == kHold; ++k) Sleep(10);
  }
  if (InterlockedCompareExchange(&gGuard, kOff, kRemove) == kRemove) RemoveGuarded();
  return FALSE;  // the next handler: by default the process ends
}

void GuardTemporary(const std::wstring& path) {
  static const bool installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  (void)installed;
  gGuard = kOff;
  const std::size_t kept = std::min(path.size(), std::size(gTempPath) - 1);
  std::wmemcpy(gTempPath, path.data(), kept);
  gTempPath[kept] = L'\0';
  gGuard = kRemove;
}

// Nothing to remove any more; Ctrl+C held back stays held back until its Release().
void Unguard() { InterlockedCompareExchange(&gGuard, kOff, kRemove); }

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
  // A Ctrl+C that came meanwhile now ends the process, as it would have.
  void Release(bool keep = false) {
    if (released_) return;
    released_ = true;
    gGuard = keep ? kOff : before_;
    if (gHeld != 0) {
      gHeld = 0;
      if (InterlockedCompareExchange(&gGuard, kOff, kRemove) == kRemove) RemoveGuarded();
      ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
  }

 private:
  const LONG before_;
  bool released_ = false;
};

// --- Files ---

std::string TemporaryName() {
  static std::mt19937_64 rng(std::random_device{}() ^
                             static_cast<std::uint64_t>(GetCurrentProcessId()));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".tarnwick-";
  for (int k = 0; k < 10; ++k) name += kDigits[rng() % 36];
  return name + ".tmp";
}

int LastError() { return static_cast<int>(GetLastError()); }

void CloseQuietly(int& fd) noexcept {
  if (fd >= 0) _close(fd);
  fd = -1;
}

// Where a file lies: its volume and its index there.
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

// Marks the open file for deletion at its last close, or takes the mark off; false with the error.
bool MarkForDeletion(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

bool WriteAllAt(HANDLE handle, const char* data, DWORD count, std::uint64_t offset) {
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    if (!WriteFile(handle, data, count, &put, &at)) return false;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += put;
    count -= put;
    offset += put;
  }
  return true;
}

// ReplaceFileW, tried again for about a second while another program has the old file open without
// sharing its removal: a virus scanner or a search indexer opens a file just written, and lets go
// of it soon. False with the error of the last try.
bool ReplaceWithRetries(const std::wstring& target, const std::wstring& temp,
                        const std::wstring& backup) {
  for (int attempt = 1;; ++attempt) {
    if (ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), 0, nullptr, nullptr))
      return true;
    const DWORD code = GetLastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                      code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
    if (!held || attempt == 10) return false;
    Sleep(static_cast<DWORD>(20 * attempt));
    SetLastError(code);
  }
}

}  // namespace

std::unique_ptr<TReplacement> TReplacement::Begin(const std::string& path, TOpenFailure* failure) {
  using TReason = TOpenFailure::TReason;
  std::string temporaryFolder;
  const auto fail = [&](TReason reason, int error = 0) -> std::unique_ptr<TReplacement> {
    if (failure != nullptr) *failure = {reason, error, temporaryFolder};
    return nullptr;
  };
  if (path.empty()) return fail(TReason::kSystem, ERROR_FILE_NOT_FOUND);
  if (path.find('\0') != std::string::npos) return fail(TReason::kNulInName);

  std::unique_ptr<TReplacement> r(new TReplacement);
  r->path_ = path;
  const std::wstring target = win32::SystemPath(path);
  const bool endsInSlash = path.back() == '/' || path.back() == '\\';
  const DWORD own = GetFileAttributesW(target.c_str());  // of the path itself, a link not followed

  if (win32::IsPipeName(target)) return fail(TReason::kNotRegular);  // never opened: that connects
  HANDLE query = OpenForQuery(target);
  if (query != INVALID_HANDLE_VALUE) {
    TIdentity id;
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD type = GetFileType(query);
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(query, &info) &&
                       IdentityOf(query, &id);
    r->target_ = win32::DescriptorOf(query);
    if (type != FILE_TYPE_DISK) return fail(TReason::kNotRegular);  // NUL, CON, a pipe
    if (!known) return fail(TReason::kSystem, LastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(TReason::kFolder);
    if (endsInSlash) return fail(TReason::kSystem, ERROR_DIRECTORY);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      return fail(TReason::kSystem, win32::kReadOnlyFile);
    }
    r->targetStat_.st_mode = S_IFREG;
    r->targetStat_.st_nlink = static_cast<short>(std::min<DWORD>(id.links, 0x7fff));
    r->way_ = TWay::kExchange;
    if (id.links > 1) r->way_ = TWay::kCopy;  // a replacement would split it from its other names
    if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT)) {
      r->way_ = TWay::kCopy;  // a symbolic link: the file it names gets the content
    }
    // Whether it can be written (and, to be replaced, removed) now, before the conversion: open in
    // another program that does not share that, no permission.
    const DWORD access = r->way_ == TWay::kExchange ? GENERIC_WRITE | DELETE : GENERIC_WRITE;
    HANDLE probe =
        CreateFileW(target.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return fail(TReason::kSystem, LastError());
    CloseHandle(probe);
  } else {
    const int code = LastError();
    if (code != ERROR_FILE_NOT_FOUND) return fail(TReason::kSystem, code);
    if (endsInSlash) return fail(TReason::kSystem, ERROR_PATH_NOT_FOUND);
    const bool dangling = own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT);
    r->way_ = dangling ? TWay::kCreateThroughLink : TWay::kCreate;
  }

  std::wstring folder = win32::FolderOf(target);
  int code = r->CreateTemporary(win32::Utf8(folder), -1, 0);
  if (code == 0) return r;
  if (code != ERROR_ACCESS_DENIED || r->way_ == TWay::kCreate) return fail(TReason::kSystem, code);
  // The file can be written but its folder cannot: the content is made in %TEMP%, then copied in.
  if (r->way_ != TWay::kCreateThroughLink) r->way_ = TWay::kCopy;
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return fail(TReason::kSystem, LastError());
  folder = win32::FolderOf(std::wstring(temp, n));
  r->elsewhere_ = win32::Utf8(folder);
  temporaryFolder = r->elsewhere_;
  code = r->CreateTemporary(r->elsewhere_, -1, 0);
  if (code != 0) return fail(TReason::kSystem, code);
  return r;
}

TReplacement::~TReplacement() { Abandon(); }

// Creates the temporary file in `folderPath`, marked for deletion at its close; 0, or the error.
int TReplacement::CreateTemporary(const std::string& folderPath, int, mode_t) {
  tempFolderPath_ = folderPath;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name_ = TemporaryName();
    const std::wstring path = Wide(TemporaryPath());
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const int code = LastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      return code;
    }
    if (!MarkForDeletion(handle, true)) {
      // Where the mark cannot be set, the name is guarded as on Linux: Ctrl+C removes it.
      GuardTemporary(path);
      tempName_ = name_;
    }
    temp_ = win32::DescriptorOf(handle);
    if (temp_ < 0) return ERROR_TOO_MANY_OPEN_FILES;
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

// Takes the deletion mark off: from now on the temporary file stays, guarded by its name.
int TReplacement::NameTemporary(int fd) {
  if (!tempName_.empty()) return 0;
  GuardTemporary(Wide(TemporaryPath()));
  if (!MarkForDeletion(HandleOf(fd), false)) {
    const int code = LastError();
    Unguard();
    return code;
  }
  tempName_ = name_;
  return 0;
}

std::string TReplacement::TemporaryPath() const {
  if (tempFolderPath_.empty()) return name_;
  const char last = tempFolderPath_.back();
  return last == '\\' || last == '/' ? tempFolderPath_ + name_ : tempFolderPath_ + "\\" + name_;
}

int TReplacement::RemoveTemporary() {
  if (tempName_.empty()) return 0;
  Unguard();
  if (!DeleteFileW(Wide(TemporaryPath()).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return LastError();
  tempName_.clear();
  return 0;
}

// Whether the path still names the file found at the start (its volume and file index).
bool TReplacement::StillNamesTarget() const {
  TIdentity then;
  if (target_ < 0 || !IdentityOf(HandleOf(target_), &then)) return false;
  HANDLE now = OpenForQuery(win32::SystemPath(path_));
  if (now == INVALID_HANDLE_VALUE) return false;
  TIdentity id;
  const bool same = IdentityOf(now, &id) && id == then;
  CloseHandle(now);
  return same;
}

TReplacement::TResult TReplacement::Failed(TStep step, int error, TOutput output) {
  TResult result;
  result.step = step;
  result.error = error;
  result.output = output;
  const bool keep =
      !tempName_.empty() && (output == TOutput::kIncomplete || step == TStep::kOutputChanged);
  if (keep) {
    result.keptAt = TemporaryPath();
    Unguard();
    tempName_.clear();
    name_.clear();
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
  if (temp_ < 0) return Failed(TStep::kSyncTemporary, ERROR_INVALID_HANDLE);
  switch (way_) {
    case TWay::kCreate:
    case TWay::kExchange:
    case TWay::kRename: return Place();
    case TWay::kCopy:
    case TWay::kCreateThroughLink: return CopyInto();
  }
  return Failed(TStep::kRename, ERROR_INVALID_FUNCTION);
}

// Gives the temporary file the old file's attributes (hidden, system, archive, not indexed) and
// creation time, which ReplaceFileW gives it too where it can (Wine's does not); false when that
// fails.
bool TReplacement::KeepMetadata() {
  FILE_BASIC_INFO old{};
  if (!GetFileInformationByHandleEx(HandleOf(target_), FileBasicInfo, &old, sizeof old))
    return false;
  FILE_BASIC_INFO now{};
  now.CreationTime = old.CreationTime;
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  now.FileAttributes =
      (old.FileAttributes & kKept) != 0 ? old.FileAttributes & kKept : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(HandleOf(temp_), FileBasicInfo, &now, sizeof now) != 0;
}

TReplacement::TResult TReplacement::Place() {
  // Best effort: where it fails, ReplaceFileW still merges them, and fails if it cannot.
  if (way_ == TWay::kExchange) KeepMetadata();
  if (!FlushFileBuffers(HandleOf(temp_))) return Failed(TStep::kSyncTemporary, LastError());
  if (const int code = NameTemporary(temp_); code != 0) return Failed(TStep::kNameTemporary, code);
  const int closed = _close(temp_);
  temp_ = -1;
  if (closed != 0) return Failed(TStep::kCloseTemporary, LastError());

  const std::wstring target = win32::SystemPath(path_);
  const std::wstring temp = Wide(TemporaryPath());
  if (way_ == TWay::kCreate) {
    // The name is given only where nothing is: whatever appeared there meanwhile stays.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const int code = LastError();
      if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return Failed(TStep::kOutputChanged, 0);
      return Failed(TStep::kRename, code);
    }
    tempName_.clear();
    Unguard();
    return Succeeded();
  }

  if (!StillNamesTarget()) return Failed(TStep::kOutputChanged, 0);
  CloseQuietly(target_);  // no handle of ours on the old file while it is replaced
  if (way_ == TWay::kExchange) {
    // The old file goes to a second name of its own first, so that a failure in the middle leaves
    // each file under a name; it is removed once the new one is in place.
    std::wstring backup;
    for (int attempt = 0; attempt < 100; ++attempt) {
      backup = Wide(win32::Utf8(win32::FolderOf(temp)) + "\\" + TemporaryName());
      if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    }
    // Ctrl+C waits while the two files change names, and until the old one is removed: at no moment
    // may it remove a name that holds the only copy of something.
    THeldSignals held;
    if (ReplaceWithRetries(target, temp, backup)) {
      tempName_.clear();
      TResult done = Succeeded();
      if (!DeleteFileW(backup.c_str()) && done.leftover.empty()) {
        done.leftover = win32::Utf8(backup);
        done.leftoverError = LastError();
      }
      held.Release(true);
      // The new file flushed under its name: the replacement on disk as far as the system tells.
      HANDLE placed = CreateFileW(target.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
      const bool flushed = placed != INVALID_HANDLE_VALUE && FlushFileBuffers(placed);
      const int code = LastError();
      if (placed != INVALID_HANDLE_VALUE) CloseHandle(placed);
      if (!flushed) {
        done.ok = false;
        done.step = TStep::kSyncOutput;
        done.error = code;
        done.output = TOutput::kNotDurable;
      }
      return done;
    }
    const int code = LastError();
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // The old file is under the second name, the new one under its temporary name: the old goes
      // back. Where it cannot, both stay where they are, and the path holds nothing.
      if (MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        held.Release();
        return Failed(TStep::kRename, code);
      }
      const int stuck = LastError();
      held.Release(true);
      TResult result = Failed(TStep::kRename, code, TOutput::kIncomplete);
      result.leftover = win32::Utf8(backup);
      result.leftoverError = stuck;
      return result;
    }
    held.Release();
    if (code != ERROR_CALL_NOT_IMPLEMENTED && code != ERROR_NOT_SUPPORTED &&
        code != ERROR_INVALID_FUNCTION) {
      return Failed(TStep::kRename, code);
    }
    way_ = TWay::kRename;  // the file system cannot replace
  }
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failed(TStep::kRename, LastError());
  }
  tempName_.clear();
  Unguard();
  return Succeeded();
}

TReplacement::TResult TReplacement::CopyInto() {
  // The whole content is flushed and named first; up to the first write into the file nothing has
  // changed.
  const HANDLE temp = HandleOf(temp_);
  if (!FlushFileBuffers(temp)) return Failed(TStep::kSyncTemporary, LastError());
  if (const int code = NameTemporary(temp_); code != 0) return Failed(TStep::kNameTemporary, code);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(temp, &size)) return Failed(TStep::kSyncTemporary, LastError());

  const std::wstring target = win32::SystemPath(path_);
  // Shared for reading only: no one else writes the file while it is copied into.
  HANDLE out =
      CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  way_ == TWay::kCreateThroughLink ? CREATE_NEW : OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    if (way_ == TWay::kCreateThroughLink) return Failed(TStep::kCreateTarget, code);
    return Failed(code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ? TStep::kLock
                                                                                  : TStep::kCopy,
                  code);
  }
  struct Closer {
    HANDLE handle;
    ~Closer() {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  } closer{out};
  const bool created = way_ == TWay::kCreateThroughLink;
  const auto failed = [&](TStep step, int error, TOutput output = TOutput::kUnchanged) {
    if (created) {
      CloseHandle(std::exchange(closer.handle, INVALID_HANDLE_VALUE));
      if (DeleteFileW(target.c_str()) && output == TOutput::kIncomplete)
        output = TOutput::kUnchanged;
    }
    return Failed(step, error, output);
  };
  if (!created) {
    TIdentity then;
    TIdentity now;
    if (!IdentityOf(HandleOf(target_), &then) || !IdentityOf(out, &now) || !(now == then)) {
      return failed(TStep::kOutputChanged, 0);
    }
  }
  // Space asked for first where the file system takes the request (a full disk fails here then).
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize = size;
  SetFileInformationByHandle(out, FileAllocationInfo, &allocation, sizeof allocation);

  // From the first byte written until the file is flushed, Ctrl+C waits.
  THeldSignals held;
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t offset = 0; offset < static_cast<std::uint64_t>(size.QuadPart);) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(temp, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &at) || got == 0) {
      const int code = got == 0 && GetLastError() == 0 ? ERROR_HANDLE_EOF : LastError();
      held.Release(true);
      return failed(TStep::kCopy, code, TOutput::kIncomplete);
    }
    if (!WriteAllAt(out, buffer.data(), got, offset)) {
      const int code = LastError();
      held.Release(true);
      return failed(TStep::kCopy, code, TOutput::kIncomplete);
    }
    offset += got;
  }
  // Cut only once the new content is all there: a shorter file never shows less than it had.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile = size;
  if (!SetFileInformationByHandle(out, FileEndOfFileInfo, &end, sizeof end)) {
    const int code = LastError();
    held.Release(true);
    return failed(TStep::kCopy, code, TOutput::kIncomplete);
  }
  if (!FlushFileBuffers(out)) {
    const int code = LastError();
    held.Release(true);
    return failed(TStep::kSyncOutput, code, TOutput::kIncomplete);
  }
  if (!CloseHandle(std::exchange(closer.handle, INVALID_HANDLE_VALUE))) {
    const int code = LastError();
    held.Release(true);
    return failed(TStep::kCloseOutput, code, TOutput::kIncomplete);
  }
  held.Release();
  return Succeeded();
}

void TReplacement::Abandon() noexcept {
  if (!tempName_.empty()) {
    DeleteFileW(Wide(TemporaryPath()).c_str());
    tempName_.clear();
  }
  Unguard();
  CloseQuietly(temp_);  // still marked: Windows removes it
  CloseQuietly(target_);
}

}  // namespace tarnwick
