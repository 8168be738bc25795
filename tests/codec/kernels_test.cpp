// SPDX-License-Identifier: MIT
// Every implementation of the codec's bulk paths against the reference: the same characters and bytes,
// the same groups decoded with blanks and line breaks skipped wherever they stand, never a read or
// write outside the buffers, and the piecewise decoder giving the result of one pass for every way of
// cutting the text, a text file's lines joined in that one pass as if they had been joined first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "codec.h"
#include "support/kernel_names.h"
#include "support/random_bytes.h"
#include "support/test_platform.h"

namespace {

using tarnwick::testing::RandomBytes;
using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::testing::KernelNames;
using tarnwick::codec::TDecodeError;
using tarnwick::codec::Kernel;
using tarnwick::codec::kReferenceKernel;
using tarnwick::codec::TBase64Decoder;
using tarnwick::codec::TDecodeRun;
using tarnwick::codec::TLineBreaks;
using tarnwick::codec::TGloss;
using tarnwick::codec::TGlossCount;

constexpr TLineBreaks kBothReadings[] = {TLineBreaks::kWhiteSpace, TLineBreaks::kJoined};

std::string Reading(TLineBreaks breaks) {
  return breaks == TLineBreaks::kJoined ? " (lines joined)" : " (line breaks as white space)";
}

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
    page_ = tarnwick::testing::PageSize();
    span_ = (size + page_ - 1) / page_ * page_ + page_;
    base_ = tarnwick::testing::MapGuarded(span_, page_);
    Refill(fill);
  }
  Guarded(const ByteArray& bytes) : Guarded(bytes.size()) { Refill(bytes); }
  ~Guarded() { tarnwick::testing::UnmapGuarded(base_, span_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  std::size_t size() const { return size_; }
  // As new: every byte `fill`, or, with `bytes` (size() of them), those at data() and 0xA5 in front.
  void Refill(std::uint8_t fill = 0xA5) { std::memset(base_, fill, span_ - page_); }
  void Refill(const ByteArray& bytes) {
    Refill();
    if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
  }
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

// The bytes of the first `groups` groups of a clean text, through the group function.
ByteArray GroupBytes(const ByteArray& text, std::size_t groups) {
  ByteArray bytes(groups * 3);
  for (std::size_t g = 0; g < groups; ++g) {
    TBase64::decode4to3(text.data(), static_cast<std::int64_t>(4 * g), bytes.data(),
                        static_cast<std::int64_t>(3 * g), 0);
  }
  return bytes;
}

// What Kernel::decode gives for `text`, from its contract, one character at a time.
struct ModelRun {
  std::size_t read = 0;
  std::size_t breaks = 0;
  ByteArray bytes;
};

ModelRun DecodeModel(const ByteArray& text, TLineBreaks breaks) {
  const auto skipped = [breaks](std::uint8_t c) {
    return c == 9 || c == 10 || c == 13 || c == 32 || (c == 0 && breaks == TLineBreaks::kJoined);
  };
  ByteArray chars;  // the alphabet characters, up to the first character that is neither
  std::size_t afterGroup = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t c = text[i];
    if (skipped(c)) continue;
    if (c >= 128 || TBase64::ClassOf(c) < 0) break;
    chars.push_back(c);
    if (chars.size() % 4 == 0) afterGroup = i + 1;
  }
  ModelRun run;
  run.read = afterGroup;
  while (run.read < text.size() && skipped(text[run.read])) ++run.read;
  run.breaks = static_cast<std::size_t>(std::count_if(
      text.begin(), text.begin() + static_cast<std::ptrdiff_t>(run.read),
      [](std::uint8_t c) { return c == 0 || c == 10 || c == 13; }));
  run.bytes = GroupBytes(chars, chars.size() / 4);
  return run;
}

class KernelTest : public ::testing::TestWithParam<std::string> {
 protected:
  const Kernel& kernel() const { return KernelNamed(GetParam()); }
  bool IsReference() const { return GetParam() == kReferenceKernel.name; }
  // The decoder tests force this implementation; the next test starts with the fastest again.
  void TearDown() override { tarnwick::codec::ForceKernel(""); }

  // Runs decode on `text` in guarded buffers and checks the contract against DecodeModel: the
  // characters read, the bytes of the groups decoded, the line breaks counted (the reference decodes
  // nothing), no write outside out[0, n / 4 * 3) and an input left as it was.
  void ExpectDecode(const ByteArray& text, TLineBreaks breaks, const std::string& what) {
    Guarded& in = Buffer(in_, text.size());
    in.Refill(text);
    Guarded& out = Buffer(out_, text.size() / 4 * 3);
    out.Refill();
    const TDecodeRun run = kernel().decode(in.data(), text.size(), out.data(), breaks);
    const std::string where = what + Reading(breaks);
    const ModelRun model = IsReference() ? ModelRun{} : DecodeModel(text, breaks);
    ASSERT_EQ(run.read, model.read) << where;
    ASSERT_EQ(run.written, model.bytes.size()) << where;
    ASSERT_EQ(run.breaks, model.breaks) << where;
    const ByteArray written = out.Bytes();
    ASSERT_EQ(ByteArray(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(run.written)),
              model.bytes)
        << where;
    ASSERT_TRUE(out.FrontUntouched()) << where;
    ASSERT_EQ(in.Bytes(), text) << where << ": the input changed";
  }

 private:
  // A guarded buffer of `size` bytes, kept for the next call of the same size: the tests that put a
  // character at every position of a text map two buffers once, not for every position.
  static Guarded& Buffer(std::unique_ptr<Guarded>& kept, std::size_t size) {
    if (!kept || kept->size() != size) kept = std::make_unique<Guarded>(size);
    return *kept;
  }

  std::unique_ptr<Guarded> in_;
  std::unique_ptr<Guarded> out_;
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
    for (const TLineBreaks breaks : kBothReadings) {
      ExpectDecode(ByteArray(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)), breaks,
                   "n = " + std::to_string(n));
    }
  }
}

TEST_P(KernelTest, DecodeSkipsOrStopsAtAnyCharacterThatIsNotCleanInEveryPlace) {
  // Long enough for the widest unrolled step and its tail; every other code at each position.
  const ByteArray clean = RandomText(300, 15);
  const std::uint8_t odd[] = {'!', ' ', '\t', 10, 13, '=', 0, 127, 128, 128 + 'A', 128 + '=', 255,
                              '@', '[', '`', '{', ':', '-', '.', ',', '*', 0x2F + 0x80,
                              128 + 10, 128 + 13, 128 + ' ', 128 + '\t', 11, 12, 31, 33};
  for (std::size_t at = 0; at < clean.size(); ++at) {
    for (const std::uint8_t c : odd) {
      ByteArray text = clean;
      text[at] = c;
      for (const TLineBreaks breaks : kBothReadings) {
        ExpectDecode(text, breaks, "code " + std::to_string(c) + " at " + std::to_string(at));
      }
    }
  }
}

TEST_P(KernelTest, DecodeClassifiesEveryCode) {
  const ByteArray clean = RandomText(260, 16);
  for (const std::size_t at : {0U, 3U, 17U, 31U, 32U, 63U, 64U, 100U, 127U, 128U, 191U, 255U, 259U}) {
    for (int c = 0; c < 256; ++c) {
      ByteArray text = clean;
      text[at] = static_cast<std::uint8_t>(c);
      for (const TLineBreaks breaks : kBothReadings) {
        ExpectDecode(text, breaks, "code " + std::to_string(c) + " at " + std::to_string(at));
      }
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
    const TDecodeRun run = kernel().decode(text.data(), text.size(), back.data(), TLineBreaks::kJoined);
    ASSERT_EQ(run.read, text.size());
    ASSERT_EQ(run.written, bytes.size());
    ASSERT_EQ(back, bytes) << "seed " << seed;
  }
}

// ---- Decoding text with blanks and line breaks -----------------------------------------------------

// `text` as lines of `length` characters (the last one may be shorter), each followed by `end`.
ByteArray Lines(const ByteArray& text, std::size_t length, const ByteArray& end) {
  ByteArray file;
  for (std::size_t at = 0; at < text.size(); at += length) {
    const std::size_t n = std::min(length, text.size() - at);
    file.insert(file.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                text.begin() + static_cast<std::ptrdiff_t>(at + n));
    file.insert(file.end(), end.begin(), end.end());
  }
  return file;
}

const ByteArray kCrLf{13, 10};
const ByteArray kLf{10};

// Runs of bytes to skip, each at every position of a text long enough for every block width and
// unrolled step: line ends of each kind, blanks, NUL (a line break only when the lines are joined),
// and runs longer than a block.
TEST_P(KernelTest, DecodeSkipsRunsOfBlanksAndLineBreaksAtEveryPosition) {
  const ByteArray clean = RandomText(300, 20);
  const std::pair<std::string, ByteArray> runs[] = {
      {"CR LF", kCrLf},
      {"LF", kLf},
      {"CR", {13}},
      {"space", {' '}},
      {"tab", {'\t'}},
      {"NUL", {0}},
      {"CR LF CR LF", {13, 10, 13, 10}},
      {"tab, space, CR LF", {'\t', ' ', 13, 10}},
      {"NUL, CR LF", {0, 13, 10}},
      {"40 LF", ByteArray(40, 10)},
      {"70 NUL", ByteArray(70, 0)},
  };
  for (const auto& [name, run] : runs) {
    for (std::size_t at = 0; at <= clean.size(); ++at) {
      ByteArray text = clean;
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
      for (const TLineBreaks breaks : kBothReadings) {
        ExpectDecode(text, breaks, name + " at " + std::to_string(at));
      }
    }
  }
}

// The layout of the text file and its neighbours: lines of every length that matters to a block
// (shorter, equal, longer, not a multiple of 4), each kind of line end, the text cut before or
// inside its last line end, or starting inside a line.
TEST_P(KernelTest, DecodeReadsLinesOfEveryLength) {
  const ByteArray clean = RandomText(1100, 21);
  const std::pair<std::string, ByteArray> ends[] = {
      {"CR LF", kCrLf}, {"LF", kLf}, {"CR", {13}}, {"NUL", {0}}, {"space", {' '}},
      {"CR LF CR LF", {13, 10, 13, 10}},
  };
  for (const std::size_t length : {1U, 2U, 3U, 4U, 5U, 8U, 31U, 32U, 33U, 36U, 60U, 63U, 64U, 65U,
                                   68U, 76U, 96U, 100U, 128U, 132U, 200U}) {
    for (const auto& [name, end] : ends) {
      const ByteArray file = Lines(clean, length, end);
      for (const std::size_t from : {0U, 1U, 2U, 5U, 30U}) {
        for (const std::size_t cut : {0U, 1U, 2U, 3U, 70U}) {
          const ByteArray text(file.begin() + static_cast<std::ptrdiff_t>(from),
                               file.end() - static_cast<std::ptrdiff_t>(cut));
          for (const TLineBreaks breaks : kBothReadings) {
            ExpectDecode(text, breaks,
                         std::to_string(length) + " characters and " + name + " a line, from " +
                             std::to_string(from) + ", " + std::to_string(cut) + " cut off");
          }
        }
      }
    }
  }
}

// Texts as the encoder writes them with one line that is not like the others, at each line: the
// repeating lines are read whole, and a line that breaks the pattern must still be read exactly.
std::vector<std::pair<std::string, ByteArray>> UnevenLines() {
  std::vector<std::pair<std::string, ByteArray>> texts;
  const ByteArray clean = RandomText(64 * 12, 22);
  const ByteArray extra = RandomText(8, 23);
  for (const auto& [length, end, name] : {std::tuple{std::size_t{20}, kCrLf, "20, CR LF"},
                                          std::tuple{std::size_t{36}, kLf, "36, LF"},
                                          std::tuple{std::size_t{64}, kCrLf, "64, CR LF"},
                                          std::tuple{std::size_t{76}, kLf, "76, LF"},
                                          std::tuple{std::size_t{128}, kCrLf, "128, CR LF"}}) {
    const std::size_t step = length + end.size();
    const std::size_t lines = clean.size() / length;
    for (std::size_t line = 0; line < lines; ++line) {
      const auto at = static_cast<std::ptrdiff_t>(line * step);
      const auto lineEnd = at + static_cast<std::ptrdiff_t>(length);
      const std::string where = std::string(name) + " a line, line " + std::to_string(line) + ": ";
      const ByteArray file = Lines(clean, length, end);
      ByteArray t = file;
      t.insert(t.begin() + lineEnd, extra.begin(), extra.begin() + 4);
      texts.emplace_back(where + "4 characters more", t);
      t = file;
      t.erase(t.begin() + lineEnd - 4, t.begin() + lineEnd);
      texts.emplace_back(where + "4 characters fewer", t);
      t = file;
      t.insert(t.begin() + lineEnd, extra.begin(), extra.begin() + 2);
      texts.emplace_back(where + "2 characters more", t);
      t = file;
      t.insert(t.begin() + lineEnd, 13);
      texts.emplace_back(where + "another CR", t);
      t = file;
      t[static_cast<std::size_t>(lineEnd)] = ' ';
      texts.emplace_back(where + "a space for its first line-end byte", t);
      t = file;
      t.insert(t.begin() + at + 30, end.begin(), end.end());
      texts.emplace_back(where + "broken inside a group", t);
      t = file;
      t.insert(t.begin() + at, '\t');
      texts.emplace_back(where + "a tab first", t);
      t = file;
      t[static_cast<std::size_t>(at) + 5] = '=';
      texts.emplace_back(where + "a = inside", t);
    }
  }
  return texts;
}

TEST_P(KernelTest, DecodeReadsALineThatBreaksThePattern) {
  for (const auto& [name, text] : UnevenLines()) {
    for (const TLineBreaks breaks : kBothReadings) ExpectDecode(text, breaks, name);
  }
}

// A text with line ends and a character that is not clean, at every position of the text (line
// ends included).
std::vector<std::pair<std::string, ByteArray>> BadCharacterInLines() {
  std::vector<std::pair<std::string, ByteArray>> texts;
  const ByteArray clean = RandomText(448, 24);
  const std::uint8_t codes[] = {'!', '=', 128 + 'A', 0, 127, 128 + 10, 128 + ' ', '-'};
  for (const auto& [length, end, name] : {std::tuple{std::size_t{64}, kCrLf, "64, CR LF"},
                                          std::tuple{std::size_t{76}, kLf, "76, LF"},
                                          std::tuple{std::size_t{65}, kCrLf, "65, CR LF"},
                                          std::tuple{std::size_t{4}, ByteArray{13}, "4, CR"}}) {
    const ByteArray file = Lines(clean, length, end);
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (const std::uint8_t code : codes) {
        ByteArray t = file;
        t[at] = code;
        texts.emplace_back(std::string(name) + " a line, code " + std::to_string(code) + " at " +
                               std::to_string(at),
                           t);
      }
    }
  }
  return texts;
}

TEST_P(KernelTest, DecodeStopsAtABadCharacterAnywhereInLines) {
  for (const auto& [name, text] : BadCharacterInLines()) {
    for (const TLineBreaks breaks : kBothReadings) ExpectDecode(text, breaks, name);
  }
}

ByteArray PlainStrip(ByteArray bytes) {
  bytes.erase(std::remove_if(bytes.begin(), bytes.end(),
                             [](std::uint8_t b) { return b == 0 || b == 10 || b == 13; }),
              bytes.end());
  return bytes;
}

// ---- The piecewise decoder ------------------------------------------------------------------------

struct PieceResult {
  ByteArray bytes;
  bool stopped = false;
  TDecodeError error;
  std::int64_t position = 0;
  std::array<std::pair<std::int64_t, std::int64_t>, tarnwick::codec::kGlossKinds> glossed{};  // count, first
};

PieceResult FeedInPieces(const ByteArray& text, std::size_t piece,
                         TLineBreaks breaks = TLineBreaks::kWhiteSpace) {
  TBase64Decoder decoder(breaks);
  PieceResult result;
  ByteArray out(TBase64Decoder::MaxOutput(std::min(piece, text.size())));
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::size_t n = std::min(piece, text.size() - at);
    const std::size_t got = decoder.Feed(text.data() + at, n, out.data());
    result.bytes.insert(result.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  }
  result.stopped = decoder.Stopped();
  result.error = decoder.Error();
  result.position = decoder.Position();
  for (std::size_t kind = 0; kind < tarnwick::codec::kGlossKinds; ++kind) {
    const TGlossCount g = decoder.Glossed(static_cast<TGloss>(kind));
    result.glossed[kind] = {g.count, g.count == 0 ? 0 : g.first};
  }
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
  fixtures.emplace_back("CR LF lines", Lines(clean, 64, kCrLf));
  ByteArray nul = Lines(clean, 76, kLf);
  nul[200] = 0;
  fixtures.emplace_back("LF lines, NUL at 200", nul);
  return fixtures;
}

// Piece sizes: every one up to a line and a bit, and each block and step size and one either side.
std::vector<std::size_t> PieceSizes() {
  std::vector<std::size_t> pieces;
  for (std::size_t p = 1; p <= 70; ++p) pieces.push_back(p);
  for (const std::size_t edge : {96U, 128U, 192U, 256U, 384U, 512U}) {
    for (std::size_t p = edge - 3; p <= edge + 3; ++p) pieces.push_back(p);
  }
  return pieces;
}

TEST_P(KernelTest, DecoderInPiecesEqualsOnePass) {
  ASSERT_TRUE(tarnwick::codec::ForceKernel(GetParam()));
  const std::vector<std::size_t> pieces = PieceSizes();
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
      ASSERT_EQ(r.glossed, FeedInPieces(text, text.size()).glossed) << name << ", pieces of " << piece;
    }
  }
}

// A text file decoded in one pass, its lines joined on the way, against the two passes it replaces:
// the lines joined first (0, 10 and 13 removed), then the text decoded. The same bytes, the same stop
// after a "=", the same bad character at the same position in the joined text, whatever the pieces.
void ExpectJoinedAsIfJoinedFirst(const ByteArray& file, const std::vector<std::size_t>& pieces,
                                 const std::string& name) {
  const ByteArray joined = PlainStrip(file);
  const PieceResult two = FeedInPieces(joined, std::max<std::size_t>(joined.size(), 1));
  for (const std::size_t piece : pieces) {
    const PieceResult one = FeedInPieces(file, piece, TLineBreaks::kJoined);
    const std::string where = name + ", pieces of " + std::to_string(piece);
    ASSERT_EQ(one.error.failed, two.error.failed) << where;
    ASSERT_EQ(one.error.position, two.error.position) << where;
    ASSERT_EQ(one.error.code, two.error.code) << where;
    ASSERT_EQ(one.stopped, two.stopped) << where;
    ASSERT_EQ(one.position, two.position) << where;
    ASSERT_EQ(one.bytes, two.bytes) << where;
    ASSERT_EQ(one.glossed, two.glossed) << where;
  }
}

TEST_P(KernelTest, DecoderOfTextFileLinesEqualsJoiningThemFirst) {
  ASSERT_TRUE(tarnwick::codec::ForceKernel(GetParam()));
  std::vector<std::size_t> pieces = PieceSizes();
  pieces.push_back(100000);  // the whole text at once
  for (const auto& [name, text] : DecoderFixtures()) {
    for (const auto& [end, endName] : {std::pair{kCrLf, ", CR LF"}, std::pair{ByteArray{0}, ", NUL"}}) {
      for (const std::size_t length : {1U, 64U, 65U, 76U}) {
        ExpectJoinedAsIfJoinedFirst(Lines(text, length, end), pieces,
                                    name + endName + " every " + std::to_string(length));
      }
    }
  }
  for (const auto& [name, text] : UnevenLines()) ExpectJoinedAsIfJoinedFirst(text, pieces, name);
}

TEST_P(KernelTest, DecoderOfTextFileLinesFindsABadCharacterWhereJoiningFirstDoes) {
  ASSERT_TRUE(tarnwick::codec::ForceKernel(GetParam()));
  for (const auto& [name, text] : BadCharacterInLines()) {
    ExpectJoinedAsIfJoinedFirst(text, {7, 66, 100000}, name);
  }
}

// What the rules gloss over, counted in a text file (lines joined) with the first one's position in the
// joined text, and what the text decodes to all the same, whatever the pieces.
TEST_P(KernelTest, DecoderCountsWhatTheRulesGlossOver) {
  ASSERT_TRUE(tarnwick::codec::ForceKernel(GetParam()));
  using G = std::vector<std::tuple<TGloss, std::int64_t, std::int64_t>>;  // kind, count, first
  const std::string clean(64, 'A');
  const struct {
    std::string text;
    std::string bytes;
    G glossed;
  } cases[] = {
      {"TWFu\r\nTQ==\r\n \t\r\n", "ManM", {}},
      {"TWE", "", {{TGloss::kDroppedAtEnd, 3, 0}}},
      {"TWFu\r\nTW\r\n\r\n", "Man", {{TGloss::kDroppedAtEnd, 2, 4}}},
      {"TWE=TWE=\r\n", "Ma", {{TGloss::kIgnoredAfterEnd, 4, 4}}},
      {"TQ==\r\n!\x80 x", "M", {{TGloss::kIgnoredAfterEnd, 3, 4}}},
      {"====", "\xff", {{TGloss::kEqualsAsValue, 2, 0}}},
      {"TQ=ATWFu", "MMan", {{TGloss::kAfterThirdEquals, 1, 3}}},
      {"TW\xc6u\xa0", "Man", {{TGloss::kHighCode, 2, 2}}},
      {clean + "T\xd7" "E=TWE", std::string(48, '\0') + "Ma",
       {{TGloss::kIgnoredAfterEnd, 3, 68}, {TGloss::kHighCode, 1, 65}}},
      {"=A\xbd" "ATWE", "\xfc", {{TGloss::kAfterThirdEquals, 1, 3}, {TGloss::kEqualsAsValue, 1, 0},
                                   {TGloss::kHighCode, 1, 2}, {TGloss::kDroppedAtEnd, 3, 4}}},
  };
  for (const auto& c : cases) {
    const ByteArray text(c.text.begin(), c.text.end());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, text.size()}) {
      const PieceResult r = FeedInPieces(text, piece, TLineBreaks::kJoined);
      ASSERT_FALSE(r.error.failed) << c.text;
      EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.bytes) << c.text << ", pieces of " << piece;
      std::array<std::pair<std::int64_t, std::int64_t>, tarnwick::codec::kGlossKinds> expected{};
      for (const auto& [kind, count, first] : c.glossed) expected[static_cast<std::size_t>(kind)] = {count, first};
      EXPECT_EQ(r.glossed, expected) << c.text << ", pieces of " << piece;
    }
  }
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
