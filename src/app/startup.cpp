// SPDX-License-Identifier: MIT
#include "startup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "codec.h"
#include "tdesktop.h"
#include "tmain.h"
#include "tqttoolkit.h"

// Outside the namespace, as Q_INIT_RESOURCE needs.
static void InitTarnwickResources() { Q_INIT_RESOURCE(tarnwick); }

namespace tarnwick {

// The decoding table is built by the compiler; nothing is left to do for it at start-up.
static_assert(codec::TBase64::_STANDARD_DECODABET['A'] == 0 && codec::TBase64::_STANDARD_DECODABET['/'] == 63);

bool EnterExecutableFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return false;
  std::filesystem::current_path(executable.parent_path(), error);
  return !error;
}

void RegisterResources() { InitTarnwickResources(); }

bool HasGraphicalSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool LoadQtTranslations(const QLocale& locale) {
  // Owned by the application, so it lives as long as the texts it translates.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

int RunTarnwick(int argc, char** argv) {
  if (!HasGraphicalSession()) {
    std::fputs("tarnwick: there is no graphical session here (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
               "Tarnwick is a desktop program: start it from a desktop session. For scripts, use\n"
               "tarnwick-convert, which converts files on the command line.\n",
               stderr);
    return 1;
  }
  // A file-size limit then fails the write with a message instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  EnterExecutableFolder();
  RegisterResources();

  QApplication application(argc, argv);
  LoadQtTranslations(QLocale::system());
  // Every control in the system's message font, on the dialog colour.
  QApplication::setFont(QApplication::font("QMessageBoxLabel"));
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Window));
  QApplication::setPalette(palette);

  QGuiApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("example.tarnwick.Tarnwick"));

  TQtDesktop desktop;
  TQtToolkit toolkit(desktop);
  RunWindowProgram(toolkit);
  return 0;
}

}  // namespace tarnwick
