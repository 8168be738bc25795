// SPDX-License-Identifier: MIT
// Armoured Base64 text, as certificate tools write it: a first line "-----BEGIN LABEL-----" and
// a last line "-----END LABEL-----" around the text. TArmourLines takes the pieces of an input as
// they come and hands on what the decoder is to get: the text without those two lines, where both
// stand as they must, and every byte as it came otherwise, so that anything else stays the error
// it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tarnwick {

// A run of bytes to hand on: in the piece just taken, or held from earlier ones.
struct TBytes {
  const std::uint8_t* data;
  std::size_t size;
};

class TArmourLines {
 public:
  // The most bytes held back at a time: the first line while it may be the BEGIN line, a line that
  // begins with "-" (and the line ends after it) while it may be the END line. An armour line is
  // short (a label of a few words); a longer one is none.
  static constexpr std::size_t kMostHeld = 256;

  // The next piece of the input, `n` bytes at `data`: appends to `out` what the decoder gets of it
  // now, in order (none of the runs longer than kMostHeld or `n`; they stay valid until the next
  // call). A line that begins with "-" is held until it proves not to be the last (more text
  // follows it), then handed on as it came. The BEGIN line, once whole, is handed on as its line
  // end alone (the CR or LF that ends it), so that the places of what follows (line and column)
  // stay those of the file.
  void Take(const std::uint8_t* data, std::size_t n, std::vector<TBytes>& out);

  // The input has ended: appends to `out` the bytes still held unless they are the END line that
  // closes the BEGIN line (the same label, followed by nothing but line ends).
  void End(std::vector<TBytes>& out);

  // After End: whether both lines were skipped, and their label; whether the BEGIN line was skipped
  // but no END line closed it, which makes the first character of the file (its "-") a bad one.
  bool Skipped() const noexcept { return state_ == TState::kSkipped; }
  bool Unclosed() const noexcept { return begun_ && state_ != TState::kSkipped; }
  const std::string& Label() const noexcept { return label_; }

 private:
  enum class TState {
    kFirst,    // at the start, holding what may be the BEGIN line
    kBody,     // after the BEGIN line, handing on, watching for a "-" at the start of a line
    kLast,     // holding such a line and the line ends after it: what may be the END line
    kPlain,    // no armour: every byte as it came
    kSkipped,  // both lines found and skipped
  };

  // Hands on what is held, as a run that stays valid until the next Take or End.
  void Hand(std::vector<TBytes>& out);

  TState state_ = TState::kFirst;
  bool begun_ = false;  // the BEGIN line was skipped
  std::string label_;
  std::vector<std::uint8_t> held_;
  std::deque<std::vector<std::uint8_t>> handed_;  // held bytes handed on since the last Take or End
  bool lineStart_ = true;                         // kBody: the byte before was a line end
};

}  // namespace tarnwick
