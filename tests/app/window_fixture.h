// SPDX-License-Identifier: MIT
// A built window (without its loop) in a temporary working directory, with a desktop that answers in
// advance. RunUntilClosed() presses the close box and runs CheckEvents over what was posted. The
// window's gadgets are reached as Qt widgets through qt_, which names them as TMain does.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "answering_desktop.h"
#include "tmain.h"
#include "tprogressbar.h"
#include "tqttoolkit.h"

namespace tarnwick::test {

// TMain's gadgets as the Qt toolkit made them.
struct TQtGadgets {
  QMainWindow* window = nullptr;
  std::array<QMenu*, 2> menus{};
  std::array<QGroupBox*, 2> panels{};
  std::array<QLineEdit*, 3> txtfields{};
  QComboBox* dropdown = nullptr;
  std::array<QPushButton*, 3> buttons{};
  TProgressBar* progbar = nullptr;

  static TQtGadgets Of(const TMain& main) {
    TQtGadgets qt;
    qt.window = TQtToolkit::As<QMainWindow>(main.window);
    for (std::size_t k = 0; k < 2; ++k) {
      qt.menus[k] = TQtToolkit::As<QMenu>(main.menus[k]);
      qt.panels[k] = TQtToolkit::As<QGroupBox>(main.panels[k]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
      qt.txtfields[k] = TQtToolkit::As<QLineEdit>(main.txtfields[k]);
      qt.buttons[k] = TQtToolkit::As<QPushButton>(main.buttons[k]);
    }
    qt.dropdown = TQtToolkit::As<QComboBox>(main.dropdown);
    qt.progbar = TQtToolkit::As<TProgressBar>(tarnwick::progbar);
    return qt;
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    toolkit_ = std::make_unique<TQtToolkit>(desktop_);
    main_ = std::make_unique<TMain>(*toolkit_, TMain::TLoop::kBuildOnly);
    qt_ = TQtGadgets::Of(*main_);
    Drain();
  }

  void TearDown() override {
    main_.reset();
    toolkit_.reset();
    QDir::setCurrent(previous_);
  }

  // Takes every waiting event out of the queue and returns them.
  std::vector<TEvent> Drain() {
    std::vector<TEvent> events;
    while (auto event = main_->Queue().Take()) events.push_back(*event);
    return events;
  }

  // Presses the close box after whatever was posted and runs the loop until it ends the program.
  void RunUntilClosed() {
    qt_.window->close();
    main_->CheckEvents();
    ASSERT_EQ(desktop_.endStatus, 0);
  }

  // Types the two paths, and the length when given, into their fields and picks the mode (0 Decode,
  // 1 Encode).
  void Fill(const QString& in, const QString& out, int mode, const QString& length = {}) {
    qt_.txtfields[0]->setText(in);
    qt_.txtfields[1]->setText(out);
    if (!length.isNull()) qt_.txtfields[2]->setText(length);
    qt_.dropdown->setCurrentIndex(mode);
  }

  // Fill(), then a click on Start, and the loop until the close box ends it.
  void StartConversion(const QString& in, const QString& out, int mode, const QString& length = {}) {
    Fill(in, out, mode, length);
    QTest::mouseClick(qt_.buttons[2], Qt::LeftButton);
    RunUntilClosed();
  }

  QString PathOf(const QString& name) const { return dir_.filePath(name); }

  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(PathOf(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QByteArray ReadFile(const QString& name) const {
    QFile file(PathOf(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Everything in the working directory.
  QStringList Entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  TAnsweringDesktop desktop_;
  QTemporaryDir dir_;
  QString previous_;
  std::unique_ptr<TQtToolkit> toolkit_;
  std::unique_ptr<TMain> main_;
  TQtGadgets qt_;
};

}  // namespace tarnwick::test
