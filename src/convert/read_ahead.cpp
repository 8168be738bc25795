// SPDX-License-Identifier: MIT
#include "read_ahead.h"

#include <algorithm>
#include <system_error>

#include "await_input.h"
#include "stream.h"

namespace tarnwick {

TReadAhead::TReadAhead(TInputStream& in, std::int64_t chunk, bool ahead) : in_(in), chunk_(chunk) {
  // Left uninitialised: every byte is read into before it is used.
  buffers_[0].reset(new std::uint8_t[static_cast<std::size_t>(chunk)]);
  if (!ahead) return;
  for (std::size_t k = 1; k < kSlots; ++k) buffers_[k].reset(new std::uint8_t[static_cast<std::size_t>(chunk)]);
  // Without it (none to be had) the destructor waits for a pipe's writer.
  wake_ = MakeWake();
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // no thread: Next() reads for itself
  }
}

TReadAhead::~TReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  room_.notify_one();
  RaiseWake(wake_);
  if (thread_.joinable()) thread_.join();
  CloseWake(wake_);
}

TReadAhead::Chunk TReadAhead::Next() {
  if (!thread_.joinable()) {
    if (done_) return {nullptr, 0};
    const std::int64_t got = in_.Read(buffers_[0].get(), chunk_);
    done_ = got <= 0;
    return {buffers_[0].get(), got};
  }
  std::unique_lock lock(mutex_);
  if (holding_) {
    holding_ = false;
    ++released_;
    // A waiting reader is woken only when half the buffers are free: half the thread switches.
    if (readerWaits_ && produced_ - released_ <= kSlots / 2) room_.notify_one();
  }
  ready_.wait(lock, [this] { return taken_ < produced_ || done_; });
  if (taken_ == produced_) return {nullptr, 0};
  const std::size_t slot = taken_++ % kSlots;
  holding_ = true;
  return {buffers_[slot].get(), sizes_[slot]};
}

void TReadAhead::Run() {
  for (std::size_t k = 0;; ++k) {
    {
      std::unique_lock lock(mutex_);
      if (produced_ - released_ == kSlots) {
        readerWaits_ = true;
        room_.wait(lock, [this] { return stop_ || produced_ - released_ <= kSlots / 2; });
        readerWaits_ = false;
      }
      if (stop_) return;
    }
    const std::size_t slot = k % kSlots;
    const std::int64_t got = in_.Read(buffers_[slot].get(), chunk_, wake_);
    // Read until a read finds the end: one that goes on past a file's size fails it as changed.
    const bool last = got <= 0;
    {
      const std::lock_guard lock(mutex_);
      // Stopped while it waited for a pipe: the caller has gone and takes nothing more.
      if (stop_) return;
      sizes_[slot] = got;
      ++produced_;
      done_ = last;
    }
    ready_.notify_one();
    if (last) return;
  }
}

}  // namespace tarnwick
