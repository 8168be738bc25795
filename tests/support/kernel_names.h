// SPDX-License-Identifier: MIT
// The names of the codec's implementations that this machine can run, the reference first: the
// parameters of every test that runs once per implementation.
#pragma once

#include <string>
#include <vector>

#include "codec.h"

namespace tarnwick::testing {

inline std::vector<std::string> KernelNames() {
  std::vector<std::string> names;
  for (const auto* k : codec::SupportedKernels()) names.emplace_back(k->name);
  return names;
}

}  // namespace tarnwick::testing
