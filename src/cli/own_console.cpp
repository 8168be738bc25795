// SPDX-License-Identifier: MIT
#include "own_console.h"

#include "command_line.h"

namespace tarnwick::cli {

// Decides whether a run should explain itself instead of converting, and words that explanation.
// AloneOf turns the arguments and console facts into a TAlone, which AloneText and AloneStatus
// then take; both expect a value other than kCommandLine. The facts are only read here, so the
// decision depends on nothing but its parameters.
TAlone AloneOf(const std::vector<std::string>& arguments, const TConsoleFacts& facts) {
  if (!facts.ownConsole) return TAlone::kCommandLine;
  if (arguments.empty() && facts.inputConsole) return TAlone::kUsage;
  const bool oneFile = arguments.size() == 1 && facts.argumentIsFile;
  if (oneFile && facts.outputConsole) return TAlone::kDroppedFile;
  return TAlone::kCommandLine;
}

namespace {

constexpr char kPressAKey[] = "Press any key to close this window.\n";

// What a command prompt takes as one word: `path` in double quotes.
std::string Quoted(const std::string& path) { return '"' + path + '"'; }

// The strict > refuses a text that is nothing but the ending, so cutting the ending off never
// leaves an empty name. Case counts: "A.TXT" does not end with ".txt".
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string AloneText(TAlone alone, const std::vector<std::string>& arguments) {
  const std::string prompt = "Open a command prompt (cmd or PowerShell) and type, for example:\n";
  if (alone == TAlone::kUsage) {
    return HelpText() + "\n" + kProgram + " is used from a command prompt. " + prompt + "  " +
           kProgram + " encode \"C:\\folder\\photo.jpg\" \"C:\\folder\\photo.txt\"\n\n" +
           kPressAKey;
  }
  // Needs at least one argument, which holds for kDroppedFile: AloneOf returns it only for exactly
  // one.
  const std::string& file = arguments.front();
  // The Base64 text beside the file; the bytes of a text beside it, its ".txt" taken away.
  const std::string text = file + ".txt";
  // "photo.txt" gives "photo", "photo.b64" gives "photo.b64.bin"; either way the suggested output
  // differs from the input.
  const std::string bytes =
      EndsWith(file, ".txt") ? file.substr(0, file.size() - 4) : file + ".bin";
  return std::string(kProgram) +
         " writes into this window, which closes when it ends: " + Quoted(file) +
         " was not converted.\n" + prompt + "  " + kProgram + " encode " + Quoted(file) + " " +
         Quoted(text) + "\nto write its Base64 text into " + Quoted(text) +
         ", or, if it holds Base64 text,\n  " + kProgram + " decode " + Quoted(file) + " " +
         Quoted(bytes) + "\nto write the bytes it holds into " + Quoted(bytes) + ".\n\n" +
         kPressAKey;
}

int AloneStatus(TAlone alone) { return alone == TAlone::kUsage ? 0 : 2; }

}  // namespace tarnwick::cli
