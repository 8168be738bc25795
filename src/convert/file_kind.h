// SPDX-License-Identifier: MIT
// What a path names: the one answer that the window's Start check, the opening of an input and the
// replacement of an output all take; and why a file could not be opened.
#pragma once

#include <sys/stat.h>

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

// The descriptor that `path` names through /proc: N for /dev/fd/N and /proc/self/fd/N, 0 to 2 for
// /dev/stdin, /dev/stdout and /dev/stderr; -1 for any other path. Such a path means the descriptor
// of whoever started the program: it must be checked before the program opens anything of its own,
// which could take that number when the caller had it closed.
int NamedDescriptor(const std::string& path);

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
