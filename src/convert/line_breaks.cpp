// SPDX-License-Identifier: MIT
#include "line_breaks.h"

#include "codec.h"

namespace tarnwick {

std::size_t StripLineBreaks(std::uint8_t* bytes, std::size_t n) noexcept {
  return codec::ActiveKernel().stripLineBreaks(bytes, n);  // vectorised where the CPU allows
}

}  // namespace tarnwick
