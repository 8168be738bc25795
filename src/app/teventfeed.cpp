// SPDX-License-Identifier: MIT
#include "teventfeed.h"

#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstddef>

#include "tevent.h"
#include "tmain.h"

namespace tarnwick {

namespace {

// The path of the local file a drag carries, or the empty text when it carries none (text, a remote
// URL, nothing).
QString DraggedLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) return {};
  const QUrl url = data->urls().constFirst();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

TEventFeed::TEventFeed(TMain& main) : main_(main) {}

void TEventFeed::Post(std::int32_t id, QObject* source, std::int32_t data) {
  TEvent event;
  event.id = id;
  event.source = source;
  event.data = data;
  main_.queue_.Post(event);
}

void TEventFeed::ModeChanged() { modeChanged_ = true; }

void TEventFeed::ModeActivated(int index) {
  if (modeChanged_) Post(kGadgetAction, main_.dropdown, index);
  modeChanged_ = false;
}

bool TEventFeed::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      if (watched == main_.window.get()) {
        event->ignore();  // the window stays; the loop decides
        Post(kWindowClose, watched, 0);
        return true;
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
      if (watched == main_.window.get()) {
        main_.FitOuterFrame();
        Post(event->type() == QEvent::Move ? kWindowMove : kWindowSize, watched, 0);
      }
      break;
    case QEvent::WindowActivate:
      if (watched == main_.window.get()) Post(kWindowActivate, watched, 0);
      break;
    case QEvent::FocusOut:
      if (IsField(watched)) Post(kGadgetLostFocus, watched, 0);
      break;
    case QEvent::FocusIn:
    case QEvent::MouseButtonRelease:
      SelectPlaceholder(watched);
      break;
    case QEvent::KeyPress: {
      auto* button = qobject_cast<QPushButton*>(watched);
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        button->click();
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DropTarget(watched) < 0) break;
      if (DraggedLocalFile(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const int target = DropTarget(watched);
      if (target < 0) break;
      const QString path = DraggedLocalFile(drop->mimeData());
      if (path.isEmpty()) {
        drop->ignore();
      } else {
        main_.SetFileField(target, path);
        drop->acceptProposedAction();
      }
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool TEventFeed::IsField(const QObject* object) const {
  for (const QLineEdit* field : main_.txtfields) {
    if (object == field) return true;
  }
  return false;
}

// A path field that still shows its placeholder gets its text selected when it takes the focus or
// is clicked (the first field has the focus from the start), so that typing replaces it. Done once
// the event is through: a mouse press places the cursor after the focus has come.
void TEventFeed::SelectPlaceholder(QObject* object) const {
  for (std::size_t k = 0; k < 2; ++k) {
    QLineEdit* field = main_.txtfields[k];
    const char* placeholder = k == 0 ? kInfilePlaceholder : kOutfilePlaceholder;
    if (object != field || field->text() != QLatin1String(placeholder)) continue;
    QTimer::singleShot(0, field, [field, placeholder] {
      if (field->hasFocus() && field->text() == QLatin1String(placeholder)) field->selectAll();
    });
  }
}

// Which path field a drop on `object` fills: the output field for itself, the input field for the
// other two fields and the rest of the window; -1 for objects that take no drops.
int TEventFeed::DropTarget(const QObject* object) const {
  if (object == main_.txtfields[1]) return 1;
  if (IsField(object) || object == main_.window.get()) return 0;
  return -1;
}

}  // namespace tarnwick
