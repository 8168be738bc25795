// SPDX-License-Identifier: MIT
#include "paths.h"

#include <algorithm>

#include "file_kind.h"

namespace tarnwick {
namespace {

// Judges typed paths by their text, and asks KindAt what is on disk. NormalizedPath has to run
// first, as the other functions split only at "/". DirectoryPart's result can go straight into
// FileType: "out.txt" has no folder part, so it gives the empty text and then kNothing.
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "/", "C:/" or "//server/".
bool IsRoot(std::string_view p) {
  if (p == "/") return true;
  if (p.size() == 3 && IsDriveLetter(p[0]) && p[1] == ':' && p[2] == '/') return true;
  // The first "/" after the leading two must also be the last character: "//server/" passes,
  // "//server/share/" does not.
  if (p.size() > 3 && p.starts_with("//") && p.ends_with('/')) return p.find('/', 2) == p.size() - 1;
  return false;
}

}  // namespace

std::string NormalizedPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

TFileKind FileType(std::string_view path) {
  std::string p(path);
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  if (p.empty() || p.find_first_of(std::string_view("<>\0", 3)) != std::string::npos) return TFileKind::kNothing;
  if (p.size() == 2 && IsDriveLetter(p[0]) && p[1] == ':') p += '/';
  return KindAt(p);
}

std::string DirectoryPart(std::string_view p) {
  if (p == "." || p == ".." || IsRoot(p)) return std::string(p);
  const std::size_t last = p.rfind('/');
  if (last == std::string_view::npos) return {};
  const std::string_view withSlash = p.substr(0, last + 1);
  return std::string(IsRoot(withSlash) ? withSlash : p.substr(0, last));
}

}  // namespace tarnwick
