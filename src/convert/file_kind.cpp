// SPDX-License-Identifier: MIT
#include "file_kind.h"

#include <system_error>

namespace tarnwick {

TFileKind KindOf(const struct stat& st) noexcept {
  if (S_ISREG(st.st_mode)) return TFileKind::kRegular;
  return S_ISDIR(st.st_mode) ? TFileKind::kFolder : TFileKind::kOther;
}

std::string RefusalReason(TFileKind kind) {
  switch (kind) {
    case TFileKind::kRegular: return {};
    case TFileKind::kFolder: return "it is a folder, not a file";
    case TFileKind::kOther: break;
  }
  return "it is a device, pipe or socket, not a regular file";
}

std::string SystemReason(int code) { return std::generic_category().message(code); }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace tarnwick
