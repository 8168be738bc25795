// SPDX-License-Identifier: MIT
// What every platform shares of the replacement (replace.h): Begin, the choice of the way from what
// was found, and the one switch that takes it. The ways themselves are each platform's own.
#include "replace.h"

#include <optional>
#include <utility>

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

std::unique_ptr<TReplacement> TReplacement::Begin(const std::string& path, TOpenFailure* failure,
                                                  TStepHook hook) {
  std::unique_ptr<TReplacement> r(new TReplacement);
  r->hook_ = std::move(hook);
  r->path_ = path;
  TOpenFailure failed = r->Look();
  if (failed.reason == TOpenFailure::TReason::kNone) failed = r->MakeTemporary();
  if (failed.reason == TOpenFailure::TReason::kNone) return r;
  if (failure != nullptr) *failure = failed;
  return nullptr;
}

TReplacement::~TReplacement() { Abandon(); }

// Takes the way ChooseWay gives. A way that the file system refuses before anything changed adds
// what it learned to found_ and returns nothing; the way is then chosen again (at most once per fact).
TReplacement::TResult TReplacement::TakeWay(TCleanup& made) {
  for (int tries = 0; tries < 4; ++tries) {
    way_ = ChooseWay(found_);
    std::optional<TResult> done;
    switch (way_) {
      case TWay::kCreate: done = CreateWay(made); break;
      case TWay::kExchange: done = ExchangeWay(made); break;
      case TWay::kRename: done = RenameWay(made); break;
      case TWay::kCopy: done = CopyWay(made); break;
      case TWay::kCreateThroughLink:
      case TWay::kCreateByCopy: done = CreateAndCopyWay(made); break;
    }
    if (done) return *done;
  }
  TResult failed;
  failed.step = TStep::kRename;
  failed.error = kNoWayLeft;
  return failed;
}

}  // namespace tarnwick
