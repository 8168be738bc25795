// SPDX-License-Identifier: MIT
// How what happened is said: every kind of outcome in the one wording, and names in messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "outcome_text.h"

namespace {

using namespace tarnwick;
using TEnd = TOpenFailed::TEnd;
using TGloss = codec::TGloss;

// One row of the wording table. A row can leave out `warnings`, which then expects none, so every
// failure row also checks that no gloss or leftover warning comes with it.
struct WordingCase {
  const char* name;
  // Built as a nested aggregate, so order matters: what happened, then whether the output is
  // written directly, then whether part of it may already be there, then the temporary folder.
  // With the first flag set, the ending turns from "was not changed" into "Nothing was written
  // to"; with both set, as in "read error", it becomes "Part of the output may already be in".
  TOutcome outcome;
  std::string failure;  // the sentences joined by spaces; empty when done
  std::string warnings = {};
};

// Builds the result of a commit that failed at `step`. It leaves `ok`, `displaced` and the
// leftover fields at their defaults, so a row that needs one of them sets it on the returned
// value. An `error` of 0 stands for a failure without a system error, and the expected text then
// has no reason after a colon.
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
  // A commit that succeeded but could not remove a file. The outcome still counts as done, so the
  // text for EACCES must turn up among the warnings and the failure must stay empty.
  TReplacement::TResult leftover;
  leftover.ok = true;
  leftover.leftover = "old.tmp";
  leftover.leftoverError = EACCES;
  // Starts with a space because it is appended straight after another sentence. Rows that write
  // directly, or whose commit got as far as touching the output, spell out their own ending
  // instead.
  const std::string unchanged = " The output file \"out\" was not changed.";
  // The system error texts are spelled out in English, as the C library words them for each errno
  // value. Offsets count from 0 but lines and columns from 1, so offset 2 on the first line is
  // column 3. Without a position the place is left out, as for the high code in the second row,
  // where a count of 1 also takes "character was" and not "characters were". A bad character is
  // shown by its code and then in quotes: 33 (\"!\"), single quotes around a double quote, and the
  // code alone for 128.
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
      {"done, armour lines skipped",
       {TDone{{}, {}, "CERTIFICATE"}},
       "",
       "The lines \"-----BEGIN CERTIFICATE-----\" and \"-----END CERTIFICATE-----\" around the "
       "Base64 text were skipped."},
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
      {"URL-safe text",
       {TBadText{2, '_', TTextPosition{1, 3}, false, true}},
       "Bad Base64 input character at 2: 95 (\"_\"). That is line 1, column 3 of the input file "
       "\"in\". The input file looks like URL-safe Base64 text (\"-\" and \"_\" where \"+\" and "
       "\"/\" belong), which is not read: change \"-\" to \"+\" and \"_\" to \"/\" first." +
           unchanged},
      {"damaged",
       {TGlossedOver{{TGloss::kEqualsAsValue, 1, 4, TTextPosition{1, 5}}}},
       "Damaged Base64 text: a \"=\" in the first or second place of a group, at line 1, column 5 "
       "of the input file \"in\". Read it leniently." +
           unchanged},
      {"damaged at the end",
       {TGlossedOver{{TGloss::kDroppedAtEnd, 1, 4, std::nullopt}}, true},
       "Damaged Base64 text: an incomplete group at the end: the text may lack its \"=\" padding, "
       "or end early. Read it leniently. Nothing was written to \"out\"."},
      {"output changed",
       {TCommitFailed{Commit(TStep::kOutputChanged, 0, TOutput::kUnchanged, "keep.tmp")}},
       "The output file changed during the conversion." + unchanged +
           " The whole output is in \"keep.tmp\"."},
      {"sync of the temporary file",
       {TCommitFailed{Commit(TStep::kSyncTemporary, EIO, TOutput::kUnchanged)}, false, false,
        "/tmp"},
       "Cannot sync the temporary file in the temporary folder \"/tmp\": Input/output error." +
           unchanged},
      {"not durable",
       {TCommitFailed{Commit(TStep::kSyncFolder, EIO, TOutput::kNotDurable)}},
       "Cannot sync the output's folder: Input/output error. The output file \"out\" was replaced, "
       "but the change may not survive a crash."},
      {"attributes lost",
       {TCommitFailed{Commit(TStep::kRestoreAttributes, EPERM, TOutput::kAttributesLost)}},
       "Cannot put back the file's set-id bits and capabilities: Operation not permitted. The "
       "output file \"out\" holds the whole output, but lost its set-id bits or "
       "capabilities."},
      {"incomplete",
       {TCommitFailed{Commit(TStep::kCopy, ENOSPC, TOutput::kIncomplete, "keep.tmp")}},
       "Cannot copy into the output file: No space left on device. The output file \"out\" is "
       "incomplete; the whole output is in \"keep.tmp\"."},
      {"written elsewhere",
       {TCommitFailed{Commit(TStep::kOutputChanged, 0, TOutput::kWrittenElsewhere, "keep.tmp")}},
       "The output file changed during the conversion. The file that \"out\" named holds the "
       "whole output, but the path may no longer lead to it; the whole output is also in "
       "\"keep.tmp\"."},
      {"moved away",
       {TCommitFailed{[] {
         // `Commit` has no parameter for `displaced`, so a lambda called on the spot fills it in.
         // The two names differ so that the test notices if the new output and the old file are
         // swapped in the message.
         TReplacement::TResult r = Commit(TStep::kRename, EIO, TOutput::kMovedAway, "keep.tmp");
         r.displaced = "old.tmp";
         return r;
       }()}},
       "Cannot put the output in place: Input/output error. Nothing was put at \"out\"; the "
       "whole output is in \"keep.tmp\". What was at \"out\" before is now \"old.tmp\"."},
  };
  for (const WordingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last two texts are advice that the caller supplies. "Encode it." is expected only where
    // the input does not look like Base64 at all, and "Read it leniently." only in the two damaged
    // rows, so advice given in the wrong case fails the comparison.
    const TWording words = Worded(c.outcome, {"in", "out", "Encode it.", "Read it leniently."});
    EXPECT_EQ(Joined(words.failure, " "), c.failure);
    // Glosses go before leftovers, the order the second row expects: dropped characters and high
    // codes first, then the file that could not be removed.
    std::vector<std::string> warnings = words.glosses;
    warnings.insert(warnings.end(), words.leftovers.begin(), words.leftovers.end());
    EXPECT_EQ(Joined(warnings, " "), c.warnings);
    // Checks both directions: a done outcome has no failure sentences, and any other outcome has
    // at least one.
    EXPECT_EQ(words.failure.empty(), c.outcome.Done());
    // The joined comparison cannot see where the text was divided; a piece cut in mid-sentence
    // would pass there but fails here. Done rows have nothing to loop over.
    for (const std::string& sentence : words.failure) EXPECT_EQ(sentence.back(), '.') << sentence;
  }
}

// Names in messages: control characters escaped, C0 and C1 (a terminal reads U+009B as CSI, and so
// do some a raw byte 0x9B), and bytes that are not UTF-8, so that a name cannot break or colour a
// message. Well-formed UTF-8 stays as it is.
TEST(QuotedTest, ControlCharactersAndBytesThatAreNotUtf8AreEscaped) {
  // `path` holds the raw bytes of a name, and `shown` the exact result, with the double quotes
  // that `Quoted` puts around it.
  struct Case {
    const char* name;
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"C0 controls and DEL", "a\nb\033[31m\tc\x7f d", "\"a\\nb\\033[31m\\tc\\177 d\""},
      {"C1 controls",
       "\xc2\x80x\xc2\x9b"
       "31m\xc2\x9f",
       "\"\\u0080x\\u009b31m\\u009f\""},
      {"the letters beside them", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"a raw CSI byte and other stray bytes",
       "\x9b"
       "1m\xff\xc3",
       "\"\\x9b1m\\xff\\xc3\""},
      {"overlong, surrogate, beyond U+10FFFF", "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
       "\"\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\""},
  };
  for (const auto& c : cases) {
    // Names the row in the output of a failed check. The check below does not stop the test, so
    // the remaining rows still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quoted(c.path), c.shown);
  }
}

}  // namespace
