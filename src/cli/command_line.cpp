// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <getopt.h>

#include <charconv>
#include <limits>
#include <optional>
#include <vector>

namespace tarnwick::cli {
namespace {

// getopt_long's codes for the options that have no short form.
constexpr int kVersionOption = 256;
// Codes from 256 up lie beyond any character, so they cannot be taken for an option's letter, ':'
// or '?'. ParseCommandLine also relies on this when it tests optopt > 255 to recognise a long
// option.
constexpr int kStrictOption = 257;
constexpr int kLenientOption = 258;
constexpr int kLfOption = 259;

// A null third field makes getopt_long return the fourth as its code; the options with a short
// form return its letter, so one case serves both. The row of nulls ends the table for
// getopt_long, and RefusedLongOption, which walks over that row too, has to skip its null name.
constexpr option kLongOptions[] = {
    {"decode", no_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"lenient", no_argument, nullptr, kLenientOption},
    {"lf", no_argument, nullptr, kLfOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"strict", no_argument, nullptr, kStrictOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"wrap", required_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

// "-": operands come back in order as code 1, whatever POSIXLY_CORRECT says; ":": a missing value
// comes back as ':', and getopt prints nothing itself.
constexpr char kShortOptions[] = "-:dhqw:";

// Starts from a fresh command, so nothing parsed before the mistake reaches the caller.
TCommand UsageError(std::string what) {
  TCommand c;
  c.action = TCommand::TAction::kUsageError;
  c.error = std::move(what);
  return c;
}

// The line length `text` stands for: a decimal number from 0 to 2147483647, digits only.
std::optional<codec::TLineLength> LineLength(const std::string& text) {
  // 64 bits hold numbers just past the limit, such as 2147483648, so that Of decides the range; a
  // number too long even for 64 bits comes back as a failure of from_chars.
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a leading minus, so without this test "-0" would pass as 0.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (!digits || failure != std::errc() || stop != end) return std::nullopt;
  return codec::TLineLength::Of(value);
}

TCommand InvalidLength(const std::string& text) {
  return UsageError("invalid line length '" + text + "': a whole number from 0 to " +
                    std::to_string(codec::TLineLength::kMost) + " is needed");
}

// What is wrong with `word`, a long option getopt_long refused: its beginning names more than one
// option, one that takes no value was given one, or none of the options begins so.
std::string RefusedLongOption(const std::string& word) {
  // `word` must begin with "--". For "--lf=3" the '=' is at 4, which leaves 2 characters, "lf";
  // without a '=' the count stays huge and substr takes the whole rest.
  const std::string name = word.substr(2, word.find('=') - 2);
  std::vector<std::string> named;
  for (const option& o : kLongOptions) {
    // rfind from position 0 matches only at the start of the name. An empty name, as in "--=x",
    // would begin every option, so it is kept out and ends as unknown.
    if (o.name != nullptr && !name.empty() && std::string(o.name).rfind(name, 0) == 0) {
      named.push_back(std::string("--") + o.name);
    }
  }
  // No name in the table begins another, so a name typed in full is not reported as ambiguous.
  // "--l" gives "--lenient, --lf".
  if (named.size() > 1) {
    std::string list;
    for (const std::string& n : named) list += (list.empty() ? "" : ", ") + n;
    return "option '--" + name + "' is ambiguous: " + list;
  }
  if (named.size() == 1 && word.find('=') != std::string::npos) {
    return "option '" + named[0] + "' takes no value";
  }
  return "unknown option '--" + name + "'";
}

}  // namespace

TCommand ParseCommandLine(const std::vector<std::string>& args) {
  // getopt_long wants the words as a C program gets them, with the program's name first.
  std::vector<std::string> words{kProgram};
  // All words are in place before pointers to their characters are taken: growing `words` later
  // could move them and leave argv dangling.
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  TCommand command;
  std::vector<std::string> operands;
  // Kept apart from command.lineLength, whose default of 64 could not tell "-w 64" from no -w at
  // all.
  std::optional<codec::TLineLength> wrap;
  bool decodeOption = false;
  std::string rulesWord;  // the last of --strict and --lenient, as given
  optind = 0;  // starts getopt_long afresh
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    // The word getopt_long finished last. For a refused long option that is the option itself; for
    // a refused letter with more letters behind it, as in "-xq", optind has not moved on and this
    // is the word before.
    const std::string word = argv[static_cast<std::size_t>(optind - 1)];
    switch (code) {
      case 1: operands.emplace_back(optarg); break;
      case 'd': decodeOption = true; break;
      // Returns at once, so later words are not looked at, even wrong ones; a wrong option before
      // it has already ended the parse.
      case 'h': command.action = TCommand::TAction::kHelp; return command;
      case kVersionOption: command.action = TCommand::TAction::kVersion; return command;
      case 'q': command.quiet = true; break;
      case kStrictOption:
      case kLenientOption:
        command.lenient = code == kLenientOption;
        rulesWord = code == kLenientOption ? "--lenient" : "--strict";
        break;
      case kLfOption: command.lf = true; break;
      case 'w':
        // Each value is checked as it comes, so "-w x -w 76" fails although the last one would
        // count.
        wrap = LineLength(optarg);
        if (!wrap) return InvalidLength(optarg);
        break;
      case ':':
        // mingw-w64's getopt_long says ':' also for a value given to an option that takes none.
        if (word.rfind("--", 0) == 0 && word.find('=') != std::string::npos &&
            word.rfind("--w", 0) != 0) {
          return UsageError(RefusedLongOption(word));
        }
        // Only -w and --wrap take a value, so a missing one is theirs; a shortened "--wr" is
        // reported as --wrap.
        return UsageError(std::string("option '") + (word.rfind("--", 0) == 0 ? "--wrap" : "-w") +
                          "' needs a line length");
      default:  // '?'
        // `word` may be an earlier long option when a letter was refused inside a cluster, so
        // optopt has to confirm it: 0 for an unknown or ambiguous name, else the code of an option
        // given a value it does not take. The letters d, h and q are valid short options, so a
        // refusal that carries one comes from the long form.
        if (word.rfind("--", 0) == 0 &&
            (optopt == 0 || optopt > 255 || optopt == 'd' || optopt == 'h' || optopt == 'q')) {
          return UsageError(RefusedLongOption(word));
        }
        return UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    }
  }
  // Words are left over only after "--", where getopt_long stops; they are operands even when they
  // begin with "-".
  for (int k = optind; k < argc; ++k) operands.push_back(words[static_cast<std::size_t>(k)]);

  // The mode word, where there is one; without it, and without -d, the input is encoded.
  const bool modeWord = !operands.empty() && (operands[0] == "encode" || operands[0] == "decode");
  if (modeWord && operands[0] == "encode" && decodeOption) {
    return UsageError("two modes: encode and -d (--decode)");
  }
  command.encode = modeWord ? operands[0] == "encode" : !decodeOption;
  // With the mode always at index 0, IN, OUT and LENGTH are at 1, 2 and 3: "a.jpg a.txt" becomes
  // "encode a.jpg a.txt".
  if (!modeWord) operands.insert(operands.begin(), command.encode ? "encode" : "decode");
  // The counts include the mode, so operands[most] is the first one too many: in "decode a b 76"
  // it is "76".
  const std::size_t most = command.encode ? 4 : 3;
  if (operands.size() > most) return UsageError("extra operand '" + operands[most] + "'");
  if (!command.encode && wrap) return UsageError("decode takes no line length (-w, --wrap)");
  if (!command.encode && command.lf) {
    return UsageError("decode takes no --lf: it reads lines ended by LF, CR LF or CR alike");
  }
  // Tests the word and not command.lenient, which is false both for --strict and for neither
  // option.
  if (command.encode && !rulesWord.empty()) {
    return UsageError("encode takes no " + rulesWord + ": it is for decode");
  }
  if (operands.size() > 1) command.input = operands[1];
  if (operands.size() > 2) command.output = operands[2];
  // Only encode gets here with four operands. The lengths are compared as numbers, so "-w 76" and
  // a LENGTH of "076" agree.
  if (operands.size() == 4) {
    const std::optional<codec::TLineLength> length = LineLength(operands[3]);
    if (!length) return InvalidLength(operands[3]);
    if (wrap && *wrap != *length) {
      return UsageError("two line lengths: " + std::to_string(wrap->Chars()) +
                        " (-w, --wrap) and " + std::to_string(length->Chars()) + " (LENGTH)");
    }
    wrap = length;
  }
  if (wrap) command.lineLength = *wrap;
  // Set last: until here `command` holds its default action, kUsageError.
  command.action = TCommand::TAction::kConvert;
  return command;
}

// The 64 and 2147483647 in the text are typed by hand, so they must be changed together with
// TCommand::lineLength and the range LineLength accepts. AloneText puts its own lines after this
// text and counts on the final line feed.
std::string HelpText() {
  return std::string("Usage: ") + kProgram + " [OPTION]... [encode] [IN [OUT [LENGTH]]]\n" +
         "  or:  " + kProgram + " [OPTION]... decode [IN [OUT]]\n" + "  or:  " + kProgram +
         " -d [OPTION]... [IN [OUT]]\n" +
         R"(Encode IN as Base64 text in OUT, in lines of LENGTH characters (64 when absent,
0 for one line), each ended by CR LF (by LF with --lf); or, with decode or -d,
decode the Base64 text in IN into the bytes it encodes. Without either, IN is
encoded. Decoding joins the lines (line ends of any kind, NUL bytes vanish) and
skips spaces and tabs, and armour lines with a warning: a first line -----BEGIN
LABEL----- and a last line -----END LABEL----- (certutil -encode, PEM files).

Damaged text fails a decoding: the error says where, and OUT is left as it was.
With --lenient it is read as the format says, with a warning for each kind: 1
to 3 characters after the last group of four are dropped (the text may lack its
"=" padding), the text after a "=" that ends it and the character after a "="
in a group's third place are ignored, a "=" in a group's first or second place
is read as a value, and a character of code 128 or more by its low seven bits.
URL-safe text ("-" and "_" where "+" and "/" belong) is not read.

IN and OUT are "-" when left out: standard input and output. IN may be a pipe;
it is read to its end. Standard output, and an OUT that is a device or a pipe
(/dev/null, a FIFO, which must have a reader already), are written as the
conversion goes, so that a failure can leave part of the output there. Any
other OUT changes only once the whole output is on disk, keeping its owner,
mode and links; a failure leaves it as it was. The one exception is a file that
can only be copied into (one with other hard links, say): SIGKILL or a power
loss during that copy leaves it part new, with the whole output kept beside it.

  -d, --decode   decode, as the word decode does
  -w, --wrap=N   lines of N characters when encoding, as LENGTH does
      --lf       end each line with LF alone, as Unix tools do:
                 $(tarnwick-convert -w 0 --lf IN) is the bare text
      --lenient  decode damaged text as the format says, with warnings
      --strict   fail at the first damaged place of the text (the default)
  -q, --quiet    no progress line (shown on a terminal for conversions of more
                 than about a second); warnings are still shown
  -h, --help     show this help and exit
      --version  show the version and exit
      --         end of options (for an IN or OUT that begins with "-")
LENGTH and N are whole numbers from 0 to 2147483647. A long option may be
shortened to any beginning that names it alone (--wr=76).

Exit status: 0 when the conversion succeeded (with warnings too), 1 when it
failed (damaged text included), 2 for wrong usage.
)";
}

// `version` goes in as the caller gives it, with no line feed of its own.
std::string VersionText(const std::string& version) {
  return std::string(kProgram) + " (Tarnwick) " + version + "\n" +
         "Copyright (C) 2026 The Tarnwick developers.\n"
         "License: MIT <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace tarnwick::cli
