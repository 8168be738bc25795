// SPDX-License-Identifier: MIT
// The POSIX side of file_kind.h. (Windows: win32/system_win32.cpp.)
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_kind.h"
#include "file_kind_posix.h"

namespace tarnwick {

// Turns stat records into the file layer's kinds and facts; lookups by path and by descriptor
// share one mode test, so they classify alike.
TFileKind KindOf(const struct stat& st) noexcept {
  if (S_ISREG(st.st_mode)) return TFileKind::kRegular;
  return S_ISDIR(st.st_mode) ? TFileKind::kFolder : TFileKind::kOther;
}

TFileFacts FactsOf(const struct stat& st) noexcept {
  TFileFacts facts;
  facts.kind = KindOf(st);
  facts.pipe = S_ISFIFO(st.st_mode);
  if (facts.kind == TFileKind::kRegular) {
    facts.size = st.st_size;
    facts.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }
  return facts;
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string PathOf(int fd) {
  std::string path(4096, '\0');
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t got = readlink(self.c_str(), path.data(), path.size());
  // readlink cuts long text without an error, so a result filling all 4096 bytes may be incomplete
  // and is refused; text without a leading slash, such as "pipe:[8]", is no path.
  if (got <= 0 || static_cast<std::size_t>(got) >= path.size() || path[0] != '/') return {};
  path.resize(static_cast<std::size_t>(got));
  return path;
}

TFileKind KindAt(const std::string& path) noexcept {
  struct stat st {};
  // stat follows links, so a dangling link gives kNothing, as does any other failure, such as a
  // folder that may not be searched.
  if (stat(path.c_str(), &st) != 0) return TFileKind::kNothing;
  return KindOf(st);
}

}  // namespace tarnwick
