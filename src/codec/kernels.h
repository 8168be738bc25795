// SPDX-License-Identifier: MIT
// The bulk paths of the codec. One implementation is chosen once, at first use, from those the CPU
// supports; tests force each in turn. Every implementation writes exactly the bytes of the reference,
// which is built from TBase64's group functions alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text_layout.h"

namespace tarnwick::codec {

// What one bulk decode took and gave (Kernel::decode).
struct TDecodeRun {
  std::size_t read = 0;     // characters taken from the text
  std::size_t written = 0;  // bytes written: three for every group
  std::size_t breaks = 0;   // how many of the characters taken were 0, 10 or 13
};

struct Kernel {
  std::string_view name;

  // Encodes `n` bytes (a multiple of 3) into n / 3 * 4 alphabet characters at `out`. Writes exactly
  // those characters and nothing beyond them.
  void (*encode)(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

  // Decodes whole groups from the start of `in` (n characters), skipping tab, line feed, carriage
  // return and space (9, 10, 13, 32) and, with TLineBreaks::kJoined, NUL (0) wherever they stand,
  // inside a group too. It stops at the end of the text or before the group that would hold the first
  // character that is neither skipped nor an alphabet character below 128 ("=", a code of 128 or more,
  // an invalid one: these take the caller's exact path): with p the index of that character (n when
  // there is none), it decodes a / 4 groups, a the number of alphabet characters in in[0, p). The
  // result's `read` is the index of the first character that is not skipped after the last group
  // decoded (after none: from the start), or n when there is none; `written` is three bytes for every
  // group, at `out` in order; `breaks` counts the bytes 0, 10 and 13 in in[0, read). Reads only in[0, n) and writes only out[0, n / 4 * 3); the bytes there after the
  // written ones may be changed too. The reference decodes nothing and returns {0, 0, 0}: every
  // character then takes the exact scalar path.
  TDecodeRun (*decode)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       TLineBreaks breaks);

  // Encodes `lines` lines of `lineBytes` bytes each (a multiple of 3, at least 3), read one after the
  // other from `in`: each line becomes its lineBytes / 3 * 4 characters followed by CR LF (13 10).
  // Writes exactly lines * (lineBytes / 3 * 4 + 2) bytes at `out` and nothing beyond them.
  void (*encodeLines)(const std::uint8_t* in, std::size_t lineBytes, std::size_t lines,
                      std::uint8_t* out);
};

// The implementation in use. The first call picks the fastest one the CPU supports; thread-safe.
const Kernel& ActiveKernel() noexcept;

// Every implementation this machine can run, the reference first.
std::vector<const Kernel*> SupportedKernels();

// Makes the named implementation the active one ("" picks the fastest again). Returns false, and
// changes nothing, when the name is unknown or the CPU cannot run it. For tests and benchmarks.
bool ForceKernel(std::string_view name);

// The implementations, each in its own file. A SIMD kernel is null where the compiler cannot build it.
extern const Kernel kReferenceKernel;
extern const Kernel kScalarKernel;
const Kernel* Avx2Kernel() noexcept;    // null when not built or the CPU lacks AVX2
const Kernel* Avx512Kernel() noexcept;  // null when not built or the CPU lacks AVX-512 BW, VBMI, VBMI2

}  // namespace tarnwick::codec
