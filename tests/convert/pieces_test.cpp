// SPDX-License-Identifier: MIT
// What a decoding reports does not depend on how its text arrives: the same outcome for the same text
// from a file or a pipe, in pieces of any size; a bad character from a pipe reported while its writer
// still holds the pipe open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "conversion.h"
#include "read_ahead.h"
#include "support/reading_support.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::testing;

// An outcome in one line: its kind, and the glosses or the bad character with their places.
std::string Summary(const TOutcome& o) {
  const auto place = [](const std::optional<TTextPosition>& p) {
    return p ? " at " + std::to_string(p->line) + ":" + std::to_string(p->column)
             : std::string(" nowhere");
  };
  const auto glosses = [&](const std::vector<TGlossed>& glossed) {
    std::string s;
    for (const TGlossed& g : glossed) {
      s += " [" + std::to_string(static_cast<int>(g.kind)) + " x" + std::to_string(g.count) + " @" +
           std::to_string(g.position) + place(g.place) + "]";
    }
    return s;
  };
  if (const auto* done = o.If<TDone>()) {
    return "done" + glosses(done->glossed) +
           (done->armour.empty() ? "" : " armour " + done->armour);
  }
  if (const auto* over = o.If<TGlossedOver>()) return "glossed over" + glosses({over->first});
  if (const auto* bad = o.If<TBadText>()) {
    return "bad " + std::to_string(bad->character) + " @" + std::to_string(bad->position) +
           place(bad->place);
  }
  return "other";
}

TOutcome DecodeText(const std::string& text, bool sizeKnown, const TChunkSizes& sizes,
                    TDecodeRules rules, TArmour armour = TArmour::kRefused,
                    std::string* output = nullptr) {
  WatchedInput in(text, sizeKnown);
  MemoryOutput out;
  QuietProgress progress;
  TOutcome outcome = DecodeFile(in, out, progress, sizes, rules, armour);
  if (output) *output = out.bytes;
  return outcome;
}

// The same text gives the same outcome whatever the pieces it is read in, from a file or a pipe, and
// --strict names the first place in the text that the rules read other than as it stands: also where
// that is a "=" whose group ends only in a later piece, after a code above 127 of the same group that
// the decoder met first, and where a bad character follows it.
TEST(PiecesTest, TheOutcomeDoesNotDependOnThePiecesOfTheInput) {
  const std::string far = "TW\xc6u\r\n" + std::string(3000, 'A') + "\r\nA=AA\r\nAB\r\n";
  const std::vector<std::pair<std::string, std::string>> texts = {
      // text, and what strict says
      {far, "glossed over [4 x1 @2 at 1:3]"},
      {"QUJD\r\n=\xc1"
       "BB\r\nQUJD",
       "glossed over [3 x1 @4 at 2:1]"},
      {"QUJD=\xc1\r\nB!", "glossed over [4 x1 @5 at 1:6]"},
      {"QUJD\xc1\r\n=!", "glossed over [4 x1 @4 at 1:5]"},
      {"QUJDQQ==\r\nQUJD  \r\nx", "glossed over [1 x1 @8 at 2:1]"},
      {"QUJ\r\nD=A\r\n==", "glossed over [3 x1 @4 at 2:2]"},
      {"TWFu\r\nTQ", "glossed over [0 x1 @4 at 2:1]"},
      {"TWFu\r\nT!", "bad 33 @5 at 2:2"},
      {"TWFu\r\nTWFu", "done"},
  };
  for (const auto& [text, strictly] : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    TChunkSizes whole;
    whole.smallChunk = whole.decode = static_cast<std::int64_t>(text.size()) + 1;
    const std::string lenient = Summary(DecodeText(text, true, whole, TDecodeRules::kLenient));
    EXPECT_EQ(Summary(DecodeText(text, true, whole, TDecodeRules::kStrict)), strictly);
    for (const std::int64_t piece : {1, 2, 3, 5, 6, 7, 64, 100, 1000}) {
      for (const bool sizeKnown : {true, false}) {
        SCOPED_TRACE(std::to_string(piece) +
                     (sizeKnown ? "-byte pieces of a file" : "-byte pieces of a pipe"));
        TChunkSizes sizes;
        sizes.smallChunk = sizes.decode = piece;
        sizes.readAhead = 1000;
        EXPECT_EQ(Summary(DecodeText(text, sizeKnown, sizes, TDecodeRules::kLenient)), lenient);
        EXPECT_EQ(Summary(DecodeText(text, sizeKnown, sizes, TDecodeRules::kStrict)), strictly);
      }
    }
  }
}

// A pipe whose writer has sent a bad character and then waits, holding the pipe open: the conversion
// reports the character without waiting for the writer, with the read-ahead thread and with one CPU.
TEST(PiecesTest, BadCharacterFromAPipeIsReportedWhileTheWriterWaits) {
  for (const bool oneCpu : {false, true}) {
    SCOPED_TRACE(oneCpu ? "one CPU" : "every CPU");
    std::unique_ptr<OneCpu> pin(oneCpu ? new OneCpu : nullptr);
    if (pin && !pin->Pinned()) continue;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::string text = std::string(4000, 'A') + "\r\nAA!A\r\n";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    std::unique_ptr<TInputStream> in = TInputStream::FromDescriptor(ends[0], "pipe");
    MemoryOutput out;
    QuietProgress progress;
    auto decoding = std::async(std::launch::async, [&] { return DecodeFile(*in, out, progress); });
    // Never hang: should the conversion wait for the writer, it ends when the writer goes.
    const bool early = decoding.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    close(ends[1]);
    const TOutcome outcome = decoding.get();
    close(ends[0]);
    EXPECT_TRUE(early) << "the bad character waited for the writer";
    EXPECT_EQ(Summary(outcome), "bad 33 @4002 at 2:3");
  }
}

// Armour lines are skipped where both stand as they must, the first line and the last, and their
// text decoded, in any pieces; anything else in them stays a bad character, placed in the file as it
// stands (the lines counted). Without armour allowed, the first "-" is a bad character.
TEST(PiecesTest, ArmourLinesAreSkippedOnlyWhereBothStandAsTheyMust) {
  const std::string begin = "-----BEGIN A B-----";
  const std::string end = "-----END A B-----";
  const std::string longLine = "-----END " + std::string(300, 'A') + "-----";
  struct Case {
    std::string text;
    const char* skipped;         // the outcome with armour lines skipped, strictly
    const char* output = "Man";  // the bytes written, where done
  };
  const Case cases[] = {
      {begin + "\r\nTWFu\r\n" + end + "\r\n", "done armour A B"},
      {begin + "\nTW\nFu\n" + end, "done armour A B"},
      {begin + "\rTWFu\r" + end + "\r\n\r\n", "done armour A B"},
      {begin + "\r\n" + end + "\r\n", "done armour A B", ""},
      {begin + "\r\nTW!u\r\n" + end + "\r\n", "bad 33 @2 at 2:3"},
      {begin + "\r\nTWFuTQ\r\n" + end + "\r\n", "glossed over [0 x1 @4 at 2:5]"},
      // Anything else in them: the label differs, the END line is not the last, or missing, or
      // too long; the BEGIN line is not the first, is cut short or holds a "-".
      {begin + "\r\nTWFu\r\n-----END A C-----\r\n", "bad 45 @4 at 3:1"},
      {begin + "\r\nTWFu\r\n" + end + "\r\nTWFu\r\n", "bad 45 @4 at 3:1"},
      {begin + "\r\nTWFu\r\n", "bad 45 @0 at 1:1"},
      // A line that begins with "-" but is not the last is text: read as such, the END line after it
      // still skipped.
      {begin + "\r\nTWFu\r\n-x\r\nTWFu\r\n" + end, "bad 45 @4 at 3:1"},
      {begin + "\r\nTQ==\r\n-x\r\n\r\n" + end + "\r\n", "glossed over [1 x1 @4 at 3:1]"},
      {"-----BEGIN " + std::string(300, 'A') + "-----\r\nTWFu\r\n" + longLine, "bad 45 @0 at 1:1"},
      {begin + "\r\nTWFu\r\n" + longLine, "bad 45 @4 at 3:1"},
      {"TWFu\r\n" + end + "\r\n", "bad 45 @4 at 2:1"},
      {"\r\n" + begin + "\r\nTWFu\r\n" + end, "bad 45 @0 at 2:1"},
      {"-----BEGIN A-----x\r\nTWFu\r\n-----END A-----", "bad 45 @0 at 1:1"},
      {"-----BEGIN A-B-----\r\nTWFu\r\n-----END A-B-----", "bad 45 @0 at 1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    TChunkSizes whole;
    whole.smallChunk = whole.decode = static_cast<std::int64_t>(c.text.size()) + 1;
    EXPECT_EQ(Summary(DecodeText(c.text, true, whole, TDecodeRules::kLenient)),
              c.text[0] == '-' ? "bad 45 @0 at 1:1" : c.skipped)
        << "armour refused";
    for (const std::int64_t piece : {1, 2, 5, 17, 64, 1000}) {
      for (const bool sizeKnown : {true, false}) {
        SCOPED_TRACE(std::to_string(piece) +
                     (sizeKnown ? "-byte pieces of a file" : "-byte pieces of a pipe"));
        TChunkSizes sizes;
        sizes.smallChunk = sizes.decode = piece;
        sizes.readAhead = 1000;
        std::string output;
        const TOutcome outcome =
            DecodeText(c.text, sizeKnown, sizes, TDecodeRules::kStrict, TArmour::kSkipped, &output);
        EXPECT_EQ(Summary(outcome), c.skipped);
        if (outcome.Done()) {
          EXPECT_EQ(output, c.output);
        }
      }
    }
  }
}

}  // namespace
