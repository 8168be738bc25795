// SPDX-License-Identifier: MIT
// replace_temporary.h on Windows. The temporary file is created under a short name
// (.tarnwick-XXXXXXXXXX.tmp) and at once marked for deletion (FileDispositionInfo): however the
// process ends, Windows removes it when its handle closes. GiveName() takes the mark off; from then
// on Ctrl+C removes it (replace_signals.h), as a signal removes a named one on Linux. Where the
// mark cannot be set, the file is named from the start. Name() is its name from the start, marked
// or not (which files are marked, this file keeps); `folder` is not used (-1): the file is known by
// its path.
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <set>

#include "replace_signals.h"
#include "replace_temporary.h"
#include "win32_support.h"

namespace tarnwick {
namespace {

using replace_signals::TSlot;

// Marks the open file for deletion at its last close, or takes the mark off; false with the error.
bool MarkForDeletion(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

// The temporary files that are marked for deletion: the class has no member to say so on Windows,
// and Wine does not tell it from the handle (FileStandardInfo's DeletePending).
std::mutex gMarkedLock;
std::set<const TTemporaryFile*> gMarked;

void SetMarked(const TTemporaryFile* file, bool marked) {
  const std::lock_guard lock(gMarkedLock);
  if (marked) {
    gMarked.insert(file);
  } else {
    gMarked.erase(file);
  }
}

bool IsMarked(const TTemporaryFile* file) {
  const std::lock_guard lock(gMarkedLock);
  return gMarked.count(file) != 0;
}

}  // namespace

int TTemporaryFile::Create(const std::string& folderPath, int folder, TTemporaryAccess) {
  folderPath_ = folderPath;
  folder_ = folder;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name = TemporaryName(GetCurrentProcessId());
    const std::wstring path = win32::Wide(Joined(folderPath_, name));
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const int code = static_cast<int>(GetLastError());
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      return code;
    }
    name_ = name;
    if (MarkForDeletion(handle, true)) {
      SetMarked(this, true);
    } else {
      replace_signals::RemoveOnSignal(TSlot::kTemporary, -1, Path());
    }
    fd_ = win32::DescriptorOf(handle);
    return fd_ >= 0 ? 0 : ERROR_TOO_MANY_OPEN_FILES;
  }
  return ERROR_FILE_EXISTS;
}

std::string TTemporaryFile::Path() const {
  return name_.empty() ? std::string() : Joined(folderPath_, name_);
}

int TTemporaryFile::GiveName() {
  if (name_.empty()) return ERROR_FILE_NOT_FOUND;  // renamed, removed or kept already
  if (!IsMarked(this)) return 0;
  replace_signals::RemoveOnSignal(TSlot::kTemporary, -1, Path());
  if (fd_ < 0 || !MarkForDeletion(win32::HandleOf(fd_), false)) {
    const int code = fd_ < 0 ? ERROR_INVALID_HANDLE : static_cast<int>(GetLastError());
    replace_signals::Forget(TSlot::kTemporary);
    return code;
  }
  SetMarked(this, false);
  return 0;
}

int TTemporaryFile::Sync() {
  if (synced_) return 0;
  if (!FlushFileBuffers(win32::HandleOf(fd_))) return static_cast<int>(GetLastError());
  synced_ = true;
  return 0;
}

int TTemporaryFile::CloseChecked() {
  if (closed_) return 0;
  const int closed = _close(fd_);
  const int code = static_cast<int>(GetLastError());
  fd_ = -1;
  closed_ = true;
  return closed == 0 ? 0 : code;
}

int TTemporaryFile::Remove() {
  if (name_.empty()) return 0;
  // Still marked: the close removes it (Drop).
  if (IsMarked(this)) return 0;
  if (!DeleteFileW(win32::Wide(Path()).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return static_cast<int>(GetLastError());
  }
  replace_signals::Forget(TSlot::kTemporary);
  name_.clear();
  return 0;
}

void TTemporaryFile::RemoveOnSignal() {
  if (!name_.empty()) replace_signals::RemoveOnSignal(TSlot::kTemporary, -1, Path());
}

void TTemporaryFile::Drop() noexcept {
  if (!name_.empty() && !IsMarked(this)) DeleteFileW(win32::Wide(Path()).c_str());
  SetMarked(this, false);
  replace_signals::Forget(TSlot::kTemporary);
  name_.clear();
  if (fd_ >= 0) _close(fd_);  // still marked: Windows removes it
  if (reader_ >= 0) _close(reader_);
  fd_ = -1;
  reader_ = -1;
}

}  // namespace tarnwick
