// SPDX-License-Identifier: MIT
// The program's own desktop: the message box and the requesters it opens, inspected and dismissed
// from a timer while they wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <functional>
#include <optional>

#include "tdesktop.h"

namespace tarnwick {
namespace {

// Calls `inspect` with the modal widget once it is up, then closes it with `done`.
void WhenModalShows(std::function<void(QWidget*)> inspect) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    timer->stop();
    timer->deleteLater();
    inspect(modal);
  });
  timer->start();
}

TEST(QtDesktopTest, MessageBoxIsAnInformationBoxOnTop) {
  QWidget owner;
  owner.show();
  QApplication::setActiveWindow(&owner);
  bool seen = false;
  WhenModalShows([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->text(), "DONE!");
    EXPECT_EQ(box->windowTitle(), "Tarnwick");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box->parentWidget(), &owner);
    // Room for the caption in the window manager's title bar, beside its icon and boxes.
    QFont bold = box->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    EXPECT_GE(box->width(), metrics.horizontalAdvance(box->windowTitle()) + 6 * metrics.height());
    box->accept();
  });
  TQtDesktop desktop;
  desktop.ShowMessage(QStringLiteral("DONE!"));
  EXPECT_TRUE(seen);
}

TEST(QtDesktopTest, MessageBoxGivesTheFocusBack) {
  QWidget owner;
  auto* first = new QLineEdit(&owner);
  new QLineEdit(&owner);
  owner.show();
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  first->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));
  WhenModalShows([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->accept(); });
  TQtDesktop desktop;
  desktop.ShowMessage(QStringLiteral("DONE!"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));
}

TEST(QtDesktopTest, RequestersShowEveryFileAndKeepTheWorkingDirectory) {
  QTemporaryDir start;
  QTemporaryDir elsewhere;
  ASSERT_TRUE(start.isValid() && elsewhere.isValid());
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

  struct TCase {
    bool save;
    const char* title;
  };
  for (const TCase& c : {TCase{false, "Select Infile"}, TCase{true, "Create Outfile"}}) {
    bool seen = false;
    WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      seen = true;
      EXPECT_EQ(dialog->windowTitle(), c.title);
      EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start.path()).canonicalPath());
      EXPECT_EQ(dialog->nameFilters(), QStringList{"All Files (*)"});
      EXPECT_EQ(dialog->acceptMode(), c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      if (c.save) {
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
      } else {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
      }
      QDir::setCurrent(start.path());  // even a requester that moves it leaves it as it was
      dialog->reject();
    });
    TQtDesktop desktop;
    const QString chosen = c.save ? desktop.SaveFileName(c.title, start.path())
                                  : desktop.OpenFileName(c.title, start.path());
    EXPECT_TRUE(seen) << c.title;
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(QDir::currentPath(), QDir(elsewhere.path()).absolutePath());
  }
  QDir::setCurrent(before);
}

// Says so on the error output when it is destroyed.
struct TNoisy {
  ~TNoisy() { std::fputs("destructor ran\n", stderr); }
};

TEST(QtDesktopDeathTest, EndProgramLeavesAtOnceFlushingOpenFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start: it finds the parent's file through the
  // environment.
  constexpr char kVariable[] = "TARNWICK_TEST_END_PROGRAM_FILE";
  std::optional<QTemporaryDir> dir;
  QByteArray path = qgetenv(kVariable);
  if (path.isEmpty()) {
    dir.emplace();
    ASSERT_TRUE(dir->isValid());
    path = QDir(dir->path()).filePath(QStringLiteral("left.txt")).toLocal8Bit();
    qputenv(kVariable, path);
  }
  for (int status : {0, 3}) {
    EXPECT_EXIT(
        {
          TNoisy noisy;
          std::FILE* file = std::fopen(path.constData(), "wb");
          std::fputs("still buffered", file);
          TQtDesktop desktop;
          desktop.EndProgram(status);
        },
        ::testing::ExitedWithCode(status), ::testing::Not(::testing::HasSubstr("destructor ran")));
    QFile left(QString::fromLocal8Bit(path));
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), "still buffered");
  }
  qunsetenv(kVariable);
}

}  // namespace
}  // namespace tarnwick
