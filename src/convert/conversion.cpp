// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec.h"
#include "line_bar.h"
#include "line_writer.h"
#include "read_ahead.h"
#include "text_position.h"

namespace tarnwick {
namespace {

using TKind = TOutcome::TKind;

// An outcome of `kind`, the output discarded (its path keeps its old content).
TOutcome Failed(TKind kind, TInputStream& in, TOutputStream& out) {
  out.Discard();
  TOutcome outcome;
  outcome.kind = kind;
  outcome.bytesRead = in.Position();
  outcome.bytesWritten = out.Position();
  outcome.read = in.ReadFailure();
  outcome.writeError = out.WriteError();
  outcome.outputDirect = out.WritesDirectly();
  outcome.temporaryFolder = out.TemporaryFolder();
  return outcome;
}

// A failed read: the input changed, or could not be read.
TOutcome ReadFailed(TInputStream& in, TOutputStream& out) {
  const bool changed = in.ReadFailure().reason == TReadFailure::TReason::kChanged;
  return Failed(changed ? TKind::kInputChanged : TKind::kReadFailed, in, out);
}

// The end of every conversion: the input must still be what was read, then the output becomes the
// file's content.
TOutcome Complete(TInputStream& in, TOutputStream& out) {
  if (!in.Unchanged()) return ReadFailed(in, out);
  TOutcome outcome;
  outcome.bytesRead = in.Position();
  outcome.bytesWritten = out.Position();
  outcome.outputDirect = out.WritesDirectly();
  outcome.temporaryFolder = out.TemporaryFolder();
  if (!out.Commit()) outcome.kind = TKind::kCommitFailed;
  outcome.commit = out.CommitResult();
  return outcome;
}

enum class TChunkResult { kMore, kStop, kWriteFailed, kBadText };
enum class TLoopEnd { kEnd, kReadFailed, kWriteFailed, kBadText };

// Hands every chunk of the rest of `in` to `take(data, size)` until the input ends or `take` says
// otherwise. The read-ahead is gone when this returns, so the stream is the caller's again.
template <typename Take>
TLoopEnd EachChunk(TInputStream& in, std::int64_t chunkSize, Take take) {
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

// Finds the place in the input file of character `index` of the joined text, reading `in` again from
// `start` in chunks of `chunkSize`.
std::optional<TTextPosition> Locate(TInputStream& in, std::int64_t start, std::int64_t index,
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
std::vector<std::uint8_t> Sample(TInputStream& in, std::int64_t start) {
  std::vector<std::uint8_t> sample(kSample);
  const std::int64_t got = in.Seek(start) ? in.Read(sample.data(), static_cast<std::int64_t>(kSample)) : 0;
  sample.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return sample;
}

}  // namespace

TOutcome EncodeFile(TInputStream& in, TOutputStream& out, std::uint32_t lineLength, TProgress& progress,
                    const TChunkSizes& sizes) {
  progress.SetProgress(0.0f);
  // The text's length, or -1 when the file does not tell its size: the bar then jumps at the end.
  const std::int64_t remaining = std::max<std::int64_t>(in.Size() - in.Position(), 0);
  TLineBar bar(progress, lineLength, in.SizeKnown() ? (remaining + 2) / 3 * 4 : -1);
  TLineWriter writer(out, lineLength, sizes.write, bar);
  const codec::Kernel& kernel = codec::ActiveKernel();
  std::int64_t read = 0;
  const TLoopEnd end = EachChunk(in, sizes.encode, [&](const std::uint8_t* data, std::int64_t got) {
    read += got;
    if (!in.SizeKnown()) progress.InputRead(read);
    const auto whole = static_cast<std::size_t>(got - got % 3);
    bool ok = writer.PutEncoded(kernel, data, whole);
    if (ok && whole < static_cast<std::size_t>(got)) {  // the last one or two bytes, padded
      std::uint8_t group[4];
      codec::TBase64::encode3to4(data, static_cast<std::int64_t>(whole), static_cast<std::int32_t>(got % 3),
                                 group, 0, codec::TBase64::DONT_BREAK_LINES);
      ok = writer.Put(group, 4);
    }
    return ok ? TChunkResult::kMore : TChunkResult::kWriteFailed;
  });
  if (end == TLoopEnd::kReadFailed) return ReadFailed(in, out);
  if (end != TLoopEnd::kEnd || !writer.Finish()) return Failed(TKind::kWriteFailed, in, out);
  return Complete(in, out);
}

TOutcome DecodeFile(TInputStream& in, TOutputStream& out, TProgress& progress, const TChunkSizes& sizes) {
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
    if (in.SizeKnown()) {
      progress.SetProgress(static_cast<float>(read) / total);
    } else {
      progress.InputRead(read);
    }
    return decoder.Stopped() ? TChunkResult::kStop : TChunkResult::kMore;
  });
  if (end == TLoopEnd::kBadText) {
    const codec::TDecodeError& error = decoder.Error();
    if (!followed) {
      at = Locate(in, start, error.position, sizes.decode);
      sample = Sample(in, start);
    }
    TOutcome outcome = Failed(TKind::kBadText, in, out);
    outcome.bad = {error.position, error.code, at,
                   !LooksLikeBase64(sample.data(), sample.size())};
    return outcome;
  }
  if (end == TLoopEnd::kReadFailed) return ReadFailed(in, out);
  if (end != TLoopEnd::kEnd) return Failed(TKind::kWriteFailed, in, out);
  progress.SetProgress(1.0f);
  TOutcome outcome = Complete(in, out);
  if (!decoder.Stopped()) outcome.droppedAtEnd = decoder.Pending();
  return outcome;
}

}  // namespace tarnwick
