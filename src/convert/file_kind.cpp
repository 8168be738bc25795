// SPDX-License-Identifier: MIT
#include "file_kind.h"

namespace tarnwick {

// A link's own mode, as lstat gives it, yields kOther; kNothing never comes from here.
TFileKind KindOf(const struct stat& st) noexcept {
  if (S_ISREG(st.st_mode)) return TFileKind::kRegular;
  return S_ISDIR(st.st_mode) ? TFileKind::kFolder : TFileKind::kOther;
}

}  // namespace tarnwick
