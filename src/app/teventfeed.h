// SPDX-License-Identifier: MIT
// The bridge from Qt to the window's own events: what Qt reports becomes TEvents in TMain's queue.
#pragma once

#include <QObject>
#include <cstdint>

class QEvent;

namespace tarnwick {

class TMain;

// Turns Qt's signals and events into the window's events, posted to main.Queue(), and handles the
// few things the loop never sees: drops, Enter on a button, selecting a path field's placeholder.
//
// TMain makes one feed, installs it as the event filter of the window, the three buttons and the
// three text fields, and connects the signals to Post, ModeChanged and ModeActivated. `main` must
// outlive the feed, and the feed goes before the widgets, so that no event comes while they go.
//
// What the filter does, by Qt's event and the object it came to:
// - Close (the window): ignored, so the window stays; posts kWindowClose, and the loop decides.
// - Move, Resize (the window): fits the outer frame to the window manager's frame (TMain keeps it
//   at 400 x 250), then posts kWindowMove or kWindowSize.
// - WindowActivate (the window): posts kWindowActivate.
// - FocusOut (a text field): posts kGadgetLostFocus.
// - FocusIn, MouseButtonRelease (a path field still showing "[Infile]" or "[Outfile]"): selects
//   that text once the event is through, if the field still has the focus and the text, so that
//   typing replaces it.
// - KeyPress of Return or Enter (a button): clicks the button, which raises its kGadgetAction; the
//   key goes no further.
// - DragEnter, DragMove, Drop (the window or a text field; a drop on another gadget comes to the
//   window): a drag that carries a local file is accepted, anything else (text, a remote URL)
//   refused. A drop on the output field puts the file's path there, one on the input or the
//   length field or elsewhere on the window into the input field (TMain::SetFileField); it raises
//   no event.
// Everything else, and every event of other objects, passes through untouched. Every event posted
// carries data 0 unless said otherwise.
class TEventFeed final : public QObject {
 public:
  explicit TEventFeed(TMain& main);

  // Posts the event `id` from `source` (null for none) with `data` to the window's queue, where it
  // merges or is added by the queue's rules.
  void Post(std::int32_t id, QObject* source, std::int32_t data);

  // The mode list: only a different item chosen by the user raises kGadgetAction with the new
  // index. QComboBox::activated also comes for the item already shown, and currentIndexChanged
  // also for changes made by code; a change (ModeChanged, connected to currentIndexChanged)
  // followed by an activation (ModeActivated, connected to activated) is the user's. An activation
  // always clears the change seen before it.
  void ModeChanged();
  void ModeActivated(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsField(const QObject* object) const;
  void SelectPlaceholder(QObject* object) const;
  int DropTarget(const QObject* object) const;

  TMain& main_;
  bool modeChanged_ = false;
};

}  // namespace tarnwick
