// SPDX-License-Identifier: MIT
// The POSIX side of test_platform.h.
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "support/test_platform.h"

namespace tarnwick::testing {

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// With a span of 8192 and pages of 4096, offsets 0 to 4095 are usable and offset 4096 faults, so
// data placed to end there exposes an overrun of a single byte.
std::uint8_t* MapGuarded(std::size_t span, std::size_t page) {
  auto* base = static_cast<std::uint8_t*>(
      mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  // mmap reports failure with MAP_FAILED, which is not null.
  if (base == MAP_FAILED) throw std::runtime_error("mmap");
  mprotect(base + span - page, page, PROT_NONE);
  return base;
}

void UnmapGuarded(std::uint8_t* base, std::size_t span) { munmap(base, span); }

std::filesystem::path NewTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

struct OneCpu::TSaved {
  cpu_set_t cpus{};
};

OneCpu::OneCpu() : saved_(std::make_unique<TSaved>()) {
  sched_getaffinity(0, sizeof saved_->cpus, &saved_->cpus);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    // The first allowed CPU need not be 0: from {2, 3} this takes 2.
    if (CPU_ISSET(cpu, &saved_->cpus)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

OneCpu::~OneCpu() { sched_setaffinity(0, sizeof saved_->cpus, &saved_->cpus); }

}  // namespace tarnwick::testing
