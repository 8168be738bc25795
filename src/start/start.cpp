// SPDX-License-Identifier: MIT
#include "start.h"

#include <chrono>
#include <optional>
#include <thread>

#include "line_length.h"
#include "paths.h"
#include "window_conversion.h"

namespace tarnwick {

TStartOutcome RunStart(const TStartRequest& request, TConvertUi& ui,
              std::array<std::unique_ptr<TStream>, 2>* streams) {
  const std::string input = NormalizedPath(request.input);
  const std::string output = NormalizedPath(request.output);
  bool ok = true;
  if (FileType(input) == TFileKind::kNothing) {
    ui.ShowMessage(kNoInputMessage, TMessageKind::kError);
    ok = false;
  }
  if (FileType(DirectoryPart(output)) == TFileKind::kNothing) {
    ui.ShowMessage(kNoOutputMessage, TMessageKind::kError);
    ok = false;
  }
  if (!ok) return TStartOutcome::kPathRefused;
  if (request.mode != kDecode && request.mode != kEncode) return TStartOutcome::kFailed;
  const std::optional<codec::TLineLength> typed = TypedLineLength(request.lineLength);
  if (request.mode == kEncode && !typed) {
    ui.ShowMessage(InvalidLineLengthMessage(request.lineLength), TMessageKind::kError);
    return TStartOutcome::kFailed;
  }
  // In decode mode the length field does not count.
  const codec::TLineLength length = typed.value_or(*codec::TLineLength::Of(0));

  ui.SetProgress(0.0f);
  TOpened<TInputStream> in = TInputStream::Open(input);
  TOpened<TOutputStream> out = in.stream ? TOutputStream::Replacing(output) : TOpened<TOutputStream>{};
  if (!in.stream || !out.stream) {
    using TEnd = TOpenFailed::TEnd;
    const TOpenFailed failed = in.stream ? TOpenFailed{TEnd::kOutputFile, out.failure}
                                         : TOpenFailed{TEnd::kInput, in.failure};
    ui.ShowMessage(OutcomeMessage({failed}, input, output).text, TMessageKind::kError);
    return TStartOutcome::kFailed;
  }
  // A fixed 10 ms pause between opening the files and converting, part of the window's Start
  // sequence, not a wait for anything: the emptied bar is already drawn, and tarnwick-convert makes
  // no such pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool done = request.mode == kEncode ? EncodeStream(*in.stream, *out.stream, length, ui)
                                            : DecodeStream(*in.stream, *out.stream, ui);
  if (streams != nullptr) *streams = {std::move(in.stream), std::move(out.stream)};
  return done ? TStartOutcome::kDone : TStartOutcome::kFailed;
}

}  // namespace tarnwick
