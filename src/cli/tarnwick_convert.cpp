// tarnwick-convert: the window's Start command for scripts and benchmarks.
//
//   tarnwick-convert encode IN OUT [LENGTH]   (LENGTH read like the "characters per line" field; 64)
//   tarnwick-convert decode IN OUT
//
// Runs the same checks and the same conversion as the window and prints the same messages: "DONE!" on
// standard output, anything that went wrong on standard error. Exit status 0 on success, 1 otherwise.
#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

#include "start.h"

namespace {

class ConsoleUi final : public tarnwick::TConvertUi {
 public:
  void ShowMessage(const QString& text, tarnwick::TMessageKind kind) override {
    std::FILE* to = kind == tarnwick::TMessageKind::kError ? stderr : stdout;
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
    std::fflush(to);
  }

 protected:
  void DrawProgress(float) override {}
};

int Usage() {
  std::fputs("usage: tarnwick-convert encode IN OUT [LENGTH]\n"
             "       tarnwick-convert decode IN OUT\n",
             stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit then fails the write with a message instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  tarnwick::TStartRequest request;
  if (args.size() == 5 && args[1] == u"encode") {
    request.lineLength = args[4];
  } else if (args.size() == 4 && args[1] == u"encode") {
    request.lineLength = QStringLiteral("64");
  } else if (args.size() != 4 || args[1] != u"decode") {
    return Usage();
  }
  request.mode = args[1] == u"encode" ? tarnwick::kEncode : tarnwick::kDecode;
  request.input = args[2];
  request.output = args[3];
  ConsoleUi ui;
  return tarnwick::RunStart(request, ui) ? 0 : 1;
}
