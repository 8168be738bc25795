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

// Both requesters, a file chosen in each, in a process of its own whose home folder is new and
// empty (configuration in its default place there): afterwards the folder is still empty. On its
// own, QFileDialog leaves .config/QtProject.conf behind with its history and last folder.
TEST(QtDesktopDeathTest, RequestersLeaveTheHomeFolderAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start: it finds the parent's folders through the
  // environment, and starts with HOME already pointing there.
  constexpr char kVariable[] = "TARNWICK_TEST_REQUESTER_FOLDERS";
  std::optional<QTemporaryDir> dir;
  QByteArray folders = qgetenv(kVariable);
  if (folders.isEmpty()) {
    dir.emplace();
    ASSERT_TRUE(dir->isValid());
    folders = dir->path().toLocal8Bit();
    qputenv(kVariable, folders);
  }
  const QDir root(QString::fromLocal8Bit(folders));
  ASSERT_TRUE(root.mkpath(QStringLiteral("home")) && root.mkpath(QStringLiteral("files")));
  const QString home = root.filePath(QStringLiteral("home"));
  const QString files = root.filePath(QStringLiteral("files"));
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("HOME", home.toLocal8Bit());
  qunsetenv("XDG_CONFIG_HOME");
  QFile input(QDir(files).filePath(QStringLiteral("in.bin")));
  ASSERT_TRUE(input.open(QIODevice::WriteOnly));
  input.close();
  const QString output = QDir(files).filePath(QStringLiteral("out.b64"));

  // Chooses `path` in the requester once it shows: typed into its name field, as a user would
  // (selectFile() leaves a field that has the focus as it is), then accepted.
  const auto choose = [](const QString& path) {
    WhenModalShows([path](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                     : nullptr;
      if (name == nullptr) {
        modal->close();  // not a requester, or one without its name field: the test fails
        return;
      }
      name->setText(path);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept(), protected there
    });
  };
  EXPECT_EXIT(
      {
        TQtDesktop desktop;
        choose(input.fileName());
        const bool opened = desktop.OpenFileName(QStringLiteral("Select Infile"), files) ==
                            QDir::toNativeSeparators(input.fileName());
        choose(output);
        const bool saved = desktop.SaveFileName(QStringLiteral("Create Outfile"), files) ==
                           QDir::toNativeSeparators(output);
        desktop.EndProgram(opened && saved ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  const QStringList left =
      QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();

  qputenv("HOME", oldHome);
  if (hadConfig) qputenv("XDG_CONFIG_HOME", oldConfig);
  qunsetenv(kVariable);
}

}  // namespace
}  // namespace tarnwick
