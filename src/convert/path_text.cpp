// SPDX-License-Identifier: MIT
#include "path_text.h"

#include <system_error>

namespace tarnwick {

TPathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when its first byte starts
// none (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t k) -> unsigned char {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
  };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrowed where the lead byte demands
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xbf) return 0;
  }
  return length;
}

}  // namespace

std::string Quoted(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  for (std::size_t at = 0; at < path.size();) {
    const char c = path[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(path, at);
      const auto second = length == 2 ? static_cast<unsigned char>(path[at + 1]) : 0;
      if (length == 0) {
        text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];  // not UTF-8
        ++at;
      } else if (byte == 0xc2 && second <= 0x9f) {
        text +=
            std::string("\\u00") + kHex[second >> 4] + kHex[second & 15];  // a C1 control (CSI...)
        at += 2;
      } else {
        text.append(path, at, length);
        at += length;
      }
      continue;
    }
    ++at;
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

std::string SystemReason(int code) { return std::generic_category().message(code); }

std::string OpenFailureReason(const TOpenFailure& failure) {
  switch (failure.reason) {
    case TOpenFailure::TReason::kFolder: return "it is a folder, not a file";
    case TOpenFailure::TReason::kNotRegular: return "it is a device, pipe or socket, not a regular file";
    case TOpenFailure::TReason::kNulInName: return "the name holds a NUL character";
    case TOpenFailure::TReason::kChanged: return "it changed while it was opened";
    case TOpenFailure::TReason::kNone:
    case TOpenFailure::TReason::kSystem: break;
  }
  if (failure.temporaryFolder.empty()) return SystemReason(failure.error);
  return SystemReason(failure.error) + " (in the temporary folder " + Quoted(failure.temporaryFolder) + ")";
}

std::string StepText(TReplacement::TStep step) {
  using TStep = TReplacement::TStep;
  switch (step) {
    case TStep::kNone: break;
    case TStep::kSyncTemporary: return "syncing the temporary file";
    case TStep::kCloseTemporary: return "closing the temporary file";
    case TStep::kNameTemporary: return "naming the temporary file";
    case TStep::kSyncTemporaryFolder: return "syncing the temporary file's folder";
    case TStep::kReadTemporary: return "opening the temporary file for reading";
    case TStep::kKeepAttributes: return "keeping the file's set-id bits and capabilities";
    case TStep::kOutputChanged: break;
    case TStep::kCheckOutput: return "checking where the output path leads";
    case TStep::kLock: return "locking the output file";
    case TStep::kReserve: return "reserving space for the output";
    case TStep::kCreateTarget: return "creating the file the link names";
    case TStep::kCopy: return "copying into the output file";
    case TStep::kSyncOutput: return "syncing the output file";
    case TStep::kCloseOutput: return "closing the output file";
    case TStep::kRestoreAttributes: return "putting back the file's set-id bits and capabilities";
    case TStep::kRename: return "putting the output in place";
    case TStep::kSyncFolder: return "syncing the output's folder";
    case TStep::kRemoveTemporary: return "removing the temporary file";
  }
  return {};
}

bool OnTemporaryFile(TReplacement::TStep step) {
  using TStep = TReplacement::TStep;
  return step == TStep::kSyncTemporary || step == TStep::kCloseTemporary ||
         step == TStep::kNameTemporary || step == TStep::kSyncTemporaryFolder ||
         step == TStep::kReadTemporary;
}

}  // namespace tarnwick
