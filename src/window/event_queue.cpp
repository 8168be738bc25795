// SPDX-License-Identifier: MIT
#include "toolkit.h"

namespace tarnwick {

// Holds events in a fixed ring, oldest at head_, where a repeat of a mergeable id from the same
// source updates the waiting entry instead of taking a slot.
bool IsMergedEvent(std::int32_t id) noexcept {
  return id == kWindowMove || id == kWindowSize || id == kGadgetAction || id == kTimer;
}

TEventQueue::TPosted TEventQueue::Post(const TEvent& event) {
  if (IsMergedEvent(event.id)) {
    for (std::size_t i = 0; i < count_; ++i) {
      TEvent& waiting = ring_[(head_ + i) % kCapacity];
      if (waiting.id == event.id && waiting.source == event.source) {
        // The entry keeps its place in the queue and carries only the latest values.
        waiting.data = event.data;
        waiting.modifiers = event.modifiers;
        waiting.x = event.x;
        waiting.y = event.y;
        waiting.extra = event.extra;
        return TPosted::kMerged;
      }
    }
  }
  // Tested after merging, so a full ring still takes updates; otherwise the new event is lost, not
  // the oldest.
  if (count_ == kCapacity) return TPosted::kDropped;
  ring_[(head_ + count_) % kCapacity] = event;
  ++count_;
  return TPosted::kAdded;
}

std::optional<TEvent> TEventQueue::Take() {
  if (count_ == 0) return std::nullopt;
  TEvent event = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return event;
}

}  // namespace tarnwick
