// SPDX-License-Identifier: MIT
#include "base64_decoder.h"

#include "kernels.h"

namespace tarnwick::codec {

// Decodes piece by piece: at a group boundary the bulk kernel takes what it can, and the character
// loop gathers the rest in group_, which outlives the call so that a group may span two pieces.
// Positions count characters of the joined text, so skipped line breaks are subtracted. A bad
// character or a fourth-place "=" ends the decoding for good: a later Feed returns 0, and after
// the "=" still counts what it ignores.
std::string TDecodeError::Text() const {
  if (!failed) return {};
  return "Bad Base64 input character at " + std::to_string(position) + ": " + std::to_string(code);
}

// The dropped characters are read from the open group instead of being stored, because a later
// piece may still complete it.
TGlossCount TBase64Decoder::Glossed(TGloss kind) const noexcept {
  if (kind != TGloss::kDroppedAtEnd) return glossed_[static_cast<std::size_t>(kind)];
  if (Pending() == 0) return {};
  return {groupPos_, groupAt_[0]};
}

void TBase64Decoder::Note(TGloss kind, std::int64_t position) noexcept {
  TGlossCount& gloss = glossed_[static_cast<std::size_t>(kind)];
  if (gloss.count++ == 0) gloss.first = position;
}

void TBase64Decoder::NoteGroup() noexcept {
  for (int k = 0; k < 2; ++k) {
    if (group_[k] == TBase64Tables::EQUALS_SIGN) Note(TGloss::kEqualsAsValue, groupAt_[k]);
  }
  // "AB=C" notes the position of C, while "AB==" notes nothing here.
  if (group_[2] == TBase64Tables::EQUALS_SIGN && group_[3] != TBase64Tables::EQUALS_SIGN) {
    Note(TGloss::kAfterThirdEquals, groupAt_[3]);
  }
}

void TBase64Decoder::CountIgnored(const std::uint8_t* text, std::size_t n) noexcept {
  const bool joined = breaks_ == TLineBreaks::kJoined;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t c = text[k];
    if (joined && IsLineBreak(c)) continue;
    const std::int64_t at = ignoredPosition_++;
    if (c != 9 && c != 10 && c != 13 && c != 32) Note(TGloss::kIgnoredAfterEnd, at);
  }
}

std::size_t TBase64Decoder::Feed(const std::uint8_t* text, std::size_t n, std::uint8_t* out) {
  if (error_.failed) return 0;
  if (stopped_) {
    CountIgnored(text, n);
    return 0;
  }
  const Kernel& kernel = ActiveKernel();
  const bool joined = breaks_ == TLineBreaks::kJoined;
  std::size_t i = 0;
  std::size_t o = 0;
  std::size_t vanished = 0;  // line breaks among text[0, i) that the joined text does not hold
  // For "QU\nJD" joined, J has index 3 and one break has vanished, so its position is 2.
  const auto positionOf = [&](std::size_t k) {
    return position_ + static_cast<std::int64_t>(k - vanished);
  };
  while (i < n) {
    if (groupPos_ == 0) {
      const TDecodeRun run = kernel.decode(text + i, n - i, out + o, breaks_);
      i += run.read;
      o += run.written;
      if (joined) vanished += run.breaks;
      if (i == n) break;
    }
    // The exact path, one character at a time, until the group is complete again.
    do {
      const std::uint8_t c = text[i];
      if (joined && IsLineBreak(c)) {
        ++vanished;
        ++i;
        // Jumps to the loop's condition: between groups the loop ends and the kernel gets the next
        // characters, inside a group it goes on.
        continue;
      }
      const std::int32_t cls = TBase64Tables::ClassOf(c);
      if (cls < TBase64Tables::WHITE_SPACE_ENC) {
        // Bytes decoded earlier in this piece are still returned, and the bad character is not
        // counted as taken.
        error_ = {true, positionOf(i), c};
        position_ = positionOf(i);
        return o;
      }
      const std::int64_t at = positionOf(i);
      ++i;
      if (c >= 128) Note(TGloss::kHighCode, at);
      if (cls < TBase64Tables::EQUALS_SIGN_ENC) continue;  // white space
      const auto low = static_cast<std::uint8_t>(c & 127);
      groupAt_[groupPos_] = at;
      group_[groupPos_++] = low;
      if (groupPos_ > 3) {
        NoteGroup();
        o += static_cast<std::size_t>(
            TBase64Tables::decode4to3(group_, 0, out, static_cast<std::int64_t>(o), 0));
        groupPos_ = 0;
        // Tested on the folded code, so 189 (61 + 128) stops the decoding too.
        if (low == TBase64Tables::EQUALS_SIGN) {
          stopped_ = true;
          position_ = positionOf(i);
          ignoredPosition_ = position_;
          CountIgnored(text + i, n - i);
          return o;
        }
      }
    } while (groupPos_ != 0 && i < n);
  }
  position_ = positionOf(n);
  return o;
}

}  // namespace tarnwick::codec
