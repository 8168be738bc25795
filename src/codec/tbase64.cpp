// SPDX-License-Identifier: MIT
#include "tbase64.h"

#include <algorithm>

#include "debuglog.h"
#include "kernels.h"

namespace tarnwick::codec {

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
  const auto& kernel = ActiveKernel();

  std::size_t bytesDone = 0;
  std::size_t charsDone = 0;
  if (wrap) {
    constexpr std::size_t lineBytes = MAX_LINE_LENGTH / 4 * 3;
    for (; bytesDone + lineBytes <= whole; bytesDone += lineBytes) {
      kernel.encode(in + bytesDone, lineBytes, out + charsDone);
      charsDone += MAX_LINE_LENGTH;
      out[charsDone++] = NEW_LINE;
    }
  }
  kernel.encode(in + bytesDone, whole - bytesDone, out + charsDone);
  charsDone += (whole - bytesDone) / 3 * 4;
  if (whole < static_cast<std::size_t>(count)) {
    encode3to4(in, static_cast<std::int64_t>(whole), static_cast<std::int32_t>(count % 3), out,
               static_cast<std::int64_t>(charsDone), options);
    charsDone += 4;
  }
  text.resize(charsDone);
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
  TBase64Decoder decoder;
  ByteArray bytes(TBase64Decoder::MaxOutput(n));
  const std::size_t written =
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(text.data()) + start, n, bytes.data());
  TDecodeError result = decoder.Error();
  if (result.failed) {
    result.position += static_cast<std::int64_t>(start);
    if (DebugLogEnabled()) DebugLog(result.Text());
    bytes.clear();
  } else {
    bytes.resize(written);
  }
  if (error != nullptr) *error = result;
  return bytes;
}

}  // namespace tarnwick::codec
