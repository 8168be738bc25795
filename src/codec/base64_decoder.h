// SPDX-License-Identifier: MIT
// Decoding a text that arrives in pieces, with exactly the result of one TBase64::Decode of the whole
// text: the group, the stop after a fourth-place "=" and the position of a bad character carry over
// from one piece to the next. Read as a Base64 text file (TLineBreaks::kJoined), the result is that of
// TBase64::Decode of the file's lines joined (text_layout.h), in one pass over the file's bytes.
#pragma once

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

class TBase64Decoder {
 public:
  // A decoder of a text read as `breaks` says: by default as TBase64::Decode reads it.
  explicit TBase64Decoder(TLineBreaks breaks = TLineBreaks::kWhiteSpace) noexcept : breaks_(breaks) {}

  // Room `out` needs for a piece of n characters: at most three bytes for every four characters, plus
  // the characters still waiting in the group.
  static constexpr std::size_t MaxOutput(std::size_t n) noexcept { return (n + 3) / 4 * 3; }

  // Decodes the next `n` characters of the text into `out` (room for MaxOutput(n) bytes) and returns
  // the number of bytes written. Once the decoding has stopped or failed, further pieces are ignored.
  std::size_t Feed(const std::uint8_t* text, std::size_t n, std::uint8_t* out);

  // A "=" in the fourth place of a group ended the decoding; what follows does not count.
  bool Stopped() const noexcept { return stopped_; }
  // An invalid character ended the decoding; Error() says where.
  bool Failed() const noexcept { return error_.failed; }
  const TDecodeError& Error() const noexcept { return error_; }
  // Characters taken so far: the position in the whole text of the next character. With
  // TLineBreaks::kJoined, the bytes 0, 10 and 13 do not count: it is a position in the joined text.
  std::int64_t Position() const noexcept { return position_; }
  // Characters of a group not yet whole (0 to 3): those left at the end of the text are dropped.
  int Pending() const noexcept { return groupPos_; }

 private:
  TLineBreaks breaks_;
  std::uint8_t group_[4] = {};
  int groupPos_ = 0;
  std::int64_t position_ = 0;
  bool stopped_ = false;
  TDecodeError error_;
};

}  // namespace tarnwick::codec
