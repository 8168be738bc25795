// SPDX-License-Identifier: MIT
#include "window_conversion.h"

#include "debuglog.h"
#include "path_text.h"

namespace tarnwick {
namespace {

using TKind = TOutcome::TKind;
using TStep = TReplacement::TStep;
using TOutput = TReplacement::TOutput;

std::string BadCharacter(const TBadText& bad) {
  return "Bad Base64 input character at " + std::to_string(bad.position) + ": " + std::to_string(bad.character);
}

std::string InTemporaryFolder(const std::string& folder) {
  return folder.empty() ? std::string() : " (in the temporary folder " + Quoted(folder) + ")";
}

std::string ReadReason(const TReadFailure& read) {
  switch (read.reason) {
    case TReadFailure::TReason::kChanged: return "the file changed while it was read";
    case TReadFailure::TReason::kEndedEarly:
      return "the file ended after " + std::to_string(read.got) + " of the " + std::to_string(read.promised) +
             " bytes its size promised";
    case TReadFailure::TReason::kNone:
    case TReadFailure::TReason::kSystem: break;
  }
  return SystemReason(read.error);
}

// A line about a file the replacement could not remove, or nothing.
std::string Leftover(const TReplacement::TResult& r) {
  if (r.leftover.empty()) return {};
  return "\nThe file " + Quoted(r.leftover) + " could not be removed: " + SystemReason(r.leftoverError) + ".";
}

// What a failed commit says: the step and its reason, then what the output holds now.
std::string CommitFailure(const TOutcome& outcome, const std::string& path) {
  const TReplacement::TResult& r = outcome.commit;
  std::string text = "Error writing to stream: ";
  if (r.step == TStep::kOutputChanged) {
    text += "the output file changed during the conversion";
  } else {
    text += SystemReason(r.error) + " (" + StepText(r.step);
    if (OnTemporaryFile(r.step) && !outcome.temporaryFolder.empty()) {
      text += " in the temporary folder " + Quoted(outcome.temporaryFolder);
    }
    text += ")";
  }
  switch (r.output) {
    case TOutput::kUnchanged: text += "\nThe output file " + path + " was not changed."; break;
    case TOutput::kNotDurable:
      text += "\nThe output file " + path + " was replaced, but the change may not survive a crash.";
      break;
    case TOutput::kAttributesLost:
      text += "\nThe output file " + path + " holds the whole output, but lost its set-id bits or capabilities.";
      break;
    case TOutput::kIncomplete:
      text += "\nThe output file " + path + " is incomplete; the whole output is in " + Quoted(r.keptAt) + ".";
      break;
    case TOutput::kWrittenElsewhere:
      text += "\nThe file that " + path +
              " named holds the whole output, but the path may no longer lead to it; "
              "the whole output is also in " +
              Quoted(r.keptAt) + ".";
      break;
  }
  // Every file that stays is named.
  const bool named = r.output == TOutput::kIncomplete || r.output == TOutput::kWrittenElsewhere;
  if (!r.keptAt.empty() && !named) text += "\nThe whole output is in " + Quoted(r.keptAt) + ".";
  if (!r.displaced.empty()) {
    text += "\nWhat was at " + path + " before is now " + Quoted(r.displaced) + ".";
  }
  return text + Leftover(r);
}

}  // namespace

TMessage OutcomeMessage(const TOutcome& outcome, const TInputStream& in, const TOutputStream& out) {
  const std::string path = Quoted(out.Path());
  const std::string unchanged = outcome.outputDirect ? "\nPart of the output may already be in " + path + "."
                                                     : "\nThe output file " + path + " was not changed.";
  switch (outcome.kind) {
    case TKind::kDone: {
      const std::string left = Leftover(outcome.commit);
      return {kDoneMessage + left, left.empty() ? TMessageKind::kInformation : TMessageKind::kWarning};
    }
    case TKind::kReadFailed:
    case TKind::kInputChanged:
      return {"Error reading from stream: " + ReadReason(outcome.read) + "\nInput file: " + Quoted(in.Path()) + "." +
                  unchanged,
              TMessageKind::kError};
    case TKind::kWriteFailed:
      return {"Error writing to stream: " +
                  (outcome.writeError != 0 ? SystemReason(outcome.writeError) : "nothing could be written") +
                  InTemporaryFolder(outcome.temporaryFolder) + unchanged,
              TMessageKind::kError};
    case TKind::kBadText: {
      const TBadText& bad = outcome.bad;
      std::string text = BadCharacter(bad);
      if (bad.place) {
        text += "\nThat is line " + std::to_string(bad.place->line) + ", column " +
                std::to_string(bad.place->column) + " of the input file " + Quoted(in.Path()) + ".";
      }
      if (bad.notBase64) {
        text += "\nThis file does not look like Base64 text. To turn a file into Base64 text, choose "
                "\"Encode\".";
      }
      return {text + unchanged, TMessageKind::kError};
    }
    case TKind::kCommitFailed: return {CommitFailure(outcome, path), TMessageKind::kError};
    case TKind::kGlossedOver:  // the window decodes by the format's rules, which take such text
      return {"The input file " + Quoted(in.Path()) + " is not strict Base64 text." + unchanged,
              TMessageKind::kError};
  }
  return {{}, TMessageKind::kError};
}

std::string OpenFailureMessage(const std::string& path, const TOpenFailure& failure, bool output) {
  return (output ? "Cannot create the output file " : "Cannot open the input file ") + Quoted(path) + ": " +
         OpenFailureReason(failure);
}

namespace {

bool Show(const TOutcome& outcome, const TInputStream& in, const TOutputStream& out, TConvertUi& ui) {
  if (outcome.kind == TKind::kBadText && DebugLogEnabled()) {
    DebugLog(BadCharacter(outcome.bad));
  }
  const TMessage message = OutcomeMessage(outcome, in, out);
  ui.ShowMessage(message.text, message.kind);
  return outcome.kind == TKind::kDone;
}

}  // namespace

bool EncodeStream(TInputStream& in, TOutputStream& out, std::uint32_t lineLength, TConvertUi& ui, const TChunkSizes& sizes) {
  return Show(EncodeFile(in, out, lineLength, ui, sizes), in, out, ui);
}

bool DecodeStream(TInputStream& in, TOutputStream& out, TConvertUi& ui, const TChunkSizes& sizes) {
  return Show(DecodeFile(in, out, ui, sizes), in, out, ui);
}

}  // namespace tarnwick
