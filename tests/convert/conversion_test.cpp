// SPDX-License-Identifier: MIT
// How the conversions read their input: below the read-ahead size by the converting thread itself, in
// small chunks no larger than the input; from it on, and for an input of unknown size, in the full
// chunks, on a second thread unless the process may run on one CPU only. Either way, and either side
// of that size, the outputs are the same.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "codec.h"
#include "conversion.h"
#include "read_ahead.h"
#include "support/convert_support.h"

namespace {

using tarnwick::TChunkSizes;
using tarnwick::TInputStream;
using tarnwick::TOutcome;
using tarnwick::testing::MemoryOutput;
using tarnwick::testing::RandomBytes;

// An input in memory that says which threads read it and the most bytes one read asked for.
class WatchedInput final : public TInputStream {
 public:
  // `sizeKnown`: whether it tells its size, as a file does, or not, as a pipe.
  WatchedInput(std::string bytes, bool sizeKnown)
      : TInputStream("memory", sizeKnown ? static_cast<std::int64_t>(bytes.size()) : -1), bytes_(std::move(bytes)) {}

  std::set<std::thread::id> Readers() const {
    const std::lock_guard lock(mutex_);
    return readers_;
  }
  std::int64_t LargestRead() const {
    const std::lock_guard lock(mutex_);
    return largest_;
  }

 protected:
  std::int64_t ReadSome(std::uint8_t* buffer, std::int64_t max) override {
    {
      const std::lock_guard lock(mutex_);
      readers_.insert(std::this_thread::get_id());
      largest_ = std::max(largest_, max);
    }
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(max, static_cast<std::int64_t>(bytes_.size() - at_)));
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }

  bool SeekTo(std::int64_t position) override {
    at_ = static_cast<std::size_t>(position);
    return true;
  }

 private:
  const std::string bytes_;
  std::size_t at_ = 0;
  mutable std::mutex mutex_;
  std::set<std::thread::id> readers_;
  std::int64_t largest_ = 0;
};

class QuietProgress final : public tarnwick::TProgress {
 protected:
  void DrawProgress(float) override {}
};

// While it lives, the calling thread (and every thread it starts) may run on its first CPU only.
class OneCpu {
 public:
  OneCpu() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCpu() { sched_setaffinity(0, sizeof saved_, &saved_); }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;
  bool Pinned() const { return pinned_; }

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

std::string Base64(const std::string& bytes) {
  return tarnwick::codec::TBase64::Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          static_cast<std::int64_t>(bytes.size()), 0,
                                          tarnwick::codec::TBase64::DONT_BREAK_LINES);
}

// The text file of `bytes` in lines of `n` characters (0: one line), each ended by CR LF.
std::string TextFile(const std::string& bytes, std::size_t n) {
  const std::string text = Base64(bytes);
  if (n == 0) return text + "\r\n";
  std::string file;
  for (std::size_t at = 0; at < text.size() || at == 0; at += n) file += text.substr(at, n) + "\r\n";
  return file;
}

// A text file of exactly `size` bytes (at least 66) that decodes to RandomBytes(DecodedSize(size)):
// whole lines of 64 characters, then spaces, which decoding skips.
std::size_t DecodedSize(std::size_t size) { return (size / 66 - 1) * 48; }
std::string PaddedText(std::size_t size, unsigned seed) {
  std::string text = TextFile(RandomBytes(DecodedSize(size), seed), 64);
  text.resize(size, ' ');
  return text;
}

struct Converted {
  TOutcome outcome;
  std::string output;
  std::set<std::thread::id> readers;
  std::int64_t largestRead = 0;
};

Converted Encode(const std::string& bytes, bool sizeKnown, const TChunkSizes& sizes, std::uint32_t n = 64) {
  WatchedInput in(bytes, sizeKnown);
  MemoryOutput out;
  QuietProgress progress;
  Converted run;
  run.outcome = tarnwick::EncodeFile(in, out, n, progress, sizes);
  run.output = std::move(out.bytes);
  run.readers = in.Readers();
  run.largestRead = in.LargestRead();
  return run;
}

Converted Decode(const std::string& text, bool sizeKnown, const TChunkSizes& sizes) {
  WatchedInput in(text, sizeKnown);
  MemoryOutput out;
  QuietProgress progress;
  Converted run;
  run.outcome = tarnwick::DecodeFile(in, out, progress, sizes);
  run.output = std::move(out.bytes);
  run.readers = in.Readers();
  run.largestRead = in.LargestRead();
  return run;
}

std::set<std::thread::id> ThisThread() { return {std::this_thread::get_id()}; }

// Below the read-ahead size the converting thread reads, in chunks no larger than the input, nor than
// the small-chunk size; an input that does not tell its size is read ahead all the same.
TEST(ReadingTest, SmallInputIsReadByTheConvertingThreadInChunksNoLargerThanIt) {
  const TChunkSizes sizes;
  const std::size_t limit = static_cast<std::size_t>(sizes.smallChunk);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, limit - 1, limit + 1, 3 * limit}) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, 7);
    const Converted encoded = Encode(bytes, true, sizes);
    ASSERT_EQ(encoded.outcome.kind, TOutcome::TKind::kDone);
    EXPECT_EQ(encoded.output, TextFile(bytes, 64));
    EXPECT_EQ(encoded.readers, ThisThread());
    EXPECT_LE(encoded.largestRead, std::max<std::int64_t>(static_cast<std::int64_t>(size + 2) / 3 * 3, 3));
    EXPECT_LE(encoded.largestRead, sizes.smallChunk);

    const std::string text = TextFile(bytes, 64);
    const Converted decoded = Decode(text, true, sizes);
    ASSERT_EQ(decoded.outcome.kind, TOutcome::TKind::kDone);
    EXPECT_TRUE(decoded.output == bytes);
    EXPECT_EQ(decoded.readers, ThisThread());
    EXPECT_LE(decoded.largestRead, static_cast<std::int64_t>(text.size()));
    EXPECT_LE(decoded.largestRead, sizes.smallChunk);
  }
  if (tarnwick::UsableCpus() < 2) GTEST_SKIP() << "one CPU here: nothing is read ahead";
  const Converted piped = Encode("Man", false, sizes);
  EXPECT_EQ(piped.output, "TWFu\r\n");
  EXPECT_EQ(piped.readers.count(std::this_thread::get_id()), 0U);
}

// From the read-ahead size on, a second thread reads in the full chunks, unless the process may run
// on one CPU only: then the converting thread reads them.
TEST(ReadingTest, LargeInputIsReadAheadUnlessThereIsOneCpu) {
  TChunkSizes sizes;
  sizes.readAhead = 100000;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(sizes.readAhead), 8);
  const std::string text = TextFile(bytes, 64);
  if (tarnwick::UsableCpus() >= 2) {
    const Converted encoded = Encode(bytes, true, sizes);
    EXPECT_EQ(encoded.output, text);
    EXPECT_EQ(encoded.readers.size(), 1U);
    EXPECT_EQ(encoded.readers.count(std::this_thread::get_id()), 0U);
    EXPECT_EQ(encoded.largestRead, std::min(sizes.encode, (sizes.readAhead + 2) / 3 * 3));
    const Converted decoded = Decode(text, true, sizes);
    EXPECT_TRUE(decoded.output == bytes);
    EXPECT_EQ(decoded.readers.count(std::this_thread::get_id()), 0U);
  }
  const OneCpu pin;
  if (!pin.Pinned()) GTEST_SKIP() << "the test cannot set its CPU affinity";
  EXPECT_EQ(tarnwick::UsableCpus(), 1);
  for (const bool sizeKnown : {true, false}) {
    SCOPED_TRACE(sizeKnown ? "a file" : "a pipe");
    const Converted encoded = Encode(bytes, sizeKnown, sizes);
    EXPECT_EQ(encoded.output, text);
    EXPECT_EQ(encoded.readers, ThisThread());
    EXPECT_EQ(encoded.largestRead, sizeKnown ? (sizes.readAhead + 2) / 3 * 3 : sizes.encode);
    const Converted decoded = Decode(text, sizeKnown, sizes);
    EXPECT_TRUE(decoded.output == bytes);
    EXPECT_EQ(decoded.readers, ThisThread());
    EXPECT_EQ(decoded.largestRead, sizeKnown ? static_cast<std::int64_t>(text.size()) : sizes.decode);
  }
}

// Inputs one byte either side of the read-ahead size, and at it, give the same texts and bytes as
// the reference, with the sizes the program uses and with small ones whose chunks and buffers end
// at every sort of place; with the thread where there are two CPUs, and without it on one.
TEST(ReadingTest, OutputsAreTheSameEitherSideOfTheReadAheadSize) {
  const TChunkSizes small{.encode = 48 * 4, .decode = 100, .write = 100, .readAhead = 1000, .smallChunk = 96};
  for (const bool oneCpu : {false, true}) {
    std::unique_ptr<OneCpu> pin(oneCpu ? new OneCpu : nullptr);
    if (pin && !pin->Pinned()) continue;
    for (const TChunkSizes& sizes : {small, TChunkSizes{}}) {
      const auto edge = static_cast<std::size_t>(sizes.readAhead);
      for (const std::size_t size : {edge - 1, edge, edge + 1}) {
        SCOPED_TRACE(std::to_string(size) + " bytes, read ahead from " + std::to_string(edge) +
                     (oneCpu ? ", one CPU" : ""));
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        for (const std::uint32_t n : {64U, 76U, 0U}) {
          const Converted encoded = Encode(bytes, true, sizes, n);
          ASSERT_EQ(encoded.outcome.kind, TOutcome::TKind::kDone);
          ASSERT_TRUE(encoded.output == TextFile(bytes, n)) << "n = " << n;
        }
        const std::string text = PaddedText(size, static_cast<unsigned>(size));
        const Converted decoded = Decode(text, true, sizes);
        ASSERT_EQ(decoded.outcome.kind, TOutcome::TKind::kDone);
        ASSERT_TRUE(decoded.output == RandomBytes(DecodedSize(size), static_cast<unsigned>(size)));
      }
    }
  }
}

}  // namespace
