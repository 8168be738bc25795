#include "tbase64.h"

#include <algorithm>

#include "base64_decoder.h"
#include "debuglog.h"
#include "kernels.h"

std::string TDecodeError::Text() const {
  if (!failed) return {};
  return "Bad Base64 input character at " + std::to_string(position) + ": " + std::to_string(code);
}

std::uint8_t* TBase64::encode3to4(const std::uint8_t* data, std::int64_t offset, std::int32_t count,
                                  std::uint8_t* out, std::int64_t outOffset, std::int32_t /*options*/) {
  if (count < 1 || count > 3) return out;
  const std::uint8_t* in = data + offset;
  std::uint32_t v = static_cast<std::uint32_t>(in[0]) << 16;
  if (count > 1) v |= static_cast<std::uint32_t>(in[1]) << 8;
  if (count > 2) v |= in[2];
  const auto a = [](std::uint32_t k) { return static_cast<std::uint8_t>(_STANDARD_ALPHABET[k & 63]); };
  std::uint8_t* o = out + outOffset;
  o[0] = a(v >> 18);
  o[1] = a(v >> 12);
  o[2] = count > 1 ? a(v >> 6) : static_cast<std::uint8_t>(EQUALS_SIGN);
  o[3] = count > 2 ? a(v) : static_cast<std::uint8_t>(EQUALS_SIGN);
  return out;
}

std::int32_t TBase64::decode4to3(const std::uint8_t* group, std::int64_t offset, std::uint8_t* out,
                                 std::int64_t outOffset, std::int32_t /*options*/) {
  const std::uint8_t* g = group + offset;
  const auto d = [g](int k) {
    return static_cast<std::uint32_t>(ClassOf(g[k])) & 255U;
  };
  std::uint8_t* o = out + outOffset;
  if (g[2] == EQUALS_SIGN) {
    const std::uint32_t v = d(0) << 18 | d(1) << 12;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    return 1;
  }
  if (g[3] == EQUALS_SIGN) {
    const std::uint32_t v = d(0) << 18 | d(1) << 12 | d(2) << 6;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    return 2;
  }
  const std::uint32_t v = d(0) << 18 | d(1) << 12 | d(2) << 6 | d(3);
  o[0] = static_cast<std::uint8_t>(v >> 16);
  o[1] = static_cast<std::uint8_t>(v >> 8);
  o[2] = static_cast<std::uint8_t>(v);
  return 3;
}

std::string TBase64::Encode(const std::uint8_t* data, std::int64_t count, std::int64_t offset,
                            std::int32_t options) {
  if (count <= 0) return {};
  const bool wrap = (options & DONT_BREAK_LINES) == 0;
  const std::int64_t base = count * 4 / 3;
  const std::int64_t size = base + (count % 3 > 0 ? 4 : 0) + (wrap ? base / MAX_LINE_LENGTH : 0);
  std::string text(static_cast<std::size_t>(size), '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(text.data());
  const std::uint8_t* in = data + offset;
  const std::size_t whole = static_cast<std::size_t>(count - count % 3);
  const auto& kernel = tarnwick::codec::ActiveKernel();

  std::size_t d = 0;
  std::size_t e = 0;
  if (wrap) {
    constexpr std::size_t lineBytes = MAX_LINE_LENGTH / 4 * 3;
    for (; d + lineBytes <= whole; d += lineBytes) {
      kernel.encode(in + d, lineBytes, out + e);
      e += MAX_LINE_LENGTH;
      out[e++] = NEW_LINE;
    }
  }
  kernel.encode(in + d, whole - d, out + e);
  e += (whole - d) / 3 * 4;
  if (whole < static_cast<std::size_t>(count)) {
    encode3to4(in, static_cast<std::int64_t>(whole), static_cast<std::int32_t>(count % 3), out,
               static_cast<std::int64_t>(e), options);
    e += 4;
  }
  text.resize(e);
  return text;
}

ByteArray TBase64::Decode(std::string_view text, std::int64_t offset, std::int32_t options) {
  return Decode(text, offset, options, nullptr);
}

ByteArray TBase64::Decode(std::string_view text, std::int64_t offset, std::int32_t /*options*/,
                          TDecodeError* error) {
  const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(
      offset, 0, static_cast<std::int64_t>(text.size())));
  const std::size_t n = text.size() - start;
  tarnwick::codec::TBase64Decoder decoder;
  ByteArray bytes(tarnwick::codec::TBase64Decoder::MaxOutput(n));
  const std::size_t written =
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(text.data()) + start, n, bytes.data());
  TDecodeError result = decoder.Error();
  if (result.failed) {
    result.position += static_cast<std::int64_t>(start);
    if (tarnwick::DebugLogEnabled()) tarnwick::DebugLog(result.Text());
    bytes.clear();
  } else {
    bytes.resize(written);
  }
  if (error != nullptr) *error = result;
  return bytes;
}
