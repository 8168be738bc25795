// SPDX-License-Identifier: MIT
// Encode, then decode, on arbitrary bytes, for every implementation the machine supports:
//  - TBase64::Encode with and without DONT_BREAK_LINES writes the model's text (line feeds after every
//    76 characters of whole groups), and TBase64::Decode of either gives the bytes back;
//  - the bulk encode, plain and in lines with CR LF, writes exactly its characters into an exact-size
//    buffer;
//  - the Base64 text file (EncodeStream over a stream in random pieces) has the model's layout for a
//    spread of line lengths, and DecodeStream reads it back into the same bytes.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "window_conversion.h"
#include "fuzz_support.h"
#include "codec.h"
#include "stream.h"

namespace {

using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using namespace tarnwick::fuzz;
using tarnwick::TInputStream;
using tarnwick::TOutputStream;

std::string AsString(const ByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

std::unique_ptr<TInputStream> Reader(const std::string& source, std::uint64_t seed) {
  return ChoppyInput::Reading("in.b64", source, seed, static_cast<std::int64_t>(source.size()));
}

std::unique_ptr<TOutputStream> Writer(std::string& sink, std::uint64_t seed) {
  return ChoppyOutput::Writing("out.b64", sink, seed);
}

void CheckCodec(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto count = static_cast<std::int64_t>(bytes.size());
  const std::string wrapped = TBase64::Encode(data, count, 0, 0);
  const std::string flat = TBase64::Encode(data, count, 0, TBase64::DONT_BREAK_LINES);
  Check(wrapped == ModelEncode(bytes, true), "Encode with line breaks differs from the model");
  Check(flat == ModelEncode(bytes, false), "Encode without line breaks differs from the model");
  Check(AsString(TBase64::Decode(wrapped, 0, 0)) == bytes, "round trip with line breaks");
  Check(AsString(TBase64::Decode(flat, 0, 0)) == bytes, "round trip without line breaks");
  // The room Encode reserves is always enough: count * 4 / 3 + padding + line feeds.
  const std::int64_t base = count * 4 / 3;
  Check(static_cast<std::int64_t>(wrapped.size()) <= base + (count % 3 > 0 ? 4 : 0) + base / 76,
        "Encode wrote more than its reserved size");
  // From an offset: the same as the tail alone.
  if (!bytes.empty()) {
    const std::int64_t offset = count / 2;
    Check(TBase64::Encode(data, count - offset, offset, TBase64::DONT_BREAK_LINES) ==
              ModelEncode(bytes.substr(static_cast<std::size_t>(offset)), false),
          "Encode from an offset differs");
  }
}

void CheckKernelEncode(const tarnwick::codec::Kernel& kernel, std::string_view bytes) {
  const std::size_t whole = bytes.size() - bytes.size() % 3;
  auto in = std::make_unique<std::uint8_t[]>(whole);
  std::memcpy(in.get(), bytes.data(), whole);
  std::vector<std::uint8_t> out(whole / 3 * 4);
  kernel.encode(in.get(), whole, out.data());
  Check(std::string(out.begin(), out.end()) == ModelEncode(bytes.substr(0, whole), false),
        "bulk encode differs from the model");

  // Whole lines with CR LF: every line of lineBytes bytes becomes its characters and 13 10.
  const std::size_t lineBytes = 3 * (1 + Seed(in.get(), whole) % 40);
  const std::size_t lines = whole / lineBytes;
  const std::size_t lineChars = lineBytes / 3 * 4;
  std::vector<std::uint8_t> text(lines * (lineChars + 2));
  kernel.encodeLines(in.get(), lineBytes, lines, text.data());
  const std::string flat = ModelEncode(bytes.substr(0, lines * lineBytes), false);
  Check(std::string(text.begin(), text.end()) ==
            ModelFile(flat, static_cast<std::int64_t>(lineChars)).substr(0, text.size()),
        "bulk line encode differs from the model");
}

void CheckFile(std::string_view bytes, const std::string& flat, std::int32_t n, std::uint64_t seed) {
  const std::string expected = ModelFile(flat, n);

  const std::string source(bytes);
  std::string viaStream;
  {
    RecordingUi ui;
    auto in = Reader(source, seed + 1);
    auto out = Writer(viaStream, seed + 2);
    Check(tarnwick::EncodeStream(*in, *out, *tarnwick::codec::TLineLength::Of(n), ui),
          "EncodeStream failed");
    Check(ui.messages.size() == 1 && ui.messages[0] == "DONE!", "no DONE! message");
    Check(std::is_sorted(ui.values.begin(), ui.values.end()) && ui.values.back() == 1.0f,
          "EncodeStream's bar goes back or does not end full");
  }
  Check(viaStream == expected, "EncodeStream layout differs from the model");

  std::string decoded;
  {
    RecordingUi ui;
    auto in = Reader(viaStream, seed + 3);
    auto out = Writer(decoded, seed + 4);
    Check(tarnwick::DecodeStream(*in, *out, ui), "DecodeStream of an encoded file failed");
    Check(ui.messages.size() == 1 && ui.messages[0] == "DONE!", "no DONE! message");
  }
  Check(decoded == bytes, "file round trip differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = AsText(data, size);
  const std::uint64_t seed = Seed(data, size);
  for (const tarnwick::codec::Kernel* kernel : tarnwick::codec::SupportedKernels()) {
    Check(tarnwick::codec::ForceKernel(kernel->name), "an implementation cannot be forced");
    CheckKernelEncode(*kernel, bytes);
    CheckCodec(bytes);
  }
  tarnwick::codec::ForceKernel("");

  // One line length a run (each conversion costs its full-size buffers), chosen by the input among
  // the interesting places: none, tiny, the defaults, around the text's own length, or any up to 200.
  const std::string flat = TBase64::Encode(data, static_cast<std::int64_t>(size), 0,
                                           TBase64::DONT_BREAK_LINES);
  const auto length = static_cast<std::int32_t>(flat.size());
  const std::int32_t lengths[] = {0, 1, 3, 4, 64, 76, std::max(length - 1, 0), length, length + 1,
                                  static_cast<std::int32_t>(1 + (seed >> 8) % 200)};
  const std::int32_t n = lengths[seed % std::size(lengths)];
  CheckFile(bytes, flat, n, seed);
  return 0;
}
