#include "startup.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <csignal>
#include <filesystem>
#include <system_error>

#include "codec.h"
#include "tdesktop.h"
#include "tmain.h"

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

int RunTarnwick(int argc, char** argv) {
  // A file-size limit then fails the write with a message instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  EnterExecutableFolder();
  RegisterResources();

  QApplication application(argc, argv);
  // Every control in the system's message font, on the dialog colour.
  QApplication::setFont(QApplication::font("QMessageBoxLabel"));
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Window));
  QApplication::setPalette(palette);

  QGuiApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("example.tarnwick.Tarnwick"));

  TQtDesktop desktop;
  TMain main(desktop);
  return 0;
}

}  // namespace tarnwick
