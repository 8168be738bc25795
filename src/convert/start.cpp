// SPDX-License-Identifier: MIT
#include "start.h"

#include <chrono>
#include <optional>
#include <thread>

#include "line_length.h"
#include "paths.h"

namespace tarnwick {

// Checks a request and then runs one conversion, reporting each refusal it finds through `ui`.
// Paths come first, then the mode and line length, so nothing is opened for a request that fails
// these checks. The input and output streams are then passed to EncodeStream or DecodeStream,
// whose result decides the outcome.
TStartOutcome RunStart(const TStartRequest& request, TConvertUi& ui,
              std::array<std::unique_ptr<TStream>, 2>* streams) {
  const std::string input = NormalizedPath(request.input);
  const std::string output = NormalizedPath(request.output);
  bool ok = true;
  // Both paths are checked before returning, so a user with two wrong paths sees both messages.
  if (FileType(input) == kNothing) {
    ui.ShowMessage(kNoInputMessage, TMessageKind::kError);
    ok = false;
  }
  // Only the folder has to exist; the output file itself may be new.
  if (FileType(DirectoryPart(output)) == kNothing) {
    ui.ShowMessage(kNoOutputMessage, TMessageKind::kError);
    ok = false;
  }
  if (!ok) return TStartOutcome::kPathRefused;
  if (request.mode != kDecode && request.mode != kEncode) return TStartOutcome::kFailed;
  const std::optional<std::int32_t> typed = TypedLineLength(request.lineLength);
  if (request.mode == kEncode && !typed) {
    ui.ShowMessage(InvalidLineLengthMessage(request.lineLength), TMessageKind::kError);
    return TStartOutcome::kFailed;
  }
  // Reached without a typed length only when decoding, which takes no line length.
  const std::int32_t lineLength = typed.value_or(0);

  ui.SetProgress(0.0f);
  std::string error;
  std::unique_ptr<TStream> in = TStream::OpenRead(input, &error);
  // Not tried when the input failed, so `error` keeps the input's reason.
  std::unique_ptr<TStream> out = in ? TStream::OpenWrite(output, &error) : nullptr;
  if (!in || !out) {
    ui.ShowMessage(error + "\nNothing was changed.", TMessageKind::kError);
    return TStartOutcome::kFailed;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool done = request.mode == kEncode ? EncodeStream(*in, *out, lineLength, ui)
                                            : DecodeStream(*in, *out, ui);
  // Handed over after a failed conversion too. With null `streams` both are destroyed on return.
  if (streams != nullptr) *streams = {std::move(in), std::move(out)};
  return done ? TStartOutcome::kDone : TStartOutcome::kFailed;
}

}  // namespace tarnwick
