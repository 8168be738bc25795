// SPDX-License-Identifier: MIT
// The removal of line breaks that decoding once made before it read the text: kept here, and only
// here, as the baseline that codec_bench.cpp measures the one-pass decode against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick::bench {

// Removes every byte 0, 10 and 13 from bytes[0, n) in place, keeping the order of the rest, and
// returns how many bytes remain. Reads and writes only bytes[0, n).
using StripLineBreaks = std::size_t (*)(std::uint8_t* bytes, std::size_t n);

// The removal written as the codec's kernel `kernelName` would have it ("reference", "scalar",
// "avx2", "avx512"); null for another name. The caller makes sure the CPU can run it.
StripLineBreaks StripLineBreaksOf(std::string_view kernelName);

}  // namespace tarnwick::bench
