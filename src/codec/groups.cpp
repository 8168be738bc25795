// SPDX-License-Identifier: MIT
#include "groups.h"

namespace tarnwick::codec {

// Converts one group at a time through a 24-bit integer: three bytes are cut into four 6-bit
// letters, and four table values are shifted back into one to three bytes. Neither function keeps
// state or checks the room in its buffers, so the caller must provide it. An encoding count
// outside 1 to 3 returns before any byte is read.
std::uint8_t* TBase64Tables::encode3to4(const std::uint8_t* data, std::int64_t offset, std::int32_t count,
                                  std::uint8_t* out, std::int64_t outOffset, std::int32_t /*options*/) {
  if (count < 1 || count > 3) return out;
  const std::uint8_t* in = data + offset;
  std::uint32_t v = static_cast<std::uint32_t>(in[0]) << 16;
  if (count > 1) v |= static_cast<std::uint32_t>(in[1]) << 8;
  if (count > 2) v |= in[2];
  const auto letter = [](std::uint32_t k) { return static_cast<std::uint8_t>(detail::kAlphabet[k & 63]); };
  std::uint8_t* o = out + outOffset;
  o[0] = letter(v >> 18);
  o[1] = letter(v >> 12);
  o[2] = count > 1 ? letter(v >> 6) : static_cast<std::uint8_t>(EQUALS_SIGN);
  o[3] = count > 2 ? letter(v) : static_cast<std::uint8_t>(EQUALS_SIGN);
  return out;
}

std::int32_t TBase64Tables::decode4to3(const std::uint8_t* group, std::int64_t offset, std::uint8_t* out,
                                 std::int64_t outOffset, std::int32_t /*options*/) {
  const std::uint8_t* g = group + offset;
  const auto value = [g](int k) {
    // Without the mask, the -1 of "=" would set every higher bit too; with it, 255 is shifted in.
    return static_cast<std::uint32_t>(ClassOf(g[k])) & 255U;
  };
  std::uint8_t* o = out + outOffset;
  // Tested first, so the fourth character does not matter here. "QQ==" gives 16 << 18 | 16 << 12 =
  // 0x410000, whose top byte is 65.
  if (g[2] == EQUALS_SIGN) {
    const std::uint32_t v = value(0) << 18 | value(1) << 12;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    return 1;
  }
  if (g[3] == EQUALS_SIGN) {
    const std::uint32_t v = value(0) << 18 | value(1) << 12 | value(2) << 6;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    return 2;
  }
  const std::uint32_t v = value(0) << 18 | value(1) << 12 | value(2) << 6 | value(3);
  o[0] = static_cast<std::uint8_t>(v >> 16);
  o[1] = static_cast<std::uint8_t>(v >> 8);
  o[2] = static_cast<std::uint8_t>(v);
  return 3;
}

}  // namespace tarnwick::codec
