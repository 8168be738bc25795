// SPDX-License-Identifier: MIT
#include "read_ahead.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "stream.h"

namespace tarnwick {

int UsableCpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  // Only a machine with more CPUs than the set can name fails here: count those online.
  return static_cast<int>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

TReadAhead::TReadAhead(TInputStream& in, std::int64_t chunk, bool ahead) : in_(in), chunk_(chunk) {
  // Left uninitialised: every byte is read into before it is used.
  buffers_[0].reset(new std::uint8_t[static_cast<std::size_t>(chunk)]);
  if (!ahead) return;
  for (std::size_t k = 1; k < kSlots; ++k) buffers_[k].reset(new std::uint8_t[static_cast<std::size_t>(chunk)]);
  // Without it (no eventfd to be had) the destructor waits for a pipe's writer after all.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
      // cannot fail on a fresh eventfd: its count is far from the maximum
    }
  }
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) close(wake_);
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
