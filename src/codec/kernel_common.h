// SPDX-License-Identifier: MIT
// Pieces the kernels share: the line loop around a block encoder, the bytes a decode skips, the loop
// of a vector decode around its blocks, and the plain line-break filter. Private to the codec's
// kernel files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "text_layout.h"

namespace tarnwick::codec::detail {

// Kernel::encodeLines for a kernel whose whole-group encoder is `Encode` (Kernel::encode's contract).
template <void (*Encode)(const std::uint8_t*, std::size_t, std::uint8_t*)>
void EncodeLinesWith(const std::uint8_t* in, std::size_t lineBytes, std::size_t lines,
                     std::uint8_t* out) {
  const std::size_t lineChars = lineBytes / 3 * 4;
  for (std::size_t k = 0; k < lines; ++k) {
    Encode(in, lineBytes, out);
    out = EndLine(out + lineChars);
    in += lineBytes;
  }
}

// The bytes Kernel::decode skips wherever they stand.
constexpr bool Skipped(std::uint8_t c, TLineBreaks breaks) noexcept {
  return c == 9 || c == 10 || c == 13 || c == 32 || (c == 0 && breaks == TLineBreaks::kJoined);
}

// One group as Kernel::decode reads it: the four alphabet characters below 128 from in[0] on, with any
// skipped bytes between them. When they are there, writes the group's three bytes at out[0, 3) and
// returns {the index after the fourth, 3, the bytes 0, 10 and 13 among them}; when in[0, n) ends first
// or a character that is neither comes first, returns {0, 0, 0} and writes nothing. (The scalar
// kernel's; the vector kernels call it for a group that a line break or a blank cuts.)
TDecodeRun DecodeGroup(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       TLineBreaks breaks) noexcept;

// Kernel::decode for a vector kernel, whose `Blocks` (one for each call, made from `breaks`) reads
// blocks of Blocks::kSize characters (a multiple of 4, at most 64), one bit a character:
//   Chars Load(p)                   the characters p[0, kSize)
//   uint64_t Stops(chars)           a bit for each character that is not clean (not an alphabet
//                                   character below 128)
//   uint64_t Skips(chars)           a bit for each byte that Kernel::decode skips
//   uint64_t LineBreaks(chars)      a bit for each of those that is 0, 10 or 13
//   uint64_t Same(chars, other)     a bit for each character equal to the one in the same place
//   void Put(chars, out, room)      the kSize / 4 * 3 bytes of the block's groups at out, correct for
//                                   the groups before its first character that is not clean; writes
//                                   no more than `room` bytes (at least kSize / 4 * 3)
//
// Blocks are read straight from the text. At a block that is not clean, the groups before its first
// such character are kept; from there, a run of skipped bytes that starts a group is stepped over, and
// a group with a skipped byte inside it is left to DecodeGroup. The text goes on at the next character,
// wherever it stands; the last characters, fewer than a block, are the scalar kernel's.
//
// Lines that repeat are taken whole: after a run of skipped bytes that ends a line of c clean
// characters (whole groups), the next lines are read as c characters in blocks (the last one
// overlapping the one before when c is not a multiple of kSize, or the only one counting c
// characters when c is shorter) followed by the same run, with no step depending on what the previous
// one found; at the first line that is not like that, the block loop takes over again. Every load is within in[0, n), and every store within
// out[0, n / 4 * 3): a block or line is read only when kSize characters after it are there too, and o
// stays at most i / 4 * 3, so the bytes of its groups and the spare bytes of a whole store fit.
// The repeating lines of DecodeBlocks, from in[0] on: lines of `lineChars` clean characters (whole
// groups), each followed by the run of skipped bytes that the `runBits` of `pattern` hold. Decodes
// them at out (room for `room` bytes) while they come, and returns how many. Out of line and with its
// own copy of `blocks`, whose tables the compiler then keeps in registers: a store through `out`
// could otherwise change them, as far as it knows.
template <class Blocks>
[[gnu::noinline]] std::size_t DecodeLines(const Blocks blocks, const std::uint8_t* in, std::size_t n,
                        std::uint8_t* out, std::size_t room, std::size_t lineChars,
                        typename Blocks::Chars pattern, std::uint64_t runBits) {
  constexpr std::size_t B = Blocks::kSize;
  if (n < lineChars + B) return 0;
  const std::size_t step = lineChars + static_cast<std::size_t>(std::popcount(runBits));
  // A line shorter than a block is one block of which only the line's characters count.
  const std::size_t lastBlock = lineChars >= B ? lineChars - B : 0;
  const std::uint64_t counted =
      lineChars >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lineChars) - 1;
  const std::size_t lineBytes = lineChars / 4 * 3;
  const std::uint8_t* const lastLine = in + (n - lineChars - B);
  std::uint8_t* const outEnd = out + room;
  const std::uint8_t* line = in;
  for (std::uint8_t* to = out; line <= lastLine; line += step, to += lineBytes) {
    std::uint64_t stops = 0;
    for (std::size_t k = 0; k < lastBlock; k += B) {
      const auto part = blocks.Load(line + k);
      stops |= blocks.Stops(part);
      blocks.Put(part, to + k / 4 * 3, static_cast<std::size_t>(outEnd - to) - k / 4 * 3);
    }
    const auto part = blocks.Load(line + lastBlock);
    stops |= blocks.Stops(part) & counted;
    blocks.Put(part, to + lastBlock / 4 * 3, static_cast<std::size_t>(outEnd - to) - lastBlock / 4 * 3);
    const std::uint64_t end = blocks.Same(blocks.Load(line + lineChars), pattern);
    if (stops != 0 || (end & runBits) != runBits) break;
  }
  return static_cast<std::size_t>(line - in) / step;
}

template <class Blocks>
TDecodeRun DecodeBlocks(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                        TLineBreaks breaks) {
  constexpr std::size_t B = Blocks::kSize;
  static_assert(B % 4 == 0 && B <= 64);
  const Blocks blocks(breaks);
  const std::size_t room = n / 4 * 3;
  std::size_t i = 0;           // characters read
  std::size_t o = 0;           // bytes written
  std::size_t lineBreaks = 0;  // bytes 0, 10 and 13 among in[0, i)
  std::size_t lineStart = 0;   // where the whole groups since the last run or cut group began
  while (i + B <= n) {
    for (; i + Blocks::kStep * B <= n; i += Blocks::kStep * B, o += Blocks::kStep * B / 4 * 3) {
      typename Blocks::Chars step[Blocks::kStep];
      std::uint64_t stepStops = 0;
      for (std::size_t k = 0; k < Blocks::kStep; ++k) {
        step[k] = blocks.Load(in + i + k * B);
        stepStops |= blocks.Stops(step[k]);
      }
      if (stepStops != 0) break;
      for (std::size_t k = 0; k < Blocks::kStep; ++k) {
        blocks.Put(step[k], out + o + k * B / 4 * 3, room - o - k * B / 4 * 3);
      }
    }
    if (i + B > n) break;
    const auto chars = blocks.Load(in + i);
    const std::uint64_t stops = blocks.Stops(chars);
    if (stops == 0) {
      blocks.Put(chars, out + o, room - o);
      i += B;
      o += B / 4 * 3;
      continue;
    }
    const auto first = static_cast<std::size_t>(std::countr_zero(stops));
    const std::size_t whole = first / 4 * 4;
    if (whole != 0) {
      blocks.Put(chars, out + o, room - o);
      i += whole;
      o += whole / 4 * 3;
    }
    if (whole == first) {
      const std::uint64_t skips = blocks.Skips(chars) >> first;
      const auto run = static_cast<std::size_t>(std::countr_zero(~skips));  // B - first at most
      if (run != 0) {
        const std::uint64_t runBits = run < 64 ? (std::uint64_t{1} << run) - 1 : ~std::uint64_t{0};
        const auto runBreaks =
            static_cast<std::size_t>(std::popcount(blocks.LineBreaks(chars) >> first & runBits));
        const std::size_t lineChars = i - lineStart;  // whole groups only: a multiple of 4
        const std::size_t runAt = i;
        lineBreaks += runBreaks;
        i += run;
        lineStart = i;
        if (lineChars != 0 && runAt + B <= n) {
          const std::size_t lines = DecodeLines(blocks, in + i, n - i, out + o, room - o, lineChars,
                                                blocks.Load(in + runAt), runBits);
          i += lines * (lineChars + run);
          o += lines * (lineChars / 4 * 3);
          lineBreaks += lines * runBreaks;
          lineStart = i;
        }
        continue;
      }
    }
    const TDecodeRun group = DecodeGroup(in + i, n - i, out + o, breaks);
    if (group.read == 0) return {i, o, lineBreaks};
    i += group.read;
    o += 3;
    lineBreaks += group.breaks;
    lineStart = i;
  }
  const TDecodeRun tail = kScalarKernel.decode(in + i, n - i, out + o, breaks);
  return {i + tail.read, o + tail.written, lineBreaks + tail.breaks};
}

}  // namespace tarnwick::codec::detail
