// SPDX-License-Identifier: MIT
// The command line of tarnwick-convert: what it asks for, or what is wrong with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text_layout.h"

namespace tarnwick::cli {

inline constexpr char kProgram[] = "tarnwick-convert";

struct TCommand {
  enum class TAction { kConvert, kHelp, kVersion, kUsageError };
  TAction action = TAction::kUsageError;
  bool encode = false;
  std::string input = "-";      // a path as its bytes, or "-" for standard input
  std::string output = "-";     // a path as its bytes, or "-" for standard output
  codec::TLineLength lineLength = *codec::TLineLength::Of(64);
  bool quiet = false;
  // decode: read damaged text as the format's rules do, with a warning for each kind, rather than
  // fail at its first damaged place (--lenient; --strict, the default, fails)
  bool lenient = false;
  bool lf = false;              // encode: end each line with LF alone rather than CR LF (--lf)
  std::string error;            // with kUsageError: what is wrong, in one line
};

// Reads the arguments after the program's name:
//   [OPTION]... [encode] [IN [OUT [LENGTH]]]  |  [OPTION]... decode [IN [OUT]]  |  -d [OPTION]... [IN [OUT]]
// The mode is the first operand when that is "encode" or "decode"; without such a word the command
// decodes with -d (--decode) and encodes without it, as other Base64 tools do ("encode" beside -d is
// a usage error). IN and OUT are "-" (standard input and output) when left out. Options may stand
// anywhere before "--", which ends them; "-" alone is an operand. Long options may be abbreviated to
// any unique beginning (--qu, --wr=5). -h and --help ask for the usage, --version for the version
// (the first of them wins), -q and --quiet turn the progress line off, -w N and --wrap=N (or --wrap N)
// set the line length of encode: the last one counts, and a LENGTH operand beside it must say the
// same. Decode fails at the first place where its rules would gloss over the text (--strict, the
// default) or decodes it as those rules say (--lenient): the last of the two counts. --lf ends the
// lines of encode with LF alone. LENGTH and N are decimal numbers from 0 to 2147483647. Anything
// else, a line length or --lf for decode and --strict or --lenient for encode, is a usage error.
TCommand ParseCommandLine(const std::vector<std::string>& args);

// The text of --help, ending in a line feed: lines of at most 79 columns.
std::string HelpText();

// The text of --version for `version`, ending in a line feed: the program, the package and the
// version on the first line, then the copyright and the licence.
std::string VersionText(const std::string& version);

}  // namespace tarnwick::cli
