// SPDX-License-Identifier: MIT
// The checks the Start command makes on the paths the user typed. Paths are byte strings; a typed
// path is normalised once (NormalizedPath), and the checks take it in that form.
#pragma once

#include <string>
#include <string_view>

#include "file_kind.h"

namespace tarnwick {

// `path` with every backslash turned into "/", so that "dir\out.txt" means out.txt in dir.
std::string NormalizedPath(std::string_view path);

// For a normalised path: what it names (kNothing, kRegular, kFolder, or kOther, which the opening
// refuses with its reason). A drive letter with its colon alone ("C:") means that drive's root; a path containing "<" or
// ">" gives kNothing; so does the empty text. Relative paths resolve against the working directory.
TFileKind FileType(std::string_view path);

// The folder part of a normalised path: the path itself when it is ".", ".." or a root ("/", "C:/",
// "//server/"); otherwise everything before its last "/", where a root keeps its "/" ("C:/f.txt" gives
// "C:/", "/x" gives "/", "C:/dir/f.txt" gives "C:/dir"); the empty text when the path holds no "/".
std::string DirectoryPart(std::string_view path);

}  // namespace tarnwick
