// SPDX-License-Identifier: MIT
// The AVX2 kernel: 24 bytes to 32 characters and back per step, each 128-bit lane doing half.
//
// Encoding spreads every three bytes over a 32-bit word and cuts it into four 6-bit values with two
// multiplications; a small table turns the values into characters. Decoding classifies each character
// by its two nibbles (a character is clean when its low-nibble and high-nibble bits do not meet), adds
// the offset of its range, and merges four values into three bytes with two multiply-adds; a byte to
// skip is found by its low nibble (one table of the blanks and line ends) and a compare for NUL. The
// loop around the blocks, with its runs of skipped bytes and repeating lines, is
// detail::DecodeBlocks; a group cut by a skipped byte, and every tail shorter than a block, go to the
// scalar kernel's code.
//
// This file is built with -mavx2; nothing here runs before Avx2Kernel() has checked the CPU.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstring>

#include "kernel_common.h"
#include "kernels.h"

namespace tarnwick::codec {
namespace {

inline __m256i LoadBlock(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void Store8(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// ---- Encoding -------------------------------------------------------------------------------------

// Bytes 0-11 of a block in lane 0, bytes 8-23 in lane 1 (whose groups start at its byte 4). Reads
// exactly in[0, 24).
inline __m256i LoadEncodeBlock(const std::uint8_t* in) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(in)), Load16(in + 8), 1);
}

// 24 bytes (as LoadEncodeBlock places them) to 32 characters.
inline __m256i EncodeBlock(__m256i in) {
  // Each group of three bytes a, b, c becomes the word with bytes b, a, c, b (lowest first).
  const __m256i spread = _mm256_shuffle_epi8(
      in, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                           5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));
  // Low half of the word: a << 8 | b holds values 0 (bits 10-15) and 1 (bits 4-9); high half:
  // b << 8 | c holds values 2 (bits 6-11) and 3 (bits 0-5). Move each into its own byte.
  const __m256i v02 = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)),
                                         _mm256_set1_epi32(0x04000040));
  const __m256i v13 = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)),
                                         _mm256_set1_epi32(0x01000010));
  const __m256i values = _mm256_or_si256(v02, v13);
  // Offsets to the character: 0-25 +65 ("A"), 26-51 +71 ("a"), 52-61 -4 ("0"), 62 -19 ("+"),
  // 63 -16 ("/"). Index 0 for 0-25, 1 for 26-51, 2-11 for the digits, 12 and 13 for the last two.
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16,
                                           0, 0, 65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4,
                                           -19, -16, 0, 0);
  __m256i index = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  index = _mm256_sub_epi8(index, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, index));
}

void EncodeImpl(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  std::size_t d = 0;
  for (; d + 48 <= n; d += 48, out += 64) {
    Store(out, EncodeBlock(LoadEncodeBlock(in + d)));
    Store(out + 32, EncodeBlock(LoadEncodeBlock(in + d + 24)));
  }
  for (; d + 24 <= n; d += 24, out += 32) Store(out, EncodeBlock(LoadEncodeBlock(in + d)));
  kScalarKernel.encode(in + d, n - d, out);
}

void EncodeLines(const std::uint8_t* in, std::size_t lineBytes, std::size_t lines,
                 std::uint8_t* out) {
  if (lineBytes == 48) {  // one 64-character line: two blocks
    for (std::size_t k = 0; k < lines; ++k, in += 48, out += 64 + kLineEndSize) {
      Store(out, EncodeBlock(LoadEncodeBlock(in)));
      Store(out + 32, EncodeBlock(LoadEncodeBlock(in + 24)));
      EndLine(out + 64);
    }
    return;
  }
  detail::EncodeLinesWith<EncodeImpl>(in, lineBytes, lines, out);
}

// ---- Decoding -------------------------------------------------------------------------------------

struct DecodeTables {
  __m256i lowNibble;   // class bits of each low nibble
  __m256i highNibble;  // class bits of each high nibble; a character is clean when they do not meet
  __m256i shift;       // the offset from character to value, by high nibble ("/" at index 1)
  __m256i blanks;      // by low nibble, the skipped byte with that nibble (space for 0), or 0x80
  __m256i nul;         // 0 when NUL is skipped, else a byte that the blanks already hold
};

inline DecodeTables MakeDecodeTables(TLineBreaks breaks) {
  const char no = static_cast<char>(0x80);
  return {
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                       0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A),
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10),
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                       0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0),
      _mm256_setr_epi8(32, no, no, no, no, no, no, no, no, 9, 10, no, no, 13, no, no,  //
                       32, no, no, no, no, no, no, no, no, 9, 10, no, no, 13, no, no),
      _mm256_set1_epi8(breaks == TLineBreaks::kJoined ? 0 : 9),
  };
}

// Bytes that are not zero where a character is not clean (not an alphabet character below 128).
inline __m256i NotClean(__m256i chars, const DecodeTables& t) {
  const __m256i mask2F = _mm256_set1_epi8(0x2F);
  // Bit 7 stays clear, so a code of 128 or more still finds its class bits (which reject it).
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), mask2F);
  const __m256i low = _mm256_and_si256(chars, mask2F);
  return _mm256_and_si256(_mm256_shuffle_epi8(t.lowNibble, low),
                          _mm256_shuffle_epi8(t.highNibble, high));
}

// The 6-bit values of the clean characters among the 32 (anything for the others).
inline __m256i Values(__m256i chars, const DecodeTables& t) {
  const __m256i mask2F = _mm256_set1_epi8(0x2F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), mask2F);
  const __m256i slash = _mm256_cmpeq_epi8(chars, mask2F);
  return _mm256_add_epi8(chars, _mm256_shuffle_epi8(t.shift, _mm256_add_epi8(slash, high)));
}

inline std::uint32_t Bits(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

// 32 values to 24 bytes in the low 24 bytes of the result.
inline __m256i Pack(__m256i values) {
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i lanes = _mm256_shuffle_epi8(
      words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// The blocks of detail::DecodeBlocks: 32 characters.
class Blocks {
 public:
  static constexpr std::size_t kSize = 32;
  static constexpr std::size_t kStep = 4;  // blocks a step through clean text
  using Chars = __m256i;

  explicit Blocks(TLineBreaks breaks) : t_(MakeDecodeTables(breaks)) {}

  static Chars Load(const std::uint8_t* p) { return LoadBlock(p); }
  std::uint64_t Stops(Chars chars) const {
    return ~Bits(_mm256_cmpeq_epi8(NotClean(chars, t_), _mm256_setzero_si256()));
  }
  std::uint64_t Skips(Chars chars) const {
    return Bits(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(t_.blanks, chars), chars),
                                _mm256_cmpeq_epi8(chars, t_.nul)));
  }
  std::uint64_t LineBreaks(Chars chars) const {
    const __m256i blank = _mm256_or_si256(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8(9)),
                                          _mm256_cmpeq_epi8(chars, _mm256_set1_epi8(32)));
    return Skips(chars) & ~std::uint64_t{Bits(blank)};
  }
  static std::uint64_t Same(Chars a, Chars b) { return Bits(_mm256_cmpeq_epi8(a, b)); }
  void Put(Chars chars, std::uint8_t* out, std::size_t room) const {
    const __m256i bytes = Pack(Values(chars, t_));
    if (room >= 32) {
      Store(out, bytes);
    } else {
      Store16(out, _mm256_castsi256_si128(bytes));
      Store8(out + 16, _mm256_extracti128_si256(bytes, 1));
    }
  }

 private:
  DecodeTables t_;
};

TDecodeRun Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, TLineBreaks breaks) {
  return detail::DecodeBlocks<Blocks>(in, n, out, breaks);
}

const Kernel kAvx2Kernel{"avx2", EncodeImpl, Decode, EncodeLines};

}  // namespace

const Kernel* Avx2Kernel() noexcept {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return supported ? &kAvx2Kernel : nullptr;
}

}  // namespace tarnwick::codec
