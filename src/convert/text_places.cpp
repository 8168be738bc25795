// SPDX-License-Identifier: MIT
#include "text_places.h"

namespace tarnwick {

// A gloss is found in the piece where the decoder met it, or, when it is a character of a group that
// began in an earlier piece (a "=" read as a value, say), among the places of the group's characters
// kept from that piece's end. Those are found from the piece's end, which they are near: the bytes
// after them are line ends or blanks.
void TTextPlaces::Passed(const codec::TBase64Decoder& decoder, const std::uint8_t* data,
                         std::size_t n, std::int64_t pieceStart) {
  for (std::size_t k = 0; k < codec::kGlossKinds; ++k) {
    const auto kind = static_cast<codec::TGloss>(k);
    const codec::TGlossCount count = decoder.Glossed(kind);
    if (kind == codec::TGloss::kDroppedAtEnd || count.count == 0 || places_[k]) continue;
    places_[k] = count.first < pieceStart ? Kept(count.first) : InPiece(data, n, count.first);
  }
  positions_.Skip(data, n);
  std::array<TKept, 3> pending{};
  for (int k = 0; k < decoder.Pending(); ++k) {
    const std::int64_t position = decoder.PendingPosition(k);
    pending[static_cast<std::size_t>(k)] = {
        position, position >= pieceStart ? positions_.FindBack(data, n, position) : Kept(position)};
  }
  pending_ = pending;
}

std::optional<TTextPosition> TTextPlaces::InPiece(const std::uint8_t* data, std::size_t n,
                                                  std::int64_t index) const {
  TTextPositions probe = positions_;
  return probe.Find(data, n, index);
}

void TTextPlaces::PlaceIn(std::vector<TGlossed>& glossed) const {
  for (TGlossed& g : glossed) {
    g.place = g.kind == codec::TGloss::kDroppedAtEnd ? Kept(g.position)
                                                     : places_[static_cast<std::size_t>(g.kind)];
  }
}

std::optional<TTextPosition> TTextPlaces::Kept(std::int64_t position) const {
  for (const TKept& k : pending_) {
    if (k.position == position) return k.place;
  }
  return std::nullopt;
}

}  // namespace tarnwick
