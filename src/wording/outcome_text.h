// SPDX-License-Identifier: MIT
// The one place that words what happened for a user: an outcome of a conversion (outcome.h) as
// sentences, in the same words for the window and the command line, which only join them (the
// command line on one line after its name, the window one sentence a line in its message box). The
// engine below (src/convert) returns outcomes and composes no text; a library of its own, which both
// front ends link.
//
// Paths are shown as their bytes between double quotes (Quoted); every sentence ends with a full stop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace tarnwick {

// How the sentences name the two ends of a conversion, and how the front end turns a file into Base64
// text (a sentence, said when an input does not look like Base64 text at all).
struct TNames {
  std::string input;   // a path as its bytes, or a name such as "standard input"
  std::string output;  // likewise
  std::string howToEncode;
  // How the front end decodes damaged text as the format's rules read it (a sentence, said after
  // damaged text failed a decoding); empty where it cannot.
  std::string howToReadDamaged = {};
};

// An outcome in words.
struct TWording {
  // A failed outcome: what failed and where, then what the output holds now. Empty when done.
  std::vector<std::string> failure;
  // Done: the armour lines a decoding skipped, then one sentence for each kind of text it read other
  // than as it stands, in the order of codec::TGloss.
  std::vector<std::string> glosses;
  // Done: the files that stay beside the output (what stood at its path before, a file the commit
  // could not remove).
  std::vector<std::string> leftovers;
};

TWording Worded(const TOutcome& outcome, const TNames& names);

// `sentences` joined by `separator`.
std::string Joined(const std::vector<std::string>& sentences, std::string_view separator);

// "Bad Base64 input character at I: C": the fixed form of a bad character (I its index in the joined
// text, C its code), as the debug log gets it.
std::string BadCharacterText(const TBadText& bad);

// A path as messages show it: its bytes between double quotes, control characters escaped as in C
// (a line feed as \n, an escape as \033), C1 controls as \u0080 to \u009f and bytes that are not
// UTF-8 as \x9b, so that a name cannot break or colour a message on any terminal.
std::string Quoted(const std::string& path);

}  // namespace tarnwick
