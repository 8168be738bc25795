// SPDX-License-Identifier: MIT
// Paths as bytes: where a path's last component begins.
#pragma once

#include <string>

namespace tarnwick {

// Where a path lies: its folder ("." for a bare name, "/" for a name in the root) and its last
// component (empty for a path that ends in "/").
struct TPathParts {
  std::string folder;
  std::string name;
};
TPathParts SplitPath(const std::string& path);

}  // namespace tarnwick
