// The file conversions with random chunk boundaries give what one pass gives.
//
// The input is taken as a Base64 text file (for DecodeStream) and as a file of any bytes (for
// EncodeStream). Each conversion runs over devices that read and write in random short pieces, and now
// and then behind a filler that puts the input across the conversion's own read boundary (it reads
// 1 MiB of text or 768 KiB of bytes at a time). The result is compared with one pass of the plain
// models over the whole file: the same bytes, or the same error at the same place; a failed write
// leaves the output uncommitted with "Error writing to stream".
#include <QString>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "conversion.h"
#include "fuzz_support.h"
#include "stream.h"

namespace {

using namespace tarnwick::fuzz;
using tarnwick::TStream;

constexpr std::size_t kDecodeRead = 1024 * 1024;
constexpr std::size_t kEncodeRead = 3 * 256 * 1024;

std::unique_ptr<TStream> Reader(const std::string& source, std::uint64_t seed) {
  return std::make_unique<TStream>(std::make_unique<ChoppyDevice>(&source, nullptr, seed),
                                   QStringLiteral("in.file"));
}

std::unique_ptr<TStream> Writer(std::string& sink, std::uint64_t seed, std::int64_t failAfter = -1) {
  return std::make_unique<TStream>(std::make_unique<ChoppyDevice>(nullptr, &sink, seed, failAfter),
                                   QStringLiteral("out.file"));
}

// ReadLine, line by line to the end, joins to what the conversion decodes.
void CheckReadLine(const std::string& file, std::uint64_t seed) {
  auto in = Reader(file, seed);
  std::string joined;
  std::size_t lines = 0;
  while (!in->Eof()) {
    joined += in->ReadLine();
    ++lines;
  }
  Check(joined == ModelJoin(file), "ReadLine joins to other text");
  Check(lines <= file.size(), "ReadLine read an extra line");
}

void CheckDecode(const std::string& file, std::uint64_t seed) {
  const ModelDecoded model = ModelDecode(ModelJoin(file));
  std::string out;
  RecordingUi ui;
  bool done = false;
  {
    auto in = Reader(file, seed);
    auto writer = Writer(out, seed + 1);
    done = tarnwick::DecodeStream(*in, *writer, ui);
  }
  Check(done == !model.failed, "DecodeStream succeeds where one pass fails, or the reverse");
  Check(ui.messages.size() == 1, "DecodeStream shows other than one message");
  if (done) {
    Check(out == model.bytes, "DecodeStream gives other bytes than one pass");
    Check(ui.messages[0] == QStringLiteral("DONE!") && !ui.bar.empty() && ui.bar.back() == 1.0f,
          "DecodeStream ends without DONE! and a full bar");
  } else {
    const QString expected = QStringLiteral("Bad Base64 input character at %1: %2")
                                 .arg(model.position)
                                 .arg(model.code);
    Check(ui.messages[0].startsWith(expected + u'\n'), "DecodeStream reports another error");
  }

  // A write that fails part-way: never DONE!, always the write error.
  if (done && !model.bytes.empty() && seed % 4 == 0) {
    std::string partial;
    RecordingUi failing;
    auto in = Reader(file, seed + 2);
    auto writer = Writer(partial, seed + 3,
                         static_cast<std::int64_t>(seed % model.bytes.size()));
    Check(!tarnwick::DecodeStream(*in, *writer, failing), "DecodeStream ignored a failed write");
    Check(failing.messages.size() == 1 &&
              failing.messages[0].startsWith(QStringLiteral("Error writing to stream: ")),
          "a failed write is not reported as such");
  }
}

void CheckEncode(const std::string& bytes, std::int32_t n, std::uint64_t seed) {
  const std::string expected = ModelFile(ModelEncode(bytes, false), n);
  std::string out;
  RecordingUi ui;
  {
    auto in = Reader(bytes, seed);
    auto writer = Writer(out, seed + 1);
    Check(tarnwick::EncodeStream(*in, *writer, n, ui), "EncodeStream failed");
  }
  Check(out == expected, "EncodeStream gives another file than one pass");
  Check(ui.messages.size() == 1 && ui.messages[0] == QStringLiteral("DONE!"), "no DONE! message");

  if (seed % 4 == 1) {
    std::string partial;
    RecordingUi failing;
    auto in = Reader(bytes, seed + 2);
    auto writer = Writer(partial, seed + 3, static_cast<std::int64_t>(seed % expected.size()));
    Check(!tarnwick::EncodeStream(*in, *writer, n, failing), "EncodeStream ignored a failed write");
    Check(failing.messages.size() == 1 &&
              failing.messages[0].startsWith(QStringLiteral("Error writing to stream: ")),
          "a failed write is not reported as such");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t seed = Seed(data, size);
  std::string file(AsText(data, size));

  // One run in sixteen puts the input across the conversion's read boundary.
  const bool across = seed % 16 == 0;
  const std::size_t shift = static_cast<std::size_t>((seed >> 8) % (std::min<std::size_t>(size, 64) + 1));

  CheckReadLine(file, seed);
  CheckDecode(across ? std::string(kDecodeRead - shift, 'A') + file : file, seed);
  const auto n = static_cast<std::int32_t>((seed >> 16) % 100);
  CheckEncode(across ? std::string(kEncodeRead - shift, '\0') + file : file, n, seed);
  return 0;
}
