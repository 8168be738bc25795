// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSpacerItem>
#include <cstdio>
#include <cstdlib>

#include "tdesktop.h"

namespace tarnwick {
namespace {

// Gives the keyboard focus back, when it goes, to the widget that had it when it was made: after a
// modal box or requester the window manager may otherwise keep it on its own frame (as after "Yes"
// to the save requester's question about replacing a file).
class TFocusKeeper {
 public:
  TFocusKeeper() : focus_(QApplication::focusWidget()), window_(QApplication::activeWindow()) {}
  ~TFocusKeeper() {
    QWidget* target = focus_ ? focus_.data() : window_.data();
    if (target == nullptr) return;
    target->activateWindow();
    if (focus_) focus_->setFocus(Qt::OtherFocusReason);
  }
  TFocusKeeper(const TFocusKeeper&) = delete;
  TFocusKeeper& operator=(const TFocusKeeper&) = delete;

 private:
  QPointer<QWidget> focus_;
  QPointer<QWidget> window_;
};

// Qt adds " - " and the application's display name to the title the window system shows for every
// window whose title does not end with it. The requesters show their own titles alone, so the name
// is left out while one is open (the main window and the message boxes are titled "Tarnwick").
class TWithoutDisplayName {
 public:
  TWithoutDisplayName() : name_(QGuiApplication::applicationDisplayName()) {
    QGuiApplication::setApplicationDisplayName(QString());
  }
  ~TWithoutDisplayName() { QGuiApplication::setApplicationDisplayName(name_); }
  TWithoutDisplayName(const TWithoutDisplayName&) = delete;
  TWithoutDisplayName& operator=(const TWithoutDisplayName&) = delete;

 private:
  QString name_;
};

// Runs a requester: titled as asked, the focus given back afterwards and the working directory put
// back as it was before.
template <typename Requester>
QString RunRequester(Requester requester) {
  const TFocusKeeper focus;
  const QString before = QDir::currentPath();
  QString chosen;
  {
    const TWithoutDisplayName titled;
    chosen = requester();
  }
  if (QDir::currentPath() != before) QDir::setCurrent(before);
  return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

// QMessageBox takes its width from its text alone; for a short text ("DONE!") the window manager
// then has no room for the caption and shows "...". The box gets room for the caption in a bold
// font beside the title bar's icon and up to three boxes, each about a line and a half high.
void MakeRoomForCaption(QMessageBox& box) {
  QFont font = box.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) {
    box.setMinimumWidth(width);
    return;
  }
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// QFileDialog keeps its state in Qt's user settings, QSettings(UserScope, "QtProject"): every
// requester reads them when it is made and writes them when it is destroyed, and Qt offers no switch
// for either. The user scope of both file formats is pointed at /dev/null instead: a device, under
// which no folder or file can be made (not by root either), so Qt finds nothing to read there and
// its writes fail quietly, leaving no file, lock or folder behind. The system-wide defaults
// (/etc/xdg) are still read; they are the administrator's, not state of this program.
void KeepNoUserSettings() {
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  }
}

}  // namespace

TQtDesktop::TQtDesktop() { KeepNoUserSettings(); }

const QString& TQtDesktop::Filter() {
  // "*" rather than "*.*": on this platform many files have no dot in their names.
  static const QString filter = QStringLiteral("All Files (*)");
  return filter;
}

void TQtDesktop::ShowMessage(const QString& text) {
  const TFocusKeeper focus;
  QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  MakeRoomForCaption(box);
  box.exec();
}

QString TQtDesktop::OpenFileName(const QString& title, const QString& directory) {
  return RunRequester([&] {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, directory, Filter());
  });
}

QString TQtDesktop::SaveFileName(const QString& title, const QString& directory) {
  return RunRequester([&] {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, directory, Filter());
  });
}

void TQtDesktop::EndProgram(int status) {
  // Every output was committed or discarded before its conversion returned, so nothing is pending;
  // flush what the C library still holds and leave without running destructors.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace tarnwick
