// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "armour.h"
#include "codec.h"
#include "line_writer.h"
#include "read_ahead.h"
#include "text_guess.h"
#include "text_places.h"
#include "usable_cpus.h"

namespace tarnwick {
namespace {

// An outcome of kind `what`, the output discarded (its path keeps its old content).
template <typename Kind>
TOutcome Failed(Kind what, TOutputStream& out) {
  out.Discard();
  return {std::move(what), out.WritesDirectly(), out.WritesDirectly() && out.Position() > 0,
          out.TemporaryFolder()};
}

// The end of every conversion: the input must still be what was read, then the output becomes the
// file's content.
TOutcome Complete(TInputStream& in, TOutputStream& out, TProgress& progress,
                  std::vector<TGlossed> glossed = {}) {
  if (!in.Unchanged()) return Failed(TReadFailed{in.ReadFailure()}, out);
  if (!out.WritesDirectly()) progress.Committing();
  const bool committed = out.Commit();
  TOutcome outcome{TCommitFailed{out.CommitResult()}, out.WritesDirectly(), false,
                   out.TemporaryFolder()};
  if (committed) outcome.what = TDone{out.CommitResult(), std::move(glossed)};
  return outcome;
}

enum class TChunkResult { kMore, kWriteFailed, kBadText, kGlossedOver };
enum class TLoopEnd { kEnd, kReadFailed, kWriteFailed, kBadText, kGlossedOver };

// How the rest of an input is read: in chunks of at most `chunk` bytes, on a second thread or not.
struct TReading {
  std::int64_t chunk;
  bool ahead;
  bool large;  // the input is large (see TChunkSizes)
};

// The bytes left in `in`, or -1 when its size is not known.
std::int64_t Remaining(const TInputStream& in) {
  return in.SizeKnown() ? std::max<std::int64_t>(in.Size() - in.Position(), 0) : -1;
}

// Reading the rest of `in` in chunks of `chunk` bytes (a multiple of `unit`, itself one of `whole`),
// or fewer: no more than the rest of `in` where its size is known (rounded up to a multiple of
// `unit`), nor, for a small input, than sizes.smallChunk (rounded down to a multiple of `whole`).
TReading PlanReading(const TInputStream& in, std::int64_t chunk, std::int64_t unit, std::int64_t whole,
                     const TChunkSizes& sizes) {
  const std::int64_t remaining = Remaining(in);
  // A pipe's end is not known, so it may be large; a file whose size says nothing (an empty one, or
  // one of /proc) is small, and is not worth a second thread.
  const bool large = remaining < 0 ? !in.Regular() : remaining >= sizes.readAhead;
  if (!large) chunk = std::min(chunk, std::max(sizes.smallChunk / whole * whole, whole));
  if (remaining >= 0) chunk = std::min(chunk, std::max((remaining + unit - 1) / unit * unit, unit));
  return {chunk, large && UsableCpus() > 1, large};
}

// The size of the text file of `bytes` bytes in lines of `length`, each ended by `end`.
std::int64_t TextFileSize(std::int64_t bytes, codec::TLineLength length, codec::TLineEnd end) {
  const std::int64_t chars = (bytes + 2) / 3 * 4;
  const std::int64_t n = length.Chars();
  const std::int64_t lines = length.OneLine() ? 1 : std::max<std::int64_t>((chars + n - 1) / n, 1);
  return chars + lines * static_cast<std::int64_t>(codec::LineEndSize(end));
}

// Hands every chunk of the rest of `in` to `take(data, size)` until the input ends or `take` says
// otherwise, telling `progress` while it waits for one. A chunk holds what the input gave (a pipe's
// bytes as they arrived), at least one byte. The read-ahead is gone when this returns, so the stream
// is the caller's again.
template <typename Take>
TLoopEnd EachChunk(TInputStream& in, const TReading& reading, TProgress& progress, Take take) {
  TReadAhead reader(in, reading.chunk, reading.ahead);
  for (;;) {
    progress.Waiting(true);
    const TReadAhead::Chunk chunk = reader.Next();
    progress.Waiting(false);
    if (chunk.size < 0) return TLoopEnd::kReadFailed;
    if (chunk.size == 0) return TLoopEnd::kEnd;
    switch (take(chunk.data, chunk.size)) {
      case TChunkResult::kMore: break;
      case TChunkResult::kWriteFailed: return TLoopEnd::kWriteFailed;
      case TChunkResult::kBadText: return TLoopEnd::kBadText;
      case TChunkResult::kGlossedOver: return TLoopEnd::kGlossedOver;
    }
  }
}

// The glosses of `decoder` so far: each kind that occurred, in the order of codec::TGloss. A group
// still waiting counts as dropped only at the `end`.
std::vector<TGlossed> GlossesOf(const codec::TBase64Decoder& decoder, bool end) {
  std::vector<TGlossed> glossed;
  for (std::size_t k = 0; k < codec::kGlossKinds; ++k) {
    const auto kind = static_cast<codec::TGloss>(k);
    const codec::TGlossCount count = decoder.Glossed(kind);
    if (count.count > 0 && (end || kind != codec::TGloss::kDroppedAtEnd)) {
      glossed.push_back({kind, count.count, count.first, std::nullopt});
    }
  }
  return glossed;
}

// Whether a strict decoding knows the first place in the text that its rules read other than as it
// stands: it has met one, and no character before it still waits in a group whose end may reveal
// another (a "=" in a group's first place is read as a value only once the group is whole).
bool FirstGlossKnown(const codec::TBase64Decoder& decoder) {
  const std::vector<TGlossed> glossed = GlossesOf(decoder, false);
  if (glossed.empty()) return false;
  const auto first = std::min_element(
      glossed.begin(), glossed.end(),
      [](const TGlossed& a, const TGlossed& b) { return a.position < b.position; });
  return decoder.Pending() == 0 || decoder.PendingPosition(0) > first->position;
}

// The first of `glossed` in the text.
TGlossed FirstOf(const std::vector<TGlossed>& glossed) {
  TGlossed first = *std::min_element(
      glossed.begin(), glossed.end(),
      [](const TGlossed& a, const TGlossed& b) { return a.position < b.position; });
  first.count = 1;
  return first;
}

}  // namespace

TOutcome EncodeFile(TInputStream& in, TOutputStream& out, codec::TLineLength length,
                    TProgress& progress, const TChunkSizes& sizes, codec::TLineEnd lineEnd) {
  progress.SetProgress(0.0f);
  const std::int64_t remaining = Remaining(in);
  const TReading reading = PlanReading(in, sizes.encode, 3, 48, sizes);
  auto write = static_cast<std::int64_t>(sizes.write);
  if (!reading.large) write = std::min(write, sizes.smallChunk);
  if (remaining >= 0) write = std::min(write, TextFileSize(remaining, length, lineEnd));
  // The text's length, or -1 when the file does not tell its size: the bar then jumps at the end.
  TLineWriter writer(out, length, static_cast<std::size_t>(write), progress,
                     remaining >= 0 ? (remaining + 2) / 3 * 4 : -1, lineEnd);
  const codec::Kernel& kernel = codec::ActiveKernel();
  // A chunk of a pipe may end inside a group of three bytes: those wait here for the next one.
  std::uint8_t carried[3];
  std::size_t carry = 0;
  std::int64_t read = 0;
  const TLoopEnd end =
      EachChunk(in, reading, progress, [&](const std::uint8_t* data, std::int64_t got) {
        auto n = static_cast<std::size_t>(got);
        while (carry > 0 && carry < 3 && n > 0) {
          carried[carry++] = *data++;
          --n;
        }
        if (carry == 3) {
          if (!writer.PutEncoded(kernel, carried, 3)) return TChunkResult::kWriteFailed;
          carry = 0;
        }
        const std::size_t whole = n - n % 3;
        if (!writer.PutEncoded(kernel, data, whole)) return TChunkResult::kWriteFailed;
        std::copy(data + whole, data + n, carried + carry);
        carry += n - whole;
        read += got;
        progress.Converted(read);
        return TChunkResult::kMore;
      });
  if (end == TLoopEnd::kReadFailed) return Failed(TReadFailed{in.ReadFailure()}, out);
  bool ok = end == TLoopEnd::kEnd;
  if (ok && carry > 0) {  // the last one or two bytes, padded
    std::uint8_t group[4];
    codec::TBase64::encode3to4(carried, 0, static_cast<std::int32_t>(carry), group, 0,
                               codec::TBase64::DONT_BREAK_LINES);
    ok = writer.Put(group, 4);
  }
  if (!ok || !writer.Finish()) return Failed(TWriteFailed{out.WriteError()}, out);
  return Complete(in, out, progress);
}

TOutcome DecodeFile(TInputStream& in, TOutputStream& out, TProgress& progress,
                    const TChunkSizes& sizes, TDecodeRules rules, TArmour armour) {
  const std::int64_t start = in.Position();
  const float total = static_cast<float>(std::max<std::int64_t>(in.Size() - start, 1));
  const bool strict = rules == TDecodeRules::kStrict;
  codec::TBase64Decoder decoder(codec::TLineBreaks::kJoined);
  const TReading reading = PlanReading(in, sizes.decode, 1, 1, sizes);
  // A run handed on from the armour lines may be held bytes, up to TArmourLines::kMostHeld of them.
  const std::size_t runSize =
      std::max<std::size_t>(static_cast<std::size_t>(reading.chunk), TArmourLines::kMostHeld);
  const std::unique_ptr<std::uint8_t[]> bytes(
      new std::uint8_t[codec::TBase64Decoder::MaxOutput(runSize)]);
  // The input is followed on the way (each chunk as it came: the decoder leaves it as it is), so that
  // a bad character and the glosses are placed the same whether it can be read again or not.
  TTextPlaces places;
  TTextSample sample;
  std::optional<TTextPosition> at;
  bool glossedOver = false;  // strict: the output is lost, the first gloss's place not yet known
  std::int64_t read = 0;
  // Decodes and writes the next run of the text.
  const auto feed = [&](const std::uint8_t* data, std::size_t n) {
    sample.Add(data, n);
    const std::int64_t runStart = decoder.Position();
    const std::size_t produced = decoder.Feed(data, n, bytes.get());
    if (decoder.Failed()) at = places.InPiece(data, n, decoder.Error().position);
    places.Passed(decoder, data, n, runStart);
    if (decoder.Failed()) return TChunkResult::kBadText;
    if (strict && !GlossesOf(decoder, false).empty()) {
      glossedOver = true;
      return FirstGlossKnown(decoder) ? TChunkResult::kGlossedOver : TChunkResult::kMore;
    }
    if (!out.WriteBytes(bytes.get(), static_cast<std::int64_t>(produced))) {
      return TChunkResult::kWriteFailed;
    }
    return TChunkResult::kMore;
  };
  // With armour lines skipped, each run of what they hand on (stopping where the text fails).
  TArmourLines lines;
  std::vector<TBytes> runs;
  const auto feedRuns = [&] {
    for (const TBytes& run : runs) {
      if (const TChunkResult r = feed(run.data, run.size); r != TChunkResult::kMore) return r;
    }
    return TChunkResult::kMore;
  };
  TLoopEnd end = EachChunk(in, reading, progress, [&](std::uint8_t* data, std::int64_t got) {
    const auto n = static_cast<std::size_t>(got);
    read += got;
    TChunkResult result = TChunkResult::kMore;
    if (armour == TArmour::kSkipped) {
      runs.clear();
      lines.Take(data, n, runs);
      result = feedRuns();
    } else {
      result = feed(data, n);
    }
    if (result != TChunkResult::kMore || glossedOver) return result;
    if (in.SizeKnown()) progress.SetProgress(static_cast<float>(read) / total);
    progress.Converted(read);
    return TChunkResult::kMore;
  });
  if (armour == TArmour::kSkipped && end == TLoopEnd::kEnd) {
    runs.clear();
    lines.End(runs);
    switch (feedRuns()) {
      case TChunkResult::kMore: break;
      case TChunkResult::kWriteFailed: end = TLoopEnd::kWriteFailed; break;
      case TChunkResult::kBadText: end = TLoopEnd::kBadText; break;
      case TChunkResult::kGlossedOver: end = TLoopEnd::kGlossedOver; break;
    }
    // A BEGIN line that no END line closes was no armour: its first "-" is the first bad character.
    if (end == TLoopEnd::kEnd && lines.Unclosed()) {
      return Failed(TBadText{0, '-', TTextPosition{1, 1}, false, false}, out);
    }
  }
  // Strict, text glossed over before a bad character is the first place to report: the decoder
  // counts what it meets up to the bad character, wherever the pieces end.
  if (end == TLoopEnd::kBadText && !(strict && !GlossesOf(decoder, false).empty())) {
    const codec::TDecodeError& error = decoder.Error();
    const bool urlSafe = (error.code == '-' || error.code == '_') && sample.LooksUrlSafe();
    return Failed(
        TBadText{error.position, error.code, at, !urlSafe && !sample.LooksLikeBase64(), urlSafe},
        out);
  }
  switch (end) {
    case TLoopEnd::kReadFailed: return Failed(TReadFailed{in.ReadFailure()}, out);
    case TLoopEnd::kWriteFailed: return Failed(TWriteFailed{out.WriteError()}, out);
    case TLoopEnd::kBadText:
    case TLoopEnd::kGlossedOver:
    case TLoopEnd::kEnd: break;
  }
  // Stopped before the end, a group still waiting is not dropped.
  std::vector<TGlossed> glossed = GlossesOf(decoder, end == TLoopEnd::kEnd);
  places.PlaceIn(glossed);
  if (glossedOver || (strict && !glossed.empty()))
    return Failed(TGlossedOver{FirstOf(glossed)}, out);
  progress.SetProgress(1.0f);
  TOutcome outcome = Complete(in, out, progress, std::move(glossed));
  if (auto* done = std::get_if<TDone>(&outcome.what); done && lines.Skipped()) {
    done->armour = lines.Label();
  }
  return outcome;
}

}  // namespace tarnwick
