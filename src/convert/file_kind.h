// SPDX-License-Identifier: MIT
// What a path names: the one answer that the window's Start check, the opening of an input and the
// replacement of an output all take; and why a file could not be opened.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

enum class TFileKind {
  kNothing,  // nothing is there
  kRegular,  // a regular file
  kFolder,   // a folder
  kOther,    // a device, pipe or socket
};

// What `path` names, links followed: kNothing when nothing can be looked at there (nothing there, a
// name the system cannot take, no permission to look). Each platform answers it.
TFileKind KindAt(const std::string& path) noexcept;

// When a file's content was last changed, as its system keeps it (POSIX: to the nanosecond;
// Windows: to 100 ns, counted from 1601). Only ever compared with another taken on the same system.
struct TFileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// What an opened file is, as each platform reports it: enough to tell whether it changed while it
// was read. `size` and `modified` are 0 for anything but a regular file.
struct TFileFacts {
  TFileKind kind = TFileKind::kOther;
  bool pipe = false;  // a pipe (FIFO); its kind is kOther
  std::int64_t size = 0;
  TFileTime modified;
};

// A file's identity: two names lead to one file exactly when their identities are equal (POSIX:
// the device and the inode number; Windows: the volume serial and the file index). Paths are never
// compared by their spelling: /dev/fd/3, /dev//fd/3 and a link to either are one file.
struct TFileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const TFileId&, const TFileId&) = default;
};

// Why a file could not be opened.
struct TOpenFailure {
  enum class TReason {
    kNone,
    kSystem,      // the system refused: `error` says why
    kFolder,      // a folder of that name
    kNotRegular,  // a device, pipe or socket
    kNulInName,   // the name holds a NUL byte, which no path can
    kChanged,     // what the path named changed while it was opened
    kNoReader,    // a pipe opened for writing that no process has open for reading
  };
  TReason reason = TReason::kNone;
  int error = 0;
  std::string temporaryFolder;  // an output's: the system's error came from there ($TMPDIR)
};

}  // namespace tarnwick
