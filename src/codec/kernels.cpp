// SPDX-License-Identifier: MIT
#include "kernels.h"

#include <atomic>

#include "kernel_common.h"
#include "groups.h"

namespace tarnwick::codec {
namespace {

void ReferenceEncode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  for (std::size_t d = 0, e = 0; d < n; d += 3, e += 4) {
    TBase64Tables::encode3to4(in, static_cast<std::int64_t>(d), 3, out, static_cast<std::int64_t>(e), 0);
  }
}

TDecodeRun ReferenceDecode(const std::uint8_t*, std::size_t, std::uint8_t*, TLineBreaks) { return {}; }

const Kernel* Fastest() noexcept {
  if (const Kernel* k = Avx512Kernel()) return k;
  if (const Kernel* k = Avx2Kernel()) return k;
  return &kScalarKernel;
}

std::atomic<const Kernel*>& Active() noexcept {
  static std::atomic<const Kernel*> active{Fastest()};  // initialised once, thread-safe
  return active;
}

}  // namespace

const Kernel kReferenceKernel{"reference", ReferenceEncode, ReferenceDecode,
                              detail::EncodeLinesWith<ReferenceEncode>};

const Kernel& ActiveKernel() noexcept { return *Active().load(std::memory_order_acquire); }

std::vector<const Kernel*> SupportedKernels() {
  std::vector<const Kernel*> kernels{&kReferenceKernel, &kScalarKernel};
  if (const Kernel* k = Avx2Kernel()) kernels.push_back(k);
  if (const Kernel* k = Avx512Kernel()) kernels.push_back(k);
  return kernels;
}

bool ForceKernel(std::string_view name) {
  if (name.empty()) {
    Active().store(Fastest(), std::memory_order_release);
    return true;
  }
  for (const Kernel* k : SupportedKernels()) {
    if (k->name == name) {
      Active().store(k, std::memory_order_release);
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick::codec
