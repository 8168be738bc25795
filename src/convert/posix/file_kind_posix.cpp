// SPDX-License-Identifier: MIT
// The POSIX side of file_kind.h. (Windows: win32/system_win32.cpp.)
#include <sys/stat.h>

#include "file_kind.h"
#include "file_kind_posix.h"

namespace tarnwick {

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

TFileKind KindAt(const std::string& path) noexcept {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return TFileKind::kNothing;
  return KindOf(st);
}

}  // namespace tarnwick
