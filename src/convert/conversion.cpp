#include "conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base64_decoder.h"
#include "debuglog.h"
#include "kernels.h"
#include "line_breaks.h"
#include "stream.h"
#include "tbase64.h"

namespace tarnwick {
namespace {

// Sizes (see bench/compare.sh): the input is read ahead on a second thread in chunks of a few
// hundred KiB, large enough that handing a chunk over costs little, small enough to stay in the
// caches; the output buffer stays in the L2 cache between the codec and the write. Each buffer page
// costs a fault when first touched, so the buffers are no larger than that. Encode reads whole
// 64-character lines (48 bytes each) per chunk: a multiple of 3, so that only the last chunk of a
// file ends in a partial group.
constexpr std::int64_t kEncodeChunk = 48 * 8192;
constexpr std::int64_t kDecodeChunk = 512 * 1024;
constexpr std::size_t kWriteBuffer = 256 * 1024;
constexpr std::uint8_t kCrLf[2] = {13, 10};

// A buffer of `size` bytes left uninitialised: every byte is written before it is read.
std::unique_ptr<std::uint8_t[]> Buffer(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

// Reads a stream from start to end in chunks on a second thread, a few chunks ahead of the caller, so
// that copying the file in overlaps with the codec and the writes. The caller sees exactly the chunks
// of a plain loop of in.Read(chunk): all but the last full, then a short or empty one, or -1 for a
// failed read. The stream belongs to the reader until the ReadAhead is gone (the destructor stops and
// joins it); it may have read past the chunk the caller stopped at. Where no thread can be started it
// reads in the caller's thread.
class ReadAhead {
 public:
  struct Chunk {
    std::uint8_t* data;  // the caller's until it takes the next chunk
    std::int64_t size;   // bytes in data; 0 at the end; -1 when the read failed
  };

  ReadAhead(TStream& in, std::int64_t chunk) : in_(in), chunk_(chunk) {
    for (auto& b : buffers_) b = Buffer(static_cast<std::size_t>(chunk));
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // no thread: Next() reads for itself
    }
  }

  ~ReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk. It stays valid until the next call; the one before it is given back.
  Chunk Next() {
    if (!thread_.joinable()) {
      if (done_) return {nullptr, 0};
      const std::int64_t got = in_.Read(buffers_[0].get(), chunk_);
      done_ = got < chunk_;
      return {buffers_[0].get(), got};
    }
    std::unique_lock lock(mutex_);
    if (holding_) {
      holding_ = false;
      ++released_;
      // A waiting reader is woken only when half the buffers are free: half the thread switches.
      if (readerWaits_ && produced_ - released_ <= kSlots / 2) room_.notify_one();
    }
    ready_.wait(lock, [this] { return taken_ < produced_ || done_; });
    if (taken_ == produced_) return {nullptr, 0};
    const std::size_t slot = taken_++ % kSlots;
    holding_ = true;
    return {buffers_[slot].get(), sizes_[slot]};
  }

 private:
  static constexpr std::size_t kSlots = 4;

  void Run() {
    for (std::size_t k = 0;; ++k) {
      {
        std::unique_lock lock(mutex_);
        if (produced_ - released_ == kSlots) {
          readerWaits_ = true;
          room_.wait(lock, [this] { return stop_ || produced_ - released_ <= kSlots / 2; });
          readerWaits_ = false;
        }
        if (stop_) return;
      }
      const std::size_t slot = k % kSlots;
      const std::int64_t got = in_.Read(buffers_[slot].get(), chunk_);
      {
        const std::lock_guard lock(mutex_);
        sizes_[slot] = got;
        ++produced_;
        done_ = got < chunk_;
      }
      ready_.notify_one();
      if (got < chunk_) return;
    }
  }

  TStream& in_;
  const std::int64_t chunk_;
  std::array<std::unique_ptr<std::uint8_t[]>, kSlots> buffers_;
  std::array<std::int64_t, kSlots> sizes_{};
  std::mutex mutex_;
  std::condition_variable ready_;  // a chunk was read
  std::condition_variable room_;   // a buffer came back, or stop
  std::size_t produced_ = 0;       // chunks read
  std::size_t taken_ = 0;          // chunks handed out
  std::size_t released_ = 0;       // chunks given back
  bool holding_ = false;           // the caller holds chunk taken_ - 1
  bool readerWaits_ = false;       // the reader waits for free buffers
  bool done_ = false;              // the last chunk is read
  bool stop_ = false;
  std::thread thread_;
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

bool Fail(TStream& out, TConvertUi& ui, const std::string& text) {
  out.Discard();
  ui.ShowMessage(text + "\nThe output file " + Quoted(out.Path()) + " was not changed.",
                 TMessageKind::kError);
  return false;
}

bool WriteFailed(TStream& out, TConvertUi& ui) {
  return Fail(out, ui, "Error writing to stream: " + out.ErrorString());
}

bool ReadFailed(const TStream& in, TStream& out, TConvertUi& ui) {
  return Fail(out, ui, "Error reading from stream: " + in.ErrorString() + "\nInput file: " +
                           Quoted(in.Path()) + ".");
}

// Checks that the input is still what was read, then makes the output the file's content.
bool Finish(TStream& in, TStream& out, TConvertUi& ui) {
  if (!in.Unchanged()) return ReadFailed(in, out, ui);
  if (out.Commit()) return true;
  if (out.KeptAt().empty()) return Fail(out, ui, "Error writing to stream: " + out.ErrorString());
  // The file was being rewritten in place when that failed: it is incomplete now.
  ui.ShowMessage("Error writing to stream: " + out.ErrorString() + "\nThe output file " +
                     Quoted(out.Path()) + " is incomplete. The whole output was kept in " +
                     Quoted(out.KeptAt()) + ".",
                 TMessageKind::kError);
  return false;
}

// Collects the text into lines of n characters (0: one line) with CR LF, in a buffer that is written
// out whenever it fills. After each line but the last, the bar moves to
// (1 / (2 * total)) * (2 * characters written so far), computed in single precision as a float sum.
// With a total of -1 (not known) the bar stays until Finish().
class LineWriter {
 public:
  LineWriter(TStream& out, std::int64_t lineLength, std::int64_t totalChars, TConvertUi& ui)
      : out_(out), ui_(ui), n_(lineLength), total_(totalChars),
        inverse_(1.0f / static_cast<float>(2 * totalChars)), buffer_(Buffer(kWriteBuffer)) {
    // The float sum of 2n steps stays exact while it is below 2^(24 + the trailing zero bits of 2n).
    if (n_ > 0) {
      exactLimit_ = std::int64_t{1} << (24 + std::countr_zero(static_cast<std::uint64_t>(2 * n_)));
    }
  }

  // Appends `count` characters of text.
  bool Put(const std::uint8_t* text, std::size_t count) {
    while (count > 0) {
      const std::size_t take =
          n_ == 0 ? count : std::min(count, static_cast<std::size_t>(n_ - column_));
      if (!Append(text, take)) return false;
      text += take;
      count -= take;
      if (!Advance(take)) return false;
    }
    return true;
  }

  // True when PutEncoded may be used: every line holds whole groups.
  bool EncodesInPlace() const noexcept { return n_ % 4 == 0; }

  // Appends the text of `count` bytes (a multiple of 3), encoding them straight into the buffer, whole
  // lines at a time where it can. Only when EncodesInPlace().
  bool PutEncoded(const codec::Kernel& kernel, const std::uint8_t* bytes, std::size_t count) {
    const auto n = static_cast<std::size_t>(n_);
    const std::size_t lineBytes = n / 4 * 3;
    while (count > 0) {
      if (n > 0 && column_ == 0 && count >= lineBytes) {
        if (kWriteBuffer - used_ < n + 2 && used_ > 0 && !Flush()) return false;
        const std::size_t lines = std::min(count / lineBytes, (kWriteBuffer - used_) / (n + 2));
        if (lines > 0) {
          kernel.encodeLines(bytes, lineBytes, lines, buffer_.get() + used_);
          used_ += lines * (n + 2);
          bytes += lines * lineBytes;
          count -= lines * lineBytes;
          LinesDone(static_cast<std::int64_t>(lines));
          continue;
        }
      }
      // Part of a line: up to the line's end, the input's end or the buffer's end, in whole groups.
      std::size_t chars = count / 3 * 4;
      if (n > 0) chars = std::min(chars, n - static_cast<std::size_t>(column_));
      chars = std::min(chars, (kWriteBuffer - used_) / 4 * 4);
      if (chars == 0) {
        if (!Flush()) return false;
        continue;
      }
      kernel.encode(bytes, chars / 4 * 3, buffer_.get() + used_);
      used_ += chars;
      bytes += chars / 4 * 3;
      count -= chars / 4 * 3;
      if (!Advance(chars)) return false;
    }
    return true;
  }

  // Ends the last line and writes out what is buffered; the bar goes to 1.
  bool Finish() {
    if ((n_ == 0 || column_ > 0 || emitted_ == 0) && !Append(kCrLf, 2)) return false;
    if (!Flush()) return false;
    ui_.SetProgress(1.0f);
    return true;
  }

 private:
  // Counts `chars` characters just appended; when they fill the line, ends it with CR LF and, unless
  // it is the last line, moves the bar.
  bool Advance(std::size_t chars) {
    column_ += static_cast<std::int64_t>(chars);
    emitted_ += static_cast<std::int64_t>(chars);
    if (n_ == 0 || column_ != n_) return true;
    if (!Append(kCrLf, 2)) return false;
    column_ = 0;
    if (emitted_ < total_) LineDone();
    return true;
  }

  void LineDone() {
    written_ += static_cast<float>(2 * n_);
    if (exactLimit_ > 0) {
      exactWritten_ += 2 * n_;
      if (exactWritten_ > exactLimit_) exactLimit_ = 0;  // the float sum may round from here on
    }
    const float p = inverse_ * written_;
    if (DebugLogEnabled()) {
      char text[32];
      std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(p));
      DebugLog(text);
    }
    const int percent = static_cast<int>(p * 100.0f);
    if (percent != percent_) {  // SetProgress would do nothing else
      percent_ = percent;
      ui_.SetProgress(p);
    }
  }

  // `lines` whole lines were just appended (emitted_ not yet counted).
  void LinesDone(std::int64_t lines) {
    std::int64_t steps = lines;  // lines ending before the text's end move the bar
    if (emitted_ + lines * n_ >= total_) steps = std::max<std::int64_t>((total_ - 1 - emitted_) / n_, 0);
    emitted_ += lines * n_;
    // While the sum is exact, the bar's value after the last of these lines is known at once; when it
    // shows the same percentage as now, and no log listens, none of the steps changes anything.
    if (exactLimit_ > 0 && exactWritten_ + steps * 2 * n_ <= exactLimit_ && !DebugLogEnabled()) {
      const std::int64_t end = exactWritten_ + steps * 2 * n_;
      const float p = inverse_ * static_cast<float>(end);
      if (static_cast<int>(p * 100.0f) == percent_) {
        exactWritten_ = end;
        written_ = static_cast<float>(end);
        return;
      }
    }
    for (std::int64_t k = 0; k < steps; ++k) LineDone();
  }

  bool Append(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      if (used_ == kWriteBuffer && !Flush()) return false;
      const std::size_t take = std::min(count, kWriteBuffer - used_);
      std::copy_n(bytes, take, buffer_.get() + used_);
      used_ += take;
      bytes += take;
      count -= take;
    }
    return true;
  }

  bool Flush() {
    const bool ok = out_.WriteBytes(buffer_.get(), static_cast<std::int64_t>(used_));
    used_ = 0;
    return ok;
  }

  TStream& out_;
  TConvertUi& ui_;
  const std::int64_t n_;
  const std::int64_t total_;
  const float inverse_;
  float written_ = 0.0f;
  std::int64_t exactWritten_ = 0;  // written_ as an integer while exactLimit_ > 0
  std::int64_t exactLimit_ = 0;    // 0 once the float sum may have rounded
  int percent_ = -1;               // the percentage of the last value passed to the bar
  std::int64_t column_ = 0;
  std::int64_t emitted_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
};

struct Location {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// Finds the line and column (from 1, in bytes) in the input file of character `index` of the joined
// text, reading `in` again from `start`. A line ends at LF, CR LF or a lone CR.
std::optional<Location> Locate(TStream& in, std::int64_t start, std::int64_t index) {
  if (!in.Seek(start)) return std::nullopt;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kDecodeChunk));
  std::int64_t joined = 0;
  std::int64_t line = 1;
  std::int64_t column = 0;
  bool afterCr = false;
  for (;;) {
    const std::int64_t got = in.Read(chunk.data(), kDecodeChunk);
    if (got <= 0) return std::nullopt;
    for (std::int64_t k = 0; k < got; ++k) {
      const std::uint8_t b = chunk[static_cast<std::size_t>(k)];
      if (b == 10 || b == 13) {
        if (!(b == 10 && afterCr)) ++line;
        column = 0;
        afterCr = b == 13;
        continue;
      }
      afterCr = false;
      ++column;
      if (b == 0) continue;
      if (joined++ == index) return Location{line, column};
    }
  }
}

}  // namespace

std::string NegativeLengthMessage(std::string_view typed) {
  // A number past the 32-bit range wraps to a negative one: say so in the user's own terms.
  const std::size_t first = typed.find_first_not_of(" \t\n\v\f\r");
  const bool minus = first != std::string_view::npos && typed[first] == '-';
  return "The line length \"" + std::string(typed) + (minus ? "\" is negative." : "\" is too large.") +
         " Please enter 0 or more characters per line (0 writes the whole text on one line).";
}

void TConvertUi::SetProgress(float value) {
  const int percent = static_cast<int>(value * 100.0f);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  DrawProgress(value);
}

bool WriteWrapped(std::string_view text, TStream& out, std::int32_t lineLength, TConvertUi& ui) {
  if (lineLength < 0) return false;
  ui.SetProgress(0.0f);
  LineWriter writer(out, lineLength, static_cast<std::int64_t>(text.size()), ui);
  return writer.Put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) &&
         writer.Finish();
}

bool EncodeStream(TStream& in, TStream& out, std::int32_t lineLength, TConvertUi& ui) {
  if (lineLength < 0) return Fail(out, ui, NegativeLengthMessage(std::to_string(lineLength)));
  ui.SetProgress(0.0f);
  // The text's length, or -1 when the file does not tell its size: the bar then jumps at the end.
  const std::int64_t remaining = std::max<std::int64_t>(in.Size() - in.Position(), 0);
  LineWriter writer(out, lineLength, in.SizeKnown() ? (remaining + 2) / 3 * 4 : -1, ui);
  const codec::Kernel& kernel = codec::ActiveKernel();
  std::unique_ptr<std::uint8_t[]> text;  // for lines that split groups
  if (!writer.EncodesInPlace()) text = Buffer(static_cast<std::size_t>(kEncodeChunk / 3 * 4));
  std::optional<ReadAhead> reader(std::in_place, in, kEncodeChunk);
  for (;;) {
    const ReadAhead::Chunk chunk = reader->Next();
    const std::int64_t got = chunk.size;
    if (got < 0) {
      reader.reset();
      return ReadFailed(in, out, ui);
    }
    if (got == 0) break;
    const auto whole = static_cast<std::size_t>(got - got % 3);
    bool ok = true;
    if (text) {
      kernel.encode(chunk.data, whole, text.get());
      ok = writer.Put(text.get(), whole / 3 * 4);
    } else {
      ok = writer.PutEncoded(kernel, chunk.data, whole);
    }
    if (ok && whole < static_cast<std::size_t>(got)) {  // the last one or two bytes, padded
      std::uint8_t group[4];
      TBase64::encode3to4(chunk.data, static_cast<std::int64_t>(whole),
                          static_cast<std::int32_t>(got % 3), group, 0, TBase64::DONT_BREAK_LINES);
      ok = writer.Put(group, 4);
    }
    if (!ok) {
      reader.reset();
      return WriteFailed(out, ui);
    }
    if (got < kEncodeChunk) break;
  }
  reader.reset();
  if (!writer.Finish()) return WriteFailed(out, ui);
  if (!Finish(in, out, ui)) return false;
  ui.ShowMessage(kDoneMessage, TMessageKind::kInformation);
  return true;
}

bool DecodeStream(TStream& in, TStream& out, TConvertUi& ui) {
  const std::int64_t start = in.Position();
  const float total = static_cast<float>(std::max<std::int64_t>(in.Size() - start, 1));
  codec::TBase64Decoder decoder;
  const auto bytes = Buffer(codec::TBase64Decoder::MaxOutput(static_cast<std::size_t>(kDecodeChunk)));
  std::optional<ReadAhead> reader(std::in_place, in, kDecodeChunk);
  std::int64_t read = 0;
  while (!decoder.Stopped()) {
    const ReadAhead::Chunk chunk = reader->Next();
    const std::int64_t got = chunk.size;
    if (got < 0) {
      reader.reset();
      return ReadFailed(in, out, ui);
    }
    if (got == 0) break;
    read += got;
    const std::size_t kept = StripLineBreaks(chunk.data, static_cast<std::size_t>(got));
    const std::size_t produced = decoder.Feed(chunk.data, kept, bytes.get());
    if (decoder.Failed()) {
      reader.reset();
      const TDecodeError& error = decoder.Error();
      std::string where;
      if (const auto at = Locate(in, start, error.position)) {
        where = "\nThat is line " + std::to_string(at->line) + ", column " +
                std::to_string(at->column) + " of the input file " + Quoted(in.Path()) + ".";
      }
      if (DebugLogEnabled()) DebugLog(error.Text());
      return Fail(out, ui, error.Text() + where);
    }
    if (!out.WriteBytes(bytes.get(), static_cast<std::int64_t>(produced))) {
      reader.reset();
      return WriteFailed(out, ui);
    }
    if (in.SizeKnown()) ui.SetProgress(static_cast<float>(read) / total);
  }
  reader.reset();
  ui.SetProgress(1.0f);
  if (!Finish(in, out, ui)) return false;
  ui.ShowMessage(kDoneMessage, TMessageKind::kInformation);
  return true;
}

}  // namespace tarnwick
