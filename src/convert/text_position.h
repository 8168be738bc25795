// SPDX-License-Identifier: MIT
// Where a character of the joined text stands in the text file: its line and column (from 1, in
// bytes). A line ends at LF, CR LF or a lone CR; the line ends themselves are not in the joined text,
// and neither are NUL bytes, which count as columns all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick {

struct TTextPosition {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// Follows a text file through its bytes, one piece after the other, counting lines and columns.
class TTextPositions {
 public:
  // Looks in the next piece of the file for character `index` of the joined text. Returns its place
  // when it lies in this piece, and sets `*next` (when given) to the offset in the piece of the byte
  // after it, where a further Find goes on; otherwise counts the piece and returns nothing.
  std::optional<TTextPosition> Find(const std::uint8_t* bytes, std::size_t n, std::int64_t index,
                                    std::size_t* next = nullptr);

  // Counts the next piece of the file, as Find does when the character is not in it, but quickly:
  // for a file that cannot be read a second time, whose every piece is counted on the way.
  void Skip(const std::uint8_t* bytes, std::size_t n);

  // The place of character `index` of the joined text in the piece that the last Skip counted, the
  // same `bytes` and `n`; `index` must lie in that piece. Searched from the piece's end: it costs
  // little when the character is near the end.
  TTextPosition FindBack(const std::uint8_t* bytes, std::size_t n, std::int64_t index) const;

 private:
  std::int64_t joined_ = 0;   // characters of the joined text before this piece
  std::int64_t line_ = 1;
  std::int64_t column_ = 0;   // bytes of the current line so far
  bool afterCr_ = false;      // the last byte was a CR, so an LF next ends no further line
  // Of the piece that the last Skip counted: column_ and afterCr_ before it, and the offset of the
  // byte after its last line end (0 when it has none).
  std::int64_t skippedColumn_ = 0;
  bool skippedAfterCr_ = false;
  std::size_t skippedLastLine_ = 0;
};

}  // namespace tarnwick
