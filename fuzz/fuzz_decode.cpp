// SPDX-License-Identifier: MIT
// The decoder on arbitrary bytes. For every implementation the machine supports:
//  - TBase64::Decode gives the bytes of the plain model, fails at the same position with the same code
//    (and passes the same debug text), or stops after the same "=";
//  - TBase64Decoder fed the text in random pieces gives exactly what one pass gives, and so does one
//    that reads the text as a text file, its lines joined on the way: the model's result for the
//    joined text, positions counted in it; both count what the rules glossed over as the model does;
//  - the implementation's bulk decode (in both readings) reads and writes only
//    within its bounds and agrees with the model.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "fuzz_support.h"

namespace {

using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::codec::TDecodeError;
using namespace tarnwick::fuzz;
using tarnwick::codec::TBase64Decoder;
using tarnwick::codec::TLineBreaks;

std::string* g_logged = nullptr;

std::string AsString(const ByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

void CheckOnePass(std::string_view text, const ModelDecoded& model) {
  g_logged->clear();
  TDecodeError error;
  const ByteArray bytes = TBase64::Decode(text, 0, 0, &error);
  Check(AsString(bytes) == model.bytes, "Decode bytes differ from the model");
  Check(error.failed == model.failed, "Decode failure differs from the model");
  if (model.failed) {
    Check(error.position == model.position && error.code == model.code,
          "Decode error position or code differs from the model");
    const std::string expected = "Bad Base64 input character at " + std::to_string(model.position) +
                                 ": " + std::to_string(model.code);
    Check(error.Text() == expected && *g_logged == expected, "debug text differs");
  } else {
    Check(g_logged->empty(), "debug text for a valid text");
  }
}

// The same text from an offset: the result of the text's tail, with positions counted from the start.
void CheckOffset(std::string_view text, std::uint64_t seed) {
  if (text.empty()) return;
  const auto offset = static_cast<std::int64_t>(seed % (text.size() + 1));
  TDecodeError error;
  const ByteArray bytes = TBase64::Decode(text, offset, 0, &error);
  const ModelDecoded tail = ModelDecode(text.substr(static_cast<std::size_t>(offset)));
  Check(AsString(bytes) == tail.bytes, "Decode from an offset differs");
  Check(error.failed == tail.failed && (!tail.failed || error.position == tail.position + offset),
        "Decode from an offset reports another error");
}

// The text fed in random pieces to a decoder reading it as `breaks` says, against `model`: the one
// pass of the text (kWhiteSpace) or of its lines joined (kJoined).
void CheckPieces(std::string_view text, const ModelDecoded& model, std::uint64_t seed,
                 TLineBreaks breaks) {
  std::mt19937_64 random(seed);
  TBase64Decoder decoder(breaks);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // Pieces of 0 to 40 characters, now and then a long one.
    std::size_t n = random() % 8 == 0 ? random() % 512 : random() % 41;
    n = std::min(n, text.size() - at);
    // The piece and its output each in their own allocation, so that a read or write past them is seen.
    auto piece = std::make_unique<std::uint8_t[]>(n + 1);
    std::memcpy(piece.get(), text.data() + at, n);
    const std::size_t room = TBase64Decoder::MaxOutput(n);
    auto buffer = std::make_unique<std::uint8_t[]>(room + 1);
    const std::size_t got = decoder.Feed(piece.get(), n, buffer.get());
    Check(got <= room, "Feed wrote more than MaxOutput");
    out.append(reinterpret_cast<const char*>(buffer.get()), got);
    at += n;
    if (decoder.Failed()) {
      // Later pieces are ignored.
      std::uint8_t more[4] = {'Q', 'U', 'J', 'D'};
      std::uint8_t sink[3];
      Check(decoder.Feed(more, 4, sink) == 0, "Feed after a failure wrote bytes");
      break;
    }
  }
  Check(decoder.Failed() == model.failed && decoder.Stopped() == model.stopped,
        "pieces end differently from one pass");
  if (model.failed) {
    Check(decoder.Error().position == model.position && decoder.Error().code == model.code,
          "pieces fail at another position");
  } else {
    Check(out == model.bytes, "pieces give other bytes than one pass");
  }
  for (std::size_t kind = 0; kind < tarnwick::codec::kGlossKinds; ++kind) {
    const auto glossed = decoder.Glossed(static_cast<tarnwick::codec::TGloss>(kind));
    const auto [count, first] = model.glossed[kind];
    Check(glossed.count == count && (count == 0 || glossed.first == first),
          "pieces count another gloss than the model");
  }
  Check(decoder.Position() == model.position, "pieces end at another position");
}

// What Kernel::decode gives for `text` read as `breaks` says, from its contract: the groups up to the
// first character that is neither skipped nor an alphabet character below 128, and the skipped bytes
// after the last of them.
struct ModelRun {
  std::size_t read = 0;
  std::size_t breaks = 0;
  std::string bytes;
};

TARNWICK_NO_COVERAGE ModelRun ModelKernelRun(std::string_view text, TLineBreaks breaks) {
  const auto& classes = ModelClasses();
  const auto skipped = [breaks](std::uint8_t c) {
    return c == 9 || c == 10 || c == 13 || c == 32 || (c == 0 && breaks == TLineBreaks::kJoined);
  };
  std::size_t chars = 0;
  std::size_t afterGroup = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (skipped(c)) continue;
    if (c >= 128 || classes[c] < 0) break;
    if (++chars % 4 == 0) afterGroup = i + 1;
  }
  ModelRun run;
  run.read = afterGroup;
  while (run.read < text.size() && skipped(static_cast<std::uint8_t>(text[run.read]))) ++run.read;
  const std::string_view taken = text.substr(0, run.read);
  for (const char c : taken) run.breaks += (c == 0 || c == '\n' || c == '\r') ? 1 : 0;
  run.bytes = ModelDecode(ModelJoin(taken)).bytes;
  return run;
}

// The bulk decode of one implementation, in exact-size buffers.
void CheckKernel(const tarnwick::codec::Kernel& kernel, std::string_view text) {
  const std::size_t n = text.size();
  auto in = std::make_unique<std::uint8_t[]>(n);
  std::memcpy(in.get(), text.data(), n);
  const std::size_t room = n / 4 * 3;
  std::vector<std::uint8_t> out(room);
  const bool reference = &kernel == &tarnwick::codec::kReferenceKernel;
  for (const TLineBreaks breaks : {TLineBreaks::kWhiteSpace, TLineBreaks::kJoined}) {
    const tarnwick::codec::TDecodeRun run = kernel.decode(in.get(), n, out.data(), breaks);
    const ModelRun model = reference ? ModelRun{} : ModelKernelRun(text, breaks);
    Check(run.read == model.read, "bulk decode read another number of characters than the model");
    Check(run.breaks == model.breaks, "bulk decode counted other line breaks than the model");
    Check(run.written == model.bytes.size() &&
              std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(run.written)) ==
                  model.bytes,
          "bulk decode gives other bytes than the model");
  }
  Check(std::string(reinterpret_cast<const char*>(in.get()), n) == text,
        "bulk decode changed its input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string logged;
  static const bool installed = [] {
    g_logged = &logged;
    tarnwick::SetDebugSink([](std::string_view text) { logged.assign(text); });
    return true;
  }();
  (void)installed;

  const std::string_view text = AsText(data, size);
  const std::uint64_t seed = Seed(data, size);
  const ModelDecoded model = ModelDecode(text);
  const ModelDecoded joined = ModelDecode(ModelJoin(text));
  for (const tarnwick::codec::Kernel* kernel : tarnwick::codec::SupportedKernels()) {
    Check(tarnwick::codec::ForceKernel(kernel->name), "an implementation cannot be forced");
    CheckKernel(*kernel, text);
    CheckOnePass(text, model);
    CheckPieces(text, model, seed, TLineBreaks::kWhiteSpace);
    CheckPieces(text, joined, seed, TLineBreaks::kJoined);
  }
  tarnwick::codec::ForceKernel("");
  CheckOffset(text, seed);
  return 0;
}
