// SPDX-License-Identifier: MIT
// The conversions as the window runs them: the engine's conversion (conversion.h), then what
// happened in the one wording (outcome_text.h), in one message box, a sentence a line. "DONE!" ends
// every successful one.
#pragma once

#include <cstdint>
#include <string>

#include "conversion.h"
#include "convert_ui.h"
#include "stream.h"

namespace tarnwick {

inline constexpr char kDoneMessage[] = "DONE!";

// Encodes the rest of `in` into `out` as lines of `length`, moving the bar after each line, and shows
// "DONE!" or what went wrong. True on success.
bool EncodeStream(TInputStream& in, TOutputStream& out, codec::TLineLength length, TConvertUi& ui,
                  const TChunkSizes& sizes = {});

// Decodes the rest of `in` into `out`, moving the bar as the output is written, and shows "DONE!" or
// what went wrong: an invalid character as "Bad Base64 input character at I: C" (I its position in
// the joined text, C its code; the character itself beside it where it can be printed) with its line
// and column in the input file. True on success.
bool DecodeStream(TInputStream& in, TOutputStream& out, TConvertUi& ui, const TChunkSizes& sizes = {});

// The window's message for `outcome` of a conversion from `input` into `output` (paths as typed and
// normalised), and its kind: "DONE!", with a line for each file the commit could not remove (a
// warning), or the failure's sentences, one a line (an error). The window decodes by the format's
// rules, which take damaged text, so the glosses of a decoding are not shown.
struct TMessage {
  std::string text;
  TMessageKind kind;
};
TMessage OutcomeMessage(const TOutcome& outcome, const std::string& input,
                        const std::string& output);

}  // namespace tarnwick
