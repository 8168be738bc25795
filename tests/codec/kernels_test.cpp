// SPDX-License-Identifier: MIT
// Every implementation of the codec's bulk paths against the reference: the same characters and bytes,
// the same clean prefix, never a read or write outside the buffers, and the piecewise decoder giving
// the result of one pass for every way of cutting the text.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec.h"
#include "support/kernel_names.h"
#include "support/random_bytes.h"

namespace {

using tarnwick::testing::RandomBytes;
using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::testing::KernelNames;
using tarnwick::codec::TDecodeError;
using tarnwick::codec::Kernel;
using tarnwick::codec::kReferenceKernel;
using tarnwick::codec::TBase64Decoder;

const Kernel& KernelNamed(const std::string& name) {
  for (const auto* k : tarnwick::codec::SupportedKernels()) {
    if (k->name == name) return *k;
  }
  throw std::runtime_error("no kernel " + name);
}

ByteArray RandomText(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  ByteArray text(n);
  for (auto& c : text) c = static_cast<std::uint8_t>(TBase64::_STANDARD_ALPHABET[rng() % 64]);
  return text;
}

// A buffer whose last byte is followed by a page that may be neither read nor written, and whose
// bytes before `size` hold `fill`: a kernel that reads or writes past the end faults.
class Guarded {
 public:
  explicit Guarded(std::size_t size, std::uint8_t fill = 0xA5) : size_(size) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    span_ = (size + page_ - 1) / page_ * page_ + page_;
    base_ = static_cast<std::uint8_t*>(
        mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap");
    mprotect(base_ + span_ - page_, page_, PROT_NONE);
    std::memset(base_, fill, span_ - page_);
  }
  Guarded(const ByteArray& bytes) : Guarded(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
  }
  ~Guarded() { munmap(base_, span_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  std::uint8_t* data() { return base_ + (span_ - page_ - size_); }
  // Everything in front of data(): stays as filled unless a kernel wrote before its buffer.
  bool FrontUntouched(std::uint8_t fill = 0xA5) const {
    const std::uint8_t* front = base_;
    const std::size_t n = span_ - page_ - size_;
    return std::all_of(front, front + n, [fill](std::uint8_t b) { return b == fill; });
  }
  ByteArray Bytes() { return {data(), data() + size_}; }

 private:
  std::size_t size_;
  std::size_t page_;
  std::size_t span_;
  std::uint8_t* base_;
};

ByteArray ReferenceEncode(const ByteArray& bytes) {
  ByteArray text(bytes.size() / 3 * 4);
  kReferenceKernel.encode(bytes.data(), bytes.size(), text.data());
  return text;
}

// Where the first character that is not an alphabet character below 128 stands (n when none).
std::size_t CleanLength(const ByteArray& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] < 128 && TBase64::ClassOf(text[i]) >= 0) ++i;
  return i;
}

// The bytes of the first `groups` groups of a clean text, through the group function.
ByteArray GroupBytes(const ByteArray& text, std::size_t groups) {
  ByteArray bytes(groups * 3);
  for (std::size_t g = 0; g < groups; ++g) {
    TBase64::decode4to3(text.data(), static_cast<std::int64_t>(4 * g), bytes.data(),
                        static_cast<std::int64_t>(3 * g), 0);
  }
  return bytes;
}

class KernelTest : public ::testing::TestWithParam<std::string> {
 protected:
  const Kernel& kernel() const { return KernelNamed(GetParam()); }
  bool IsReference() const { return GetParam() == kReferenceKernel.name; }

  // Runs decode on `text` in guarded buffers and checks the contract: a multiple of 4, the clean
  // prefix rounded down to whole groups (the reference may stop earlier: it decodes nothing), the
  // bytes of those groups, and no write outside out[0, n / 4 * 3).
  void ExpectDecode(const ByteArray& text, const std::string& what) {
    Guarded in(text);
    const std::size_t room = text.size() / 4 * 3;
    Guarded out(room);
    const std::size_t taken = kernel().decode(in.data(), text.size(), out.data());
    ASSERT_EQ(taken % 4, 0U) << what;
    const std::size_t clean = CleanLength(text) / 4 * 4;
    if (IsReference()) {
      ASSERT_LE(taken, clean) << what;
    } else {
      ASSERT_EQ(taken, clean) << what;
    }
    const ByteArray written = out.Bytes();
    ASSERT_EQ(ByteArray(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(taken / 4 * 3)),
              GroupBytes(text, taken / 4))
        << what;
    ASSERT_TRUE(out.FrontUntouched()) << what;
    ASSERT_EQ(in.Bytes(), text) << what << ": the input changed";
  }
};

TEST_P(KernelTest, EncodeEqualsTheReferenceForEveryLength) {
  const ByteArray all = RandomBytes<ByteArray>(3 * 1100, 11);
  for (std::size_t n = 0; n <= all.size(); n += 3) {
    const ByteArray bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    Guarded in(bytes);
    Guarded out(n / 3 * 4);
    kernel().encode(in.data(), n, out.data());
    ASSERT_EQ(out.Bytes(), ReferenceEncode(bytes)) << "n = " << n;
    ASSERT_TRUE(out.FrontUntouched()) << "n = " << n;
  }
}

TEST_P(KernelTest, EncodeMakesEveryCharacterInEveryPlace) {
  // Every 24-bit value pattern per place: bytes 0-255 at each position of a block-sized input.
  for (std::size_t at = 0; at < 96; ++at) {
    ByteArray bytes = RandomBytes<ByteArray>(96, 12 + static_cast<unsigned>(at));
    for (int v = 0; v < 256; ++v) {
      bytes[at] = static_cast<std::uint8_t>(v);
      ByteArray text(128);
      kernel().encode(bytes.data(), bytes.size(), text.data());
      ASSERT_EQ(text, ReferenceEncode(bytes)) << "byte " << v << " at " << at;
    }
  }
}

TEST_P(KernelTest, EncodeLinesWritesLinesWithCrLf) {
  const ByteArray all = RandomBytes<ByteArray>(48 * 70, 13);
  for (const std::size_t lineBytes : {3U, 24U, 45U, 48U, 51U, 57U, 96U, 144U, 600U}) {
    for (std::size_t lines = 0; lines * lineBytes <= all.size() && lines <= 70; ++lines) {
      const std::size_t n = lines * lineBytes;
      Guarded in(ByteArray(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
      const std::size_t lineChars = lineBytes / 3 * 4;
      Guarded out(lines * (lineChars + 2));
      kernel().encodeLines(in.data(), lineBytes, lines, out.data());
      ByteArray expected;
      for (std::size_t k = 0; k < lines; ++k) {
        const ByteArray line(all.begin() + static_cast<std::ptrdiff_t>(k * lineBytes),
                             all.begin() + static_cast<std::ptrdiff_t>((k + 1) * lineBytes));
        const ByteArray text = ReferenceEncode(line);
        expected.insert(expected.end(), text.begin(), text.end());
        expected.push_back(13);
        expected.push_back(10);
      }
      ASSERT_EQ(out.Bytes(), expected) << lineBytes << " bytes a line, " << lines << " lines";
      ASSERT_TRUE(out.FrontUntouched());
    }
  }
}

TEST_P(KernelTest, DecodeOfCleanTextEqualsTheReferenceForEveryLength) {
  const ByteArray all = RandomText(4200, 14);
  for (std::size_t n = 0; n <= all.size(); ++n) {
    ExpectDecode(ByteArray(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)),
                 "n = " + std::to_string(n));
  }
}

TEST_P(KernelTest, DecodeStopsAtTheGroupOfAnyCharacterThatIsNotClean) {
  // Long enough for the widest unrolled step and its tail; every other code at each position.
  const ByteArray clean = RandomText(300, 15);
  const std::uint8_t odd[] = {'!', ' ', '\t', 10, 13, '=', 0, 127, 128, 128 + 'A', 128 + '=', 255,
                              '@', '[', '`', '{', ':', '-', '.', ',', '*', 0x2F + 0x80};
  for (std::size_t at = 0; at < clean.size(); ++at) {
    for (const std::uint8_t c : odd) {
      ByteArray text = clean;
      text[at] = c;
      ExpectDecode(text, "code " + std::to_string(c) + " at " + std::to_string(at));
    }
  }
}

TEST_P(KernelTest, DecodeClassifiesEveryCode) {
  const ByteArray clean = RandomText(260, 16);
  for (const std::size_t at : {0U, 3U, 17U, 31U, 32U, 63U, 64U, 100U, 127U, 128U, 191U, 255U, 259U}) {
    for (int c = 0; c < 256; ++c) {
      ByteArray text = clean;
      text[at] = static_cast<std::uint8_t>(c);
      ExpectDecode(text, "code " + std::to_string(c) + " at " + std::to_string(at));
    }
  }
}

TEST_P(KernelTest, DecodeRoundTripsRandomBytes) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    const ByteArray bytes = RandomBytes<ByteArray>(3 * (seed * 97 + 5), 100 + seed);
    ByteArray text(bytes.size() / 3 * 4);
    kernel().encode(bytes.data(), bytes.size(), text.data());
    ASSERT_EQ(text, ReferenceEncode(bytes));
    if (IsReference()) continue;  // it decodes nothing on its own
    ByteArray back(bytes.size());
    ASSERT_EQ(kernel().decode(text.data(), text.size(), back.data()), text.size());
    ASSERT_EQ(back, bytes) << "seed " << seed;
  }
}

ByteArray PlainStrip(ByteArray bytes) {
  bytes.erase(std::remove_if(bytes.begin(), bytes.end(),
                             [](std::uint8_t b) { return b == 0 || b == 10 || b == 13; }),
              bytes.end());
  return bytes;
}

TEST_P(KernelTest, StripLineBreaksEqualsAPlainLoop) {
  std::mt19937 rng(17);
  // Sparse breaks (text lines), dense breaks, none, and nothing but breaks.
  for (const unsigned every : {0U, 1U, 2U, 7U, 66U, 1000U}) {
    for (std::size_t n = 0; n <= 1500; ++n) {
      ByteArray bytes(n);
      for (auto& b : bytes) {
        const auto r = static_cast<std::uint32_t>(rng());
        b = static_cast<std::uint8_t>(r >> 8);
        if (every == 1 || (every > 1 && r % every == 0)) {
          b = std::array<std::uint8_t, 3>{0, 10, 13}[(r >> 16) % 3];
        } else if (every == 0 || b == 0 || b == 10 || b == 13) {
          b = static_cast<std::uint8_t>('A' + (r >> 20) % 26);
        }
      }
      Guarded buffer(bytes);
      const std::size_t kept = kernel().stripLineBreaks(buffer.data(), n);
      const ByteArray expected = PlainStrip(bytes);
      ASSERT_EQ(kept, expected.size()) << "n = " << n << ", every " << every;
      const ByteArray got = buffer.Bytes();
      ASSERT_EQ(ByteArray(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(kept)), expected)
          << "n = " << n << ", every " << every;
      ASSERT_TRUE(buffer.FrontUntouched());
    }
  }
}

TEST_P(KernelTest, StripLineBreaksOfTheFileLayout) {
  // 64 characters and CR LF a line, as the encoder writes them, with a NUL now and then.
  const ByteArray clean = RandomText(64 * 300, 18);
  ByteArray file;
  for (std::size_t k = 0; k < 300; ++k) {
    file.insert(file.end(), clean.begin() + static_cast<std::ptrdiff_t>(64 * k),
                clean.begin() + static_cast<std::ptrdiff_t>(64 * (k + 1)));
    file.push_back(13);
    file.push_back(10);
    if (k % 37 == 5) file.push_back(0);
  }
  Guarded buffer(file);
  ASSERT_EQ(kernel().stripLineBreaks(buffer.data(), file.size()), clean.size());
  EXPECT_EQ(ByteArray(buffer.data(), buffer.data() + clean.size()), clean);
}

// ---- The piecewise decoder ------------------------------------------------------------------------

struct PieceResult {
  ByteArray bytes;
  bool stopped = false;
  TDecodeError error;
};

PieceResult FeedInPieces(const ByteArray& text, std::size_t piece) {
  TBase64Decoder decoder;
  PieceResult result;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::size_t n = std::min(piece, text.size() - at);
    ByteArray out(TBase64Decoder::MaxOutput(n));
    const std::size_t got = decoder.Feed(text.data() + at, n, out.data());
    result.bytes.insert(result.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  }
  result.stopped = decoder.Stopped();
  result.error = decoder.Error();
  return result;
}

// The texts: clean, with white space, a "=" that ends it, a "=" in the third place, a bad character,
// folded codes, at places that fall inside and across blocks.
std::vector<std::pair<std::string, ByteArray>> DecoderFixtures() {
  std::vector<std::pair<std::string, ByteArray>> fixtures;
  const ByteArray clean = RandomText(700, 19);
  fixtures.emplace_back("clean", clean);
  ByteArray spaced = clean;
  for (std::size_t k = 70; k < spaced.size(); k += 77) spaced.insert(spaced.begin() + static_cast<std::ptrdiff_t>(k), k % 2 ? ' ' : '\t');
  fixtures.emplace_back("white space", spaced);
  for (const std::size_t at : {130U, 258U, 515U}) {
    ByteArray ended = clean;
    ended[at + 3 - at % 4] = '=';
    fixtures.emplace_back("= ends at " + std::to_string(at), ended);
    ByteArray third = clean;
    third[at + 2 - at % 4] = '=';
    fixtures.emplace_back("= third at " + std::to_string(at), third);
    ByteArray bad = clean;
    bad[at] = '!';
    fixtures.emplace_back("! at " + std::to_string(at), bad);
    ByteArray folded = clean;
    folded[at] = static_cast<std::uint8_t>(folded[at] | 128);
    folded[at + 40] = 128 + ' ';
    fixtures.emplace_back("folded at " + std::to_string(at), folded);
  }
  return fixtures;
}

TEST_P(KernelTest, DecoderInPiecesEqualsOnePass) {
  ASSERT_TRUE(tarnwick::codec::ForceKernel(GetParam()));
  std::vector<std::size_t> pieces;
  for (std::size_t p = 1; p <= 70; ++p) pieces.push_back(p);
  for (const std::size_t edge : {96U, 128U, 192U, 256U, 384U, 512U}) {
    for (std::size_t p = edge - 3; p <= edge + 3; ++p) pieces.push_back(p);
  }
  for (const auto& [name, text] : DecoderFixtures()) {
    TDecodeError oneError;
    const ByteArray one = TBase64::Decode(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), 0, 0, &oneError);
    for (const std::size_t piece : pieces) {
      const PieceResult r = FeedInPieces(text, piece);
      ASSERT_EQ(r.error.failed, oneError.failed) << name << ", pieces of " << piece;
      if (oneError.failed) {
        ASSERT_EQ(r.error.position, oneError.position) << name << ", pieces of " << piece;
        ASSERT_EQ(r.error.code, oneError.code) << name << ", pieces of " << piece;
      } else {
        ASSERT_EQ(r.bytes, one) << name << ", pieces of " << piece;
      }
    }
  }
  tarnwick::codec::ForceKernel("");
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, KernelTest, ::testing::ValuesIn(KernelNames()),
                         [](const auto& p) { return p.param; });

TEST(KernelChoice, TheFastestIsChosenAndEveryOneCanBeForced) {
  const auto kernels = tarnwick::codec::SupportedKernels();
  ASSERT_GE(kernels.size(), 2U);
  EXPECT_EQ(kernels.front(), &kReferenceKernel);
  EXPECT_EQ(&tarnwick::codec::ActiveKernel(), kernels.back());
  for (const auto* k : kernels) {
    ASSERT_TRUE(tarnwick::codec::ForceKernel(k->name));
    EXPECT_EQ(&tarnwick::codec::ActiveKernel(), k);
  }
  ASSERT_TRUE(tarnwick::codec::ForceKernel(""));
  EXPECT_EQ(&tarnwick::codec::ActiveKernel(), kernels.back());
}

}  // namespace
