// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <charconv>
#include <limits>

namespace tarnwick::cli {
namespace {

TCommand UsageError(std::string what) {
  TCommand c;
  c.action = TCommand::TAction::kUsageError;
  c.error = std::move(what);
  return c;
}

}  // namespace

TCommand ParseCommandLine(const std::vector<std::string>& args) {
  TCommand command;
  std::vector<std::string> operands;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      command.action = TCommand::TAction::kHelp;
      return command;
    } else if (options && a == "--version") {
      command.action = TCommand::TAction::kVersion;
      return command;
    } else if (options && (a == "-q" || a == "--quiet")) {
      command.quiet = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) return UsageError("missing operand: encode or decode");
  const std::string& mode = operands[0];
  if (mode != "encode" && mode != "decode") {
    return UsageError("unknown mode '" + mode + "': encode or decode");
  }
  command.encode = mode == "encode";
  const std::size_t most = command.encode ? 4 : 3;
  if (operands.size() < 3) return UsageError("missing operand: " + mode + " needs IN and OUT");
  if (operands.size() > most) return UsageError("extra operand '" + operands[most] + "'");
  command.input = operands[1];
  command.output = operands[2];
  if (operands.size() == 4) {
    const std::string& text = operands[3];
    std::int32_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || failure != std::errc() || end != text.data() + text.size()) {
      return UsageError("invalid line length '" + text + "': a whole number from 0 to " +
                        std::to_string(std::numeric_limits<std::int32_t>::max()) + " is needed");
    }
    command.lineLength = value;
  }
  command.action = TCommand::TAction::kConvert;
  return command;
}

std::string HelpText() {
  return std::string("Usage: ") + kProgram + " [OPTION]... encode IN OUT [LENGTH]\n" +
         "  or:  " + kProgram + " [OPTION]... decode IN OUT\n" +
         R"(Encode IN as Base64 text in OUT, in lines of LENGTH characters (64 when absent, 0 for
one line), each ended by CR LF; or decode the Base64 text in IN into the bytes it encodes.
Decoding takes line ends of any kind and skips spaces and tabs.

IN may be "-" for standard input, or a pipe: it is read to its end. OUT may be "-" for
standard output, which is written as the conversion goes, so that a failure can leave
part of the output there. Any other OUT changes only once the whole output is on disk,
keeping its owner, mode and links; a failure leaves it as it was.

  -q, --quiet    no progress line (shown on a terminal for conversions of more than
                 about a second)
  -h, --help     show this help and exit
      --version  show the version and exit
      --         end of options (for an IN or OUT that begins with "-")

Exit status: 0 when the conversion succeeded, 1 when it failed, 2 for wrong usage.
)";
}

}  // namespace tarnwick::cli
