// SPDX-License-Identifier: MIT
// Started from Explorer, by a double click or with a file dropped on it, tarnwick-convert runs on a
// console of its own, which closes as soon as it ends: with no arguments it would wait, silent, for
// Base64 text or bytes typed into it; with a file it would write the Base64 text into a window that
// vanishes at once. There it says how it is used instead, and waits for a key. What to do is
// decided here from plain facts, which the platform gathers (only Windows has such a console).
#pragma once

#include <string>
#include <vector>

namespace tarnwick::cli {

// What the platform knows about how the program was started.
struct TConsoleFacts {
  bool ownConsole = false;      // the console was made for this process alone (on Windows,
                                // GetConsoleProcessList counts one process: no shell shares it)
  bool inputConsole = false;    // standard input reads from that console
  bool outputConsole = false;   // standard output writes into that console
  bool argumentIsFile = false;  // the first argument names an existing file (not a folder)
};

// What the program does with its own console.
enum class TAlone {
  kCommandLine,  // as any run from a command line: the arguments decide
  kUsage,        // no arguments, input from the console: how to use it, then a key
  kDroppedFile,  // one file and the output into the console: what to type, then a key
};

// Decides from `arguments` (without the program's name) and `facts`. Only a console of its own
// changes anything: from a command prompt, in a script, or with input or output redirected, the
// arguments mean what they always mean.
TAlone AloneOf(const std::vector<std::string>& arguments, const TConsoleFacts& facts);

// The text shown for `alone` (not kCommandLine), ending with the line that asks for a key;
// `arguments` as given to AloneOf.
std::string AloneText(TAlone alone, const std::vector<std::string>& arguments);

// The exit status after `alone` was shown: 0 for the usage (as --help), 2 for a dropped file
// (nothing was converted: a usage error).
int AloneStatus(TAlone alone);

}  // namespace tarnwick::cli
