// SPDX-License-Identifier: MIT
#include "line_writer.h"

#include <algorithm>

#include "line_bar.h"
#include "stream.h"
#include "codec.h"

namespace tarnwick {

// The bar gets the member length_, not the parameter, because it keeps a reference; length_ is
// declared before bar_ and so is built first. With at least 4 bytes, an emptied buffer can take
// one whole group, which PutLines needs to advance.
TLineWriter::TLineWriter(TOutputStream& out, codec::TLineLength length, std::size_t bufferSize,
                         TProgress& progress, std::int64_t totalChars, codec::TLineEnd end)
    : out_(out),
      length_(length),
      end_(end),
      lineEnd_(codec::LineEndBytes(end)),
      lineEndSize_(codec::LineEndSize(end)),
      bar_(progress, length_, totalChars),
      size_(std::max<std::size_t>(bufferSize, 4)),
      buffer_(new std::uint8_t[size_]) {}

bool TLineWriter::Put(const std::uint8_t* text, std::size_t count) {
  while (count > 0) {
    const std::size_t take =
        N() == 0 ? count : std::min(count, static_cast<std::size_t>(N() - column_));
    if (!Append(text, take)) return false;
    text += take;
    count -= take;
    if (!CountChars(take)) return false;
  }
  return true;
}

bool TLineWriter::PutEncoded(const codec::Kernel& kernel, const std::uint8_t* bytes, std::size_t count) {
  // A length of 0 also goes this way, as one line without end.
  if (N() % 4 == 0) return PutLines(kernel, bytes, count);
  // A line that ends inside a group: the text is made first, then cut into lines.
  constexpr std::size_t kStep = 3 * 16384;
  // Made at the first call that needs it, then reused: 49152 bytes become 65536 characters, with
  // no padding between steps.
  if (!text_) text_.reset(new std::uint8_t[kStep / 3 * 4]);
  while (count > 0) {
    const std::size_t take = std::min(count, kStep);
    kernel.encode(bytes, take, text_.get());
    if (!Put(text_.get(), take / 3 * 4)) return false;
    bytes += take;
    count -= take;
  }
  return true;
}

bool TLineWriter::PutLines(const codec::Kernel& kernel, const std::uint8_t* bytes, std::size_t count) {
  const auto n = static_cast<std::size_t>(N());
  const std::size_t lineBytes = n / 4 * 3;
  const std::size_t lineSize = n + lineEndSize_;
  while (count > 0) {
    if (n > 0 && column_ == 0 && count >= lineBytes) {
      // A buffer smaller than one line gives 0 lines even when empty; the line is then built in
      // parts below.
      if (size_ - used_ < lineSize && used_ > 0 && !Flush()) return false;
      // With n = 64 and CR LF, a line takes 48 bytes and fills 66: an empty buffer of 32768 holds
      // 496 lines.
      const std::size_t lines = std::min(count / lineBytes, (size_ - used_) / lineSize);
      if (lines > 0) {
        if (end_ == codec::TLineEnd::kCrLf) {
          kernel.encodeLines(bytes, lineBytes, lines, buffer_.get() + used_);
        } else {  // the kernels end lines with CR LF: each line is encoded on its own
          std::uint8_t* line = buffer_.get() + used_;
          for (std::size_t k = 0; k < lines; ++k, line += lineSize) {
            kernel.encode(bytes + k * lineBytes, lineBytes, line);
            std::copy_n(lineEnd_, lineEndSize_, line + n);
          }
        }
        used_ += lines * lineSize;
        bytes += lines * lineBytes;
        count -= lines * lineBytes;
        // Must come before emitted_ grows: the bar needs the index where the first of these lines
        // starts.
        bar_.LinesEnded(static_cast<std::int64_t>(lines), emitted_);
        emitted_ += static_cast<std::int64_t>(lines) * N();
        continue;
      }
    }
    // Part of a line: up to the line's end, the input's end or the buffer's end, in whole groups.
    std::size_t chars = count / 3 * 4;
    if (n > 0) chars = std::min(chars, n - static_cast<std::size_t>(column_));
    chars = std::min(chars, (size_ - used_) / 4 * 4);
    // Here fewer than 4 bytes of the buffer are free, so flushing makes room. This relies on
    // `count` being a multiple of 3: a rest of 1 or 2 bytes would give 0 on every pass.
    if (chars == 0) {
      if (!Flush()) return false;
      continue;
    }
    kernel.encode(bytes, chars / 4 * 3, buffer_.get() + used_);
    used_ += chars;
    bytes += chars / 4 * 3;
    count -= chars / 4 * 3;
    if (!CountChars(chars)) return false;
  }
  return true;
}

bool TLineWriter::Finish() {
  // CountChars has already ended a full last line. What remains is the single line of length 0, a
  // partly filled line, or an empty text, which still gets one line end.
  if ((N() == 0 || column_ > 0 || emitted_ == 0) && !EndTheLine()) return false;
  if (!Flush()) return false;
  bar_.Finish();
  return true;
}

// Counts `chars` characters just appended; when they fill the line, ends it.
bool TLineWriter::CountChars(std::size_t chars) {
  column_ += static_cast<std::int64_t>(chars);
  emitted_ += static_cast<std::int64_t>(chars);
  if (N() == 0 || column_ != N()) return true;
  if (!EndTheLine()) return false;
  column_ = 0;
  bar_.LinesEnded(1, emitted_ - N());
  return true;
}

bool TLineWriter::Append(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    // A full buffer is written only when more bytes come, so the last ones wait for Finish.
    if (used_ == size_ && !Flush()) return false;
    const std::size_t take = std::min(count, size_ - used_);
    std::copy_n(bytes, take, buffer_.get() + used_);
    used_ += take;
    bytes += take;
    count -= take;
  }
  return true;
}

bool TLineWriter::Flush() {
  const bool ok = out_.WriteBytes(buffer_.get(), static_cast<std::int64_t>(used_));
  // Emptied even when the write failed: those bytes are gone, so callers stop at the first false.
  used_ = 0;
  return ok;
}

}  // namespace tarnwick
