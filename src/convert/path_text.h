// SPDX-License-Identifier: MIT
// Paths as bytes: where a path's last component begins; and the words that the window and the
// command line share when they word what the engine reports: a path, an error number, a step of the
// replacement. Each of them composes its own messages from these.
#pragma once

#include <string>

#include "file_kind.h"
#include "replace.h"

namespace tarnwick {

// Where a path lies: its folder ("." for a bare name, "/" for a name in the root) and its last
// component (empty for a path that ends in "/").
struct TPathParts {
  std::string folder;
  std::string name;
};
TPathParts SplitPath(const std::string& path);

// A path as messages show it: its bytes between double quotes, control characters escaped as in C
// (a line feed as \n, an escape as \033), C1 controls as \u0080 to \u009f and bytes that are not
// UTF-8 as \x9b, so that a name cannot break or colour a message on any terminal.
std::string Quoted(const std::string& path);

// The system's text for the error number `code` ("No space left on device").
std::string SystemReason(int code);

// Why a file could not be opened, in a few words: "it is a folder, not a file", or the system's text
// (with the temporary folder named when the error came from there).
std::string OpenFailureReason(const TOpenFailure& failure);

// What the replacement was doing at `step` ("syncing the output's folder"); empty for kNone and
// kOutputChanged, which have no error number.
std::string StepText(TReplacement::TStep step);

// Whether `step` worked on the temporary file (which may lie in $TMPDIR).
bool OnTemporaryFile(TReplacement::TStep step);

}  // namespace tarnwick
