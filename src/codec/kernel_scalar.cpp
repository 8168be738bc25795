// SPDX-License-Identifier: MIT
// The portable fast path: table lookups, three bytes or four characters at a time; a group with
// blanks or line breaks inside it one character at a time.
#include <array>
#include <cstring>

#include "kernel_common.h"
#include "kernels.h"
#include "groups.h"

namespace tarnwick::codec {
namespace {

// Two alphabet characters for each 12-bit value, first character in the low byte.
constexpr std::array<std::uint16_t, 4096> MakePairs() {
  std::array<std::uint16_t, 4096> pairs{};
  for (std::uint32_t v = 0; v < 4096; ++v) {
    pairs[v] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(detail::kAlphabet[v >> 6]) |
                                          static_cast<std::uint8_t>(detail::kAlphabet[v & 63]) << 8);
  }
  return pairs;
}
constexpr auto kPairs = MakePairs();

// The value of a character shifted into its place in a group; anything that is not an alphabet
// character below 128 sets bit 24.
constexpr std::uint32_t kBad = 1U << 24;
constexpr std::array<std::uint32_t, 256> MakeShifted(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t c = 0; c < 256; ++c) {
    const std::int32_t cls = c < detail::kDecodabet.size() ? detail::kDecodabet[c] : TBase64Tables::INVALID_ENC;
    table[c] = cls >= 0 ? static_cast<std::uint32_t>(cls) << shift : kBad;
  }
  return table;
}
constexpr auto kD0 = MakeShifted(18);
constexpr auto kD1 = MakeShifted(12);
constexpr auto kD2 = MakeShifted(6);
constexpr auto kD3 = MakeShifted(0);

void Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  for (std::size_t d = 0; d + 3 <= n; d += 3, out += 4) {
    const std::uint32_t v = static_cast<std::uint32_t>(in[d]) << 16 |
                            static_cast<std::uint32_t>(in[d + 1]) << 8 | in[d + 2];
    const std::uint16_t hi = kPairs[v >> 12];
    const std::uint16_t lo = kPairs[v & 4095];
    out[0] = static_cast<std::uint8_t>(hi);
    out[1] = static_cast<std::uint8_t>(hi >> 8);
    out[2] = static_cast<std::uint8_t>(lo);
    out[3] = static_cast<std::uint8_t>(lo >> 8);
  }
}

inline void PutGroup(std::uint32_t v, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(v >> 16);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = static_cast<std::uint8_t>(v);
}

// Whole groups of four alphabet characters a step; at anything else, the bytes to skip before the
// next group, then one group with skipped bytes inside it, or the end.
TDecodeRun Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, TLineBreaks breaks) {
  std::uint8_t* const start = out;
  std::size_t i = 0;
  std::size_t lineBreaks = 0;
  for (;;) {
    for (; i + 4 <= n; i += 4, out += 3) {
      const std::uint32_t v = kD0[in[i]] | kD1[in[i + 1]] | kD2[in[i + 2]] | kD3[in[i + 3]];
      if (v & kBad) break;
      PutGroup(v, out);
    }
    for (; i < n && detail::Skipped(in[i], breaks); ++i) lineBreaks += IsLineBreak(in[i]) ? 1U : 0U;
    const TDecodeRun group = detail::DecodeGroup(in + i, n - i, out, breaks);
    if (group.read == 0) break;
    i += group.read;
    out += 3;
    lineBreaks += group.breaks;
  }
  return {i, static_cast<std::size_t>(out - start), lineBreaks};
}

}  // namespace

TDecodeRun detail::DecodeGroup(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               TLineBreaks breaks) noexcept {
  std::uint32_t v = 0;
  std::size_t lineBreaks = 0;
  int k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = in[i];
    if (Skipped(c, breaks)) {
      lineBreaks += IsLineBreak(c) ? 1U : 0U;
      continue;
    }
    if (kD3[c] & kBad) break;
    v = v << 6 | kD3[c];
    if (++k == 4) {
      PutGroup(v, out);
      return {i + 1, 3, lineBreaks};
    }
  }
  return {};
}

const Kernel kScalarKernel{"scalar", Encode, Decode, detail::EncodeLinesWith<Encode>};

}  // namespace tarnwick::codec
