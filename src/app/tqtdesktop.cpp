#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstdlib>

#include "tdesktop.h"

namespace tarnwick {
namespace {

// Runs a requester and puts the working directory back as it was before.
template <typename Requester>
QString KeepingWorkingDirectory(Requester requester) {
  const QString before = QDir::currentPath();
  QString chosen = requester();
  if (QDir::currentPath() != before) QDir::setCurrent(before);
  return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

}  // namespace

const QString& TQtDesktop::Filter() {
  // "*" rather than "*.*": on this platform many files have no dot in their names.
  static const QString filter = QStringLiteral("All Files (*)");
  return filter;
}

void TQtDesktop::ShowMessage(const QString& text) {
  QPointer<QWidget> focus = QApplication::focusWidget();
  QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  if (focus) {
    focus->activateWindow();
    focus->setFocus(Qt::OtherFocusReason);
  }
}

QString TQtDesktop::OpenFileName(const QString& title, const QString& directory) {
  return KeepingWorkingDirectory([&] {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, directory, Filter());
  });
}

QString TQtDesktop::SaveFileName(const QString& title, const QString& directory) {
  return KeepingWorkingDirectory([&] {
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
