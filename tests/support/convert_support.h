// SPDX-License-Identifier: MIT
// What the engine's tests share: random bytes, an output stream in memory, and a fixture with a
// temporary folder of files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stream.h"
#include "support/random_bytes.h"
#include "support/test_platform.h"

namespace tarnwick::testing {

// An output stream in memory that takes `limit` bytes and then fails every write as a full disk does.
class MemoryOutput final : public TOutputStream {
 public:
  explicit MemoryOutput(std::size_t limit = static_cast<std::size_t>(-1))
      : TOutputStream("memory"), limit_(limit) {}

  std::string bytes;

 protected:
  std::int64_t WriteSome(const std::uint8_t* data, std::int64_t count) override {
    const std::size_t room = limit_ - std::min(limit_, bytes.size());
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t take = std::min(room, static_cast<std::size_t>(count));
    bytes.append(reinterpret_cast<const char*>(data), take);
    return static_cast<std::int64_t>(take);
  }

 private:
  std::size_t limit_;
};

// A test with a temporary folder of its own.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << name;
  }

  // The file's bytes, or "<missing>".
  std::string Read(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    if (!f) return "<missing>";
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  // Every entry of the folder (or of its subfolder `sub`), hidden ones too, by name, joined with
  // spaces: a temporary file left behind shows here.
  std::string Entries(const std::string& sub = {}) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? dir_ : dir_ / sub)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
    return joined;
  }

  std::filesystem::path dir_;
};

}  // namespace tarnwick::testing
