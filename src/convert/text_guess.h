// SPDX-License-Identifier: MIT
// Whether a text looks like Base64 text at all, judged on its first bytes: said beside a bad
// character, so that a user who decodes a binary file or a letter learns that it is no Base64 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

class TTextSample {
 public:
  // Keeps the text's first bytes (up to kSize) from the next piece, `n` bytes at `data`.
  void Add(const std::uint8_t* data, std::size_t n);

  // Whether the text looks like Base64 text: one byte, or at most one in a hundred, of the bytes kept
  // is neither an alphabet character, "=", nor white space or a line end. A text with a mistake in it
  // does; a binary file or a letter does not.
  bool LooksLikeBase64() const { return Foreign(false) <= Tolerated(); }

  // Whether the text looks like URL-safe Base64 text ("-" and "_" where "+" and "/" belong): it holds
  // "-" or "_" (but not five "-" in a row), and looks like Base64 text once they count as alphabet
  // characters.
  bool LooksUrlSafe() const;

  static constexpr std::size_t kSize = 4096;

 private:
  // The bytes kept that are no alphabet character, "=", white space or line end; with `urlSafe`,
  // "-" and "_" are none of them either.
  std::size_t Foreign(bool urlSafe) const;
  std::size_t Tolerated() const;

  std::vector<std::uint8_t> bytes_;
};

}  // namespace tarnwick
