// SPDX-License-Identifier: MIT
// The conversions as the window runs them: the engine's conversion (conversion.h), then what
// happened said in the window's words, in one message box. "DONE!" ends every successful one.
#pragma once

#include <cstdint>
#include <string>

#include "conversion.h"
#include "convert_ui.h"
#include "stream.h"

namespace tarnwick {

inline constexpr char kDoneMessage[] = "DONE!";

// Encodes the rest of `in` into `out` as lines of `lineLength` characters (0: one line), moving the
// bar after each line, and shows "DONE!" or what went wrong. True on success.
bool EncodeStream(TInputStream& in, TOutputStream& out, std::uint32_t lineLength, TConvertUi& ui,
                  const TChunkSizes& sizes = {});

// Decodes the rest of `in` into `out`, moving the bar as the input is read, and shows "DONE!" or what
// went wrong: an invalid character as "Bad Base64 input character at I: C" (I its position in the
// joined text, C its code) with its line and column in the input file. True on success.
bool DecodeStream(TInputStream& in, TOutputStream& out, TConvertUi& ui, const TChunkSizes& sizes = {});

// The window's message for `outcome` of a conversion from `in` into `out`, and its kind.
struct TMessage {
  std::string text;
  TMessageKind kind;
};
TMessage OutcomeMessage(const TOutcome& outcome, const TInputStream& in, const TOutputStream& out);

// "Cannot open the input file …: reason" and "Cannot create the output file …: reason".
std::string OpenFailureMessage(const std::string& path, const TOpenFailure& failure, bool output);

}  // namespace tarnwick
