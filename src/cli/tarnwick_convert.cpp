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
#include "stream.h"

namespace {

using tarnwick::TMessageKind;
using tarnwick::TStream;
using tarnwick::cli::kProgram;
using tarnwick::cli::TCommand;

// The messages of the conversion, each on one line: their lines joined into sentences.
std::string OneLine(const std::string& text) {
  std::string line;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    const std::string part = text.substr(from, end - from);
    if (!line.empty()) line += line.back() == '.' ? " " : ". ";
    line += part;
    if (end == std::string::npos) return line;
    from = end + 1;
  }
}

// Errors on standard error; on a terminal, and unless quiet, a progress line for conversions that
// take more than about a second, cleared at the end.
class ConsoleUi final : public tarnwick::TConvertUi {
 public:
  ConsoleUi(bool progress, std::int64_t inputSize)
      : progress_(progress && isatty(STDERR_FILENO) == 1), size_(inputSize),
        start_(std::chrono::steady_clock::now()) {}

  void ShowMessage(const std::string& text, TMessageKind kind) override {
    if (kind == TMessageKind::kInformation) return;  // success says nothing
    ClearProgress();
    if (kind == TMessageKind::kWarning) {  // "DONE!", then what went wrong beside the conversion
      const std::size_t line = text.find('\n');
      if (line == std::string::npos) return;
      std::fprintf(stderr, "%s: warning: %s\n", kProgram, OneLine(text.substr(line + 1)).c_str());
      return;
    }
    std::fprintf(stderr, "%s: %s\n", kProgram, OneLine(text).c_str());
  }

  std::string NotBase64Hint() const override {
    return std::string("It does not look like Base64 text; '") + kProgram +
           " encode' turns a file into Base64 text.";
  }

  void ClearProgress() {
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

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
  return 2;
}

// Prints `text` on standard output; exit status 1 when that fails (a full disk, a closed pipe).
int Print(const std::string& text) {
  const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!ok) std::fprintf(stderr, "%s: cannot write to standard output\n", kProgram);
  return ok ? 0 : 1;
}

int Convert(const TCommand& command) {
  std::string error;
  const std::unique_ptr<TStream> in = command.input == "-"
                                          ? TStream::FromDescriptor(STDIN_FILENO, "standard input")
                                          : TStream::OpenReadOrPipe(command.input, &error);
  std::unique_ptr<TStream> out;
  if (in) {
    out = command.output == "-" ? TStream::FromDescriptor(STDOUT_FILENO, "standard output")
                                : TStream::OpenWrite(command.output, &error);
  }
  ConsoleUi ui(!command.quiet, in && in->SizeKnown() ? in->Size() - in->Position() : 0);
  if (!in || !out) {
    ui.ShowMessage(error, TMessageKind::kError);
    return 1;
  }
  const bool done = command.encode ? tarnwick::EncodeStream(*in, *out, command.lineLength, ui)
                                   : tarnwick::DecodeStream(*in, *out, ui);
  ui.ClearProgress();
  return done ? 0 : 1;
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
