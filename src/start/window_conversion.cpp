// SPDX-License-Identifier: MIT
#include "window_conversion.h"

#include "debuglog.h"
#include "outcome_text.h"

namespace tarnwick {

// Turns what a conversion reports into one message box and a bool. EncodeStream and DecodeStream
// run the engine to its end and pass the outcome to Show, which takes the paths from the streams.
// OutcomeMessage needs only path strings, so RunStart can also use it when a file failed to open
// and there is no stream to ask.
TMessage OutcomeMessage(const TOutcome& outcome, const std::string& input,
                        const std::string& output) {
  const TWording words =
      Worded(outcome, {input, output, "To turn a file into Base64 text, choose \"Encode\"."});
  // Failure is tested first, so leftovers are not mentioned beside an error.
  if (!words.failure.empty()) return {Joined(words.failure, "\n"), TMessageKind::kError};
  if (words.leftovers.empty()) return {kDoneMessage, TMessageKind::kInformation};
  return {std::string(kDoneMessage) + "\n" + Joined(words.leftovers, "\n"), TMessageKind::kWarning};
}

namespace {

bool Show(const TOutcome& outcome, const TInputStream& in, const TOutputStream& out, TConvertUi& ui) {
  // The log text is built only for a bad character with logging on; the message box appears either
  // way.
  if (const TBadText* bad = outcome.If<TBadText>(); bad != nullptr && DebugLogEnabled()) {
    DebugLog(BadCharacterText(*bad));
  }
  const TMessage message = OutcomeMessage(outcome, in.Path(), out.Path());
  // Returns only once the box is dismissed, so the streams stay open in the caller until then.
  ui.ShowMessage(message.text, message.kind);
  return outcome.Done();
}

}  // namespace

bool EncodeStream(TInputStream& in, TOutputStream& out, codec::TLineLength length, TConvertUi& ui,
                  const TChunkSizes& sizes) {
  return Show(EncodeFile(in, out, length, ui, sizes), in, out, ui);
}

bool DecodeStream(TInputStream& in, TOutputStream& out, TConvertUi& ui, const TChunkSizes& sizes) {
  return Show(DecodeFile(in, out, ui, sizes), in, out, ui);
}

}  // namespace tarnwick
