// SPDX-License-Identifier: MIT
#include "debuglog.h"

#include <atomic>
#include <utility>

namespace tarnwick {
namespace {

// Keeps one sink for the process and an atomic flag beside it, so that logging with no listener
// costs one atomic load.
DebugSink& Sink() {
  static DebugSink sink;
  return sink;
}

std::atomic<bool> listening{false};

}  // namespace

DebugSink SetDebugSink(DebugSink sink) {
  DebugSink previous = std::exchange(Sink(), std::move(sink));
  // Stored after the sink, so whoever reads true finds the new function in place.
  listening.store(static_cast<bool>(Sink()), std::memory_order_release);
  return previous;
}

bool DebugLogEnabled() noexcept { return listening.load(std::memory_order_acquire); }

void DebugLog(std::string_view text) {
  if (DebugLogEnabled()) Sink()(text);
}

}  // namespace tarnwick
