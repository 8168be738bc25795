// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <algorithm>
#include <array>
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

enum class TChunkResult { kMore, kWriteFailed, kBadText, kGlossedOver };
enum class TLoopEnd { kEnd, kReadFailed, kWriteFailed, kBadText, kGlossedOver };

// How the rest of an input is read: in chunks of `chunk` bytes, on a second thread or not.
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
  const bool large = remaining < 0 || remaining >= sizes.readAhead;
  if (!large) chunk = std::min(chunk, std::max(sizes.smallChunk / whole * whole, whole));
  if (remaining >= 0) chunk = std::min(chunk, std::max((remaining + unit - 1) / unit * unit, unit));
  return {chunk, large && UsableCpus() > 1, large};
}

// The size of the text file of `bytes` bytes in lines of `lineLength` characters (0: one line).
std::int64_t TextFileSize(std::int64_t bytes, std::uint32_t lineLength) {
  const std::int64_t chars = (bytes + 2) / 3 * 4;
  const std::int64_t lines = lineLength == 0 ? 1 : std::max<std::int64_t>((chars + lineLength - 1) / lineLength, 1);
  return chars + lines * static_cast<std::int64_t>(codec::kLineEndSize);
}

// Hands every chunk of the rest of `in` to `take(data, size)` until the input ends or `take` says
// otherwise. The read-ahead is gone when this returns, so the stream is the caller's again.
template <typename Take>
TLoopEnd EachChunk(TInputStream& in, const TReading& reading, Take take) {
  TReadAhead reader(in, reading.chunk, reading.ahead);
  for (;;) {
    const TReadAhead::Chunk chunk = reader.Next();
    if (chunk.size < 0) return TLoopEnd::kReadFailed;
    if (chunk.size == 0) return TLoopEnd::kEnd;
    switch (take(chunk.data, chunk.size)) {
      case TChunkResult::kMore: break;
      case TChunkResult::kWriteFailed: return TLoopEnd::kWriteFailed;
      case TChunkResult::kBadText: return TLoopEnd::kBadText;
      case TChunkResult::kGlossedOver: return TLoopEnd::kGlossedOver;
    }
    if (chunk.size < reading.chunk) return TLoopEnd::kEnd;
  }
}

// Finds the places in the input file of the characters `indexes` (ascending) of the joined text,
// reading `in` again from `start` in chunks of `chunkSize`: one for each index, empty where not found.
std::vector<std::optional<TTextPosition>> Locate(TInputStream& in, std::int64_t start,
                                                 const std::vector<std::int64_t>& indexes,
                                                 std::int64_t chunkSize) {
  std::vector<std::optional<TTextPosition>> places(indexes.size());
  if (indexes.empty() || !in.Seek(start)) return places;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkSize));
  TTextPositions positions;
  std::size_t k = 0;
  while (k < indexes.size()) {
    const std::int64_t got = in.Read(chunk.data(), chunkSize);
    if (got <= 0) break;
    std::size_t from = 0;
    while (k < indexes.size()) {
      std::size_t after = 0;
      places[k] = positions.Find(chunk.data() + from, static_cast<std::size_t>(got) - from, indexes[k], &after);
      if (!places[k]) break;
      from += after;
      for (++k; k < indexes.size() && indexes[k] == indexes[k - 1]; ++k) places[k] = places[k - 1];
    }
  }
  return places;
}

// The glosses of `decoder` so far: each kind that occurred, in the order of codec::TGloss.
std::vector<TGlossed> GlossesOf(const codec::TBase64Decoder& decoder) {
  std::vector<TGlossed> glossed;
  for (std::size_t k = 0; k < codec::kGlossKinds; ++k) {
    const auto kind = static_cast<codec::TGloss>(k);
    const codec::TGlossCount count = decoder.Glossed(kind);
    if (count.count > 0) glossed.push_back({kind, count.count, count.first, std::nullopt});
  }
  return glossed;
}

// Whether `decoder` has glossed over anything but a group still waiting, which the end may complete.
bool GlossedBeforeTheEnd(const codec::TBase64Decoder& decoder) {
  for (std::size_t k = 0; k < codec::kGlossKinds; ++k) {
    const auto kind = static_cast<codec::TGloss>(k);
    if (kind != codec::TGloss::kDroppedAtEnd && decoder.Glossed(kind).count > 0) return true;
  }
  return false;
}

// The places of the first glosses of each kind in a file that is not read again, found as its chunks
// pass: each chunk is shown before and after it is counted. A gloss is found in the chunk where the
// decoder met it, or, when it is a character of a group that began in an earlier chunk (a "=" read as
// a value, say), among the places of the group's characters kept from that chunk's end. Those are
// found from the chunk's end, which they are near: the bytes after them are line ends or blanks.
class TGlossPlaces {
 public:
  // Before `positions` counts the chunk; `chunkStart` is the joined text's index at its start.
  void Before(const codec::TBase64Decoder& decoder, const TTextPositions& positions, const std::uint8_t* data,
              std::size_t n, std::int64_t chunkStart) {
    for (std::size_t k = 0; k < codec::kGlossKinds; ++k) {
      const codec::TGlossCount count = decoder.Glossed(static_cast<codec::TGloss>(k));
      if (static_cast<codec::TGloss>(k) == codec::TGloss::kDroppedAtEnd || count.count == 0 || places_[k]) continue;
      if (count.first < chunkStart) {
        places_[k] = Kept(count.first);
      } else {
        TTextPositions probe = positions;
        places_[k] = probe.Find(data, n, count.first);
      }
    }
  }

  // After `positions` counted the chunk: keeps the places of the group's characters still waiting.
  void After(const codec::TBase64Decoder& decoder, const TTextPositions& positions, const std::uint8_t* data,
             std::size_t n, std::int64_t chunkStart) {
    std::array<TKept, 3> pending{};
    for (int k = 0; k < decoder.Pending(); ++k) {
      const std::int64_t position = decoder.PendingPosition(k);
      pending[static_cast<std::size_t>(k)] = {
          position, position >= chunkStart ? positions.FindBack(data, n, position) : Kept(position)};
    }
    pending_ = pending;
  }

  // Gives each of `glossed` its place; the group left at the end has the place of its first character.
  void PlaceIn(std::vector<TGlossed>& glossed) const {
    for (TGlossed& g : glossed) {
      g.place = g.kind == codec::TGloss::kDroppedAtEnd ? Kept(g.position) : places_[static_cast<std::size_t>(g.kind)];
    }
  }

 private:
  struct TKept {
    std::int64_t position = -1;
    std::optional<TTextPosition> place;
  };

  std::optional<TTextPosition> Kept(std::int64_t position) const {
    for (const TKept& k : pending_) {
      if (k.position == position) return k.place;
    }
    return std::nullopt;
  }

  std::array<std::optional<TTextPosition>, codec::kGlossKinds> places_{};
  std::array<TKept, 3> pending_{};  // the characters of the group waiting at the last chunk's end
};

// Finds the places of `glossed` in `in`, read again from `start`.
void PlaceGlosses(std::vector<TGlossed>& glossed, TInputStream& in, std::int64_t start, std::int64_t chunkSize) {
  std::vector<TGlossed*> order;
  for (TGlossed& g : glossed) order.push_back(&g);
  std::sort(order.begin(), order.end(), [](const TGlossed* a, const TGlossed* b) { return a->position < b->position; });
  std::vector<std::int64_t> indexes;
  for (const TGlossed* g : order) indexes.push_back(g->position);
  const std::vector<std::optional<TTextPosition>> places = Locate(in, start, indexes, chunkSize);
  for (std::size_t k = 0; k < order.size(); ++k) order[k]->place = places[k];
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
  const std::int64_t remaining = Remaining(in);
  TLineBar bar(progress, lineLength, remaining >= 0 ? (remaining + 2) / 3 * 4 : -1);
  const TReading reading = PlanReading(in, sizes.encode, 3, 48, sizes);
  auto write = static_cast<std::int64_t>(sizes.write);
  if (!reading.large) write = std::min(write, sizes.smallChunk);
  if (remaining >= 0) write = std::min(write, TextFileSize(remaining, lineLength));
  TLineWriter writer(out, lineLength, static_cast<std::size_t>(write), bar);
  const codec::Kernel& kernel = codec::ActiveKernel();
  std::int64_t read = 0;
  const TLoopEnd end = EachChunk(in, reading, [&](const std::uint8_t* data, std::int64_t got) {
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

TOutcome DecodeFile(TInputStream& in, TOutputStream& out, TProgress& progress, const TChunkSizes& sizes,
                    TDecodeRules rules) {
  const std::int64_t start = in.Position();
  const float total = static_cast<float>(std::max<std::int64_t>(in.Size() - start, 1));
  const bool strict = rules == TDecodeRules::kStrict;
  codec::TBase64Decoder decoder(codec::TLineBreaks::kJoined);
  const TReading reading = PlanReading(in, sizes.decode, 1, 1, sizes);
  const auto chunkSize = static_cast<std::size_t>(reading.chunk);
  const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[codec::TBase64Decoder::MaxOutput(chunkSize)]);
  // A file that cannot be read again (a pipe) is followed on the way, so that a bad character and the
  // glosses can still be placed: each chunk as it came (the decoder leaves it as it is), the lines
  // before it, and the text's first bytes.
  const bool followed = !in.Seekable();
  TTextPositions positions;
  TGlossPlaces glossPlaces;
  std::optional<TTextPosition> at;
  std::vector<std::uint8_t> sample;
  std::int64_t read = 0;
  const TLoopEnd end = EachChunk(in, reading, [&](std::uint8_t* data, std::int64_t got) {
    const auto n = static_cast<std::size_t>(got);
    if (followed && read == 0) sample.assign(data, data + std::min(n, kSample));
    read += got;
    const std::int64_t chunkStart = decoder.Position();
    const std::size_t produced = decoder.Feed(data, n, bytes.get());
    if (decoder.Failed()) {
      if (followed) at = positions.Find(data, n, decoder.Error().position);
      return TChunkResult::kBadText;
    }
    if (followed) {
      glossPlaces.Before(decoder, positions, data, n, chunkStart);
      positions.Skip(data, n);
      glossPlaces.After(decoder, positions, data, n, chunkStart);
    }
    if (strict && GlossedBeforeTheEnd(decoder)) return TChunkResult::kGlossedOver;
    if (!out.WriteBytes(bytes.get(), static_cast<std::int64_t>(produced))) {
      return TChunkResult::kWriteFailed;
    }
    if (in.SizeKnown()) {
      progress.SetProgress(static_cast<float>(read) / total);
    } else {
      progress.InputRead(read);
    }
    return TChunkResult::kMore;
  });
  if (end == TLoopEnd::kBadText) {
    const codec::TDecodeError& error = decoder.Error();
    if (!followed) {
      at = Locate(in, start, {error.position}, reading.chunk)[0];
      sample = Sample(in, start);
    }
    TOutcome outcome = Failed(TKind::kBadText, in, out);
    outcome.bad = {error.position, error.code, at,
                   !LooksLikeBase64(sample.data(), sample.size())};
    return outcome;
  }
  if (end == TLoopEnd::kReadFailed) return ReadFailed(in, out);
  if (end == TLoopEnd::kWriteFailed) return Failed(TKind::kWriteFailed, in, out);
  std::vector<TGlossed> glossed = GlossesOf(decoder);
  if (end == TLoopEnd::kGlossedOver) {  // stopped before the end: a group still waiting is not dropped
    std::erase_if(glossed, [](const TGlossed& g) { return g.kind == codec::TGloss::kDroppedAtEnd; });
  }
  if (followed) {
    glossPlaces.PlaceIn(glossed);
  } else {
    PlaceGlosses(glossed, in, start, reading.chunk);
  }
  if (end == TLoopEnd::kGlossedOver || (strict && !glossed.empty())) {
    TOutcome outcome = Failed(TKind::kGlossedOver, in, out);
    outcome.glossed = std::move(glossed);
    return outcome;
  }
  progress.SetProgress(1.0f);
  TOutcome outcome = Complete(in, out);
  outcome.glossed = std::move(glossed);
  return outcome;
}

}  // namespace tarnwick
