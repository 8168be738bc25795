// SPDX-License-Identifier: MIT
// tarnwick-convert: the conversion of the window as a Unix tool (see HelpText in command_line.cpp).
//
// Silent on success. Each error is one line on standard error, "tarnwick-convert: " and then what
// failed, the path and the system's reason. Exit status 0 on success, 1 when the conversion failed,
// 2 for wrong usage.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "conversion.h"
#include "path_text.h"
#include "stream.h"

namespace {

using tarnwick::Quoted;
using tarnwick::SystemReason;
using tarnwick::TOpenFailure;
using tarnwick::TOutcome;
using tarnwick::TReadFailure;
using tarnwick::TReplacement;
using tarnwick::TInputStream;
using tarnwick::TOutputStream;
using tarnwick::cli::kProgram;
using tarnwick::cli::TCommand;

// On a terminal, and unless quiet, a progress line for conversions that take more than about a
// second, cleared at the end. The clock is read only where the line can show (reading it first
// costs page faults that a short run notices).
class ConsoleProgress final : public tarnwick::TProgress {
 public:
  ConsoleProgress(bool progress, std::int64_t inputSize)
      : progress_(progress && isatty(STDERR_FILENO) == 1), size_(inputSize),
        start_(progress_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point()) {}

  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 protected:
  void DrawProgress(float value) override {
    if (!progress_ || value >= 1.0f) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (seconds < 1.0) return;
    const double done = static_cast<double>(value) * static_cast<double>(size_);
    const double mib = 1024.0 * 1024.0;
    std::fprintf(stderr, "\r%s: %3d%%  %.0f of %.0f MiB  %.0f MiB/s\033[K", kProgram,
                 static_cast<int>(value * 100.0f), done / mib, static_cast<double>(size_) / mib,
                 done / mib / seconds);
    shown_ = true;
  }

 private:
  const bool progress_;
  const std::int64_t size_;
  const std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

// One line on standard error: the program's name, then `text`.
void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

std::string OpenFailure(const std::string& path, const TOpenFailure& failure, bool output) {
  std::string reason;
  switch (failure.reason) {
    case TOpenFailure::TReason::kFolder: reason = "it is a folder, not a file"; break;
    case TOpenFailure::TReason::kNotRegular: reason = "it is a device, pipe or socket, not a regular file"; break;
    case TOpenFailure::TReason::kNulInName: reason = "the name holds a NUL character"; break;
    case TOpenFailure::TReason::kChanged: reason = "it changed while it was opened"; break;
    case TOpenFailure::TReason::kNone:
    case TOpenFailure::TReason::kSystem:
      reason = SystemReason(failure.error);
      if (!failure.temporaryFolder.empty()) reason += " (in the temporary folder " + Quoted(failure.temporaryFolder) + ")";
      break;
  }
  return (output ? "Cannot create the output file " : "Cannot open the input file ") + Quoted(path) + ": " + reason;
}

// What a failed conversion says, on one line: what went wrong, then what the output holds now.
std::string Failure(const TOutcome& o, const TInputStream& in, const TOutputStream& out) {
  using TKind = TOutcome::TKind;
  using TStep = TReplacement::TStep;
  using TOutput = TReplacement::TOutput;
  const std::string path = Quoted(out.Path());
  const std::string temporary =
      o.temporaryFolder.empty() ? std::string() : " (in the temporary folder " + Quoted(o.temporaryFolder) + ")";
  std::string what;
  switch (o.kind) {
    case TKind::kDone: return {};
    case TKind::kReadFailed:
    case TKind::kInputChanged:
      what = "Error reading from stream: ";
      if (o.read.reason == TReadFailure::TReason::kChanged) {
        what += "the file changed while it was read";
      } else if (o.read.reason == TReadFailure::TReason::kEndedEarly) {
        what += "the file ended after " + std::to_string(o.read.got) + " of the " + std::to_string(o.read.promised) +
                " bytes its size promised";
      } else {
        what += SystemReason(o.read.error);
      }
      what += ". Input file: " + Quoted(in.Path()) + ".";
      break;
    case TKind::kWriteFailed:
      what = "Error writing to stream: " +
             (o.writeError != 0 ? SystemReason(o.writeError) : std::string("nothing could be written")) + temporary + ".";
      break;
    case TKind::kBadText:
      what = "Bad Base64 input character at " + std::to_string(o.bad.position) + ": " + std::to_string(o.bad.character) + ".";
      if (o.bad.place) {
        what += " That is line " + std::to_string(o.bad.place->line) + ", column " +
                std::to_string(o.bad.place->column) + " of the input file " + Quoted(in.Path()) + ".";
      }
      if (o.bad.notBase64) {
        what += std::string(" It does not look like Base64 text; '") + kProgram + " encode' turns a file into Base64 text.";
      }
      break;
    case TKind::kCommitFailed: {
      const TReplacement::TResult& r = o.commit;
      what = "Error writing to stream: ";
      if (r.step == TStep::kOutputChanged) {
        what += "the output file changed during the conversion.";
      } else {
        what += SystemReason(r.error) + " (" + tarnwick::StepText(r.step) +
                (tarnwick::OnTemporaryFile(r.step) && !o.temporaryFolder.empty()
                     ? " in the temporary folder " + Quoted(o.temporaryFolder)
                     : std::string()) +
                ").";
      }
      switch (r.output) {
        case TOutput::kUnchanged: break;
        case TOutput::kNotDurable:
          return what + " The output file " + path + " was replaced, but the change may not survive a crash.";
        case TOutput::kAttributesLost:
          return what + " The output file " + path + " holds the whole output, but lost its set-id bits or capabilities.";
        case TOutput::kIncomplete:
          return what + " The output file " + path + " is incomplete; the whole output is in " + Quoted(r.keptAt) + ".";
      }
      what += " The output file " + path + " was not changed.";
      if (!r.keptAt.empty()) what += " The whole output is in " + Quoted(r.keptAt) + ".";
      return what;
    }
  }
  return what + (o.outputDirect ? " Part of the output may already be in " + path + "."
                                : " The output file " + path + " was not changed.");
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
  return 2;
}

// Prints `text` on standard output; exit status 1 when that fails (a full disk, a closed pipe).
int Print(const std::string& text) {
  const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!ok) Say("cannot write to standard output");
  return ok ? 0 : 1;
}

int Convert(const TCommand& command) {
  tarnwick::TOpened<TInputStream> in =
      command.input == "-" ? tarnwick::TOpened<TInputStream>{TInputStream::FromDescriptor(STDIN_FILENO, "standard input"), {}}
                           : TInputStream::OpenOrPipe(command.input);
  if (!in.stream) {
    Say(OpenFailure(command.input, in.failure, false));
    return 1;
  }
  tarnwick::TOpened<TOutputStream> out =
      command.output == "-" ? tarnwick::TOpened<TOutputStream>{TOutputStream::Direct(STDOUT_FILENO, "standard output"), {}}
                            : TOutputStream::Replacing(command.output);
  if (!out.stream) {
    Say(OpenFailure(command.output, out.failure, true));
    return 1;
  }
  TInputStream& input = *in.stream;
  TOutputStream& output = *out.stream;
  ConsoleProgress progress(!command.quiet, input.SizeKnown() ? input.Size() - input.Position() : 0);
  const TOutcome outcome = command.encode
                               ? tarnwick::EncodeFile(input, output, static_cast<std::uint32_t>(command.lineLength), progress)
                               : tarnwick::DecodeFile(input, output, progress);
  progress.Clear();
  if (outcome.kind != TOutcome::TKind::kDone) {
    Say(Failure(outcome, input, output));
    return 1;
  }
  if (!outcome.commit.leftover.empty()) {
    Say("warning: the file " + Quoted(outcome.commit.leftover) + " could not be removed: " +
        SystemReason(outcome.commit.leftoverError) + ".");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit then fails the write with a message instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const TCommand command = tarnwick::cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case TCommand::TAction::kHelp: return Print(tarnwick::cli::HelpText());
    case TCommand::TAction::kVersion: return Print(std::string(kProgram) + " " + TARNWICK_VERSION + "\n");
    case TCommand::TAction::kUsageError: return UsageError(command.error);
    case TCommand::TAction::kConvert: break;
  }
  return Convert(command);
}
