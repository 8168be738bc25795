// SPDX-License-Identifier: MIT
// The checks the Start command makes on the paths the user typed. Paths are byte strings; a typed
// path is normalised once (NormalizedPath), and the checks take it in that form.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// What a path names.
enum TFileType : int { kNothing = 0, kFile = 1, kDirectory = 2 };

// `path` with every backslash turned into "/", so that "dir\out.txt" means out.txt in dir.
std::string NormalizedPath(std::string_view path);

// For a normalised path: kNothing when nothing exists there, kFile for a file (or anything else that
// is not a folder: the opening refuses what is not a regular file, with its reason), kDirectory for a
// folder. A drive letter with its colon alone ("C:") means that drive's root; a path containing "<" or
// ">" gives kNothing; so does the empty text. Relative paths resolve against the working directory.
TFileType FileType(std::string_view path);

// The folder part of a normalised path: the path itself when it is ".", ".." or a root ("/", "C:/",
// "//server/"); otherwise everything before its last "/", where a root keeps its "/" ("C:/f.txt" gives
// "C:/", "/x" gives "/", "C:/dir/f.txt" gives "C:/dir"); the empty text when the path holds no "/".
std::string DirectoryPart(std::string_view path);

}  // namespace tarnwick
