// SPDX-License-Identifier: MIT
#include "strip_line_breaks.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace tarnwick::bench {
namespace {

constexpr bool IsLineBreak(std::uint8_t b) noexcept { return b == 0 || b == 10 || b == 13; }

// One byte at a time: the reference.
std::size_t Plain(std::uint8_t* bytes, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    bytes[kept] = b;
    kept += IsLineBreak(b) ? 0U : 1U;
  }
  return kept;
}

// Eight bytes at a time: a word without a line break is moved whole.
std::size_t Words(std::uint8_t* bytes, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kHighs = kOnes * 0x80;
  const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  std::size_t kept = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    if ((hasZero(w) | hasZero(w ^ (kOnes * 10)) | hasZero(w ^ (kOnes * 13))) == 0) {
      std::memcpy(bytes + kept, &w, 8);
      kept += 8;
      continue;
    }
    for (std::size_t k = i; k < i + 8; ++k) {
      const std::uint8_t b = bytes[k];
      bytes[kept] = b;
      kept += IsLineBreak(b) ? 0U : 1U;
    }
  }
  for (; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    bytes[kept] = b;
    kept += IsLineBreak(b) ? 0U : 1U;
  }
  return kept;
}

#if defined(__x86_64__) || defined(__i386__)
#define TARNWICK_BENCH_X86 1

// For each 8-bit mask of bytes to drop, the positions of the bytes to keep, in order.
constexpr std::array<std::uint64_t, 256> MakeKeepShuffles() {
  std::array<std::uint64_t, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t shuffle = 0;
    unsigned at = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((mask >> k & 1U) == 0) shuffle |= static_cast<std::uint64_t>(k) << (8 * at++);
    }
    for (; at < 8; ++at) shuffle |= std::uint64_t{0x80} << (8 * at);
    table[mask] = shuffle;
  }
  return table;
}
constexpr auto kKeepShuffles = MakeKeepShuffles();

// Appends the bytes of the low 8 bytes of `v` that `drop` (one bit a byte) does not name.
__attribute__((target("avx2,popcnt"))) inline std::uint8_t* Keep8(__m128i v, unsigned drop,
                                                                  std::uint8_t* to) {
  const __m128i order = _mm_cvtsi64_si128(static_cast<long long>(kKeepShuffles[drop]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(v, order));
  return to + 8 - _mm_popcnt_u32(drop);
}

// 32 bytes at a time; a block with line breaks is compacted eight bytes at a time by shuffles.
__attribute__((target("avx2,popcnt"))) std::size_t Avx2(std::uint8_t* bytes, std::size_t n) {
  std::uint8_t* to = bytes;
  std::size_t i = 0;
  // In place: each store ends before the next block to be read.
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i drop =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(10))),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(13)));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(drop));
    if (mask == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
      to += 32;
      continue;
    }
    const __m128i low = _mm256_castsi256_si128(v);
    const __m128i high = _mm256_extracti128_si256(v, 1);
    to = Keep8(low, mask & 0xFF, to);
    to = Keep8(_mm_unpackhi_epi64(low, low), mask >> 8 & 0xFF, to);
    to = Keep8(high, mask >> 16 & 0xFF, to);
    to = Keep8(_mm_unpackhi_epi64(high, high), mask >> 24, to);
  }
  const auto kept = static_cast<std::size_t>(to - bytes);
  std::memmove(bytes + kept, bytes + i, n - i);
  return kept + Plain(bytes + kept, n - i);
}

#define TARNWICK_AVX512 "avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"

__attribute__((target(TARNWICK_AVX512))) inline __mmask64 Kept(__m512i v) {
  return _kand_mask64(
      _kand_mask64(_mm512_test_epi8_mask(v, v), _mm512_cmpneq_epi8_mask(v, _mm512_set1_epi8(10))),
      _mm512_cmpneq_epi8_mask(v, _mm512_set1_epi8(13)));
}

// 64 bytes at a time, each block compacted by one compress.
__attribute__((target(TARNWICK_AVX512))) std::size_t Avx512(std::uint8_t* bytes, std::size_t n) {
  std::uint8_t* to = bytes;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(bytes + i);
    const __mmask64 keep = Kept(v);
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, v));
    to += _mm_popcnt_u64(_cvtmask64_u64(keep));
  }
  const auto kept = static_cast<std::size_t>(to - bytes);
  std::memmove(bytes + kept, bytes + i, n - i);
  return kept + Plain(bytes + kept, n - i);
}
#endif

}  // namespace

StripLineBreaks StripLineBreaksOf(std::string_view kernelName) {
  if (kernelName == "reference") return Plain;
  if (kernelName == "scalar") return Words;
#ifdef TARNWICK_BENCH_X86
  if (kernelName == "avx2") return Avx2;
  if (kernelName == "avx512") return Avx512;
#endif
  return nullptr;
}

}  // namespace tarnwick::bench
