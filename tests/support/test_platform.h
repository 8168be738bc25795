// SPDX-License-Identifier: MIT
// Pages of memory for buffers whose end is followed by a page that may be neither read nor written,
// on Linux (mmap) and on Windows (VirtualAlloc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarnwick::testing {

inline std::size_t PageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// `span` bytes of pages, readable and writable but for the last page, which faults on any access.
inline std::uint8_t* MapGuarded(std::size_t span, std::size_t page) {
#ifdef _WIN32
  auto* base = static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, span, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) throw std::runtime_error("VirtualAlloc");
  DWORD old = 0;
  VirtualProtect(base + span - page, page, PAGE_NOACCESS, &old);
#else
  auto* base = static_cast<std::uint8_t*>(
      mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (base == MAP_FAILED) throw std::runtime_error("mmap");
  mprotect(base + span - page, page, PROT_NONE);
#endif
  return base;
}

inline void UnmapGuarded(std::uint8_t* base, std::size_t span) {
#ifdef _WIN32
  (void)span;
  VirtualFree(base, 0, MEM_RELEASE);
#else
  munmap(base, span);
#endif
}

}  // namespace tarnwick::testing
