// What the conversion tests share: random bytes, a window stand-in that records, and a fixture with
// a temporary folder of files.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "conversion.h"
#include "start.h"

namespace tarnwick::testing {

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

// Stands in for the window: keeps every value the bar was redrawn with and every message.
class RecordingUi final : public TConvertUi {
 public:
  void ShowMessage(const QString& text, TMessageKind kind) override {
    messages.push_back(text.toStdString());
    errors += kind == TMessageKind::kError ? 1 : 0;
  }

  std::vector<float> values;  // every value the bar was redrawn with
  std::vector<int> percents;  // and the percentage it showed
  std::vector<std::string> messages;
  int errors = 0;

 protected:
  void DrawProgress(float value) override {
    values.push_back(value);
    percents.push_back(static_cast<int>(value * 100.0f));
  }
};

// A test with a temporary folder of its own.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Path(const QString& name) const { return dir_.path() + u'/' + name; }

  void Write(const QString& name, const std::string& bytes) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
  }

  // The file's bytes, or "<missing>".
  std::string Read(const QString& name) const {
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }

  // Every entry of the folder (or of its subfolder `sub`), hidden ones too, by name, joined with
  // spaces: a temporary file left behind shows here.
  std::string Entries(const QString& sub = {}) const {
    return QDir(sub.isEmpty() ? dir_.path() : Path(sub))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name)
        .join(u' ')
        .toStdString();
  }

  // The Start command on two files of the folder.
  bool Start(const QString& in, const QString& out, int mode, TConvertUi& ui,
             const QString& length = QStringLiteral("64")) const {
    return RunStart({Path(in), Path(out), mode, length}, ui);
  }

  QTemporaryDir dir_;
};

}  // namespace tarnwick::testing
