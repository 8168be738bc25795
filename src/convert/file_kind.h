// SPDX-License-Identifier: MIT
// What a path names, as the Start check and the opening of a file both see it, and the reasons that
// messages about files give, worded as the system words them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tarnwick {

enum class TFileKind { kRegular, kFolder, kOther };  // kOther: a device, pipe or socket

TFileKind KindOf(const struct stat& st) noexcept;

// Why a file of `kind` cannot be converted from or into: "it is a folder, not a file", or "it is a
// device, pipe or socket, not a regular file"; empty for a regular file.
std::string RefusalReason(TFileKind kind);

// The system's text for the error number `code` ("No space left on device").
std::string SystemReason(int code);

// A path as messages show it: its bytes between double quotes, control characters escaped as in C
// (a line feed as \n, an escape as \033), so that a name cannot break or colour a message.
std::string Quoted(const std::string& path);

}  // namespace tarnwick
