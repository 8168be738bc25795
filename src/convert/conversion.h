// SPDX-License-Identifier: MIT
// The two conversions between a file of any bytes and a Base64 text file (codec/text_layout.h), as
// an engine: each returns what happened (outcome.h), which outcome_text.h words for the window and
// the command line alike.
//
// EncodeFile writes the text as lines of n characters, with "=" padding only at its very end.
// DecodeFile reads any bytes: the lines are joined with nothing between them (bytes 0, 10 and 13
// vanish), tab and space are skipped, codes of 128 and above count as their low seven bits, and
// anything else that is not Base64 is an error. What those rules read other than as it stands
// (codec::TGloss) is reported, or, when asked, fails the decoding.
//
// Both work in fixed buffers, whatever the size of the file, and write through the output stream's
// temporary file: the output path changes only when the whole conversion has succeeded, and is
// committed before they return TDone. On any failure the output is discarded and its path keeps its
// old content. An input that changed while it was read fails the conversion. What they return does
// not depend on how the input arrives: the same text from a file, a pipe or in pieces of any size
// gives the same outcome.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec.h"
#include "outcome.h"
#include "progress.h"
#include "stream.h"

namespace tarnwick {

// The sizes the conversions work in. A large input is read in chunks of a few hundred KiB: large
// enough that a system call, or handing a chunk to another thread, costs little, small enough to stay
// in the caches; the output buffer stays in the L2 cache between the codec and the write. Where the
// process may run on more than one CPU, a second thread reads those chunks ahead. A smaller input is
// read by the converting thread itself in smaller chunks still: there a thread costs more than it
// brings (its start, the hand-overs), and every buffer page costs a fault when first touched, which
// costs more than the system calls of smaller buffers. No buffer is larger than the input, or its
// text, where the input's size is known (bench/per_file.sh, bench/compare.sh).
struct TChunkSizes {
  // Bytes read at a time when encoding: a multiple of 3, so that only the last chunk of a file ends
  // in a partial group (a pipe's chunks, which hold what had arrived, may end anywhere: the bytes of
  // a group they split wait for the next), and of 48, whole 64-character lines.
  std::int64_t encode = 48 * 8192;
  std::int64_t decode = 512 * 1024;  // bytes read at a time when decoding, at least 1
  std::size_t write = 256 * 1024;    // the output buffer of the lines, at least 4
  // Inputs of at least this many bytes, and those whose size is not known in advance (a pipe), are
  // large: read in the chunks above, ahead on a second thread where there is more than one CPU. A
  // file whose size says nothing (an empty one, or one of /proc) is small.
  std::int64_t readAhead = 48 * 1024 * 1024;
  // Smaller inputs are read, and their text written, in pieces of at most this many bytes (an
  // encoding's chunk rounded down to whole 64-character lines), at least 48.
  std::int64_t smallChunk = 32 * 1024;
};

// How a decoding takes text that its rules read other than as it stands.
enum class TDecodeRules {
  kLenient,  // decodes it as the rules say and reports it in TDone::glossed (the window's way)
  kStrict,   // fails with the first such place in the text (TGlossedOver), wherever the input's
             // pieces end: the output is discarded
};

// Encodes the rest of `in` as lines of `length`, each ended by `lineEnd`, into `out`, moving `progress`
// after each line, and commits `out`. The outcome is TDone, TReadFailed, TWriteFailed or
// TCommitFailed.
TOutcome EncodeFile(TInputStream& in, TOutputStream& out, codec::TLineLength length,
                    TProgress& progress, const TChunkSizes& sizes = {},
                    codec::TLineEnd lineEnd = codec::TLineEnd::kCrLf);

// Whether a decoding skips the armour lines around a text (armour.h): a first line
// "-----BEGIN LABEL-----" and a last line "-----END LABEL-----", as certificate tools write them.
enum class TArmour {
  kRefused,  // they are text like any other, and their "-" a bad character (the window's way)
  kSkipped,  // skipped where both stand as they must (TDone::armour names them); anything else in
             // them, or a BEGIN line without its END line, stays a bad character
};

// Decodes the rest of `in` into `out`, moving `progress` as its bytes are written, and commits `out`.
// The whole input is read, the text after a "=" that ends the decoding too (it is counted in
// `glossed`). A bad character and the first of each kind of gloss are found with their place in the
// file (text_places.h). A bad character is reported as soon as the piece that holds it is read: a
// pipe's bytes are taken as they arrive. The outcome is TDone, TReadFailed, TWriteFailed, TBadText,
// TGlossedOver (kStrict only) or TCommitFailed.
TOutcome DecodeFile(TInputStream& in, TOutputStream& out, TProgress& progress,
                    const TChunkSizes& sizes = {}, TDecodeRules rules = TDecodeRules::kLenient,
                    TArmour armour = TArmour::kRefused);

}  // namespace tarnwick
