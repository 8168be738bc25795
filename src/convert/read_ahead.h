// SPDX-License-Identifier: MIT
// Reading a stream from start to end in chunks, either on a second thread a few chunks ahead of the
// caller, so that copying the file in overlaps with the codec and the writes, or in the caller's own
// thread through one buffer, where a second thread costs more than it brings (a small file, one CPU).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwick {

class TInputStream;

// The caller sees exactly the chunks of a plain loop of in.Read(chunk) until a read finds the end (a
// file's full but the last, a pipe's what had arrived when it was read): then an empty one, or -1
// for a failed read. The stream belongs to the reader until the TReadAhead is gone: the destructor stops the
// thread, waking it from a read that waits for a pipe's writer, and joins it. It may have read past
// the chunk the caller stopped at.
class TReadAhead {
 public:
  struct Chunk {
    std::uint8_t* data;  // the caller's until it takes the next chunk
    std::int64_t size;   // bytes in data, at least 1; 0 at the end; -1 when the read failed
  };

  // `chunk`: the bytes a chunk holds, at least 1. With `ahead`, a second thread reads into four
  // buffers of that size (where no thread can be started, the caller's thread reads after all);
  // without, the caller's thread reads each chunk when it asks for it, into one buffer.
  TReadAhead(TInputStream& in, std::int64_t chunk, bool ahead);
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The next chunk. It stays valid until the next call; the one before it is given back.
  Chunk Next();

 private:
  static constexpr std::size_t kSlots = 4;

  void Run();

  TInputStream& in_;
  const std::int64_t chunk_;
  std::array<std::unique_ptr<std::uint8_t[]>, kSlots> buffers_;
  std::array<std::int64_t, kSlots> sizes_{};
  std::mutex mutex_;
  std::condition_variable ready_;  // a chunk was read
  std::condition_variable room_;   // a buffer came back, or stop
  std::size_t produced_ = 0;       // chunks read
  std::size_t taken_ = 0;          // chunks handed out
  std::size_t released_ = 0;       // chunks given back
  bool holding_ = false;           // the caller holds chunk taken_ - 1
  bool readerWaits_ = false;       // the reader waits for free buffers
  bool done_ = false;              // the last chunk is read
  bool stop_ = false;
  int wake_ = -1;  // wakes the thread's read to stop it (await_input.h); -1: none
  std::thread thread_;
};

}  // namespace tarnwick
