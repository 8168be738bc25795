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

std::string Quoted(const std::string& path) {
  std::string text = "\"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7)), '\0'};
      text += octal;
    }
  }
  return text + "\"";
}

}  // namespace tarnwick
