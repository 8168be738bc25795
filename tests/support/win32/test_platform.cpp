// SPDX-License-Identifier: MIT
// The Windows side of test_platform.h.
#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>

#include "support/test_platform.h"

namespace tarnwick::testing {

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

std::uint8_t* MapGuarded(std::size_t span, std::size_t page) {
  auto* base = static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, span, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) throw std::runtime_error("VirtualAlloc");
  DWORD old = 0;
  // VirtualProtect fails without a place for the old protection, though nothing here reads it.
  VirtualProtect(base + span - page, page, PAGE_NOACCESS, &old);
  return base;
}

// MEM_RELEASE frees the whole reservation and demands a size of 0, so the span goes unused.
void UnmapGuarded(std::uint8_t* base, std::size_t) { VirtualFree(base, 0, MEM_RELEASE); }

std::filesystem::path NewTempFolder() {
  // No mkdtemp: a random name, taken only where nothing is.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto name =
        std::filesystem::temp_directory_path() / ("tarnwick-test-" + std::to_string(random()));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a taken name leads to
    // another try; 100 failures give an empty path.
    if (std::filesystem::create_directory(name, error)) return name;
  }
  return {};
}

struct OneCpu::TSaved {
  DWORD_PTR cpus = 0;
};

OneCpu::OneCpu() : saved_(std::make_unique<TSaved>()) {
  DWORD_PTR system = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &saved_->cpus, &system);
  // Keeps the lowest set bit: a mask of 12 (binary 1100) gives 4, the third CPU.
  const DWORD_PTR first = saved_->cpus & (~saved_->cpus + 1);
  pinned_ = saved_->cpus != 0 && SetProcessAffinityMask(GetCurrentProcess(), first) != 0;
}

// The mask belongs to the process, so this also frees threads that were running before the pin.
OneCpu::~OneCpu() { SetProcessAffinityMask(GetCurrentProcess(), saved_->cpus); }

}  // namespace tarnwick::testing
