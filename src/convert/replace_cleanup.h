// SPDX-License-Identifier: MIT
// The clean-up guard that every way of a replacement (replace.h) runs inside, on every platform, and
// the results the ways return. Inside src/convert only: the platforms' replacements include it.
//
// The rules it keeps, whichever way the commit ends:
// - the temporary file is removed (a failure to remove it is named as a leftover), unless the way
//   kept it: then the result names it (keptAt, or displaced when it holds what stood at the path);
// - a file made at the output's place is removed again unless writing into it began or the commit
//   succeeded; where an empty one cannot be removed it is named as a leftover, and where the whole
//   output placed there cannot be, the result says kNotDurable;
// - from the first byte written into the output on, a failure keeps the whole output and never says
//   kUnchanged.
// The one thing each platform provides is TReplacement::RemoveMade (how a made file is removed).
#pragma once

#include <optional>
#include <string>

#include "file_kind.h"
#include "replace.h"
#include "replace_signals.h"

namespace tarnwick {

// A file made at the output's place.
struct TReplacement::TMade {
  int folder = -1;              // the folder it lies in, open; -1 where `name` is a whole path
  std::string name;             // its name there
  std::string path;             // its path, to name it as a leftover
  std::optional<TFileId> file;  // the file it is, where known: only that file is removed
  bool empty = false;           // created to be copied into (else the whole output, placed)
};

class TReplacement::TCleanup {
 public:
  TCleanup(TReplacement& r, TResult& result) : r_(r), result_(result) {}
  ~TCleanup();
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

  // The temporary file stays, named in keptAt: it holds the whole output.
  void KeepOutput() { keep_ = TKeep::kOutput; }
  // The temporary file stays, named in displaced: it holds what stood at the path.
  void KeepDisplaced() { keep_ = TKeep::kDisplaced; }
  // `made` was made at the output's place. An empty one, created to be copied into, is removed by a
  // signal or a failure before the first byte. Else it is the whole output, placed: a failure
  // removes it again, and says kNotDurable when it cannot.
  void Made(TMade made);
  // The first byte is about to be written: what was made stays from now on, whatever a signal does.
  void WritingBegan();
  // The writing failed before its first byte, and the file is as it was: what was made goes again
  // as before the first byte, and a failure says kUnchanged.
  void NothingWritten();
  // The file holds the whole output and is checked: a signal may remove the redundant temporary file.
  void Whole();

 private:
  enum class TKeep { kNothing, kOutput, kDisplaced };
  void EndTemporary();
  void EndMade();
  void ArmMade();  // a signal removes the empty file made, until Forget

  TReplacement& r_;
  TResult& result_;
  TKeep keep_ = TKeep::kNothing;
  bool writingBegan_ = false;
  std::optional<TMade> made_;
};

// The names every platform's ways are written in.
namespace replace_parts {

using TStep = TReplacement::TStep;
using TOutput = TReplacement::TOutput;
using TResult = TReplacement::TResult;
using TWay = TReplacement::TWay;
using TTarget = TReplacement::TFound::TTarget;
using replace_signals::TSlot;

inline TReplacement::TResult Failure(
    TReplacement::TStep step, int error,
    TReplacement::TOutput output = TReplacement::TOutput::kUnchanged) {
  TReplacement::TResult result;
  result.step = step;
  result.error = error;
  result.output = output;
  return result;
}

inline TReplacement::TResult Success() {
  TReplacement::TResult result;
  result.ok = true;
  return result;
}

}  // namespace replace_parts
}  // namespace tarnwick
