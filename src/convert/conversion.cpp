// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec.h"
#include "file_kind.h"
#include "line_bar.h"
#include "line_length.h"
#include "line_writer.h"
#include "read_ahead.h"
#include "stream.h"
#include "text_position.h"

namespace tarnwick {
namespace {

// Reports `text`, discards the output and returns false.
bool Fail(TStream& out, TConvertUi& ui, const std::string& text) {
  out.Discard();
  ui.ShowMessage(text + (out.WritesDirectly()
                             ? "\nPart of the output may already be in " + Quoted(out.Path()) + "."
                             : "\nThe output file " + Quoted(out.Path()) + " was not changed."),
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

// Finds the place in the input file of character `index` of the joined text, reading `in` again from
// `start` in chunks of `chunkSize`.
std::optional<TTextPosition> Locate(TStream& in, std::int64_t start, std::int64_t index,
                                    std::int64_t chunkSize) {
  if (!in.Seek(start)) return std::nullopt;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkSize));
  TTextPositions positions;
  for (;;) {
    const std::int64_t got = in.Read(chunk.data(), chunkSize);
    if (got <= 0) return std::nullopt;
    if (auto at = positions.Find(chunk.data(), static_cast<std::size_t>(got), index)) return at;
  }
}

// Whether a text looks like Base64 text at all, from its first bytes (up to kSample): one byte, or at
// most one in a hundred, is neither an alphabet character, "=", nor white space or a line end. A text
// with a mistake in it does; a binary file or a letter does not.
constexpr std::size_t kSample = 4096;

bool LooksLikeBase64(const std::uint8_t* sample, std::size_t n) {
  std::size_t foreign = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t b = sample[k];
    const bool fits = b < 128 && codec::TBase64::ClassOf(b) != codec::TBase64::INVALID_ENC;
    foreign += fits || b == 0 ? 0 : 1;
  }
  return foreign <= std::max<std::size_t>(1, n / 100);
}

// The first bytes of the input from `start`, read again.
std::vector<std::uint8_t> Sample(TStream& in, std::int64_t start) {
  std::vector<std::uint8_t> sample(kSample);
  const std::int64_t got = in.Seek(start) ? in.Read(sample.data(), static_cast<std::int64_t>(kSample)) : 0;
  sample.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return sample;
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
  codec::TBase64Decoder decoder(codec::TLineBreaks::kJoined);
  const auto chunkSize = static_cast<std::size_t>(sizes.decode);
  const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[codec::TBase64Decoder::MaxOutput(chunkSize)]);
  // A file that cannot be read again (a pipe) is followed on the way, so that a bad character can
  // still be placed: each chunk as it came, the lines before it, and the text's first bytes.
  const bool followed = !in.Seekable();
  std::unique_ptr<std::uint8_t[]> raw(followed ? new std::uint8_t[chunkSize] : nullptr);
  TTextPositions positions;
  std::optional<TTextPosition> at;
  std::vector<std::uint8_t> sample;
  std::int64_t read = 0;
  const TLoopEnd end = EachChunk(in, sizes.decode, [&](std::uint8_t* data, std::int64_t got) {
    const auto n = static_cast<std::size_t>(got);
    if (followed) {
      std::copy_n(data, n, raw.get());
      if (read == 0) sample.assign(data, data + std::min(n, kSample));
    }
    read += got;
    const std::size_t produced = decoder.Feed(data, n, bytes.get());
    if (decoder.Failed()) {
      if (followed) at = positions.Find(raw.get(), n, decoder.Error().position);
      return TChunkResult::kBadText;
    }
    if (followed) positions.Skip(raw.get(), n);
    if (!out.WriteBytes(bytes.get(), static_cast<std::int64_t>(produced))) {
      return TChunkResult::kWriteFailed;
    }
    if (in.SizeKnown()) ui.SetProgress(static_cast<float>(read) / total);
    return decoder.Stopped() ? TChunkResult::kStop : TChunkResult::kMore;
  });
  if (end == TLoopEnd::kBadText) {
    const codec::TDecodeError& error = decoder.Error();
    if (!followed) at = Locate(in, start, error.position, sizes.decode);
    std::string where;
    if (at) {
      where = "\nThat is line " + std::to_string(at->line) + ", column " + std::to_string(at->column) +
              " of the input file " + Quoted(in.Path()) + ".";
    }
    if (const std::string hint = ui.NotBase64Hint(); !hint.empty()) {
      if (!followed) sample = Sample(in, start);
      if (!LooksLikeBase64(sample.data(), sample.size())) where += "\n" + hint;
    }
    if (DebugLogEnabled()) DebugLog(error.Text());
    return Fail(out, ui, error.Text() + where);
  }
  if (end != TLoopEnd::kEnd) return LoopFailed(end, in, out, ui);
  ui.SetProgress(1.0f);
  return Complete(in, out, ui);
}

}  // namespace tarnwick
