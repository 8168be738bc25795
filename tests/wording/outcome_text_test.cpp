// SPDX-License-Identifier: MIT
// What a conversion reports, and how it is said: every kind of outcome in the one wording; the same
// outcome for the same text however its pieces arrive (a file, a pipe, pieces of any size); a bad
// character from a pipe reported while its writer still holds the pipe open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "conversion.h"
#include "outcome_text.h"
#include "read_ahead.h"
#include "support/reading_support.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::testing;
using TEnd = TOpenFailed::TEnd;
using TGloss = codec::TGloss;

struct WordingCase {
  const char* name;
  TOutcome outcome;
  std::string failure;  // the sentences joined by spaces; empty when done
  std::string warnings = {};
};

TReplacement::TResult Commit(TReplacement::TStep step, int error, TReplacement::TOutput output,
                             std::string keptAt = {}) {
  TReplacement::TResult r;
  r.step = step;
  r.error = error;
  r.output = output;
  r.keptAt = std::move(keptAt);
  return r;
}

// Every kind of outcome says what went wrong and where, then what the output holds now: unchanged
// for a file that is replaced, maybe in part for one written as it goes, nothing at all when an end
// could not be opened.
TEST(WordingTest, EveryKindSaysWhatFailedAndWhatTheOutputHolds) {
  using TStep = TReplacement::TStep;
  using TOutput = TReplacement::TOutput;
  TReplacement::TResult leftover;
  leftover.ok = true;
  leftover.leftover = "old.tmp";
  leftover.leftoverError = EACCES;
  const std::string unchanged = " The output file \"out\" was not changed.";
  const WordingCase cases[] = {
      {"done", {TDone{}}, ""},
      {"done, glossed, a file left",
       {TDone{leftover,
              {{TGloss::kDroppedAtEnd, 2, 8, TTextPosition{3, 1}},
               {TGloss::kHighCode, 1, 2, std::nullopt}}}},
       "",
       "2 characters of an incomplete group at the end were dropped (the first at line 3, column 1 "
       "of the "
       "input file \"in\"). 1 character of code 128 or more was read by its low seven bits. The "
       "file "
       "\"old.tmp\" could not be removed: Permission denied."},
      {"input not opened",
       {TOpenFailed{TEnd::kInput, {TOpenFailure::TReason::kSystem, ENOENT, {}}}},
       "Cannot open the input file \"in\": No such file or directory." + unchanged},
      {"input not opened, standard output",
       {TOpenFailed{TEnd::kInput, {TOpenFailure::TReason::kFolder, 0, {}}}, true},
       "Cannot open the input file \"in\": it is a folder, not a file. Nothing was written to "
       "\"out\"."},
      {"output not created",
       {TOpenFailed{TEnd::kOutputFile, {TOpenFailure::TReason::kSystem, EACCES, "/tmp"}}},
       "Cannot create the output file \"out\": Permission denied (in the temporary folder "
       "\"/tmp\")." +
           unchanged},
      {"no reader",
       {TOpenFailed{TEnd::kOutputDirect, {TOpenFailure::TReason::kNoReader, 0, {}}}, true},
       "Cannot open the output \"out\": no process has the pipe open for reading. Nothing was "
       "written to "
       "\"out\"."},
      {"ended early",
       {TReadFailed{{TReadFailure::TReason::kEndedEarly, 0, 5, 9}}},
       "Error reading from stream: the file ended after 5 of the 9 bytes its size promised. Input "
       "file: "
       "\"in\"." +
           unchanged},
      {"changed",
       {TReadFailed{{TReadFailure::TReason::kChanged, 0, 0, 0}}},
       "Error reading from stream: the file changed while it was read. Input file: \"in\"." +
           unchanged},
      {"read error",
       {TReadFailed{{TReadFailure::TReason::kSystem, EIO, 0, 0}}, true, true},
       "Error reading from stream: Input/output error. Input file: \"in\". Part of the output may "
       "already be "
       "in \"out\"."},
      {"write error",
       {TWriteFailed{ENOSPC}, false, false, "/var/tmp"},
       "Error writing to stream: No space left on device (in the temporary folder \"/var/tmp\")." +
           unchanged},
      {"nothing written",
       {TWriteFailed{0}},
       "Error writing to stream: nothing could be written." + unchanged},
      {"bad character",
       {TBadText{6, '!', TTextPosition{2, 3}, false}},
       "Bad Base64 input character at 6: 33 (\"!\"). That is line 2, column 3 of the input file "
       "\"in\"." +
           unchanged},
      {"bad quote, no Base64",
       {TBadText{0, '"', std::nullopt, true}},
       "Bad Base64 input character at 0: 34 ('\"'). The input file does not look like Base64 text. "
       "Encode it." +
           unchanged},
      {"bad code",
       {TBadText{7, 128, TTextPosition{1, 8}, false}},
       "Bad Base64 input character at 7: 128. That is line 1, column 8 of the input file \"in\"." +
           unchanged},
      {"glossed over",
       {TGlossedOver{{TGloss::kEqualsAsValue, 1, 4, TTextPosition{1, 5}}}},
       "Not strict Base64 text (--strict): a \"=\" in the first or second place of a group, at "
       "line 1, "
       "column 5 of the input file \"in\"." +
           unchanged},
      {"glossed over at the end",
       {TGlossedOver{{TGloss::kDroppedAtEnd, 1, 4, std::nullopt}}, true},
       "Not strict Base64 text (--strict): an incomplete group at the end. Nothing was written to "
       "\"out\"."},
      {"output changed",
       {TCommitFailed{Commit(TStep::kOutputChanged, 0, TOutput::kUnchanged, "keep.tmp")}},
       "Error writing to stream: the output file changed during the conversion." + unchanged +
           " The whole output is in \"keep.tmp\"."},
      {"sync of the temporary file",
       {TCommitFailed{Commit(TStep::kSyncTemporary, EIO, TOutput::kUnchanged)}, false, false,
        "/tmp"},
       "Error writing to stream: Input/output error (syncing the temporary file in the temporary "
       "folder "
       "\"/tmp\")." +
           unchanged},
      {"not durable",
       {TCommitFailed{Commit(TStep::kSyncFolder, EIO, TOutput::kNotDurable)}},
       "Error writing to stream: Input/output error (syncing the output's folder). The output file "
       "\"out\" "
       "was replaced, but the change may not survive a crash."},
      {"attributes lost",
       {TCommitFailed{Commit(TStep::kRestoreAttributes, EPERM, TOutput::kAttributesLost)}},
       "Error writing to stream: Operation not permitted (putting back the file's set-id bits and "
       "capabilities). The output file \"out\" holds the whole output, but lost its set-id bits or "
       "capabilities."},
      {"incomplete",
       {TCommitFailed{Commit(TStep::kCopy, ENOSPC, TOutput::kIncomplete, "keep.tmp")}},
       "Error writing to stream: No space left on device (copying into the output file). The "
       "output file "
       "\"out\" is incomplete; the whole output is in \"keep.tmp\"."},
  };
  for (const WordingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TWording words = Worded(c.outcome, {"in", "out", "Encode it."});
    EXPECT_EQ(Joined(words.failure, " "), c.failure);
    std::vector<std::string> warnings = words.glosses;
    warnings.insert(warnings.end(), words.leftovers.begin(), words.leftovers.end());
    EXPECT_EQ(Joined(warnings, " "), c.warnings);
    EXPECT_EQ(words.failure.empty(), c.outcome.Done());
    for (const std::string& sentence : words.failure) EXPECT_EQ(sentence.back(), '.') << sentence;
  }
}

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
  if (const auto* done = o.If<TDone>()) return "done" + glosses(done->glossed);
  if (const auto* over = o.If<TGlossedOver>()) return "glossed over" + glosses({over->first});
  if (const auto* bad = o.If<TBadText>()) {
    return "bad " + std::to_string(bad->character) + " @" + std::to_string(bad->position) +
           place(bad->place);
  }
  return "other";
}

TOutcome DecodeText(const std::string& text, bool sizeKnown, const TChunkSizes& sizes,
                    TDecodeRules rules) {
  WatchedInput in(text, sizeKnown);
  MemoryOutput out;
  QuietProgress progress;
  return DecodeFile(in, out, progress, sizes, rules);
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

}  // namespace
