// SPDX-License-Identifier: MIT
// tarnwick-convert: the conversion of the window as a Unix tool (see HelpText in command_line.cpp).
//
// Silent on success. Each error is one line on standard error, "tarnwick-convert: " and then what
// failed, the path and the system's reason. Exit status 0 on success, 1 when the conversion failed,
// 2 for wrong usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "conversion.h"
#include "file_kind.h"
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
// second, cleared at the end: the share done, the bytes and the rate for an input of known size; the
// bytes read and the rate for one whose size is not known (a pipe). The clock is read only where the
// line can show (reading it first costs page faults that a short run notices).
class ConsoleProgress final : public tarnwick::TProgress {
 public:
  // `inputSize` the bytes to convert, or -1 when the input does not tell.
  ConsoleProgress(bool progress, std::int64_t inputSize)
      : progress_(progress && isatty(STDERR_FILENO) == 1), size_(inputSize),
        start_(progress_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point()) {}

  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

  void InputRead(std::int64_t bytes) override {
    if (!progress_ || size_ >= 0) return;
    const auto now = std::chrono::steady_clock::now();
    // A chunk is read many times a second: the line is redrawn five times a second at most.
    if (shown_ && now - drawn_ < std::chrono::milliseconds(200)) return;
    const double seconds = Seconds(now);
    if (seconds < 1.0) return;
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::fprintf(stderr, "\r%s: %.1f MiB  %.1f MiB/s\033[K", kProgram, mib, mib / seconds);
    drawn_ = now;
    shown_ = true;
  }

 protected:
  void DrawProgress(float value) override {
    if (!progress_ || size_ < 0 || value >= 1.0f) return;
    const double seconds = Seconds(std::chrono::steady_clock::now());
    if (seconds < 1.0) return;
    const double done = static_cast<double>(value) * static_cast<double>(size_);
    const double mib = 1024.0 * 1024.0;
    std::fprintf(stderr, "\r%s: %3d%%  %.0f of %.0f MiB  %.0f MiB/s\033[K", kProgram,
                 static_cast<int>(value * 100.0f), done / mib, static_cast<double>(size_) / mib,
                 done / mib / seconds);
    shown_ = true;
  }

 private:
  double Seconds(std::chrono::steady_clock::time_point now) const {
    return std::chrono::duration<double>(now - start_).count();
  }

  const bool progress_;
  const std::int64_t size_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
  bool shown_ = false;
};

// One line on standard error: the program's name, then `text`.
void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

std::string OpenFailure(const std::string& path, const TOpenFailure& failure, bool output) {
  return (output ? "Cannot create the output file " : "Cannot open the input file ") + Quoted(path) + ": " +
         tarnwick::OpenFailureReason(failure);
}

// What one kind of gloss is, as the subject of a sentence: of one (`one`) or of several.
std::string GlossSubject(tarnwick::codec::TGloss kind, bool one) {
  using tarnwick::codec::TGloss;
  const std::string character = one ? "character" : "characters";
  switch (kind) {
    case TGloss::kDroppedAtEnd: return character + " of an incomplete group at the end";
    case TGloss::kIgnoredAfterEnd: return character + " after the \"=\" that ends the text";
    case TGloss::kAfterThirdEquals: return character + " after a \"=\" in the third place of a group";
    case TGloss::kEqualsAsValue: return "\"=\" in the first or second place of a group";
    case TGloss::kHighCode: return character + " of code 128 or more";
  }
  return {};
}

// What the decoding did with one kind of gloss, after its subject.
std::string GlossVerb(tarnwick::codec::TGloss kind, bool one) {
  using tarnwick::codec::TGloss;
  switch (kind) {
    case TGloss::kDroppedAtEnd: return one ? "was dropped" : "were dropped";
    case TGloss::kIgnoredAfterEnd:
    case TGloss::kAfterThirdEquals: return one ? "was ignored" : "were ignored";
    case TGloss::kEqualsAsValue: return one ? "was read as a value" : "were read as values";
    case TGloss::kHighCode: return one ? "was read by its low seven bits" : "were read by their low seven bits";
  }
  return {};
}

// "line L, column C of the input file IN", or nothing where the place was not found.
std::string GlossPlace(const tarnwick::TGlossed& g, const TInputStream& in) {
  if (!g.place) return {};
  // Appended piece by piece here and below: GCC 12 warns falsely (-Wrestrict) about "literal" + string.
  std::string text = "line ";
  text += std::to_string(g.place->line);
  text += ", column ";
  text += std::to_string(g.place->column);
  text += " of the input file ";
  text += Quoted(in.Path());
  return text;
}

// The warning for a gloss of a decoding that succeeded: how many, what became of them, where the first
// stands.
std::string GlossWarning(const tarnwick::TGlossed& g, const TInputStream& in) {
  const bool one = g.count == 1;
  std::string text = "warning: ";
  text += std::to_string(g.count);
  text += ' ';
  text += GlossSubject(g.kind, one);
  text += ' ';
  text += GlossVerb(g.kind, one);
  const std::string place = GlossPlace(g, in);
  if (!place.empty()) {
    text += one ? " (at " : " (the first at ";
    text += place;
    text += ')';
  }
  text += '.';
  return text;
}

// The errors of a decoding that --strict failed, one line for each kind of gloss in the order of their
// places, the last one saying what became of the output.
std::vector<std::string> GlossErrors(const TOutcome& o, const TInputStream& in, const TOutputStream& out) {
  std::vector<const tarnwick::TGlossed*> glossed;
  for (const tarnwick::TGlossed& g : o.glossed) glossed.push_back(&g);
  std::sort(glossed.begin(), glossed.end(),
            [](const tarnwick::TGlossed* a, const tarnwick::TGlossed* b) { return a->position < b->position; });
  std::vector<std::string> lines;
  for (const tarnwick::TGlossed* g : glossed) {
    const std::string place = GlossPlace(*g, in);
    std::string line = "Not strict Base64 text (--strict): ";
    if (g->kind == tarnwick::codec::TGloss::kDroppedAtEnd) {
      line += "an incomplete group at the end";
    } else {
      line += "a ";
      line += GlossSubject(g->kind, true);
    }
    if (!place.empty()) {
      line += ", at ";
      line += place;
    }
    line += '.';
    lines.push_back(line);
  }
  std::string& last = lines.back();
  last += o.outputDirect ? " Part of the output may already be in " : " The output file ";
  last += Quoted(out.Path());
  last += o.outputDirect ? "." : " was not changed.";
  return lines;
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
    case TKind::kGlossedOver: {
      std::string lines;
      for (const std::string& line : GlossErrors(o, in, out)) {
        if (!lines.empty()) lines += std::string("\n") + kProgram + ": ";
        lines += line;
      }
      return lines;
    }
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
        case TOutput::kUnchanged: what += " The output file " + path + " was not changed."; break;
        case TOutput::kNotDurable:
          what +=
              " The output file " + path + " was replaced, but the change may not survive a crash.";
          break;
        case TOutput::kAttributesLost:
          what += " The output file " + path +
                  " holds the whole output, but lost its set-id bits or capabilities.";
          break;
        case TOutput::kIncomplete:
          what += " The output file " + path + " is incomplete; the whole output is in " +
                  Quoted(r.keptAt) + ".";
          break;
        case TOutput::kWrittenElsewhere:
          what += " The file that " + path +
                  " named holds the whole output, but the path may no longer lead to it; "
                  "the whole output is also in " +
                  Quoted(r.keptAt) + ".";
          break;
      }
      // Every file that stays is named.
      const bool named = r.output == TOutput::kIncomplete || r.output == TOutput::kWrittenElsewhere;
      if (!r.keptAt.empty() && !named) what += " The whole output is in " + Quoted(r.keptAt) + ".";
      if (!r.displaced.empty()) {
        what += " What was at " + path + " before is now " + Quoted(r.displaced) + ".";
      }
      if (!r.leftover.empty()) {
        what += " The file " + Quoted(r.leftover) +
                " could not be removed: " + SystemReason(r.leftoverError) + ".";
      }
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

// Where the output goes, decided once from OUT.
enum class TOutputWay {
  kStandardOutput,  // "-": written as the conversion goes
  kDirect,          // a character device or a pipe (/dev/null, a FIFO): there is no file to replace,
                    // so it is opened as it stands and written as the conversion goes, as cat would
  kReplaced,        // a file, or nothing yet: replaced once the whole output is on disk
};

TOutputWay WayOf(const std::string& output) {
  if (output == "-") return TOutputWay::kStandardOutput;
  struct stat st {};
  const bool device = output.find('\0') == std::string::npos && stat(output.c_str(), &st) == 0 &&
                      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
  return device ? TOutputWay::kDirect : TOutputWay::kReplaced;
}

// Opens the device or pipe `path` for writing, without truncating or creating anything, and without
// waiting for a reader: a pipe that nobody reads fails at once (waiting could last forever). Returns
// the descriptor, blocking from then on, or -1 with `failure` set to the error line.
int OpenDirect(const std::string& path, std::string& failure) {
  const std::string what = "Cannot open the output " + Quoted(path) + ": ";
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    const bool pipe = error == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    failure = what + (pipe ? "no process has the pipe open for reading" : SystemReason(error));
    return -1;
  }
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failure = what + SystemReason(errno);
  } else if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    // Something else took its place since WayOf looked, a file say: that is never written in place.
    failure = what + "it changed while it was opened";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// The two ends of a conversion.
struct TEnds {
  std::unique_ptr<TInputStream> input;
  std::unique_ptr<TOutputStream> output;
  int direct = -1;      // the descriptor of a device or pipe opened for the output, for Finish()
  std::string failure;  // when an end could not be opened: the error line

  // Closes the device or pipe opened for the output: false, with `failure` set, when that fails.
  bool Finish() {
    if (direct < 0) return true;
    const int fd = std::exchange(direct, -1);
    if (close(fd) == 0) return true;
    failure = "Error writing to stream: " + SystemReason(errno) + ". Part of the output may already be in " +
              Quoted(output->Path()) + ".";
    return false;
  }
  ~TEnds() { Finish(); }
  TEnds() = default;
  TEnds(const TEnds&) = delete;
  TEnds& operator=(const TEnds&) = delete;
};

// Opens the input and the output of `command`: the one place that asks for streams.
void Open(const TCommand& command, TEnds& ends) {
  tarnwick::TOpened<TInputStream> in =
      command.input == "-" ? tarnwick::TOpened<TInputStream>{TInputStream::FromDescriptor(STDIN_FILENO, "standard input"), {}}
                           : TInputStream::OpenOrPipe(command.input);
  if (!in.stream) {
    ends.failure = OpenFailure(command.input, in.failure, false);
    return;
  }
  ends.input = std::move(in.stream);
  switch (WayOf(command.output)) {
    case TOutputWay::kStandardOutput:
      ends.output = TOutputStream::Direct(STDOUT_FILENO, "standard output");
      break;
    case TOutputWay::kDirect:
      ends.direct = OpenDirect(command.output, ends.failure);
      if (ends.direct >= 0) ends.output = TOutputStream::Direct(ends.direct, command.output);
      break;
    case TOutputWay::kReplaced: {
      tarnwick::TOpened<TOutputStream> out = TOutputStream::Replacing(command.output);
      if (!out.stream) ends.failure = OpenFailure(command.output, out.failure, true);
      ends.output = std::move(out.stream);
      break;
    }
  }
}

// /dev/fd/N and /proc/self/fd/N name the caller's descriptor N: one the caller did not have open is
// refused as a shell would refuse it, before the program opens anything that could take its number.
std::string CallersDescriptorsFailure(const TCommand& command) {
  for (const bool output : {false, true}) {
    const std::string& path = output ? command.output : command.input;
    const int fd = tarnwick::NamedDescriptor(path);
    if (fd >= 0 && fcntl(fd, F_GETFD) < 0) {
      return OpenFailure(path, {TOpenFailure::TReason::kSystem, EBADF, {}}, output);
    }
  }
  return {};
}

int Convert(const TCommand& command) {
  if (const std::string failure = CallersDescriptorsFailure(command); !failure.empty()) {
    Say(failure);
    return 1;
  }
  TEnds ends;
  Open(command, ends);
  if (!ends.output) {
    Say(ends.failure);
    return 1;
  }
  TInputStream& input = *ends.input;
  TOutputStream& output = *ends.output;
  ConsoleProgress progress(!command.quiet, input.SizeKnown() ? input.Size() - input.Position() : -1);
  const TOutcome outcome =
      command.encode
          ? tarnwick::EncodeFile(input, output, static_cast<std::uint32_t>(command.lineLength), progress)
          : tarnwick::DecodeFile(input, output, progress, {},
                                 command.strict ? tarnwick::TDecodeRules::kStrict : tarnwick::TDecodeRules::kLenient);
  progress.Clear();
  if (outcome.kind != TOutcome::TKind::kDone) {
    Say(Failure(outcome, input, output));
    return 1;
  }
  if (!ends.Finish()) {
    Say(ends.failure);
    return 1;
  }
  for (const tarnwick::TGlossed& g : outcome.glossed) Say(GlossWarning(g, input));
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
    case TCommand::TAction::kVersion: return Print(tarnwick::cli::VersionText(TARNWICK_VERSION));
    case TCommand::TAction::kUsageError: return UsageError(command.error);
    case TCommand::TAction::kConvert: break;
  }
  return Convert(command);
}
