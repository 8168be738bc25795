// tarnwick-convert: the window's Start command for scripts and benchmarks.
//
//   tarnwick-convert encode IN OUT [LENGTH]   (LENGTH read like the "characters per line" field; 64)
//   tarnwick-convert decode IN OUT
//
// Runs the same checks and the same conversion as the window and prints the same messages: "DONE!" on
// standard output, anything that went wrong on standard error. Exit status 0 on success, 1 otherwise.
// The paths are the arguments' bytes.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "start.h"

namespace {

class ConsoleUi final : public tarnwick::TConvertUi {
 public:
  void ShowMessage(const std::string& text, tarnwick::TMessageKind kind) override {
    std::FILE* to = kind == tarnwick::TMessageKind::kError ? stderr : stdout;
    std::fprintf(to, "%s\n", text.c_str());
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
  const std::string_view mode = argc > 1 ? argv[1] : "";
  tarnwick::TStartRequest request;
  if (argc == 5 && mode == "encode") {
    request.lineLength = argv[4];
  } else if (argc == 4 && mode == "encode") {
    request.lineLength = "64";
  } else if (argc != 4 || mode != "decode") {
    return Usage();
  }
  request.mode = mode == "encode" ? tarnwick::kEncode : tarnwick::kDecode;
  request.input = argv[2];
  request.output = argv[3];
  ConsoleUi ui;
  return tarnwick::RunStart(request, ui) == tarnwick::TStartOutcome::kDone ? 0 : 1;
}
