// Builds without SIMD kernels: only the reference and the scalar path exist.
#include "kernels.h"

namespace tarnwick::codec {

const Kernel* Avx2Kernel() noexcept { return nullptr; }
const Kernel* Avx512Kernel() noexcept { return nullptr; }

}  // namespace tarnwick::codec
