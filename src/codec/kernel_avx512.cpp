// SPDX-License-Identifier: MIT
// The AVX-512 kernel (BW, VBMI, VBMI2): 48 bytes to 64 characters and back per step.
//
// Encoding places every three bytes in a 32-bit word with one byte permutation, cuts out the four
// 6-bit values with one multishift and looks the characters up with a second permutation: one step
// is one whole 64-character line. Decoding looks every character up in a 128-entry table (values, or
// bit 7 for anything that is not an alphabet character; a code of 128 or more keeps its own bit 7),
// merges four values into three bytes with two multiply-adds and packs the bytes with a permutation;
// the bytes to skip are found by compares. Masked loads and stores take the encoding's tails down to
// one group and keep the last stores of a decode within its buffer. The loop around the decoded
// blocks, with its runs of skipped bytes and repeating lines, is detail::DecodeBlocks; a group cut by
// a skipped byte, and every tail shorter than a block, go to the scalar kernel's code.
//
// This file is built with -mavx512f -mavx512bw -mavx512vbmi -mavx512vbmi2; nothing here runs before
// Avx512Kernel() has checked the CPU.
#include <immintrin.h>

// GCC 12 takes the undefined source operand of the unmasked permutations for an uninitialised read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <array>
#include <bit>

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
      Load(reinterpret_cast<const std::uint8_t*>(detail::kAlphabet.data())),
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
    const std::int32_t cls = c < detail::kDecodabet.size() ? detail::kDecodabet[c] : TBase64Tables::INVALID_ENC;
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

// 64 values to 48 bytes in the low 48 bytes of the result.
inline __m512i Pack(__m512i values, const DecodeTables& t) {
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
  const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  return _mm512_permutexvar_epi8(t.pack, words);
}

inline std::uint64_t Bits(__mmask64 mask) { return _cvtmask64_u64(mask); }

// The blocks of detail::DecodeBlocks: 64 characters, looked up in the 128-entry table of values.
class Blocks {
 public:
  static constexpr std::size_t kSize = 64;
  static constexpr std::size_t kStep = 2;  // blocks a step through clean text
  using Chars = __m512i;

  explicit Blocks(TLineBreaks breaks)
      : t_(MakeDecodeTables()), nul_(_cvtu64_mask64(breaks == TLineBreaks::kJoined ? ~0ULL : 0)) {}

  static Chars Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  std::uint64_t Stops(Chars chars) const {
    return Bits(_mm512_movepi8_mask(_mm512_or_si512(Values(chars), chars)));
  }
  std::uint64_t Skips(Chars chars) const {
    return LineBreaks(chars) | Bits(_kor_mask64(_mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8(9)),
                                                _mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8(32))));
  }
  std::uint64_t LineBreaks(Chars chars) const {
    return Bits(_kor_mask64(
        _mm512_mask_cmpeq_epi8_mask(nul_, chars, _mm512_setzero_si512()),
        _kor_mask64(_mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8(10)),
                    _mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8(13)))));
  }
  static std::uint64_t Same(Chars a, Chars b) { return Bits(_mm512_cmpeq_epi8_mask(a, b)); }
  void Put(Chars chars, std::uint8_t* out, std::size_t room) const {
    const __m512i bytes = Pack(Values(chars), t_);
    if (room >= 64) {
      Store(out, bytes);
    } else {
      _mm512_mask_storeu_epi8(out, kLow48, bytes);
    }
  }

 private:
  // The 6-bit values of the clean characters (bit 7 set for the others below 128).
  __m512i Values(Chars chars) const {
    return _mm512_permutex2var_epi8(t_.values0, chars, t_.values1);
  }

  DecodeTables t_;
  __mmask64 nul_;  // all ones when NUL is skipped
};

TDecodeRun Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, TLineBreaks breaks) {
  return detail::DecodeBlocks<Blocks>(in, n, out, breaks);
}

const Kernel kAvx512Kernel{"avx512", Encode, Decode, EncodeLines};

}  // namespace

const Kernel* Avx512Kernel() noexcept {
  static const bool supported =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("popcnt");
  return supported ? &kAvx512Kernel : nullptr;
}

}  // namespace tarnwick::codec
