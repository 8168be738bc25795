// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// Removes every byte 0, 10 and 13 from bytes[0, n) in place, keeping the order of the rest, and
// returns how many bytes remain. This is how the lines of a Base64 text file are joined.
std::size_t StripLineBreaks(std::uint8_t* bytes, std::size_t n) noexcept;

}  // namespace tarnwick
