// SPDX-License-Identifier: MIT
#include "whole_text.h"

#include <algorithm>

#include "conversion.h"
#include "line_bar.h"
#include "line_writer.h"

namespace tarnwick {

// Handles a text as one piece in memory, reading through the stream's own position, so ReadLine
// and then ReadRest continue where the last call stopped.
codec::ByteArray ReadRest(TInputStream& in) {
  codec::ByteArray bytes;
  constexpr std::int64_t kStep = 1 << 16;
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kStep);
    const std::int64_t got = in.Read(bytes.data() + have, kStep);
    // The buffer was grown by a full step, so it is cut back to what came; a negative count must
    // become 0 before the unsigned cast.
    bytes.resize(have + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    // A short read counts as the end: 70000 bytes come as 65536 and 4464, while exactly 65536 need
    // a second read that gives 0.
    if (got < kStep) return got < 0 ? codec::ByteArray() : bytes;
  }
}

std::string ReadLine(TInputStream& in) {
  std::string line;
  std::uint8_t byte = 0;
  while (!in.Eof() && in.Read(&byte, 1) == 1) {
    if (byte == 10 || byte == 0) break;
    if (byte != 13) line.push_back(static_cast<char>(byte));
  }
  // An empty result can be a blank line or the end of the input; only in.Eof() tells them apart.
  return line;
}

bool WriteWrapped(std::string_view text, TOutputStream& out, std::uint32_t lineLength, TProgress& progress) {
  progress.SetProgress(0.0f);
  TLineBar bar(progress, lineLength, static_cast<std::int64_t>(text.size()));
  TLineWriter writer(out, lineLength, TChunkSizes().write, bar);
  return writer.Put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) && writer.Finish();
}

}  // namespace tarnwick
