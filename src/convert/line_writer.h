// SPDX-License-Identifier: MIT
// Writing a Base64 text as the lines of the text file (codec/text_layout.h): n characters, then the
// line end, through a buffer that is written out whenever it fills, moving the bar as lines end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec.h"
#include "line_bar.h"

namespace tarnwick {

class TOutputStream;
class TProgress;

class TLineWriter {
 public:
  // Lines of `length` characters, each ended by `end`, into `out`, through a buffer of `bufferSize`
  // bytes (at least 4), moving the bar of `progress` for a text of `totalChars` characters (-1: not
  // known; TLineBar).
  TLineWriter(TOutputStream& out, codec::TLineLength length, std::size_t bufferSize,
              TProgress& progress, std::int64_t totalChars,
              codec::TLineEnd end = codec::TLineEnd::kCrLf);

  // Appends `count` characters of text. False when a write failed (out's WriteError() says why).
  bool Put(const std::uint8_t* text, std::size_t count);

  // Appends the text of `count` bytes (a multiple of 3), encoded with `kernel`: straight into the
  // buffer, whole lines at a time, where every line holds whole groups of four characters; else
  // through a text buffer of its own. False when a write failed.
  bool PutEncoded(const codec::Kernel& kernel, const std::uint8_t* bytes, std::size_t count);

  // Ends the last line and writes out what is buffered; the bar goes to 1.
  bool Finish();

 private:
  std::int64_t N() const noexcept { return length_.Chars(); }
  bool PutLines(const codec::Kernel& kernel, const std::uint8_t* bytes, std::size_t count);
  bool CountChars(std::size_t chars);
  bool Append(const std::uint8_t* bytes, std::size_t count);
  bool Flush();
  bool EndTheLine() { return Append(lineEnd_, lineEndSize_); }

  TOutputStream& out_;
  const codec::TLineLength length_;  // the one place the line length is kept
  const codec::TLineEnd end_;
  const std::uint8_t* const lineEnd_;
  const std::size_t lineEndSize_;
  TLineBar bar_;
  const std::size_t size_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // uninitialised: every byte is written before it is read
  std::unique_ptr<std::uint8_t[]> text_;    // for lines that split groups: bytes encoded first here
  std::size_t used_ = 0;
  std::int64_t column_ = 0;   // characters in the line being written
  std::int64_t emitted_ = 0;  // characters of text so far
};

}  // namespace tarnwick
