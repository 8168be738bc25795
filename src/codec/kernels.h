// SPDX-License-Identifier: MIT
// The bulk paths of the codec. One implementation is chosen once, at first use, from those the CPU
// supports; tests force each in turn. Every implementation writes exactly the bytes of the reference,
// which is built from TBase64's group functions alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick::codec {

struct Kernel {
  std::string_view name;

  // Encodes `n` bytes (a multiple of 3) into n / 3 * 4 alphabet characters at `out`. Writes exactly
  // those characters and nothing beyond them.
  void (*encode)(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

  // Decodes the longest run of whole groups at the start of `in` (n characters) in which every
  // character is an alphabet character with a code below 128 (no white space, "=", folded or invalid
  // code), or a shorter run of such groups; returns how many characters it decoded (a multiple of 4)
  // and writes their bytes (three a group) at `out`. Reads only in[0, n) and writes only
  // out[0, n / 4 * 3); the bytes there after the decoded ones may be changed too (a block that held a
  // character that is not clean). The reference returns 0: every character then takes the exact
  // scalar path.
  std::size_t (*decode)(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

  // Encodes `lines` lines of `lineBytes` bytes each (a multiple of 3, at least 3), read one after the
  // other from `in`: each line becomes its lineBytes / 3 * 4 characters followed by CR LF (13 10).
  // Writes exactly lines * (lineBytes / 3 * 4 + 2) bytes at `out` and nothing beyond them.
  void (*encodeLines)(const std::uint8_t* in, std::size_t lineBytes, std::size_t lines,
                      std::uint8_t* out);

  // Removes every byte 0, 10 and 13 from bytes[0, n) in place, keeping the order of the rest, and
  // returns how many bytes remain. Reads and writes only bytes[0, n).
  std::size_t (*stripLineBreaks)(std::uint8_t* bytes, std::size_t n);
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
