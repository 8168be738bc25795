// SPDX-License-Identifier: MIT
// The POSIX side of file_kind.h: what a struct stat says in the file layer's own terms.
#pragma once

#include <sys/stat.h>

#include <string>

#include "file_kind.h"

namespace tarnwick {

// The kind of what `st` describes (never kNothing).
TFileKind KindOf(const struct stat& st) noexcept;

// What `st` says of an opened file: its kind, whether it is a pipe, and for a regular file its
// size and modification time (to the nanosecond).
TFileFacts FactsOf(const struct stat& st) noexcept;

// Whether `a` and `b` describe one file (the same device and inode).
bool SameFile(const struct stat& a, const struct stat& b) noexcept;

// The path of the file open at `fd`, as the kernel knows it now (it follows a rename); empty where
// it has none that can be used (a removed file, one outside this process's root, a path too long).
std::string PathOf(int fd);

}  // namespace tarnwick
