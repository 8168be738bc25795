#include "line_breaks.h"

namespace tarnwick {

std::size_t StripLineBreaks(std::uint8_t* bytes, std::size_t n) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    bytes[kept] = b;
    kept += (b != 0 && b != 10 && b != 13) ? 1 : 0;
  }
  return kept;
}

}  // namespace tarnwick
