// SPDX-License-Identifier: MIT
// tarnwick-convert: the conversion of the window as a Unix tool (see HelpText in command_line.cpp).
//
// Silent on success. Each error is one line on standard error, "tarnwick-convert: " and then what
// failed, the path and the system's reason. Exit status 0 on success, 1 when the conversion failed,
// 2 for wrong usage.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_line.h"
#include "conversion.h"
#include "file_kind.h"
#include "outcome_text.h"
#include "stream.h"
#include "terminal.h"

namespace {

using tarnwick::TOpenFailure;
using tarnwick::TOutcome;
using tarnwick::TInputStream;
using tarnwick::TOutputStream;
using tarnwick::cli::kProgram;
using tarnwick::cli::TCommand;
using tarnwick::cli::TOutputWay;
using tarnwick::cli::TProgressLine;
using tarnwick::cli::TStandard;
using tarnwick::cli::kStandardInputFd;
using tarnwick::cli::kStandardOutputFd;

// On a terminal, and unless quiet, a progress line for conversions that take more than about a
// second, cleared at the end: the share of the input converted and written, its MiB and the rate for
// an input of known size; the MiB converted and the rate for one whose size is not known (a pipe).
// While such an input keeps the conversion waiting for a second or more (its writer stalls), the line
// says so, with the MiB read so far, redrawn by a thread of its own. While a replaced output is synced
// and put in place at the end, which a large output makes the disk take a while for, it says so. The
// clock is read only where the line can show (reading it first costs page faults that a short run
// notices). How the line is drawn over the one before is the terminal's (ProgressLineOf).
class ConsoleProgress final : public tarnwick::TProgress {
 public:
  // `inputSize` the bytes to convert, or -1 when the input does not tell.
  ConsoleProgress(bool progress, std::int64_t inputSize)
      : line_(progress ? tarnwick::cli::ProgressLineOf() : TProgressLine::kNone),
        progress_(line_ != TProgressLine::kNone),
        size_(inputSize),
        start_(progress_ ? std::chrono::steady_clock::now()
                         : std::chrono::steady_clock::time_point()) {
    if (progress_ && size_ < 0) watcher_ = std::thread([this] { WatchTheWait(); });
  }
  ~ConsoleProgress() override { StopWatching(); }
  ConsoleProgress(const ConsoleProgress&) = delete;
  ConsoleProgress& operator=(const ConsoleProgress&) = delete;

  void Clear() {
    StopWatching();
    if (!shown_) return;
    if (line_ == TProgressLine::kErased) {
      tarnwick::cli::WriteText(TStandard::kError, "\r\033[K");
    } else {
      std::string blank(width_ + 2, ' ');
      blank.front() = blank.back() = '\r';
      tarnwick::cli::WriteText(TStandard::kError, blank);
    }
    shown_ = false;
    width_ = 0;
  }

  void Waiting(bool waiting) override {
    if (!watcher_.joinable()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = waiting;
    if (waiting) waitingSince_ = std::chrono::steady_clock::now();
  }

  void Converted(std::int64_t bytes) override {
    if (!progress_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    read_ = bytes;
    const auto now = std::chrono::steady_clock::now();
    // A piece is converted many times a second: the line is redrawn five times a second at most.
    // Once bytes come again, the line says so at once.
    if (shown_ && !waitShown_ && now - drawn_ < std::chrono::milliseconds(200)) return;
    const double seconds = Seconds(now);
    if (seconds < 1.0) return;
    const double mib = 1024.0 * 1024.0;
    const double done = static_cast<double>(bytes) / mib;
    char line[160];
    if (size_ > 0) {
      std::snprintf(line, sizeof line, "%s: %3d%%  %.0f of %.0f MiB  %.0f MiB/s", kProgram,
                    static_cast<int>(100 * bytes / size_), done, static_cast<double>(size_) / mib,
                    done / seconds);
    } else {
      std::snprintf(line, sizeof line, "%s: %.1f MiB  %.1f MiB/s", kProgram, done, done / seconds);
    }
    Draw(line);
    drawn_ = now;
    waitShown_ = false;
  }

  void Committing() override {
    StopWatching();
    if (!progress_ || (!shown_ && Seconds(std::chrono::steady_clock::now()) < 0.5)) return;
    Draw(std::string(kProgram) + ": syncing\u2026");
  }

 protected:
  // The window's bar, which follows the lines as single-precision sums, is not this line's measure.
  void DrawProgress(float /*value*/) override {}

 private:
  // Draws `text` over the line shown before.
  void Draw(const std::string& text) {
    // The columns `text` takes: one a character (each byte but UTF-8's continuation bytes).
    const auto width = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    std::string out(1, '\r');
    out += text;
    if (line_ == TProgressLine::kErased) {
      out += "\033[K";
    } else if (width < width_) {
      out.append(width_ - width, ' ');
    }
    tarnwick::cli::WriteText(TStandard::kError, out);
    width_ = std::max(width, width_);
    shown_ = true;
  }

  double Seconds(std::chrono::steady_clock::time_point now) const {
    return std::chrono::duration<double>(now - start_).count();
  }

  // The watcher's thread: twice a second, once the conversion has waited for input for a second
  // (and has run for one), says so with the MiB read so far, until StopWatching.
  void WatchTheWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(500));
      const auto now = std::chrono::steady_clock::now();
      if (stop_ || !waiting_ || now - waitingSince_ < std::chrono::seconds(1) ||
          Seconds(now) < 1.0) {
        continue;
      }
      char line[160];
      std::snprintf(line, sizeof line, "%s: %.1f MiB read, waiting for input", kProgram,
                    static_cast<double>(read_) / (1024.0 * 1024.0));
      Draw(line);
      drawn_ = now;
      waitShown_ = true;
    }
  }

  // Ends the watcher's thread, where there is one; the line stays as it is.
  void StopWatching() {
    if (!watcher_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    watcher_.join();
  }

  const TProgressLine line_;
  const bool progress_;
  const std::int64_t size_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
  bool shown_ = false;
  std::size_t width_ = 0;  // the columns the line takes on the screen, the padding included
  // The watcher of a wait for input; mutex_ guards what follows and the line while it runs.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool waiting_ = false;
  bool waitShown_ = false;  // the line says the conversion waits
  std::chrono::steady_clock::time_point waitingSince_;
  std::int64_t read_ = 0;
  std::thread watcher_;  // last: started once the members it uses are made
};

// One line on standard error: the program's name, then `text`.
void Say(const std::string& text) {
  tarnwick::cli::WriteText(TStandard::kError, std::string(kProgram) + ": " + text + "\n");
}

int UsageError(const std::string& what) {
  tarnwick::cli::WriteText(TStandard::kError, std::string(kProgram) + ": " + what + "\nTry '" +
                                                  kProgram + " --help'.\n");
  return 2;
}

// Prints `text` on standard output; exit status 1 when that fails (a full disk, a closed pipe).
int Print(const std::string& text) {
  const bool ok = tarnwick::cli::WriteText(TStandard::kOutput, text);
  if (!ok) Say("cannot write to standard output");
  return ok ? 0 : 1;
}

// The two ends of a conversion.
struct TEnds {
  std::unique_ptr<TInputStream> input;
  std::unique_ptr<TOutputStream> output;
  int direct = -1;  // the descriptor of a device or pipe opened for the output, for Finish()

  // Closes the device or pipe opened for the output: 0, or the error number.
  int Finish() {
    if (direct < 0) return 0;
    return tarnwick::cli::CloseDirect(std::exchange(direct, -1));
  }
  ~TEnds() { Finish(); }
  TEnds() = default;
  TEnds(const TEnds&) = delete;
  TEnds& operator=(const TEnds&) = delete;
};

// Opens the input and the output of `command`, the one place that asks for streams: nothing, or
// the outcome of a failure.
std::optional<TOutcome> Open(const TCommand& command, TEnds& ends) {
  using TEnd = tarnwick::TOpenFailed::TEnd;
  const TOutputWay way = tarnwick::cli::WayOf(command.output);
  const bool direct = way != TOutputWay::kReplaced;
  // What IN and OUT name is looked at first, while only the caller's descriptors are open: the
  // input, opened next, is the first file of the program's own, and the output's file is checked to
  // be the one named then, so that no descriptor of the program's is ever taken for the caller's.
  const tarnwick::cli::TNamedFile named[] = {
      tarnwick::cli::LookBeforeOpening(command.input, kStandardInputFd),
      tarnwick::cli::LookBeforeOpening(command.output, kStandardOutputFd)};
  for (const bool output : {false, true}) {
    if (named[output].kind != tarnwick::cli::TNamedFile::TKind::kClosed) continue;
    const TEnd end = !output ? TEnd::kInput : direct ? TEnd::kOutputDirect : TEnd::kOutputFile;
    return TOutcome{
        tarnwick::TOpenFailed{end, {TOpenFailure::TReason::kSystem, named[output].error, {}}},
        direct};
  }
  tarnwick::TOpened<TInputStream> in =
      command.input == "-" ? tarnwick::TOpened<TInputStream>{TInputStream::FromDescriptor(kStandardInputFd, "standard input"), {}}
                           : TInputStream::OpenOrPipe(command.input);
  if (!in.stream) return TOutcome{tarnwick::TOpenFailed{TEnd::kInput, in.failure}, direct};
  ends.input = std::move(in.stream);
  switch (way) {
    case TOutputWay::kStandardOutput:
      ends.output = TOutputStream::Direct(kStandardOutputFd, "standard output");
      break;
    case TOutputWay::kDirect: {
      TOpenFailure failure;
      ends.direct = tarnwick::cli::OpenDirect(command.output, failure);
      if (ends.direct < 0)
        return TOutcome{tarnwick::TOpenFailed{TEnd::kOutputDirect, failure}, true};
      ends.output = TOutputStream::Direct(ends.direct, command.output);
      break;
    }
    case TOutputWay::kReplaced: {
      tarnwick::TOpened<TOutputStream> out = TOutputStream::Replacing(command.output);
      if (!out.stream) return TOutcome{tarnwick::TOpenFailed{TEnd::kOutputFile, out.failure}};
      if (!tarnwick::cli::SameAsNamed(named[1], out.stream->ReplacedFile())) {
        return TOutcome{tarnwick::TOpenFailed{
            TEnd::kOutputFile, {TOpenFailure::TReason::kChanged, 0, {}}}};  // discarded unchanged
      }
      ends.output = std::move(out.stream);
      break;
    }
  }
  return std::nullopt;
}

// How the messages name the ends of `command`.
tarnwick::TNames Names(const TCommand& command) {
  return {command.input == "-" ? "standard input" : command.input,
          command.output == "-" ? "standard output" : command.output,
          std::string("To turn a file into Base64 text, use '") + kProgram + " encode'.",
          "To decode it as the format's rules read it, with warnings, use --lenient."};
}

// Says `outcome`: a failure on one line, each warning on a line of its own. Exit status 1 for a
// failure, else 0.
int Report(const TOutcome& outcome, const tarnwick::TNames& names) {
  const tarnwick::TWording words = tarnwick::Worded(outcome, names);
  if (!words.failure.empty()) {
    Say(tarnwick::Joined(words.failure, " "));
    return 1;
  }
  for (const std::string& w : words.glosses) Say("warning: " + w);
  for (const std::string& w : words.leftovers) Say("warning: " + w);
  return 0;
}

int Convert(const TCommand& command) {
  const tarnwick::TNames names = Names(command);
  TEnds ends;
  if (const std::optional<TOutcome> failed = Open(command, ends)) return Report(*failed, names);
  TInputStream& input = *ends.input;
  TOutputStream& output = *ends.output;
  ConsoleProgress progress(!command.quiet, input.SizeKnown() ? input.Size() - input.Position() : -1);
  TOutcome outcome = command.encode
                         ? tarnwick::EncodeFile(input, output, command.lineLength, progress, {},
                                                command.lf ? tarnwick::codec::TLineEnd::kLf
                                                           : tarnwick::codec::TLineEnd::kCrLf)
                         : tarnwick::DecodeFile(input, output, progress, {},
                                                command.lenient ? tarnwick::TDecodeRules::kLenient
                                                                : tarnwick::TDecodeRules::kStrict,
                                                tarnwick::TArmour::kSkipped);
  progress.Clear();
  // A device or pipe may report a failed write only when it is closed.
  if (const int error = ends.Finish(); error != 0 && outcome.Done()) {
    outcome.what = tarnwick::TWriteFailed{error};
    outcome.outputWritten = output.Position() > 0;
  }
  return Report(outcome, names);
}

}  // namespace

int tarnwick::cli::Main(const std::vector<std::string>& arguments) {
  const TCommand command = tarnwick::cli::ParseCommandLine(arguments);
  switch (command.action) {
    case TCommand::TAction::kHelp: return Print(tarnwick::cli::HelpText());
    case TCommand::TAction::kVersion: return Print(tarnwick::cli::VersionText(TARNWICK_VERSION));
    case TCommand::TAction::kUsageError: return UsageError(command.error);
    case TCommand::TAction::kConvert: break;
  }
  return Convert(command);
}
