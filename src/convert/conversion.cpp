#include "conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec.h"
#include "line_bar.h"
#include "line_breaks.h"
#include "line_length.h"
#include "line_writer.h"
#include "read_ahead.h"
#include "stream.h"

namespace tarnwick {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Reports `text`, discards the output and returns false.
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

// The end of every conversion: the input must still be what was read, then the output becomes the
// file's content and "DONE!" is shown.
bool Complete(TStream& in, TStream& out, TConvertUi& ui) {
  if (!in.Unchanged()) return ReadFailed(in, out, ui);
  if (!out.Commit()) {
    if (out.KeptAt().empty()) return WriteFailed(out, ui);
    // The file was being rewritten in place when that failed: it is incomplete now.
    ui.ShowMessage("Error writing to stream: " + out.ErrorString() + "\nThe output file " +
                       Quoted(out.Path()) + " is incomplete. The whole output was kept in " +
                       Quoted(out.KeptAt()) + ".",
                   TMessageKind::kError);
    return false;
  }
  ui.ShowMessage(kDoneMessage, TMessageKind::kInformation);
  return true;
}

enum class TChunkResult { kMore, kStop, kWriteFailed, kBadText };
enum class TLoopEnd { kEnd, kReadFailed, kWriteFailed, kBadText };

// Hands every chunk of the rest of `in` to `take(data, size)` until the input ends or `take` says
// otherwise. The read-ahead is gone when this returns, so the stream is the caller's again.
template <typename Take>
TLoopEnd EachChunk(TStream& in, std::int64_t chunkSize, Take take) {
  TReadAhead reader(in, chunkSize);
  for (;;) {
    const TReadAhead::Chunk chunk = reader.Next();
    if (chunk.size < 0) return TLoopEnd::kReadFailed;
    if (chunk.size == 0) return TLoopEnd::kEnd;
    switch (take(chunk.data, chunk.size)) {
      case TChunkResult::kMore: break;
      case TChunkResult::kStop: return TLoopEnd::kEnd;
      case TChunkResult::kWriteFailed: return TLoopEnd::kWriteFailed;
      case TChunkResult::kBadText: return TLoopEnd::kBadText;
    }
    if (chunk.size < chunkSize) return TLoopEnd::kEnd;
  }
}

// Reports a loop that ended in a failed read or write.
bool LoopFailed(TLoopEnd end, TStream& in, TStream& out, TConvertUi& ui) {
  return end == TLoopEnd::kReadFailed ? ReadFailed(in, out, ui) : WriteFailed(out, ui);
}

struct Location {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// Finds the line and column (from 1, in bytes) in the input file of character `index` of the joined
// text, reading `in` again from `start` in chunks of `chunkSize`. A line ends at LF, CR LF or a lone
// CR, also where a chunk ends between the CR and the LF.
std::optional<Location> Locate(TStream& in, std::int64_t start, std::int64_t index,
                               std::int64_t chunkSize) {
  if (!in.Seek(start)) return std::nullopt;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkSize));
  std::int64_t joined = 0;
  std::int64_t line = 1;
  std::int64_t column = 0;
  bool afterCr = false;
  for (;;) {
    const std::int64_t got = in.Read(chunk.data(), chunkSize);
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

// Whether the text from `start` looks like Base64 text at all: in its first 4 KiB, at most one byte in
// a hundred is neither an alphabet character, "=", nor white space or a line end. A text with a
// mistake in it does; a binary file or a letter does not.
bool LooksLikeBase64(TStream& in, std::int64_t start) {
  constexpr std::int64_t kSample = 4096;
  std::uint8_t sample[kSample];
  if (!in.Seek(start)) return true;
  const std::int64_t got = in.Read(sample, kSample);
  if (got <= 0) return true;
  std::int64_t foreign = 0;
  for (std::int64_t k = 0; k < got; ++k) {
    const std::uint8_t b = sample[k];
    const bool fits = b < 128 ? codec::TBase64::ClassOf(b) != codec::TBase64::INVALID_ENC : false;
    foreign += fits || b == 0 ? 0 : 1;
  }
  return foreign * 100 <= got;
}

}  // namespace

bool WriteWrapped(std::string_view text, TStream& out, std::int32_t lineLength, TConvertUi& ui) {
  if (!LineLengthValid(lineLength)) return false;
  ui.SetProgress(0.0f);
  TLineBar bar(ui, lineLength, static_cast<std::int64_t>(text.size()));
  TLineWriter writer(out, lineLength, TChunkSizes().write, bar);
  return writer.Put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) &&
         writer.Finish();
}

bool EncodeStream(TStream& in, TStream& out, std::int32_t lineLength, TConvertUi& ui,
                  const TChunkSizes& sizes) {
  if (!LineLengthValid(lineLength)) {
    return Fail(out, ui, InvalidLineLengthMessage(std::to_string(lineLength)));
  }
  ui.SetProgress(0.0f);
  // The text's length, or -1 when the file does not tell its size: the bar then jumps at the end.
  const std::int64_t remaining = std::max<std::int64_t>(in.Size() - in.Position(), 0);
  TLineBar bar(ui, lineLength, in.SizeKnown() ? (remaining + 2) / 3 * 4 : -1);
  TLineWriter writer(out, lineLength, sizes.write, bar);
  const codec::Kernel& kernel = codec::ActiveKernel();
  std::unique_ptr<std::uint8_t[]> text;  // for lines that split groups
  if (!writer.LinesHoldWholeGroups()) text.reset(new std::uint8_t[static_cast<std::size_t>(sizes.encode / 3 * 4)]);
  const TLoopEnd end = EachChunk(in, sizes.encode, [&](const std::uint8_t* data, std::int64_t got) {
    const auto whole = static_cast<std::size_t>(got - got % 3);
    bool ok = true;
    if (text) {
      kernel.encode(data, whole, text.get());
      ok = writer.Put(text.get(), whole / 3 * 4);
    } else {
      ok = writer.PutEncoded(kernel, data, whole);
    }
    if (ok && whole < static_cast<std::size_t>(got)) {  // the last one or two bytes, padded
      std::uint8_t group[4];
      codec::TBase64::encode3to4(data, static_cast<std::int64_t>(whole), static_cast<std::int32_t>(got % 3),
                          group, 0, codec::TBase64::DONT_BREAK_LINES);
      ok = writer.Put(group, 4);
    }
    return ok ? TChunkResult::kMore : TChunkResult::kWriteFailed;
  });
  if (end != TLoopEnd::kEnd) return LoopFailed(end, in, out, ui);
  if (!writer.Finish()) return WriteFailed(out, ui);
  return Complete(in, out, ui);
}

bool DecodeStream(TStream& in, TStream& out, TConvertUi& ui, const TChunkSizes& sizes) {
  const std::int64_t start = in.Position();
  const float total = static_cast<float>(std::max<std::int64_t>(in.Size() - start, 1));
  codec::TBase64Decoder decoder;
  const std::unique_ptr<std::uint8_t[]> bytes(
      new std::uint8_t[codec::TBase64Decoder::MaxOutput(static_cast<std::size_t>(sizes.decode))]);
  std::int64_t read = 0;
  const TLoopEnd end = EachChunk(in, sizes.decode, [&](std::uint8_t* data, std::int64_t got) {
    read += got;
    const std::size_t kept = StripLineBreaks(data, static_cast<std::size_t>(got));
    const std::size_t produced = decoder.Feed(data, kept, bytes.get());
    if (decoder.Failed()) return TChunkResult::kBadText;
    if (!out.WriteBytes(bytes.get(), static_cast<std::int64_t>(produced))) {
      return TChunkResult::kWriteFailed;
    }
    if (in.SizeKnown()) ui.SetProgress(static_cast<float>(read) / total);
    return decoder.Stopped() ? TChunkResult::kStop : TChunkResult::kMore;
  });
  if (end == TLoopEnd::kBadText) {
    const codec::TDecodeError& error = decoder.Error();
    std::string where;
    if (const auto at = Locate(in, start, error.position, sizes.decode)) {
      where = "\nThat is line " + std::to_string(at->line) + ", column " + std::to_string(at->column) +
              " of the input file " + Quoted(in.Path()) + ".";
    }
    if (const std::string hint = ui.NotBase64Hint(); !hint.empty() && !LooksLikeBase64(in, start)) {
      where += "\n" + hint;
    }
    if (DebugLogEnabled()) DebugLog(error.Text());
    return Fail(out, ui, error.Text() + where);
  }
  if (end != TLoopEnd::kEnd) return LoopFailed(end, in, out, ui);
  ui.SetProgress(1.0f);
  return Complete(in, out, ui);
}

}  // namespace tarnwick
