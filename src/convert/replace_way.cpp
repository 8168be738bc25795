// SPDX-License-Identifier: MIT
// What every platform shares of the replacement (replace.h): Begin, the choice of the way from what
// was found, Commit with its one clean-up guard (replace_cleanup.h), and the one switch that takes
// the way. The ways' system calls are each platform's own.
#include <optional>
#include <utility>

#include "replace.h"
#include "replace_cleanup.h"
#include "replace_signals.h"

namespace tarnwick {

using replace_parts::Failure;
using replace_parts::Success;
using replace_signals::TSlot;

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

TReplacement::TResult TReplacement::Commit() {
  TResult result;
  if (temp_.Descriptor() < 0) return Failure(TStep::kSyncTemporary, kNotOpen);
  {
    TCleanup made(*this, result);
    result = TakeWay(made);
  }
  Abandon();
  return result;
}

// --- The clean-up guard ---

TReplacement::TCleanup::~TCleanup() {
  if (writingBegan_ && !result_.ok) {
    keep_ = TKeep::kOutput;
    if (result_.output == TOutput::kUnchanged) result_.output = TOutput::kIncomplete;
  }
  EndTemporary();
  EndMade();
}

void TReplacement::TCleanup::EndTemporary() {
  TTemporaryFile& temp = r_.temp_;
  if (keep_ != TKeep::kNothing && temp.GiveName() == 0) {
    (keep_ == TKeep::kOutput ? result_.keptAt : result_.displaced) = temp.Keep();
    return;
  }
  if (const int code = r_.Step(TStep::kRemoveTemporary, [&] { return temp.Remove(); }); code != 0) {
    result_.leftover = temp.Keep();
    result_.leftoverError = code;
  }
}

void TReplacement::TCleanup::EndMade() {
  if (!made_) return;
  replace_signals::Forget(TSlot::kCreated);
  if (result_.ok || writingBegan_) return;
  const int code = r_.RemoveMade(*made_);
  if (code == 0 || (made_->empty && code == kMadeGone)) return;
  if (!made_->empty) {
    result_.output = TOutput::kNotDurable;  // the whole output stays at the path
  } else if (result_.leftover.empty()) {
    result_.leftover = made_->path;
    result_.leftoverError = code;
  }
}

void TReplacement::TCleanup::Made(TMade made) {
  made_ = std::move(made);
  if (made_->empty) ArmMade();
}

void TReplacement::TCleanup::WritingBegan() {
  writingBegan_ = true;
  replace_signals::Forget(TSlot::kTemporary);
  replace_signals::Forget(TSlot::kCreated);
}

void TReplacement::TCleanup::NothingWritten() {
  writingBegan_ = false;
  Whole();
  if (made_ && made_->empty) ArmMade();
}

void TReplacement::TCleanup::Whole() { r_.temp_.RemoveOnSignal(); }

void TReplacement::TCleanup::ArmMade() {
  replace_signals::RemoveOnSignal(TSlot::kCreated, made_->folder, made_->name,
                                  made_->file ? &*made_->file : nullptr);
}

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
      case TWay::kCopy:
      case TWay::kCreateThroughLink:
      case TWay::kCreateByCopy: done = CopyWay(made); break;
    }
    if (done) return *done;
  }
  TResult failed;
  failed.step = TStep::kRename;
  failed.error = kNoWayLeft;
  return failed;
}

// --- Steps that every way shares ---

// The check that the path still names the file of the start: a failed lookup, or another file
// there (someone else's, which stays as it is: the whole output is kept).
std::optional<TReplacement::TResult> TReplacement::StillThere(TCleanup& made, const TCheck& check) {
  if (check.error != 0) return Failure(TStep::kCheckOutput, check.error);
  if (!check.same) {
    made.KeepOutput();
    return Failure(TStep::kOutputChanged, 0);
  }
  return std::nullopt;
}

std::optional<TReplacement::TResult> TReplacement::FinishTemporary(TFinish finish) {
  const auto run = [&](TStep step, auto call) -> std::optional<TResult> {
    if (const int code = Step(step, call)) return Failure(step, code);
    return std::nullopt;
  };
  const auto sync = [&] { return temp_.Sync(); };
  const auto close = [&] { return temp_.CloseChecked(); };
  const auto name = [&] { return temp_.GiveName(); };
  const bool named = finish != TFinish::kClose;
  const bool closed = finish != TFinish::kName;
  std::optional<TResult> failed = run(TStep::kSyncTemporary, sync);
  if (!failed && named && kNameBeforeClose) failed = run(TStep::kNameTemporary, name);
  if (!failed && closed) failed = run(TStep::kCloseTemporary, close);
  if (!failed && named && !kNameBeforeClose) failed = run(TStep::kNameTemporary, name);
  return failed;
}

// kCopy: the whole output, made and kept first, copied into the existing file. kCreateThroughLink
// and kCreateByCopy: the same, into a file created for the output once the whole output is kept.
TReplacement::TResult TReplacement::CopyWay(TCleanup& made) {
  std::int64_t size = 0;
  if (std::optional<TResult> failed = PrepareWholeOutput(&size)) return *failed;
  if (way_ != TWay::kCopy) {
    if (std::optional<TResult> failed = CreateTarget(made)) return *failed;
  }
  if (std::optional<TResult> failed = PrepareTarget(made, size)) return *failed;
  return CopyAndSync(made, size);
}

// From the first byte: the copy, the cut, what writing cleared put back, the sync, the check that the
// path still leads to the file, and the close; the signals wait meanwhile.
TReplacement::TResult TReplacement::CopyAndSync(TCleanup& made, std::int64_t size) {
  replace_signals::THeld held;
  made.WritingBegan();
  std::int64_t written = 0;
  if (const int code = CopyBytes(size, &written)) {
    // A first write that wrote nothing left the file as it was, once what it may have cleared is
    // back (else the file is not quite as it was, and the whole output stays for it).
    if (written == 0 && AsItWas()) made.NothingWritten();
    return Failure(TStep::kCopy, code);
  }
  const int lost = RestoreCleared();
  if (const int code = Step(TStep::kSyncOutput, [&] { return SyncOutput(); })) {
    return Failure(TStep::kSyncOutput, code);
  }
  // Written into a file that the path no longer leads to: the output is not where it was asked for.
  const TCheck check = CheckPath();
  if (check.error != 0) {
    return Failure(TStep::kCheckOutput, check.error, TOutput::kWrittenElsewhere);
  }
  if (!check.same) return Failure(TStep::kOutputChanged, 0, TOutput::kWrittenElsewhere);
  if (const int code = Step(TStep::kCloseOutput, [&] { return CloseOutput(); })) {
    return Failure(TStep::kCloseOutput, code);
  }
  if (lost != 0) return Failure(TStep::kRestoreAttributes, lost, TOutput::kAttributesLost);
  made.Whole();
  return Success();
}

}  // namespace tarnwick
