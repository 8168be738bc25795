// SPDX-License-Identifier: MIT
// The POSIX side of file_kind.h: what a struct stat says in the file layer's own terms.
#pragma once

#include <sys/stat.h>

#include "file_kind.h"

namespace tarnwick {

// The kind of what `st` describes (never kNothing).
TFileKind KindOf(const struct stat& st) noexcept;

// What `st` says of an opened file: its kind, whether it is a pipe, and for a regular file its
// size and modification time (to the nanosecond).
TFileFacts FactsOf(const struct stat& st) noexcept;

}  // namespace tarnwick
