// SPDX-License-Identifier: MIT
// The program's start-up: the check for a graphical session and Qt's own translations. Each case
// runs in a process of its own (CTest runs them one by one), so a translator installed by one case
// is gone for the next.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <cstdlib>
#include <optional>
#include <string>

#include "startup.h"

namespace {

// Sets or clears one environment variable for the life of the object, then puts it back.
class TScopedVariable {
 public:
  TScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~TScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct SessionCase {
  const char* display;
  const char* wayland;
  const char* platform;
  bool expected;
};

TEST(StartupTest, GraphicalSessionNeedsADisplayOrAChosenPlatform) {
  const SessionCase cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},  // set but empty counts as absent
      {":0", nullptr, nullptr, true},
      {nullptr, "wayland-0", nullptr, true},
      {nullptr, nullptr, "offscreen", true},
      {":1", "wayland-1", "xcb", true},
  };
  for (const SessionCase& c : cases) {
    TScopedVariable display("DISPLAY", c.display);
    TScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    TScopedVariable platform("QT_QPA_PLATFORM", c.platform);
    EXPECT_EQ(tarnwick::HasGraphicalSession(), c.expected)
        << "DISPLAY=" << (c.display ? c.display : "(unset)")
        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)")
        << " QT_QPA_PLATFORM=" << (c.platform ? c.platform : "(unset)");
  }
}

// The standard buttons that the requesters and message boxes show follow the desktop's language.
TEST(StartupTest, QtTranslationsTranslateTheStandardButtons) {
  const QString german = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
  if (!QFileInfo::exists(german)) GTEST_SKIP() << german.toStdString() << " is not installed";

  ASSERT_TRUE(tarnwick::LoadQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

TEST(StartupTest, NoTranslationForALanguageQtDoesNotHave) {
  // Klingon: no qtbase_tlh.qm anywhere, so nothing is installed and the buttons stay English.
  EXPECT_FALSE(tarnwick::LoadQtTranslations(QLocale(QStringLiteral("tlh"))));
  QDialogButtonBox buttons(QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

}  // namespace
