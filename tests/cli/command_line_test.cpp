// SPDX-License-Identifier: MIT
// The command line of tarnwick-convert: what each list of arguments asks for, or the usage error it
// is; and the texts of --help and --version.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using tarnwick::cli::ParseCommandLine;
using tarnwick::cli::TCommand;
using TAction = TCommand::TAction;

// What a command line asks for, in one string: "encode IN OUT LENGTH [quiet] [lf]", "decode IN OUT
// [quiet] [lenient]", "help", "version" or "error: MESSAGE".
std::string Asked(const TCommand& c) {
  switch (c.action) {
    case TAction::kHelp: return "help";
    case TAction::kVersion: return "version";
    case TAction::kUsageError: return "error: " + c.error;
    case TAction::kConvert: break;
  }
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + string here.
  std::string s = c.encode ? "encode " : "decode ";
  s += c.input;
  s += ' ';
  s += c.output;
  if (c.encode) {
    s += ' ';
    s += std::to_string(c.lineLength.Chars());
  }
  if (c.quiet) s += " quiet";
  if (c.lenient) s += " lenient";
  if (c.lf) s += " lf";
  return s;
}

struct Case {
  std::vector<std::string> args;
  const char* asked;
};

TEST(CommandLineTest, EachCommandLineAsksForOneThing) {
  const std::string invalid76x = "error: invalid line length '76x': a whole number from 0 to 2147483647 is needed";
  const Case cases[] = {
      // IN and OUT default to "-".
      {{"encode"}, "encode - - 64"},
      {{"decode"}, "decode - -"},
      {{"encode", "a"}, "encode a - 64"},
      {{"decode", "a", "b"}, "decode a b"},
      {{"encode", "-", "-", "0"}, "encode - - 0"},
      // The line length as an operand, as -w and as --wrap; the last -w counts, an equal LENGTH
      // beside it is taken, a different one refused.
      {{"encode", "a", "b", "76"}, "encode a b 76"},
      {{"-w", "0", "encode"}, "encode - - 0"},
      {{"encode", "-w76", "a"}, "encode a - 76"},
      {{"--wrap=2147483647", "encode"}, "encode - - 2147483647"},
      {{"--wrap", "5", "encode"}, "encode - - 5"},
      {{"-w", "5", "-w", "7", "encode"}, "encode - - 7"},
      {{"-w", "007", "encode", "a", "b", "7"}, "encode a b 7"},
      {{"-w", "8", "encode", "a", "b", "7"},
       "error: two line lengths: 8 (-w, --wrap) and 7 (LENGTH)"},
      {{"-w", "5", "encode", "a", "b", "76"},
       "error: two line lengths: 5 (-w, --wrap) and 76 (LENGTH)"},
      {{"-w", "0", "a", "b", "76"}, "error: two line lengths: 0 (-w, --wrap) and 76 (LENGTH)"},
      {{"-w", "76x", "encode"}, invalid76x.c_str()},
      {{"encode", "a", "b", "76x"}, invalid76x.c_str()},
      {{"-w", "2147483648", "encode"},
       "error: invalid line length '2147483648': a whole number from 0 to 2147483647 is needed"},
      {{"-w", "+5", "encode"},
       "error: invalid line length '+5': a whole number from 0 to 2147483647 is needed"},
      {{"--wrap=", "encode"},
       "error: invalid line length '': a whole number from 0 to 2147483647 is needed"},
      {{"encode", "a", "b", "--", "-5"},
       "error: invalid line length '-5': a whole number from 0 to 2147483647 is needed"},
      {{"decode", "-w", "64"}, "error: decode takes no line length (-w, --wrap)"},
      {{"decode", "a", "b", "64"}, "error: extra operand '64'"},
      {{"encode", "a", "b", "64", "c"}, "error: extra operand 'c'"},
      {{"encode", "-w"}, "error: option '-w' needs a line length"},
      {{"encode", "--wrap"}, "error: option '--wrap' needs a line length"},
      // Long options shortened to any beginning; options anywhere before "--"; "-" an operand.
      {{"--qu", "encode", "--wr=5"}, "encode - - 5 quiet"},
      {{"encode", "a", "-q", "b"}, "encode a b 64 quiet"},
      // Damaged text fails a decoding unless --lenient: the last of --lenient and --strict counts.
      {{"--str", "decode", "a", "-q"}, "decode a - quiet"},
      {{"--len", "decode", "a", "-q"}, "decode a - quiet lenient"},
      {{"--lenient", "--strict", "-d"}, "decode - -"},
      {{"--strict", "-d", "--lenient"}, "decode - - lenient"},
      {{"--strict", "encode"}, "error: encode takes no --strict: it is for decode"},
      {{"--lenient", "encode"}, "error: encode takes no --lenient: it is for decode"},
      {{"--strict", "--lenient", "a"}, "error: encode takes no --lenient: it is for decode"},
      {{"--strict=yes", "decode"}, "error: option '--strict' takes no value"},
      // LF line ends are for encode; "--l" names two options.
      {{"--lf", "-w0"}, "encode - - 0 lf"},
      {{"encode", "a", "b", "--lf"}, "encode a b 64 lf"},
      {{"--lf", "-d"},
       "error: decode takes no --lf: it reads lines ended by LF, CR LF or CR alike"},
      {{"--l", "encode"}, "error: option '--l' is ambiguous: --lenient, --lf"},
      {{"--lf=1"}, "error: option '--lf' takes no value"},
      {{"-q", "-", "-"}, "encode - - 64 quiet"},
      {{"decode", "--", "-q", "--help"}, "decode -q --help"},
      {{"--", "encode", "-x"}, "encode -x - 64"},
      {{"--he"}, "help"},
      {{"encode", "a", "-h", "--bogus"}, "help"},
      {{"--v", "encode"}, "version"},
      {{"--bogus", "--help"}, "error: unknown option '--bogus'"},
      {{"--bogus=1"}, "error: unknown option '--bogus'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-qx"}, "error: unknown option '-x'"},
      {{"--quiet=yes"}, "error: option '--quiet' takes no value"},
      {{"--vers=1"}, "error: option '--version' takes no value"},
      // Modes and operands: without a mode word, -d decodes and anything else encodes, as other
      // Base64 tools do; a word that is no mode is IN.
      {{}, "encode - - 64"},
      {{"-q"}, "encode - - 64 quiet"},
      {{"a", "b", "76"}, "encode a b 76"},
      {{"a", "b", "76", "c"}, "error: extra operand 'c'"},
      {{"encrypt", "a", "b"},
       "error: invalid line length 'b': a whole number from 0 to 2147483647 is needed"},
      {{"Encode"}, "encode Encode - 64"},
      {{"--", "decode"}, "decode - -"},
      {{"--", "./decode"}, "encode ./decode - 64"},
      {{"-d"}, "decode - -"},
      {{"--decode", "a", "b"}, "decode a b"},
      {{"--dec", "decode", "a"}, "decode a -"},
      {{"-dq", "--strict", "a"}, "decode a - quiet"},
      {{"-d", "a", "b", "c"}, "error: extra operand 'c'"},
      {{"-d", "-w", "5"}, "error: decode takes no line length (-w, --wrap)"},
      {{"-d", "encode"}, "error: two modes: encode and -d (--decode)"},
      {{"--decode=1"}, "error: option '--decode' takes no value"},
      {{"--strict", "a"}, "error: encode takes no --strict: it is for decode"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE("arguments:" + line);
    EXPECT_EQ(Asked(ParseCommandLine(c.args)), c.asked);
  }
}

// --help fits a terminal of 80 columns (79 characters and the cursor); both texts are plain ASCII
// and end in a line feed; --version is in the form other tools' version lines take.
TEST(CommandLineTest, HelpAndVersionFitEightyColumns) {
  const std::string version = tarnwick::cli::VersionText("1.2.3");
  for (const std::string& text : {tarnwick::cli::HelpText(), version}) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79U) << line;
      for (const char ch : line) EXPECT_TRUE(ch >= ' ' && ch <= '~') << line;
    }
  }
  EXPECT_EQ(version,
            "tarnwick-convert (Tarnwick) 1.2.3\n"
            "Copyright (C) 2026 The Tarnwick developers.\n"
            "License: MIT <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(tarnwick::cli::HelpText().rfind(
                "Usage: tarnwick-convert [OPTION]... [encode] [IN [OUT [LENGTH]]]\n", 0),
            0U);
}

}  // namespace
