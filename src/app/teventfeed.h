// SPDX-License-Identifier: MIT
// The bridge from Qt to the window program's events: what Qt reports becomes TEvents in the queue
// the Qt toolkit was given.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <vector>

class QEvent;
class QLineEdit;
class QMainWindow;

namespace tarnwick {

class TQtToolkit;

// Turns Qt's events into the window program's events, posted through the toolkit, and handles the
// few things the program never sees: the outer frame's size, drops, Enter on a button, selecting a
// path field's placeholder.
//
// The toolkit makes one feed, installs it as the event filter of every window, button and text
// field it makes, and connects the gadgets' signals itself. The toolkit must outlive the feed, and
// the feed goes before the widgets, so that no event comes while they go.
//
// What the filter does, by Qt's event and the object it came to:
// - Close (a window): ignored, so the window stays; posts kWindowClose, and the program decides.
// - Move, Resize (a window): fits the window to the outer frame it was made with, the window
//   manager's frame included (FitOuterFrame), then posts kWindowMove or kWindowSize.
// - WindowActivate (a window): posts kWindowActivate.
// - FocusOut (a text field): posts kGadgetLostFocus.
// - FocusIn, MouseButtonRelease (a text field still showing the text given to SelectWhile): selects
//   that text once the event is through, if the field still has the focus and the text, so that
//   typing replaces it.
// - KeyPress of Return or Enter (a button): clicks the button, which raises its kGadgetAction; the
//   key goes no further.
// - DragEnter, DragMove, Drop (a window or a text field; a drop on another gadget comes to the
//   window): a drag that carries a local file is accepted, anything else (text, a remote URL)
//   refused, and all of them while no one takes drops. A drop gives the file's native path and the
//   field (or the window) to the toolkit's TFileDrops; it raises no event.
// Everything else, and every event of other objects, passes through untouched. Every event posted
// carries data 0.
class TEventFeed final : public QObject {
 public:
  explicit TEventFeed(TQtToolkit& toolkit);

  // `window` keeps an outer frame of `outer`, the window manager's frame included.
  void KeepOuterFrame(QMainWindow* window, QSize outer);

  // While `field` shows exactly `text`, taking the focus or a click selects it.
  void SelectWhile(QLineEdit* field, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitOuterFrame(QMainWindow* window) const;
  void SelectPlaceholder(QObject* object) const;

  TQtToolkit& toolkit_;
  std::vector<std::pair<QMainWindow*, QSize>> outer_;
  std::vector<std::pair<QLineEdit*, QString>> placeholders_;
};

}  // namespace tarnwick
