// SPDX-License-Identifier: MIT
// Random bytes from a fixed seed, the same on every run, as a string or as a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace tarnwick::testing {

template <typename Bytes = std::string>
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n, 0);
  for (auto& b : bytes) b = static_cast<typename Bytes::value_type>(rng());
  return bytes;
}

}  // namespace tarnwick::testing
