// SPDX-License-Identifier: MIT
// The temporary file that takes a replacement's new content: unnamed where the file system allows
// it, else under a short hidden name (.tarnwick-XXXXXXXXXX.tmp) that SIGTERM, SIGINT, SIGHUP and
// SIGQUIT remove (replace_signals.h). Destroyed, it goes, unless it was kept or renamed.
#pragma once

#include <cstdint>
#include <string>

#include "replace_signals.h"

namespace tarnwick {

// A short hidden name that no user file is likely to have, whatever the length of the output's
// name: ".tarnwick-", ten letters and digits, ".tmp"; another at each call. `process` is the
// process's id, which keeps two processes started at the same moment apart where the system's
// source of randomness is weak. A file is tried under up to kTemporaryNameTries names while each
// is taken.
std::string TemporaryName(std::uint64_t process);
inline constexpr int kTemporaryNameTries = 100;

// Who may use a temporary file while it is written.
enum class TTemporaryAccess {
  kAsNewFile,  // as a new file would be created there (the user's mask, the folder's default ACL)
  kOwnerOnly,  // its owner alone, until it gets the mode of the file it replaces
};

class TTemporaryFile {
 public:
  TTemporaryFile() = default;
  ~TTemporaryFile() { Drop(); }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Creates it in `folder` (open, and kept open by the caller; `folderPath` is its path), open for
  // reading and writing, open to those `access` says. 0, or the error number.
  int Create(const std::string& folderPath, int folder, TTemporaryAccess access);

  int Descriptor() const noexcept { return fd_; }  // for writing until Sync(), for reading after
  int Folder() const noexcept { return folder_; }
  const std::string& Name() const noexcept { return name_; }  // empty while it has none
  std::string Path() const;

  // Syncs its data, once: nothing is written to it after. 0, or the error number.
  int Sync();
  // Gives an unnamed file a hidden name in its folder (nothing for a named one). 0, or the error number.
  int GiveName();
  // Opens it again, for reading only, through a descriptor of its own (a new open of the same file,
  // which reads what the file system holds: fusefat reads zeros through the descriptor that wrote).
  // 0, or the error number.
  int OpenReader();
  int Reader() const noexcept { return reader_; }
  // Closes it and checks the close (once); a second descriptor stays open to read it, link it or name
  // its file system. 0, or the error number.
  int CloseChecked();
  // Removes its name. 0, or the error number (the name stays then).
  int Remove();
  // It stays under its name, which is no longer removed; returns its path ("" for an unnamed file).
  std::string Keep();
  // From now on a signal removes it again (the copy's first byte made the signals forget it).
  void RemoveOnSignal();
  // Its name was given to the output (renamed into place): nothing is removed any more.
  void Renamed();
  // Removes its name, quietly, and closes it.
  void Drop() noexcept;

 private:
  int fd_ = -1;
  int reader_ = -1;
  int folder_ = -1;
  std::string folderPath_;
  std::string name_;
  bool synced_ = false;
  bool closed_ = false;
};

// Both platforms alike: the signals forget the name, and nothing removes it any more.
inline std::string TTemporaryFile::Keep() {
  replace_signals::Forget(replace_signals::TSlot::kTemporary);
  std::string path = Path();
  name_.clear();
  return path;
}

inline void TTemporaryFile::Renamed() {
  replace_signals::Forget(replace_signals::TSlot::kTemporary);
  name_.clear();
}

}  // namespace tarnwick
