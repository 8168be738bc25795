// SPDX-License-Identifier: MIT
// The places in the input file (line and column) of what a decoding reports: a bad character and the
// first of each kind of gloss. Found as the pieces of the file pass, in one pass whatever the input
// is (a file, a pipe) and wherever its pieces end, so that the same text gives the same places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base64_decoder.h"
#include "outcome.h"
#include "text_position.h"

namespace tarnwick {

class TTextPlaces {
 public:
  // `decoder` has just been fed the next piece of the file, `data` of `n` bytes, which began at index
  // `pieceStart` of the joined text, and has not failed: counts the piece, keeping the place of each
  // kind of gloss met first in it.
  void Passed(const codec::TBase64Decoder& decoder, const std::uint8_t* data, std::size_t n,
              std::int64_t pieceStart);

  // The place of character `index` of the joined text in the piece just fed (not yet Passed), where
  // the decoder failed.
  std::optional<TTextPosition> InPiece(const std::uint8_t* data, std::size_t n,
                                       std::int64_t index) const;

  // Gives each of `glossed` its place; the group left at the end has the place of its first character.
  void PlaceIn(std::vector<TGlossed>& glossed) const;

 private:
  struct TKept {
    std::int64_t position = -1;
    std::optional<TTextPosition> place;
  };

  // The place of a character of the group that waited at the last piece's end.
  std::optional<TTextPosition> Kept(std::int64_t position) const;

  TTextPositions positions_;
  std::array<std::optional<TTextPosition>, codec::kGlossKinds> places_{};
  std::array<TKept, 3> pending_{};  // the characters of the group waiting at the last piece's end
};

}  // namespace tarnwick
