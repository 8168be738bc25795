// SPDX-License-Identifier: MIT
// The choice of the way (replace.h), from what was found: the same on every platform.
#include "replace.h"

namespace tarnwick {

TReplacement::TWay TReplacement::ChooseWay(const TFound& found) noexcept {
  using TTarget = TFound::TTarget;
  switch (found.target) {
    case TTarget::kNothing: return found.noNewName ? TWay::kCreateByCopy : TWay::kCreate;
    case TTarget::kLinkToNothing: return TWay::kCreateThroughLink;
    case TTarget::kFile: break;
  }
  // A rename would split the file from its other names, could not reach it, or would give the path
  // a file without what the old one has: the content goes into the file itself.
  const bool inPlace = found.throughProc || found.placeUnknown || found.otherNames ||
                       found.appendOnlyFolder || found.folderNotWritable || found.metadataNotKept;
  if (inPlace) return TWay::kCopy;
  return found.noExchange ? TWay::kRename : TWay::kExchange;
}

}  // namespace tarnwick
