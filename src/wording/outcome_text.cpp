// SPDX-License-Identifier: MIT
#include "outcome_text.h"

#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "system_reason.h"

namespace tarnwick {
namespace {

using TGloss = codec::TGloss;
using TStep = TReplacement::TStep;
using TOutput = TReplacement::TOutput;

// Strings are appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + string.
std::string Sentence(std::initializer_list<std::string_view> pieces) {
  // The pieces may be views of temporary strings, such as what Number or Quoted returns. Those
  // live until the end of the full expression that calls Sentence, and each is copied here before
  // that, so a list of pieces must not be stored for later.
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

std::string Number(std::int64_t n) { return std::to_string(n); }

// "line L, column C of the input file IN".
std::string Place(const TTextPosition& place, const TNames& names) {
  return Sentence({"line ", Number(place.line), ", column ", Number(place.column),
                   " of the input file ", Quoted(names.input)});
}

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when its first byte starts
// none (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  // Reading past the end gives 0, which lies outside every continuation range. A sequence cut
  // short therefore fails the range checks below without a length test of its own.
  const auto byte = [&](std::size_t k) -> unsigned char {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
  };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrowed where the lead byte demands
  unsigned char high = 0xbf;
  // 0xc0 and 0xc1 could only start overlong forms, so two-byte leads begin at 0xc2. ASCII bytes,
  // stray continuation bytes and 0xf5 upwards match no branch and give 0; Quoted calls this only
  // for bytes from 0x80 on.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // Only the second byte has a narrowed range. For example, ed a0 80 fails because 0xed lowers the
  // upper limit to 0x9f, while e2 82 ac passes here and in the loop and gives 3.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xbf) return 0;
  }
  return length;
}

// Why a file could not be opened, in a few words.
std::string OpenReason(const TOpenFailure& failure) {
  // The fixed reasons return at once. kNone and kSystem leave the switch and are worded from the
  // system error instead.
  switch (failure.reason) {
    case TOpenFailure::TReason::kFolder: return "it is a folder, not a file";
    case TOpenFailure::TReason::kNotRegular:
      return "it is a device, pipe or socket, not a regular file";
    case TOpenFailure::TReason::kNulInName: return "the name holds a NUL character";
    case TOpenFailure::TReason::kChanged: return "it changed while it was opened";
    case TOpenFailure::TReason::kNoReader: return "no process has the pipe open for reading";
    case TOpenFailure::TReason::kNone:
    case TOpenFailure::TReason::kSystem: break;
  }
  // The temporary folder is named only beside a system error; the fixed reasons above have
  // returned without it.
  if (failure.temporaryFolder.empty()) return SystemReason(failure.error);
  return Sentence({SystemReason(failure.error), " (in the temporary folder ",
                   Quoted(failure.temporaryFolder), ")"});
}

// What the replacement set out to do at `step`, as the words after "Cannot"; empty for kNone and
// kOutputChanged.
std::string_view StepText(TStep step) {
  // Each phrase has to read well after "Cannot " and before either a colon or " in the temporary
  // folder ". The views point at literals, so they outlive the call.
  switch (step) {
    case TStep::kNone:
    case TStep::kOutputChanged: break;
    case TStep::kLookAtOutput: return "look at the output file";
    case TStep::kSyncTemporary: return "sync the temporary file";
    case TStep::kCloseTemporary: return "close the temporary file";
    case TStep::kNameTemporary: return "name the temporary file";
    case TStep::kSyncTemporaryFolder: return "sync the temporary file's folder";
    case TStep::kReadTemporary: return "open the temporary file for reading";
    case TStep::kCheckOutput: return "check where the output path leads";
    case TStep::kKeepAttributes: return "keep the file's set-id bits and capabilities";
    case TStep::kLock: return "lock the output file";
    case TStep::kReserve: return "reserve space for the output";
    case TStep::kCreateTarget: return "create the file for the output";
    case TStep::kCopy: return "copy into the output file";
    case TStep::kSyncOutput: return "sync the output file";
    case TStep::kCloseOutput: return "close the output file";
    case TStep::kRestoreAttributes: return "put back the file's set-id bits and capabilities";
    case TStep::kRename: return "put the output in place";
    case TStep::kSyncFolder: return "sync the output's folder";
    case TStep::kRemoveTemporary: return "remove the temporary file";
  }
  return {};
}

// Tells whether a commit message should name the temporary folder after the step's words.
// kRemoveTemporary is not counted, so its message names no folder.
bool OnTemporaryFile(TStep step) {
  return step == TStep::kSyncTemporary || step == TStep::kCloseTemporary ||
         step == TStep::kNameTemporary || step == TStep::kSyncTemporaryFolder ||
         step == TStep::kReadTemporary;
}

// What one kind of gloss is, as the subject of a sentence: of one (`one`) or of several.
std::string GlossSubject(TGloss kind, bool one) {
  // Used by the kinds whose subject is counted in characters. The text for kEqualsAsValue is the
  // same for one and for several, and only its verb changes.
  const std::string character = one ? "character" : "characters";
  switch (kind) {
    case TGloss::kDroppedAtEnd: return character + " of an incomplete group at the end";
    case TGloss::kIgnoredAfterEnd: return character + " after the \"=\" that ends the text";
    case TGloss::kAfterThirdEquals:
      return character + " after a \"=\" in the third place of a group";
    case TGloss::kEqualsAsValue: return "\"=\" in the first or second place of a group";
    case TGloss::kHighCode: return character + " of code 128 or more";
  }
  return {};
}

// What the decoding did with one kind of gloss, after its subject.
std::string_view GlossVerb(TGloss kind, bool one) {
  // The number must be the one given to GlossSubject, as the two results are joined into one
  // sentence.
  switch (kind) {
    case TGloss::kDroppedAtEnd: return one ? "was dropped" : "were dropped";
    case TGloss::kIgnoredAfterEnd:
    case TGloss::kAfterThirdEquals: return one ? "was ignored" : "were ignored";
    case TGloss::kEqualsAsValue: return one ? "was read as a value" : "were read as values";
    case TGloss::kHighCode:
      return one ? "was read by its low seven bits" : "were read by their low seven bits";
  }
  return {};
}

// A gloss of a decoding that succeeded: how many, what became of them, where the first stands.
std::string GlossWarning(const TGlossed& g, const TNames& names) {
  const bool one = g.count == 1;
  std::string text =
      Sentence({Number(g.count), " ", GlossSubject(g.kind, one), " ", GlossVerb(g.kind, one)});
  // Without a known place the sentence simply ends after the verb.
  if (g.place) text += Sentence({one ? " (at " : " (the first at ", Place(*g.place, names), ")"});
  return text + ".";
}

// A bad character as itself, after its code, where it can be printed: ` ("!")`; else nothing.
std::string Shown(std::uint32_t code) {
  // 33 to 126 are the visible ASCII characters. A space, a control character or a code above ASCII
  // adds nothing, and the reader has the code alone.
  if (code < 33 || code > 126) return {};
  const char c = static_cast<char>(code);
  // A double quote is set in single quotes, since three double quotes in a row would be hard to
  // read. The view of the local c is copied by Sentence before this function returns.
  return c == '"' ? std::string(" ('\"')") : Sentence({" (\"", std::string_view(&c, 1), "\")"});
}

// What a file the commit could not remove says.
std::string Leftover(const TReplacement::TResult& r) {
  return Sentence({"The file ", Quoted(r.leftover),
                   " could not be removed: ", SystemReason(r.leftoverError), "."});
}

// The visitor that Worded runs over the outcome: the overload for the alternative held fills
// words_. Success fills glosses and leftovers, every other alternative fills failure. The order of
// the Fail calls is the order in which the sentences are given, so the cause comes first and the
// state of the output after it.
class TWorder {
 public:
  TWorder(const TOutcome& outcome, const TNames& names) : o_(outcome), names_(names) {}

  void operator()(const TDone& done) {
    if (!done.armour.empty()) {
      words_.glosses.push_back(
          Sentence({"The lines \"-----BEGIN ", done.armour, "-----\" and \"-----END ", done.armour,
                    "-----\" around the Base64 text were skipped."}));
    }
    for (const TGlossed& g : done.glossed) words_.glosses.push_back(GlossWarning(g, names_));
    // After a success these go to leftovers, whereas a failed commit puts the same two sentences
    // among the failure's.
    if (!done.commit.displaced.empty()) words_.leftovers.push_back(Displaced(done.commit));
    if (!done.commit.leftover.empty()) words_.leftovers.push_back(Leftover(done.commit));
  }

  void operator()(const TOpenFailed& open) {
    using TEnd = TOpenFailed::TEnd;
    const std::string reason = OpenReason(open.failure);
    switch (open.end) {
      case TEnd::kInput:
        Fail({"Cannot open the input file ", Quoted(names_.input), ": ", reason, "."});
        break;
      case TEnd::kOutputFile:
        Fail({"Cannot create the output file ", Quoted(names_.output), ": ", reason, "."});
        break;
      case TEnd::kOutputDirect:
        Fail({"Cannot open the output ", Quoted(names_.output), ": ", reason, "."});
        break;
    }
    // Nothing was read or written yet.
    if (o_.outputDirect) {
      // The direct case does not ask outputWritten, as OutputAfterFailure does, because a failed
      // opening comes before any writing.
      Fail({"Nothing was written to ", Quoted(names_.output), "."});
    } else {
      Fail({"The output file ", Quoted(names_.output), " was not changed."});
    }
  }

  void operator()(const TReadFailed& failed) {
    const TReadFailure& read = failed.read;
    std::string reason;
    // Only kEndedEarly uses the two byte counts: got 100 and promised 250 give "the file ended
    // after 100 of the 250 bytes its size promised".
    switch (read.reason) {
      case TReadFailure::TReason::kChanged: reason = "the file changed while it was read"; break;
      case TReadFailure::TReason::kEndedEarly:
        reason = Sentence({"the file ended after ", Number(read.got), " of the ",
                           Number(read.promised), " bytes its size promised"});
        break;
      case TReadFailure::TReason::kNone:
      case TReadFailure::TReason::kSystem: reason = SystemReason(read.error); break;
    }
    Fail({"Error reading from stream: ", reason, "."});
    Fail({"Input file: ", Quoted(names_.input), "."});
    OutputAfterFailure();
  }

  void operator()(const TWriteFailed& failed) {
    // An error of 0 means there is no system reason to look up, so a fixed phrase stands in for
    // it. The folder part brings its own leading space and is empty when no temporary folder is
    // set.
    Fail({"Error writing to stream: ",
          failed.error != 0 ? SystemReason(failed.error) : "nothing could be written",
          InTemporaryFolder(), "."});
    OutputAfterFailure();
  }

  void operator()(const TBadText& bad) {
    // The codec's wording gives the position and code, and Shown adds the character itself where
    // it is visible.
    Fail({BadCharacterText(bad), Shown(bad.character), "."});
    if (bad.place) Fail({"That is ", Place(*bad.place, names_), "."});
    // At most one hint is given. The URL-safe one is tested first because it is the more specific:
    // it tells how to mend the text, where the other only doubts that it is Base64.
    if (bad.urlSafe) {
      Fail({"The input file looks like URL-safe Base64 text (\"-\" and \"_\" where \"+\" and "
            "\"/\" belong), which is not read: change \"-\" to \"+\" and \"_\" to \"/\" first."});
    } else if (bad.notBase64) {
      Fail({"The input file does not look like Base64 text. ", names_.howToEncode});
    }
    OutputAfterFailure();
  }

  void operator()(const TGlossedOver& over) {
    const TGlossed& g = over.first;
    // The incomplete group is named as a whole here, since "a character of an incomplete group"
    // would mislead about what is damaged. The other kinds take the singular subject after "a ",
    // as in "a character of code 128 or more".
    std::string what = g.kind == TGloss::kDroppedAtEnd
                           ? "an incomplete group at the end"
                           : Sentence({"a ", GlossSubject(g.kind, true)});
    if (g.place) what += Sentence({", at ", Place(*g.place, names_)});
    if (g.kind == TGloss::kDroppedAtEnd)
      what += ": the text may lack its \"=\" padding, or end early";
    Fail({"Damaged Base64 text: ", what, "."});
    // An empty hint is left out, so that no empty sentence enters the list.
    if (!names_.howToReadDamaged.empty()) Fail({names_.howToReadDamaged});
    OutputAfterFailure();
  }

  void operator()(const TCommitFailed& failed) {
    const TReplacement::TResult& r = failed.commit;
    // A changed output is no failed system call, so no error is worded; StepText has no words for
    // this step either.
    if (r.step == TStep::kOutputChanged) {
      Fail({"The output file changed during the conversion."});
    } else {
      // A step of the replacement's own is named by what it set out to do.
      const bool elsewhere = OnTemporaryFile(r.step) && !o_.temporaryFolder.empty();
      // With the step kSyncTemporary and a known folder this reads "Cannot sync the temporary file
      // in the temporary folder "/tmp": ...". For other steps both middle pieces are empty and the
      // colon follows the step's words directly.
      Fail({"Cannot ", StepText(r.step), elsewhere ? " in the temporary folder " : "",
            elsewhere ? Quoted(o_.temporaryFolder) : "", ": ", SystemReason(r.error), "."});
    }
    const std::string path = Quoted(names_.output);
    // The step tells what failed, this tells what state the output was left in. The two are
    // independent: a late step can fail after the output is already in place.
    switch (r.output) {
      case TOutput::kUnchanged: Fail({"The output file ", path, " was not changed."}); break;
      case TOutput::kNotDurable:
        Fail({"The output file ", path, " was replaced, but the change may not survive a crash."});
        break;
      case TOutput::kAttributesLost:
        Fail({"The output file ", path,
              " holds the whole output, but lost its set-id bits or capabilities."});
        break;
      case TOutput::kIncomplete:
        Fail({"The output file ", path, " is incomplete; the whole output is in ", Quoted(r.keptAt),
              "."});
        break;
      case TOutput::kMovedAway:
        Fail({"Nothing was put at ", path, "; the whole output is in ", Quoted(r.keptAt), "."});
        break;
      case TOutput::kWrittenElsewhere:
        Fail({"The file that ", path,
              " named holds the whole output, but the path may no longer lead to it; the whole "
              "output is also in ",
              Quoted(r.keptAt), "."});
        break;
    }
    // Every file that stays is named.
    const bool named = r.output == TOutput::kIncomplete || r.output == TOutput::kMovedAway ||
                       r.output == TOutput::kWrittenElsewhere;
    // Three of the cases above have already given keptAt in their own sentence; this line covers
    // the rest without naming the file twice.
    if (!r.keptAt.empty() && !named) Fail({"The whole output is in ", Quoted(r.keptAt), "."});
    if (!r.displaced.empty()) words_.failure.push_back(Displaced(r));
    if (!r.leftover.empty()) words_.failure.push_back(Leftover(r));
  }

  // Callable only on an rvalue, because it moves the collected sentences out and leaves the worder
  // with nothing useful to give.
  TWording Words() && { return std::move(words_); }

 private:
  // What stood at the output's path before, where the commit moved it.
  std::string Displaced(const TReplacement::TResult& r) const {
    return Sentence(
        {"What was at ", Quoted(names_.output), " before is now ", Quoted(r.displaced), "."});
  }

  void Fail(std::initializer_list<std::string_view> pieces) {
    // The pieces are joined into an owned string at once, so callers may pass views of
    // temporaries. One call adds one entry to the list.
    words_.failure.push_back(Sentence(pieces));
  }

  // What the output holds after a failure once the conversion had begun.
  void OutputAfterFailure() {
    // A direct output is written in place, so it may hold a part once writing has begun. Otherwise
    // the output's path is only touched by the commit, and a failure before that leaves it as it
    // was.
    if (o_.outputDirect && !o_.outputWritten) {
      Fail({"Nothing was written to ", Quoted(names_.output), "."});
    } else if (o_.outputDirect) {
      Fail({"Part of the output may already be in ", Quoted(names_.output), "."});
    } else {
      Fail({"The output file ", Quoted(names_.output), " was not changed."});
    }
  }

  std::string InTemporaryFolder() const {
    return o_.temporaryFolder.empty()
               ? std::string()
               : Sentence({" (in the temporary folder ", Quoted(o_.temporaryFolder), ")"});
  }

  // Only references are held, so the outcome and names must outlive the worder; Worded keeps it as
  // a local within one call.
  const TOutcome& o_;
  const TNames& names_;
  TWording words_;
};

}  // namespace

TWording Worded(const TOutcome& outcome, const TNames& names) {
  TWorder worder(outcome, names);
  // The worder is passed as an lvalue, so the overloads fill this very object and Words can then
  // take the result from it.
  std::visit(worder, outcome.what);
  return std::move(worder).Words();
}

std::string Joined(const std::vector<std::string>& sentences, std::string_view separator) {
  std::string text;
  for (const std::string& s : sentences) {
    // The test is on the text so far, not on the index: "A." and "B." with a space give "A. B.",
    // and empty sentences at the start bring no separator with them.
    if (!text.empty()) text += separator;
    text += s;
  }
  return text;
}

std::string BadCharacterText(const TBadText& bad) {
  // The codec's own form, which its debug log gets too.
  return codec::TDecodeError{true, bad.position, static_cast<std::uint8_t>(bad.character)}.Text();
}

// Makes a path fit for one line of a message: well-formed UTF-8 stays readable, while control
// characters and broken bytes become visible escapes. Quotation marks and backslashes are copied
// as they are, so the result is for reading, not for turning back into a path.
std::string Quoted(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  // The loop has no step of its own; every branch must move `at` forward, or it would never end.
  for (std::size_t at = 0; at < path.size();) {
    const char c = path[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(path, at);
      // The next byte is read only when the sequence is known to be two bytes long, which keeps
      // the index inside the path.
      const auto second = length == 2 ? static_cast<unsigned char>(path[at + 1]) : 0;
      if (length == 0) {
        // A byte 0xff becomes \xff. Moving on by one byte only lets a well-formed sequence right
        // after it still be recognised.
        text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];  // not UTF-8
        ++at;
      } else if (byte == 0xc2 && second <= 0x9f) {
        text +=
            std::string("\\u00") + kHex[second >> 4] + kHex[second & 15];  // a C1 control (CSI...)
        at += 2;
      } else {
        text.append(path, at, length);
        at += length;
      }
      continue;
    }
    ++at;
    if (byte >= 0x20 && byte != 0x7f) {
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      // Always three octal digits, so a digit following in the path cannot be taken for part of
      // the escape. Byte 0x1b is 27, giving 0, 3 and 3, hence \033; 0x7f gives \177. The closing
      // NUL ends the string for the append below.
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7)), '\0'};
      text += octal;
    }
  }
  return text + "\"";
}

}  // namespace tarnwick
