// Random bytes from a fixed seed, the same on every run.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace tarnwick::testing {

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

}  // namespace tarnwick::testing
