// SPDX-License-Identifier: MIT
// The two conversions between a file of any bytes and a Base64 text file (codec/text_layout.h), as
// an engine: each returns what happened, and the window and the command line say it in their words.
//
// EncodeFile writes the text as lines of n characters, with "=" padding only at its very end.
// DecodeFile reads any bytes: the lines are joined with nothing between them (bytes 0, 10 and 13
// vanish), tab and space are skipped, codes of 128 and above count as their low seven bits, and
// anything else that is not Base64 is an error. What those rules read other than as it stands
// (codec::TGloss) is reported, or, when asked, fails the decoding.
//
// Both work in fixed buffers, whatever the size of the file, and write through the output stream's
// temporary file: the output path changes only when the whole conversion has succeeded, and is
// committed before they return kDone. On any failure the output is discarded and its path keeps its
// old content. An input that changed while it was read fails the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base64_decoder.h"
#include "progress.h"
#include "replace.h"
#include "stream.h"
#include "text_position.h"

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
  // in a partial group, and of 48, whole 64-character lines.
  std::int64_t encode = 48 * 8192;
  std::int64_t decode = 512 * 1024;  // bytes read at a time when decoding, at least 1
  std::size_t write = 256 * 1024;    // the output buffer of the lines, at least 4
  // Inputs of at least this many bytes, and those whose size is not known in advance (a pipe), are
  // large: read in the chunks above, ahead on a second thread where there is more than one CPU.
  std::int64_t readAhead = 48 * 1024 * 1024;
  // Smaller inputs are read, and their text written, in pieces of at most this many bytes (an
  // encoding's chunk rounded down to whole 64-character lines), at least 48.
  std::int64_t smallChunk = 32 * 1024;
};

// A character that is not Base64 text.
struct TBadText {
  std::int64_t position = 0;            // its index in the joined text (the text without line ends)
  std::uint32_t character = 0;          // its byte (0 to 255), as it stands in the file
  std::optional<TTextPosition> place;   // its line and column in the input file, where found
  bool notBase64 = false;               // the input does not look like Base64 text at all
};

// One kind of text that a decoding's rules read other than as it stands: how often, and where first.
struct TGlossed {
  codec::TGloss kind = codec::TGloss::kDroppedAtEnd;
  std::int64_t count = 0;               // at least 1; with kStrict, those up to where it stopped
  std::int64_t position = 0;            // the first one's index in the joined text
  std::optional<TTextPosition> place;   // its line and column in the input file, where found
};

// How a decoding takes text that its rules read other than as it stands.
enum class TDecodeRules {
  kLenient,  // decodes it as the rules say and reports it in TOutcome::glossed (the window's way)
  kStrict,   // fails at the first piece of input that holds some (kGlossedOver): nothing is changed
};

// What a conversion did.
struct TOutcome {
  enum class TKind {
    kDone,           // the output holds the whole conversion (commit may still name a leftover file)
    kReadFailed,     // reading the input failed: `read` says why
    kInputChanged,   // the input changed while it was read
    kWriteFailed,    // writing the output failed: `writeError` (0: nothing could be written)
    kBadText,        // decoding met a character that is not Base64 text: `bad`
    kGlossedOver,    // decoding with kStrict met text its rules read other than as it stands: `glossed`
    kCommitFailed,   // putting the output in place failed: `commit` says which step and what it left
  };
  TKind kind = TKind::kDone;
  std::int64_t bytesRead = 0;
  std::int64_t bytesWritten = 0;
  TReadFailure read;
  int writeError = 0;
  TBadText bad;
  TReplacement::TResult commit;
  std::vector<TGlossed> glossed;  // a decoding's glosses (kDone all the same, unless kStrict), in the
                                  // order of codec::TGloss, each kind once
  bool outputDirect = false;      // written as it went (standard output): a failure may leave part there
  std::string temporaryFolder;    // where the temporary file lay, when not beside the output ($TMPDIR)
};

// Encodes the rest of `in` as lines of `lineLength` characters (0: one line) into `out`, moving
// `progress` after each line, and commits `out`.
TOutcome EncodeFile(TInputStream& in, TOutputStream& out, std::uint32_t lineLength, TProgress& progress,
                    const TChunkSizes& sizes = {});

// Decodes the rest of `in` into `out`, moving `progress` as the input is read, and commits `out`. The
// whole input is read, the text after a "=" that ends the decoding too (it is counted in `glossed`).
// A bad character and the first of each kind of gloss are found with their place in the file (read
// again, or followed on the way when the input cannot be read again).
TOutcome DecodeFile(TInputStream& in, TOutputStream& out, TProgress& progress, const TChunkSizes& sizes = {},
                    TDecodeRules rules = TDecodeRules::kLenient);

}  // namespace tarnwick
