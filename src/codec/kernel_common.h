// SPDX-License-Identifier: MIT
// Pieces the kernels share: the line loop around a block encoder and the plain line-break filter.
// Private to the codec's kernel files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_layout.h"

namespace tarnwick::codec::detail {

// Kernel::encodeLines for a kernel whose whole-group encoder is `Encode` (Kernel::encode's contract).
template <void (*Encode)(const std::uint8_t*, std::size_t, std::uint8_t*)>
void EncodeLinesWith(const std::uint8_t* in, std::size_t lineBytes, std::size_t lines,
                     std::uint8_t* out) {
  const std::size_t lineChars = lineBytes / 3 * 4;
  for (std::size_t k = 0; k < lines; ++k) {
    Encode(in, lineBytes, out);
    out = EndLine(out + lineChars);
    in += lineBytes;
  }
}

// Kernel::stripLineBreaks, one byte at a time: the reference's. The vector versions end with a loop
// of their own like it.
inline std::size_t StripLineBreaksPlain(std::uint8_t* bytes, std::size_t n) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    bytes[kept] = b;
    kept += IsLineBreak(b) ? 0U : 1U;
  }
  return kept;
}

}  // namespace tarnwick::codec::detail
