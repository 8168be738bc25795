// SPDX-License-Identifier: MIT
#include "teventfeed.h"

#include <QDir>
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

#include "tqttoolkit.h"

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

TEventFeed::TEventFeed(TQtToolkit& toolkit) : toolkit_(toolkit) {}

void TEventFeed::KeepOuterFrame(QMainWindow* window, QSize outer) {
  outer_.emplace_back(window, outer);
}

void TEventFeed::SelectWhile(QLineEdit* field, const QString& text) {
  placeholders_.emplace_back(field, text);
}

bool TEventFeed::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QMainWindow*>(watched);
  auto* field = qobject_cast<QLineEdit*>(watched);
  switch (event->type()) {
    case QEvent::Close:
      if (window != nullptr) {
        event->ignore();  // the window stays; the program decides
        toolkit_.Post(kWindowClose, watched, 0);
        return true;
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
      if (window != nullptr) {
        FitOuterFrame(window);
        toolkit_.Post(event->type() == QEvent::Move ? kWindowMove : kWindowSize, watched, 0);
      }
      break;
    case QEvent::WindowActivate:
      if (window != nullptr) toolkit_.Post(kWindowActivate, watched, 0);
      break;
    case QEvent::FocusOut:
      if (field != nullptr) toolkit_.Post(kGadgetLostFocus, watched, 0);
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
      if (window == nullptr && field == nullptr) break;
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (toolkit_.drops_ == nullptr || DraggedLocalFile(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
    case QEvent::Drop: {
      if (window == nullptr && field == nullptr) break;
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DraggedLocalFile(drop->mimeData());
      if (toolkit_.drops_ == nullptr || path.isEmpty()) {
        drop->ignore();
      } else {
        toolkit_.drops_->FileDropped(TQtToolkit::Handle(watched),
                                     QDir::toNativeSeparators(path).toStdString());
        drop->acceptProposedAction();
      }
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void TEventFeed::FitOuterFrame(QMainWindow* window) const {
  // Once the window manager has told the size of its frame: the client shrinks by it, so that the
  // outer frame keeps its size (its place, set by move(), already counts the frame).
  for (const auto& [kept, outer] : outer_) {
    if (kept != window) continue;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const int width = outer.width() - (frame.width() - inner.width());
    const int height = outer.height() - (frame.height() - inner.height());
    if (width > 0 && height > 0 && (inner.width() != width || inner.height() != height)) {
      window->setFixedSize(width, height);
    }
  }
}

// A path field that still shows its placeholder gets its text selected when it takes the focus or
// is clicked (the first field has the focus from the start), so that typing replaces it. Done once
// the event is through: a mouse press places the cursor after the focus has come.
void TEventFeed::SelectPlaceholder(QObject* object) const {
  for (const auto& [field, placeholder] : placeholders_) {
    if (object != field || field->text() != placeholder) continue;
    QTimer::singleShot(0, field, [field = field, placeholder = placeholder] {
      if (field->hasFocus() && field->text() == placeholder) field->selectAll();
    });
  }
}

}  // namespace tarnwick
