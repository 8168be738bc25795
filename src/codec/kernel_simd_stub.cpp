// SPDX-License-Identifier: MIT
// Stands in for each SIMD kernel the compiler could not build: that kernel does not exist.
#include "kernels.h"

namespace tarnwick::codec {

#ifndef TARNWICK_HAVE_AVX2_KERNEL
const Kernel* Avx2Kernel() noexcept { return nullptr; }
#endif
#ifndef TARNWICK_HAVE_AVX512_KERNEL
const Kernel* Avx512Kernel() noexcept { return nullptr; }
#endif

}  // namespace tarnwick::codec
