// SPDX-License-Identifier: MIT
// The two conversions between a file of any bytes and a Base64 text file (codec/text_layout.h).
//
// EncodeStream writes the text as lines of n characters, with "=" padding only at its very end.
// DecodeStream reads any bytes: the lines are joined with nothing between them (bytes 0, 10 and 13
// vanish), tab and space are skipped, codes of 128 and above count as their low seven bits, and
// anything else that is not Base64 is an error.
//
// Both work in fixed buffers, whatever the size of the file, and write through the output stream's
// temporary file: the output path changes only when the whole conversion has succeeded, and is
// committed before "DONE!" is shown. An input that changed while it was read fails the conversion
// and leaves the output alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert_ui.h"

namespace tarnwick {

class TStream;

// Text of the message that ends every successful conversion.
inline constexpr char kDoneMessage[] = "DONE!";

// The sizes the conversions work in. The input is read ahead on a second thread in chunks of a few
// hundred KiB: large enough that handing a chunk over costs little, small enough to stay in the
// caches; the output buffer stays in the L2 cache between the codec and the write. Each buffer page
// costs a fault when first touched, so the buffers are no larger than that (see bench/compare.sh).
struct TChunkSizes {
  // Bytes read at a time when encoding: a multiple of 3, so that only the last chunk of a file ends
  // in a partial group, and of 48, whole 64-character lines.
  std::int64_t encode = 48 * 8192;
  std::int64_t decode = 512 * 1024;  // bytes read at a time when decoding, at least 1
  std::size_t write = 256 * 1024;    // the output buffer of the lines, at least 4
};

// Encodes the rest of `in` as lines of `lineLength` characters (0: one line) into `out`, moves the bar
// after each line, commits `out` and shows "DONE!". Returns true on success. On any failure (a
// negative line length, a failed read or write, an input that changed, a failed commit) it shows what
// went wrong, discards `out` (its path keeps its old content) and returns false.
bool EncodeStream(TStream& in, TStream& out, std::int32_t lineLength, TConvertUi& ui,
                  const TChunkSizes& sizes = {});

// Decodes the rest of `in` into `out`, moving the bar as the input is read, commits `out` and shows
// "DONE!". Returns true on success. An invalid character shows "Bad Base64 input character at I: C"
// (I its position in the joined text, C its code) with its line and column in the input file; that,
// and any failed read, write or commit or an input that changed, discards `out` and returns false.
bool DecodeStream(TStream& in, TStream& out, TConvertUi& ui, const TChunkSizes& sizes = {});

// Writes `text` to `out` as lines of `lineLength` characters (0: one line), each ended by CR LF, and
// moves the bar after each line but the last; sets it to 1 at the end. Returns false when a write
// failed (out.ErrorString() says why) or the length is negative. Does not commit.
bool WriteWrapped(std::string_view text, TStream& out, std::int32_t lineLength, TConvertUi& ui);

}  // namespace tarnwick
