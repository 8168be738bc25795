// SPDX-License-Identifier: MIT
#include "text_guess.h"

#include <algorithm>
#include <string_view>

#include "codec.h"

namespace tarnwick {

// Judges a text by counting, in a bounded sample of its first bytes, those that don't belong and
// comparing them with a small allowance. Add must have supplied the pieces in order before the
// sample is judged.
void TTextSample::Add(const std::uint8_t* data, std::size_t n) {
  // The sample never exceeds kSize, so the subtraction can't wrap: with 4000 bytes kept, a piece
  // of 200 gives 96.
  const std::size_t take = std::min(n, kSize - bytes_.size());
  bytes_.insert(bytes_.end(), data, data + take);
}

std::size_t TTextSample::Foreign(bool urlSafe) const {
  std::size_t foreign = 0;
  for (const std::uint8_t b : bytes_) {
    const bool fits = (b < 128 && codec::TBase64::ClassOf(b) != codec::TBase64::INVALID_ENC) ||
                      (urlSafe && (b == '-' || b == '_'));
    foreign += fits || b == 0 ? 0 : 1;
  }
  return foreign;
}

// Whole division: 250 bytes tolerate 2, and fewer than 200, even none, tolerate 1.
std::size_t TTextSample::Tolerated() const { return std::max<std::size_t>(1, bytes_.size() / 100); }

bool TTextSample::LooksUrlSafe() const {
  const bool holds = std::any_of(bytes_.begin(), bytes_.end(),
                                 [](std::uint8_t b) { return b == '-' || b == '_'; });
  // Five "-" in a row are an armour line's, or a ruler's, and next to never URL-safe text's.
  const std::string_view text(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
  return holds && text.find("-----") == std::string_view::npos && Foreign(true) <= Tolerated();
}

}  // namespace tarnwick
