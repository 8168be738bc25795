// SPDX-License-Identifier: MIT
// What a conversion did, from the opening of its two ends to the commit of its output: one kind of
// outcome each, a type of its own, so that whoever words an outcome (outcome_text.h) must word every
// kind. Nothing here is text for a user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base64_decoder.h"
#include "file_kind.h"
#include "replace.h"
#include "stream.h"
#include "text_position.h"

namespace tarnwick {

// One kind of text that a decoding's rules read other than as it stands: how often, and where first.
struct TGlossed {
  codec::TGloss kind = codec::TGloss::kDroppedAtEnd;
  std::int64_t count = 0;              // at least 1
  std::int64_t position = 0;           // the first one's index in the joined text
  std::optional<TTextPosition> place;  // its line and column in the input file, where found
};

// The output holds the whole conversion (the commit may still name a file it could not remove).
struct TDone {
  TReplacement::TResult commit;
  std::vector<TGlossed>
      glossed;  // a decoding's glosses, in the order of codec::TGloss, each kind once
  // The label of the armour lines a decoding skipped around the text ("CERTIFICATE" for
  // "-----BEGIN CERTIFICATE-----"); empty when there were none.
  std::string armour = {};
};

// An end could not be opened: nothing was read, nothing written.
struct TOpenFailed {
  enum class TEnd {
    kInput,         // the input file
    kOutputFile,    // the output file, to be replaced
    kOutputDirect,  // an output written as it stands (a device or a pipe)
  };
  TEnd end = TEnd::kInput;
  TOpenFailure failure;
};

// Reading the input failed, or the input changed while it was read (`read.reason` says which).
struct TReadFailed {
  TReadFailure read;
};

// Writing the output failed: the system's error, 0 when a write wrote nothing.
struct TWriteFailed {
  int error = 0;
};

// A character that is not Base64 text.
struct TBadText {
  std::int64_t position = 0;           // its index in the joined text (the text without line ends)
  std::uint32_t character = 0;         // its byte (0 to 255), as it stands in the file
  std::optional<TTextPosition> place;  // its line and column in the input file, where found
  bool notBase64 = false;              // the input does not look like Base64 text at all
  // The character is "-" or "_" of a text that looks like URL-safe Base64 text, whose alphabet has
  // them where "+" and "/" belong.
  bool urlSafe = false;
};

// A strict decoding met text its rules read other than as it stands: the first such place in the
// text (`first.count` is 1).
struct TGlossedOver {
  TGlossed first;
};

// Putting the output in place failed: `commit` says which step and what it left at the path.
struct TCommitFailed {
  TReplacement::TResult commit;
};

struct TOutcome {
  std::variant<TDone, TOpenFailed, TReadFailed, TWriteFailed, TBadText, TGlossedOver, TCommitFailed>
      what;
  // Written as it went (standard output, a device, a pipe): a failure may leave part of the output
  // there, and does where `outputWritten` says some of it was written already.
  bool outputDirect = false;
  bool outputWritten = false;
  // Where the temporary file lay, when not beside the output ($TMPDIR).
  std::string temporaryFolder = {};

  bool Done() const noexcept { return std::holds_alternative<TDone>(what); }
  // The kind `Kind` of outcome, or null when it is another.
  template <typename Kind>
  const Kind* If() const noexcept {
    return std::get_if<Kind>(&what);
  }
};

}  // namespace tarnwick
