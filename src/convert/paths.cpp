/*
 * Classifies and splits paths, and reads integers from text. The path functions first turn
 * backslashes into slashes, so both spellings give the same answer. Only the stat call touches the
 * file system. No state is kept and no error is reported: what cannot be looked at is kNothing,
 * and text without digits is 0.
 */
#include "paths.h"

#include <sys/stat.h>

#include <algorithm>

namespace tarnwick {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "/", "C:/" or "//server/" (a path already normalised).
bool IsRoot(std::string_view p) {
  if (p == "/") return true;
  if (p.size() == 3 && IsDriveLetter(p[0]) && p[1] == ':' && p[2] == '/') return true;
  // The slash that ends the server name must be the last character: "//host/" is a root,
  // "//host/share/" is not.
  if (p.size() > 3 && p.starts_with("//") && p.ends_with('/')) return p.find('/', 2) == p.size() - 1;
  return false;
}

}  // namespace

std::string NormalizedPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

TFileType FileType(std::string_view path) {
  std::string p = NormalizedPath(path);
  if (p.empty() || p.find_first_of("<>") != std::string::npos || p.find('\0') != std::string::npos) {
    return kNothing;
  }
  if (p.size() == 2 && IsDriveLetter(p[0]) && p[1] == ':') p += '/';
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return kNothing;
  return S_ISDIR(st.st_mode) ? kDirectory : kFile;
}

std::string DirectoryPart(std::string_view path) {
  const std::string p = NormalizedPath(path);
  if (p == "." || p == ".." || IsRoot(p)) return p;
  const std::size_t last = p.rfind('/');
  if (last == std::string::npos) return {};
  const std::string withSlash = p.substr(0, last + 1);
  // A root keeps its slash: "C:/x" gives "C:/", while "/a/b" gives "/a".
  return IsRoot(withSlash) ? withSlash : p.substr(0, last);
}

std::int32_t IntegerValue(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == '\t' || text[i] == '\n' || text[i] == '\v' || text[i] == '\f' ||
                   text[i] == '\r' || text[i] == ' ')) {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < n && text[i] == '%') {
    base = 2;
    ++i;
  }
  std::uint32_t value = 0;  // unsigned: wraps without notice
  for (; i < n; ++i) {
    const char c = text[i];
    std::uint32_t digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    // Stops at the first character that is no digit of the base, keeping the value so far: "%102"
    // gives 2.
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0U - value;
  // The wrapped bits are read as signed: "$FFFFFFFF" gives -1.
  return static_cast<std::int32_t>(value);
}

}  // namespace tarnwick
