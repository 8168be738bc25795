// SPDX-License-Identifier: MIT
// The temporary file's name, the same on every platform.
#include <cstdint>
#include <random>
#include <string>

#include "replace_temporary.h"

namespace tarnwick {

std::string TemporaryName(std::uint64_t process) {
  static std::mt19937_64 rng(std::random_device{}() ^ process);
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".tarnwick-";
  for (int k = 0; k < 10; ++k) name += kDigits[rng() % 36];
  return name + ".tmp";
}

}  // namespace tarnwick
