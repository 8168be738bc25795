// SPDX-License-Identifier: MIT
#include "path_text.h"

namespace tarnwick {

TPathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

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
    case TStep::kKeepAttributes: return "keeping the file's set-id bits and capabilities";
    case TStep::kOutputChanged: break;
    case TStep::kLock: return "locking the output file";
    case TStep::kReserve: return "reserving space for the output";
    case TStep::kCreateTarget: return "creating the file the link names";
    case TStep::kCopy: return "copying into the output file";
    case TStep::kSyncOutput: return "syncing the output file";
    case TStep::kCloseOutput: return "closing the output file";
    case TStep::kRestoreAttributes: return "putting back the file's set-id bits and capabilities";
    case TStep::kRename: return "putting the output in place";
    case TStep::kSyncFolder: return "syncing the output's folder";
  }
  return {};
}

bool OnTemporaryFile(TReplacement::TStep step) {
  using TStep = TReplacement::TStep;
  return step == TStep::kSyncTemporary || step == TStep::kCloseTemporary || step == TStep::kNameTemporary ||
         step == TStep::kSyncTemporaryFolder;
}

}  // namespace tarnwick
