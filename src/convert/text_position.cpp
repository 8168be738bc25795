// SPDX-License-Identifier: MIT
#include "text_position.h"

#include <algorithm>

namespace tarnwick {

std::optional<TTextPosition> TTextPositions::Find(const std::uint8_t* bytes, std::size_t n,
                                                  std::int64_t index, std::size_t* next) {
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t b = bytes[k];
    if (b == 10 || b == 13) {
      if (!(b == 10 && afterCr_)) ++line_;
      column_ = 0;
      afterCr_ = b == 13;
      continue;
    }
    afterCr_ = false;
    ++column_;
    if (b == 0) continue;
    if (joined_++ == index) {
      if (next != nullptr) *next = k + 1;
      return TTextPosition{line_, column_};
    }
  }
  return std::nullopt;
}

void TTextPositions::Skip(const std::uint8_t* bytes, std::size_t n) {
  skippedColumn_ = column_;
  skippedAfterCr_ = afterCr_;
  skippedLastLine_ = 0;
  if (n == 0) return;
  // Every CR ends a line, and every LF that does not follow a CR. Counted in blocks of at most 255
  // bytes in byte-wide counters, which the compiler turns into wide compares.
  std::int64_t cr = 0;
  std::int64_t lf = 0;
  std::int64_t crlf = afterCr_ && bytes[0] == 10 ? 1 : 0;
  std::int64_t nul = 0;
  for (std::size_t from = 0; from < n; from += 255) {
    const std::size_t to = std::min(n, from + 255);
    std::uint8_t blockCr = 0, blockLf = 0, blockCrLf = 0, blockNul = 0;
    for (std::size_t k = from; k < to; ++k) {
      blockCr = static_cast<std::uint8_t>(blockCr + (bytes[k] == 13));
      blockLf = static_cast<std::uint8_t>(blockLf + (bytes[k] == 10));
      blockNul = static_cast<std::uint8_t>(blockNul + (bytes[k] == 0));
    }
    for (std::size_t k = std::max<std::size_t>(from, 1); k < to; ++k) {
      blockCrLf = static_cast<std::uint8_t>(blockCrLf + ((bytes[k - 1] == 13) & (bytes[k] == 10)));
    }
    cr += blockCr;
    lf += blockLf;
    crlf += blockCrLf;
    nul += blockNul;
  }
  std::size_t last = n;  // the last line end in the piece, if any
  while (last > 0 && bytes[last - 1] != 10 && bytes[last - 1] != 13) --last;
  skippedLastLine_ = last;
  column_ = last == 0 ? column_ + static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n - last);
  line_ += cr + lf - crlf;
  joined_ += static_cast<std::int64_t>(n) - cr - lf - nul;
  afterCr_ = bytes[n - 1] == 13;
}

TTextPosition TTextPositions::FindBack(const std::uint8_t* bytes, std::size_t n,
                                       std::int64_t index) const {
  // From the end back to the character, counting the line ends passed.
  std::int64_t joined = joined_;
  std::int64_t endsAfter = 0;
  std::size_t k = n;
  while (k > 0) {
    const std::uint8_t b = bytes[--k];
    if (b == 10 || b == 13) {
      const bool afterCr = k > 0 ? bytes[k - 1] == 13 : skippedAfterCr_;
      endsAfter += b == 10 && afterCr ? 0 : 1;
      continue;
    }
    if (b != 0 && --joined == index) break;
  }
  // Its column: the bytes since the line end before it, or since the piece's start.
  std::size_t lineStart = k;
  if (k >= skippedLastLine_) {
    lineStart = skippedLastLine_;
  } else {
    while (lineStart > 0 && bytes[lineStart - 1] != 10 && bytes[lineStart - 1] != 13) --lineStart;
  }
  const std::int64_t before = lineStart == 0 ? skippedColumn_ : 0;
  return {line_ - endsAfter, before + static_cast<std::int64_t>(k - lineStart) + 1};
}

}  // namespace tarnwick
