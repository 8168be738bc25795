// SPDX-License-Identifier: MIT
// The command line of tarnwick-convert: what it asks for, or what is wrong with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::cli {

inline constexpr char kProgram[] = "tarnwick-convert";

struct TCommand {
  enum class TAction { kConvert, kHelp, kVersion, kUsageError };
  TAction action = TAction::kUsageError;
  bool encode = false;
  std::string input;            // a path as its bytes, or "-" for standard input
  std::string output;           // a path as its bytes, or "-" for standard output
  std::int32_t lineLength = 64;
  bool quiet = false;
  std::string error;            // with kUsageError: what is wrong, in one line
};

// Reads the arguments after the program's name:
//   [OPTION]... encode IN OUT [LENGTH]   |   [OPTION]... decode IN OUT
// Options may stand anywhere before "--", which ends them; "-" alone is an operand. -h and --help
// ask for the usage, --version for the version, -q and --quiet turn the progress line off. LENGTH is
// a decimal number from 0 to 2147483647. Anything else is a usage error.
TCommand ParseCommandLine(const std::vector<std::string>& args);

// The text of --help, ending in a line feed.
std::string HelpText();

}  // namespace tarnwick::cli
