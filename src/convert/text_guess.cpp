// SPDX-License-Identifier: MIT
#include "text_guess.h"

#include <algorithm>

#include "codec.h"

namespace tarnwick {

void TTextSample::Add(const std::uint8_t* data, std::size_t n) {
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

std::size_t TTextSample::Tolerated() const { return std::max<std::size_t>(1, bytes_.size() / 100); }

bool TTextSample::LooksUrlSafe() const {
  const bool holds = std::any_of(bytes_.begin(), bytes_.end(),
                                 [](std::uint8_t b) { return b == '-' || b == '_'; });
  return holds && Foreign(true) <= Tolerated();
}

}  // namespace tarnwick
