// SPDX-License-Identifier: MIT
// One QApplication for every test of the program it is linked into, on the offscreen platform unless
// the environment chooses another. With TARNWICK_TEST_SCALE set at build time, Qt scales the window
// by that factor.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "startup.h"

namespace {

class TQtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TARNWICK_TEST_SCALE
    qputenv("QT_SCALE_FACTOR", TARNWICK_TEST_SCALE);
#endif
    tarnwick::RegisterResources();
    application_ = std::make_unique<QApplication>(argc_, argv_);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "tarnwick-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
