// SPDX-License-Identifier: MIT
// The window's events and the queue they wait in until CheckEvents takes them.
//
// TEventFeed (teventfeed.h) turns Qt's signals and events into TEvents and posts them here; the
// loop takes them out one at a time, in arrival order. Nothing here knows Qt's widgets: a source is
// any QObject (the gadget that raised the event) or null.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class QObject;

namespace tarnwick {

// The ids of the events the window raises, with the data each carries.
enum TEventId : std::int32_t {
  kAppSuspend = 0x101,        // another program's window became active; no source
  kAppResume = 0x102,         // this program became active again; no source
  kTimer = 0x1001,            // a timer; the program starts none, but the queue merges them like moves
  kGadgetAction = 0x2001,     // button click, field edit (0), or a new mode chosen (the item index)
  kGadgetLostFocus = 0x2008,  // a text field lost the keyboard focus
  kWindowMove = 0x4001,
  kWindowSize = 0x4002,
  kWindowClose = 0x4003,  // close box, Alt+F4 or the system menu's Close; the window stays
  kWindowActivate = 0x4004,
  kMenuAction = 0x8001,  // a menu item was chosen; the data is the item's tag
};

struct TEvent {
  std::int32_t id = 0;
  QObject* source = nullptr;  // the gadget that raised it, or null
  std::int32_t data = 0;
  // Carried along and merged like the data, but not used by this program.
  std::int32_t modifiers = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t extra = 0;
};

// Whether a new event of this id merges into a waiting one with the same id and source.
bool IsMergedEvent(std::int32_t id) noexcept;

// A ring of kCapacity events in arrival order.
class TEventQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // What Post did with an event.
  enum class TPosted { kAdded, kMerged, kDropped };

  // A WindowMove, WindowSize, GadgetAction or timer event whose id and source equal those of an event
  // still waiting overwrites that event's data, modifiers, x, y and extra in place (kMerged); any
  // other event is added at the end (kAdded), or dropped without notice when kCapacity events are
  // waiting (kDropped).
  TPosted Post(const TEvent& event);

  // The oldest waiting event, removed from the queue; nothing when the queue is empty.
  std::optional<TEvent> Take();

  std::size_t Size() const noexcept { return count_; }
  bool Empty() const noexcept { return count_ == 0; }

 private:
  std::array<TEvent, kCapacity> ring_{};
  std::size_t head_ = 0;  // index of the oldest waiting event
  std::size_t count_ = 0;
};

}  // namespace tarnwick
