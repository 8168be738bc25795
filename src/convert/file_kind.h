// SPDX-License-Identifier: MIT
// What a path names: the one answer that the window's Start check, the opening of an input and the
// replacement of an output all take; and why a file could not be opened.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace tarnwick {

enum class TFileKind {
  kNothing,  // nothing is there
  kRegular,  // a regular file
  kFolder,   // a folder
  kOther,    // a device, pipe or socket
};

// The kind of what `st` describes (never kNothing).
TFileKind KindOf(const struct stat& st) noexcept;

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
