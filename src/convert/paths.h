// The checks the Start command makes on what the user typed: what a path names, the folder a path
// lies in, and the number in the "characters per line" field. Paths are byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// What a path names.
enum TFileType : int { kNothing = 0, kFile = 1, kDirectory = 2 };

// `path` with every backslash turned into "/". The checks and the opening of a file use this same form,
// so "dir\out.txt" means out.txt in dir everywhere.
std::string NormalizedPath(std::string_view path);

// kNothing when nothing exists at `path`, kFile for a file (or anything else that is not a folder),
// kDirectory for a folder. Backslashes count as "/"; a drive letter with its colon alone ("C:") means
// that drive's root; a path containing "<" or ">" gives kNothing; so does the empty text. Relative
// paths resolve against the working directory.
TFileType FileType(std::string_view path);

// The folder part of `path`, backslashes counted as "/": the path itself when it is ".", ".." or a
// root ("/", "C:/", "//server/"); otherwise everything before its last "/", where a root keeps its
// "/" ("C:/f.txt" gives "C:/", "/x" gives "/", "C:/dir/f.txt" gives "C:/dir"); the empty text when
// the path holds no "/".
std::string DirectoryPart(std::string_view path);

// The integer value of a text: leading tab, line feed, vertical tab, form feed, carriage return and
// space are skipped; then at most one "+" or "-"; then "$" and hexadecimal digits, "%" and binary
// digits, or decimal digits, up to the first character that is no digit of that base. No digits give
// 0. The arithmetic is 32-bit and wraps without notice; the sign is applied at the end.
std::int32_t IntegerValue(std::string_view text);

}  // namespace tarnwick
