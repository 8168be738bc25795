// SPDX-License-Identifier: MIT
// What the tests of how the conversions read share: an input in memory that says which threads read
// it and how much a read asked for, a CPU affinity of one CPU, the reference text files, and
// conversions into memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

namespace tarnwick::testing {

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

 private:
  const std::string bytes_;
  std::size_t at_ = 0;
  mutable std::mutex mutex_;
  std::set<std::thread::id> readers_;
  std::int64_t largest_ = 0;
};

class QuietProgress final : public TProgress {
 protected:
  void DrawProgress(float) override {}
};

inline std::string Base64(const std::string& bytes) {
  return codec::TBase64::Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          static_cast<std::int64_t>(bytes.size()), 0,
                                          codec::TBase64::DONT_BREAK_LINES);
}

// The text file of `bytes` in lines of `n` characters (0: one line), each ended by CR LF.
inline std::string TextFile(const std::string& bytes, std::size_t n) {
  const std::string text = Base64(bytes);
  if (n == 0) return text + "\r\n";
  std::string file;
  for (std::size_t at = 0; at < text.size() || at == 0; at += n) file += text.substr(at, n) + "\r\n";
  return file;
}

// A text file of exactly `size` bytes (at least 66) that decodes to RandomBytes(DecodedSize(size)):
// whole lines of 64 characters, then spaces, which decoding skips.
inline std::size_t DecodedSize(std::size_t size) { return (size / 66 - 1) * 48; }
inline std::string PaddedText(std::size_t size, unsigned seed) {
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

inline Converted Encode(const std::string& bytes, bool sizeKnown, const TChunkSizes& sizes,
                        std::uint32_t n = 64, codec::TLineEnd end = codec::TLineEnd::kCrLf) {
  WatchedInput in(bytes, sizeKnown);
  MemoryOutput out;
  QuietProgress progress;
  Converted run;
  run.outcome = EncodeFile(in, out, *codec::TLineLength::Of(n), progress, sizes, end);
  run.output = std::move(out.bytes);
  run.readers = in.Readers();
  run.largestRead = in.LargestRead();
  return run;
}

inline Converted Decode(const std::string& text, bool sizeKnown, const TChunkSizes& sizes) {
  WatchedInput in(text, sizeKnown);
  MemoryOutput out;
  QuietProgress progress;
  Converted run;
  run.outcome = DecodeFile(in, out, progress, sizes);
  run.output = std::move(out.bytes);
  run.readers = in.Readers();
  run.largestRead = in.LargestRead();
  return run;
}

inline std::set<std::thread::id> ThisThread() { return {std::this_thread::get_id()}; }

// Inputs one byte either side of `sizes`.readAhead, and at it, give the same texts (in lines of each
// of `lengths`) and bytes as the reference, with the read-ahead thread where there are two CPUs, and
// without it on one.
inline void ExpectTheSameEitherSideOfTheReadAheadSize(const TChunkSizes& sizes,
                                                      std::initializer_list<std::uint32_t> lengths) {
  for (const bool oneCpu : {false, true}) {
    std::unique_ptr<OneCpu> pin(oneCpu ? new OneCpu : nullptr);
    if (pin && !pin->Pinned()) continue;
    const auto edge = static_cast<std::size_t>(sizes.readAhead);
    for (const std::size_t size : {edge - 1, edge, edge + 1}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, read ahead from " + std::to_string(edge) +
                   (oneCpu ? ", one CPU" : ""));
      const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
      for (const std::uint32_t n : lengths) {
        const Converted encoded = Encode(bytes, true, sizes, n);
        ASSERT_TRUE(encoded.outcome.Done());
        ASSERT_TRUE(encoded.output == TextFile(bytes, n)) << "n = " << n;
      }
      const std::string text = PaddedText(size, static_cast<unsigned>(size));
      const Converted decoded = Decode(text, true, sizes);
      ASSERT_TRUE(decoded.outcome.Done());
      ASSERT_TRUE(decoded.output == RandomBytes(DecodedSize(size), static_cast<unsigned>(size)));
    }
  }
}

}  // namespace tarnwick::testing
