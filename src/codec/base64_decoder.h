// SPDX-License-Identifier: MIT
// Decoding a text that arrives in pieces, with exactly the result of one TBase64::Decode of the whole
// text: the group, the stop after a fourth-place "=" and the position of a bad character carry over
// from one piece to the next. Read as a Base64 text file (TLineBreaks::kJoined), the result is that of
// TBase64::Decode of the file's lines joined (text_layout.h), in one pass over the file's bytes.
//
// The decoder also counts what the rules glossed over: text that decodes, but not as it stands
// (TGloss). Counting changes nothing in the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <string>

#include "groups.h"
#include "text_layout.h"

namespace tarnwick::codec {

// Where and why a text failed to decode.
struct TDecodeError {
  bool failed = false;
  std::int64_t position = 0;  // index of the bad character in the decoded (joined) text
  std::uint8_t code = 0;      // its full code (not folded to seven bits)

  // "Bad Base64 input character at <position>: <code>", or the empty string when nothing failed.
  std::string Text() const;
};

// The kinds of text the decoding rules read other than as it stands. None of them fails a decoding.
enum class TGloss : std::uint8_t {
  kDroppedAtEnd,      // the 1 to 3 characters of a group left at the end of the text, dropped
  kIgnoredAfterEnd,   // characters after the "=" in a group's fourth place that ended the decoding,
                      // other than tab, space and the line ends (any code, valid or not)
  kAfterThirdEquals,  // the fourth character of a group whose third is "=" and fourth is not: the
                      // group gives one byte and the decoding goes on after it
  kEqualsAsValue,     // a "=" in a group's first or second place, read as a value (63 bits set)
  kHighCode,          // a character of 128 or more, read by its low seven bits
};
inline constexpr std::size_t kGlossKinds = 5;

// How often one kind of gloss occurred, and where first.
struct TGlossCount {
  std::int64_t count = 0;
  std::int64_t first = 0;  // position of the first one in the (joined) text, as Position() counts
};

class TBase64Decoder {
 public:
  // A decoder of a text read as `breaks` says: by default as TBase64::Decode reads it.
  explicit TBase64Decoder(TLineBreaks breaks = TLineBreaks::kWhiteSpace) noexcept : breaks_(breaks) {}

  // Room `out` needs for a piece of n characters: at most three bytes for every four characters, plus
  // the characters still waiting in the group.
  static constexpr std::size_t MaxOutput(std::size_t n) noexcept { return (n + 3) / 4 * 3; }

  // Decodes the next `n` characters of the text into `out` (room for MaxOutput(n) bytes) and returns
  // the number of bytes written. Once the decoding has stopped, further pieces write nothing but are
  // counted as kIgnoredAfterEnd; once it has failed, they are ignored.
  std::size_t Feed(const std::uint8_t* text, std::size_t n, std::uint8_t* out);

  // A "=" in the fourth place of a group ended the decoding; what follows does not count.
  bool Stopped() const noexcept { return stopped_; }
  // An invalid character ended the decoding; Error() says where.
  bool Failed() const noexcept { return error_.failed; }
  const TDecodeError& Error() const noexcept { return error_; }
  // Characters taken so far: the position in the whole text of the next character. With
  // TLineBreaks::kJoined, the bytes 0, 10 and 13 do not count: it is a position in the joined text.
  std::int64_t Position() const noexcept { return position_; }

  // How often `kind` occurred in the text so far, and where first. kDroppedAtEnd counts the characters
  // of a group not yet whole (0 to 3), which the end of the text drops when it comes now: 0 once the
  // decoding has stopped or failed. After a failure the counts stay as they were before it.
  TGlossCount Glossed(TGloss kind) const noexcept;

  // The characters of the group not yet whole (0 to 3; 0 once stopped or failed), and the position of
  // the k-th of them (k below Pending()): where a gloss that the group's end reveals may stand.
  int Pending() const noexcept { return stopped_ || error_.failed ? 0 : groupPos_; }
  std::int64_t PendingPosition(int k) const noexcept { return groupAt_[k]; }

 private:
  void Note(TGloss kind, std::int64_t position) noexcept;
  // Counts text[0, n) after the stop, from ignoredPosition_ on.
  void CountIgnored(const std::uint8_t* text, std::size_t n) noexcept;
  // Counts what decoding the whole group_ glosses over.
  void NoteGroup() noexcept;

  TLineBreaks breaks_;
  std::uint8_t group_[4] = {};
  std::int64_t groupAt_[4] = {};  // the position of each character of group_
  int groupPos_ = 0;
  std::int64_t position_ = 0;
  std::int64_t ignoredPosition_ = 0;  // after the stop: the position of the next character
  bool stopped_ = false;
  TDecodeError error_;
  std::array<TGlossCount, kGlossKinds> glossed_{};
};

}  // namespace tarnwick::codec
