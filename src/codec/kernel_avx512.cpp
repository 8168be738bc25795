// SPDX-License-Identifier: MIT
// The AVX-512 kernel (BW, VBMI, VBMI2): 48 bytes to 64 characters and back per step.
//
// Encoding places every three bytes in a 32-bit word with one byte permutation, cuts out the four
// 6-bit values with one multishift and looks the characters up with a second permutation: one step
// is one whole 64-character line. Decoding looks every character up in a 128-entry table (values, or
// bit 7 for anything that is not an alphabet character; a code of 128 or more keeps its own bit 7),
// merges four values into three bytes with two multiply-adds and packs the bytes with a permutation.
// Masked loads and stores take the tails down to one group, so no step reads or writes beyond the
// buffers. A block with a character that is not clean goes to the scalar kernel, which stops exactly
// at that character's group.
//
// This file is built with -mavx512f -mavx512bw -mavx512vbmi -mavx512vbmi2; nothing here runs before
// Avx512Kernel() has checked the CPU.
#include <immintrin.h>

// GCC 12 takes the undefined source operand of the unmasked permutations for an uninitialised read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <array>

#include "kernel_common.h"
#include "kernels.h"
#include "groups.h"

namespace tarnwick::codec {
namespace {

inline __m512i Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
inline void Store(std::uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
inline __mmask64 LowBits(std::size_t count) {  // count < 64
  return _cvtu64_mask64((std::uint64_t{1} << count) - 1);
}

// ---- Encoding -------------------------------------------------------------------------------------

struct EncodeTables {
  __m512i spread;    // group k's bytes a, b, c to word k as b, a, c, b (lowest first)
  __m512i shifts;    // where each 6-bit value sits in its word
  __m512i alphabet;  // the 64 characters
};

constexpr std::array<std::uint8_t, 64> MakeSpread() {
  std::array<std::uint8_t, 64> spread{};
  for (std::size_t k = 0; k < 16; ++k) {
    spread[4 * k + 0] = static_cast<std::uint8_t>(3 * k + 1);
    spread[4 * k + 1] = static_cast<std::uint8_t>(3 * k + 0);
    spread[4 * k + 2] = static_cast<std::uint8_t>(3 * k + 2);
    spread[4 * k + 3] = static_cast<std::uint8_t>(3 * k + 1);
  }
  return spread;
}
constexpr auto kSpread = MakeSpread();

inline EncodeTables MakeEncodeTables() {
  return {
      Load(kSpread.data()),
      // In the word b | a << 8 | c << 16 | b << 24 the values start at bits 10, 4, 22 and 16.
      _mm512_set1_epi64(0x3036242a1016040a),
      Load(reinterpret_cast<const std::uint8_t*>(TBase64Tables::_STANDARD_ALPHABET.data())),
  };
}

// 48 bytes in the low 48 bytes of `in` to 64 characters.
inline __m512i EncodeBlock(__m512i in, const EncodeTables& t) {
  const __m512i words = _mm512_permutexvar_epi8(t.spread, in);
  const __m512i values = _mm512_multishift_epi64_epi8(t.shifts, words);  // bits 6, 7 are ignored next
  return _mm512_permutexvar_epi8(values, t.alphabet);
}

constexpr __mmask64 kLow48 = (std::uint64_t{1} << 48) - 1;

void Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const EncodeTables t = MakeEncodeTables();
  std::size_t d = 0;
  for (; d + 64 <= n; d += 48, out += 64) Store(out, EncodeBlock(Load(in + d), t));
  for (; d + 48 <= n; d += 48, out += 64) {
    Store(out, EncodeBlock(_mm512_maskz_loadu_epi8(kLow48, in + d), t));
  }
  if (d < n) {  // 1 to 15 groups
    const std::size_t groups = (n - d) / 3;
    const __m512i block = _mm512_maskz_loadu_epi8(LowBits(3 * groups), in + d);
    _mm512_mask_storeu_epi8(out, LowBits(4 * groups), EncodeBlock(block, t));
  }
}

void EncodeLines(const std::uint8_t* in, std::size_t lineBytes, std::size_t lines,
                 std::uint8_t* out) {
  if (lineBytes == 48) {  // one block a line
    const EncodeTables t = MakeEncodeTables();
    std::size_t k = 0;
    for (; k + 1 < lines; ++k, in += 48, out += 64 + kLineEndSize) {  // the next line is there to be read
      Store(out, EncodeBlock(Load(in), t));
      EndLine(out + 64);
    }
    for (; k < lines; ++k, in += 48, out += 64 + kLineEndSize) {
      Store(out, EncodeBlock(_mm512_maskz_loadu_epi8(kLow48, in), t));
      EndLine(out + 64);
    }
    return;
  }
  detail::EncodeLinesWith<Encode>(in, lineBytes, lines, out);
}

// ---- Decoding -------------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 128> MakeValues() {
  std::array<std::uint8_t, 128> values{};
  for (std::size_t c = 0; c < 128; ++c) {
    const std::int32_t cls = c < TBase64Tables::_STANDARD_DECODABET.size() ? TBase64Tables::_STANDARD_DECODABET[c]
                                                                     : TBase64Tables::INVALID_ENC;
    values[c] = cls >= 0 ? static_cast<std::uint8_t>(cls) : std::uint8_t{0x80};
  }
  return values;
}
constexpr auto kValues = MakeValues();

// Three bytes of each 32-bit word (highest first) into the low 48 bytes.
constexpr std::array<std::uint8_t, 64> MakePack() {
  std::array<std::uint8_t, 64> pack{};
  for (std::size_t k = 0; k < 16; ++k) {
    pack[3 * k + 0] = static_cast<std::uint8_t>(4 * k + 2);
    pack[3 * k + 1] = static_cast<std::uint8_t>(4 * k + 1);
    pack[3 * k + 2] = static_cast<std::uint8_t>(4 * k + 0);
  }
  return pack;
}
constexpr auto kPack = MakePack();

struct DecodeTables {
  __m512i values0;  // characters 0-63
  __m512i values1;  // characters 64-127
  __m512i pack;
};

inline DecodeTables MakeDecodeTables() {
  return {Load(kValues.data()), Load(kValues.data() + 64), Load(kPack.data())};
}

// The 64 characters as 6-bit values; `bad` gets a bit for each character that is not clean.
inline __m512i Translate(__m512i chars, const DecodeTables& t, __mmask64* bad) {
  const __m512i values = _mm512_permutex2var_epi8(t.values0, chars, t.values1);
  *bad = _mm512_movepi8_mask(_mm512_or_si512(values, chars));
  return values;
}

// 64 values to 48 bytes in the low 48 bytes of the result.
inline __m512i Pack(__m512i values, const DecodeTables& t) {
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
  const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  return _mm512_permutexvar_epi8(t.pack, words);
}

std::size_t Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const DecodeTables t = MakeDecodeTables();
  const std::size_t room = n / 4 * 3;
  std::size_t i = 0;
  std::size_t o = 0;
  __mmask64 bad0, bad1;
  // Two blocks a step, with whole 64-byte stores while the output has room for them.
  for (; i + 128 <= n && o + 96 + 16 <= room; i += 128, o += 96) {
    const __m512i v0 = Translate(Load(in + i), t, &bad0);
    const __m512i v1 = Translate(Load(in + i + 64), t, &bad1);
    if (!_kortestz_mask64_u8(bad0, bad1)) break;
    Store(out + o, Pack(v0, t));
    Store(out + o + 48, Pack(v1, t));
  }
  for (; i + 64 <= n; i += 64, o += 48) {
    const __m512i v = Translate(Load(in + i), t, &bad0);
    if (_cvtmask64_u64(bad0) != 0) break;
    _mm512_mask_storeu_epi8(out + o, kLow48, Pack(v, t));
  }
  if (i + 64 > n && i + 4 <= n) {  // 1 to 15 groups left, no block with a fault before them
    const std::size_t groups = (n - i) / 4;
    const __mmask64 chars = LowBits(4 * groups);
    const __m512i v = Translate(_mm512_maskz_loadu_epi8(chars, in + i), t, &bad0);
    if ((_cvtmask64_u64(bad0) & _cvtmask64_u64(chars)) == 0) {
      _mm512_mask_storeu_epi8(out + o, LowBits(3 * groups), Pack(v, t));
      return i + 4 * groups;
    }
  }
  // The block with the character that is not clean: the scalar kernel stops at its group.
  return i + kScalarKernel.decode(in + i, n - i, out + o);
}

// ---- Line breaks ----------------------------------------------------------------------------------

inline __mmask64 Kept(__m512i v) {
  return _kand_mask64(_kand_mask64(_mm512_test_epi8_mask(v, v),
                                   _mm512_cmpneq_epi8_mask(v, _mm512_set1_epi8(10))),
                      _mm512_cmpneq_epi8_mask(v, _mm512_set1_epi8(13)));
}

std::size_t StripLineBreaks(std::uint8_t* bytes, std::size_t n) {
  std::uint8_t* to = bytes;
  std::size_t i = 0;
  // In place: each store ends before the next block to be read.
  for (; i + 64 <= n; i += 64) {
    const __m512i v = Load(bytes + i);
    const __mmask64 keep = Kept(v);
    Store(to, _mm512_maskz_compress_epi8(keep, v));
    to += _mm_popcnt_u64(_cvtmask64_u64(keep));
  }
  if (i < n) {
    const __mmask64 part = LowBits(n - i);
    const __m512i v = _mm512_maskz_loadu_epi8(part, bytes + i);
    const __mmask64 keep = _kand_mask64(Kept(v), part);
    const auto count = static_cast<std::size_t>(_mm_popcnt_u64(_cvtmask64_u64(keep)));
    _mm512_mask_storeu_epi8(to, LowBits(count), _mm512_maskz_compress_epi8(keep, v));
    to += count;
  }
  return static_cast<std::size_t>(to - bytes);
}

const Kernel kAvx512Kernel{"avx512", Encode, Decode, EncodeLines, StripLineBreaks};

}  // namespace

const Kernel* Avx512Kernel() noexcept {
  static const bool supported =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("popcnt");
  return supported ? &kAvx512Kernel : nullptr;
}

}  // namespace tarnwick::codec
