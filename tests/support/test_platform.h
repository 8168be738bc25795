// SPDX-License-Identifier: MIT
// What the tests ask of the system beyond the program's own layers: guarded pages, a folder of
// their own, one CPU. One implementation for POSIX (posix/test_platform.cpp) and one for Windows
// (win32/test_platform.cpp), chosen when the tests are built (tarnwick_test_support).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tarnwick::testing {

// The size of a page of memory.
std::size_t PageSize();

// `span` bytes of pages (a multiple of `page`), readable and writable but for the last page, which
// faults on any access. Throws std::runtime_error when the system gives none.
std::uint8_t* MapGuarded(std::size_t span, std::size_t page);

// Gives back what MapGuarded gave.
void UnmapGuarded(std::uint8_t* base, std::size_t span);

// A new, empty folder in the temporary folder, taken only where nothing was; empty on failure.
std::filesystem::path NewTempFolder();

// While it lives, the process (on POSIX: the calling thread and every thread it starts) may run on
// its first CPU only; the CPUs it had are given back at its end.
class OneCpu {
 public:
  OneCpu();
  ~OneCpu();
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;
  // Whether the system took the one CPU.
  bool Pinned() const { return pinned_; }

 private:
  struct TSaved;  // the CPUs before
  std::unique_ptr<TSaved> saved_;
  bool pinned_ = false;
};

}  // namespace tarnwick::testing
