// SPDX-License-Identifier: MIT
// The file conversions with random chunk boundaries give what one pass gives.
//
// The input is taken as a Base64 text file (for DecodeStream) and as a file of any bytes (for
// EncodeStream). Each conversion runs over streams that read and write in random short pieces, now
// and then over a stream that does not tell its size, and now and then behind a filler that puts the
// input across a read boundary of the conversion (given small chunk sizes here). The result
// is compared with one pass of the plain models over the whole file: the same bytes, or the same
// error at the same place, with its line and column, and the same glosses, the first of each kind at
// the same place, whether the input is read again or followed on the way. A write that fails part-way
// ends in "Error
// writing to stream" with the system's reason, a file that changes while it is read in "Error reading
// from stream"; neither in "DONE!".
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion.h"
#include "window_conversion.h"
#include "fuzz_support.h"
#include "stream.h"

namespace {

using namespace tarnwick::fuzz;
using tarnwick::TMessageKind;
using tarnwick::TInputStream;
using tarnwick::TOutputStream;

// The conversions read and write in small chunks here, so that even a short input spans several and
// every run is quick. The fillers are two read chunks in each direction, so that the input starts
// just before a chunk boundary.
constexpr tarnwick::TChunkSizes kSizes{.encode = 48 * 16, .decode = 1000, .write = 300};
constexpr auto kTextFiller = static_cast<std::size_t>(2 * kSizes.decode);
constexpr auto kBytesFiller = static_cast<std::size_t>(2 * kSizes.encode);

constexpr char kInPath[] = "in.file";
constexpr char kOutPath[] = "out.file";
const std::string kNotChanged = "\nThe output file \"out.file\" was not changed.";

// How the input stream tells its size.
enum class Size { kKnown, kUnknown };

std::unique_ptr<TInputStream> Reader(const std::string& source, std::uint64_t seed, Size size) {
  return ChoppyInput::Reading(kInPath, source, seed,
                               size == Size::kKnown ? static_cast<std::int64_t>(source.size()) : -1);
}

std::unique_ptr<TOutputStream> Writer(std::string& sink, std::uint64_t seed, std::int64_t failAfter = -1) {
  return ChoppyOutput::Writing(kOutPath, sink, seed, failAfter);
}

bool OnlyMessage(const RecordingUi& ui, const std::string& text, TMessageKind kind) {
  return ui.messages.size() == 1 && ui.messages[0] == text && ui.kinds[0] == kind && ui.BarInRange();
}

bool EndsDone(const RecordingUi& ui) {
  return OnlyMessage(ui, "DONE!", TMessageKind::kInformation) && !ui.values.empty() &&
         std::is_sorted(ui.values.begin(), ui.values.end()) && ui.values.back() == 1.0f;
}

const std::string kWriteError = "Error writing to stream: No space left on device." + kNotChanged;
const std::string kChangedError =
    "Error reading from stream: the file changed while it was read.\nInput file: \"in.file\"." +
    kNotChanged;

// A bad character as the messages show it: its code, and itself where it can be printed.
std::string Shown(std::uint32_t code) {
  std::string text = std::to_string(code);
  if (code == '"') return text + " ('\"')";
  if (code > 32 && code < 127) text += std::string(" (\"") + static_cast<char>(code) + "\")";
  return text;
}

void CheckDecode(const std::string& file, std::uint64_t seed, Size size) {
  const ModelDecoded model = ModelDecode(ModelJoin(file));
  std::string out;
  RecordingUi ui;
  bool done = false;
  {
    auto in = Reader(file, seed, size);
    auto writer = Writer(out, seed + 1);
    done = tarnwick::DecodeStream(*in, *writer, ui, kSizes);
  }
  Check(done == !model.failed, "DecodeStream succeeds where one pass fails, or the reverse");
  Check(ui.messages.size() == 1, "DecodeStream shows other than one message");
  if (done) {
    Check(out == model.bytes, "DecodeStream gives other bytes than one pass");
    Check(EndsDone(ui), "DecodeStream ends without DONE! and a full bar");
  } else {
    const ModelPlace at = ModelLocate(file, model.position);
    const std::string expected = "Bad Base64 input character at " + std::to_string(model.position) +
                                 ": " + Shown(model.code) + ".\nThat is line " +
                                 std::to_string(at.line) + ", column " + std::to_string(at.column) +
                                 " of the input file \"in.file\".";
    // A file that does not look like Base64 text at all gets the window's hint besides.
    const std::string hint =
        "\nThe input file does not look like Base64 text. To turn a file into Base64 "
        "text, choose \"Encode\".";
    // A "-" or "_" of a text that looks like URL-safe Base64 text gets a sentence that says so.
    const std::string urlSafe =
        "\nThe input file looks like URL-safe Base64 text (\"-\" and \"_\" where \"+\" and \"/\" "
        "belong), which is not read: change \"-\" to \"+\" and \"_\" to \"/\" first.";
    const bool dashOrUnderscore = model.code == '-' || model.code == '_';
    Check(OnlyMessage(ui, expected + kNotChanged, TMessageKind::kError) ||
              OnlyMessage(ui, expected + hint + kNotChanged, TMessageKind::kError) ||
              (dashOrUnderscore &&
               OnlyMessage(ui, expected + urlSafe + kNotChanged, TMessageKind::kError)),
          "DecodeStream reports another error");
  }

  // A write that fails part-way: never DONE!, always the write error with the system's reason.
  if (done && !model.bytes.empty() && seed % 4 == 0) {
    std::string partial;
    RecordingUi failing;
    auto in = Reader(file, seed + 2, size);
    auto writer = Writer(partial, seed + 3, static_cast<std::int64_t>(seed % model.bytes.size()));
    Check(!tarnwick::DecodeStream(*in, *writer, failing, kSizes), "DecodeStream ignored a failed write");
    Check(OnlyMessage(failing, kWriteError, TMessageKind::kError),
          "a failed write is not reported as such");
  }
}

void CheckEncode(const std::string& bytes, std::int32_t n, std::uint64_t seed, Size size) {
  const std::string expected = ModelFile(ModelEncode(bytes, false), n);
  std::string out;
  RecordingUi ui;
  {
    auto in = Reader(bytes, seed, size);
    auto writer = Writer(out, seed + 1);
    Check(tarnwick::EncodeStream(*in, *writer, *tarnwick::codec::TLineLength::Of(n), ui, kSizes),
          "EncodeStream failed");
  }
  Check(out == expected, "EncodeStream gives another file than one pass");
  Check(EndsDone(ui), "EncodeStream ends without DONE! and a full bar");

  if (seed % 4 == 1) {
    std::string partial;
    RecordingUi failing;
    auto in = Reader(bytes, seed + 2, size);
    auto writer = Writer(partial, seed + 3, static_cast<std::int64_t>(seed % expected.size()));
    Check(!tarnwick::EncodeStream(*in, *writer, *tarnwick::codec::TLineLength::Of(n), failing,
                                  kSizes),
          "EncodeStream ignored a failed write");
    Check(OnlyMessage(failing, kWriteError, TMessageKind::kError),
          "a failed write is not reported as such");
  }
}

// What DecodeFile says it glossed over, against the model: with the lenient rules every kind the model
// counts, as often, the first at the model's position and its place in the file; with the strict ones
// a failure where the model counts any (the kinds met so far, each first where the model has it), and
// success where it counts none.
void CheckGlosses(const std::string& file, std::uint64_t seed, Size size) {
  const ModelDecoded model = ModelDecode(ModelJoin(file));
  if (model.failed) return;
  bool any = false;
  for (const auto& [count, first] : model.glossed) any = any || count > 0;
  for (const auto rules : {tarnwick::TDecodeRules::kLenient, tarnwick::TDecodeRules::kStrict}) {
    const bool strict = rules == tarnwick::TDecodeRules::kStrict;
    std::string out;
    RecordingUi ui;
    auto in = ChoppyInput::Reading(
        kInPath, file, seed, size == Size::kKnown ? static_cast<std::int64_t>(file.size()) : -1);
    auto writer = Writer(out, seed + 1);
    const tarnwick::TOutcome o = tarnwick::DecodeFile(*in, *writer, ui, kSizes, rules);
    const bool fails = strict && any;
    const auto* over = o.If<tarnwick::TGlossedOver>();
    const auto* done = o.If<tarnwick::TDone>();
    Check(fails ? over != nullptr : done != nullptr,
          "DecodeFile ends otherwise than its rules and the model's glosses say");
    if (over == nullptr && done == nullptr) continue;
    // Strict: the first place in the text, whatever the pieces; else every kind, counted whole.
    std::int64_t earliest = -1;
    for (const auto& [count, first] : model.glossed) {
      if (count > 0 && (earliest < 0 || first < earliest)) earliest = first;
    }
    const std::vector<tarnwick::TGlossed> glossed = over ? std::vector{over->first} : done->glossed;
    Check(fails || glossed.size() == static_cast<std::size_t>(
                                         std::count_if(model.glossed.begin(), model.glossed.end(),
                                                       [](const auto& g) { return g.first > 0; })),
          "DecodeFile reports other kinds of glosses than the model");
    for (const tarnwick::TGlossed& g : glossed) {
      const auto& [count, first] = model.glossed[static_cast<std::size_t>(g.kind)];
      Check(fails ? g.count == 1 && first == earliest : g.count == count,
            "DecodeFile counts a gloss otherwise");
      Check(g.position == first, "DecodeFile puts the first of a gloss elsewhere");
      const ModelPlace at = ModelLocate(file, first);
      Check(g.place && g.place->line == at.line && g.place->column == at.column,
            "DecodeFile places the first of a gloss elsewhere in the file");
    }
  }
}

// Armour lines around a text the model decodes: skipped, the same bytes as the text alone gives,
// and the label named; refused, a bad "-" at the start.
void CheckArmour(const std::string& file, std::uint64_t seed, Size size) {
  if (ModelDecode(ModelJoin(file)).failed) return;
  const std::string armoured = "-----BEGIN X Y-----\r\n" + file + "\r\n-----END X Y-----\r\n";
  const auto decode = [&](const std::string& text, tarnwick::TArmour armour, std::string& out) {
    RecordingUi ui;
    auto in = Reader(text, seed, size);
    auto writer = Writer(out, seed + 1);
    return tarnwick::DecodeFile(*in, *writer, ui, kSizes, tarnwick::TDecodeRules::kLenient, armour);
  };
  std::string plain, skipped, refused;
  const tarnwick::TOutcome p = decode(file, tarnwick::TArmour::kRefused, plain);
  const tarnwick::TOutcome s = decode(armoured, tarnwick::TArmour::kSkipped, skipped);
  const auto* done = s.If<tarnwick::TDone>();
  Check(p.Done() && done != nullptr && done->armour == "X Y" && skipped == plain,
        "armour lines around a good text are not skipped, or change its bytes");
  const tarnwick::TOutcome r = decode(armoured, tarnwick::TArmour::kRefused, refused);
  const auto* bad = r.If<tarnwick::TBadText>();
  Check(bad != nullptr && bad->position == 0 && bad->character == '-',
        "armour lines are read as text where they are refused");
}

// A file that ends before the size it had when it was opened, or goes on past it. Encoding and
// decoding read it all (after an "=" that ends the text too) and must fail with the read error;
// decoding may end at a bad character before the change instead, never in a "DONE!" over bytes it did
// not read.
void CheckChanged(const std::string& file, std::uint64_t seed) {
  const auto actual = static_cast<std::int64_t>(file.size());
  const std::int64_t shorter = actual > 0 ? static_cast<std::int64_t>((seed >> 24) % file.size()) : -1;
  const std::int64_t claimed =
      (seed >> 32) % 2 == 0 && shorter >= 0 ? shorter
                                            : actual + 1 + static_cast<std::int64_t>((seed >> 40) % 8);
  {
    std::string out;
    RecordingUi ui;
    auto in = ChoppyInput::Reading(kInPath, file, seed, claimed);
    auto writer = Writer(out, seed + 1);
    Check(!tarnwick::EncodeStream(*in, *writer, *tarnwick::codec::TLineLength::Of(76), ui, kSizes),
          "EncodeStream read a changed file");
    Check(OnlyMessage(ui, kChangedError, TMessageKind::kError),
          "EncodeStream reports a changed file otherwise");
  }
  const ModelDecoded model = ModelDecode(ModelJoin(file));
  std::string out;
  RecordingUi ui;
  auto in = ChoppyInput::Reading(kInPath, file, seed + 2, claimed);
  auto writer = Writer(out, seed + 3);
  const bool done = tarnwick::DecodeStream(*in, *writer, ui, kSizes);
  Check(ui.messages.size() == 1, "DecodeStream shows other than one message");
  if (OnlyMessage(ui, kChangedError, TMessageKind::kError)) return;
  Check(model.failed, "DecodeStream read a changed file to its end");
  if (model.failed) {
    const std::string bad = "Bad Base64 input character at " + std::to_string(model.position) +
                            ": " + Shown(model.code) + ".\n";
    Check(!done && ui.messages[0].starts_with(bad), "DecodeStream reports another error");
  } else {
    Check(done && out == model.bytes && EndsDone(ui), "DecodeStream stops otherwise than one pass");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t seed = Seed(data, size);
  const std::string file(AsText(data, size));

  // One run in sixteen puts the input across a read boundary; one in eight reads it
  // from a stream that does not tell its size.
  const bool across = seed % 16 == 0;
  const std::size_t shift = static_cast<std::size_t>((seed >> 8) % (std::min<std::size_t>(size, 64) + 1));
  const Size known = (seed >> 4) % 8 == 0 ? Size::kUnknown : Size::kKnown;

  CheckDecode(across ? std::string(kTextFiller - shift, 'A') + file : file, seed, known);
  CheckGlosses(across ? std::string(kTextFiller - shift, 'A') + file : file, seed, known);
  if ((seed >> 40) % 4 == 0) CheckArmour(file, seed, known);
  const auto n = static_cast<std::int32_t>((seed >> 16) % 100);
  CheckEncode(across ? std::string(kBytesFiller - shift, '\0') + file : file, n, seed, known);
  if ((seed >> 48) % 8 == 0) CheckChanged(file, seed);
  return 0;
}
