#include "conversion.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "base64_decoder.h"
#include "debuglog.h"
#include "kernels.h"
#include "line_breaks.h"
#include "stream.h"
#include "tbase64.h"

namespace tarnwick {
namespace {

// Bytes read per step: a multiple of 3, so that only the last chunk of a file ends in a partial group.
constexpr std::int64_t kEncodeChunk = 3 * 256 * 1024;
constexpr std::int64_t kDecodeChunk = 1024 * 1024;
constexpr std::size_t kWriteBuffer = 1024 * 1024;
constexpr std::uint8_t kCrLf[2] = {13, 10};

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString Unchanged(const TStream& out) {
  return QStringLiteral("The output file \"%1\" was not changed.").arg(Native(out.Path()));
}

bool Fail(TStream& out, TConvertUi& ui, const QString& text) {
  out.Discard();
  ui.ShowMessage(text + u'\n' + Unchanged(out), TMessageKind::kError);
  return false;
}

bool WriteFailed(TStream& out, TConvertUi& ui) {
  return Fail(out, ui, QStringLiteral("Error writing to stream: %1").arg(out.ErrorString()));
}

bool ReadFailed(const TStream& in, TStream& out, TConvertUi& ui) {
  return Fail(out, ui, QStringLiteral("Error reading from stream: %1\nInput file: \"%2\".")
                           .arg(in.ErrorString(), Native(in.Path())));
}

// Collects the text into lines of n characters (0: one line) with CR LF, in a buffer that is written
// out whenever it fills. After each line but the last, the bar moves to
// (1 / (2 * total)) * (2 * characters written so far), computed in single precision as a float sum.
class LineWriter {
 public:
  LineWriter(TStream& out, std::int64_t lineLength, std::int64_t totalChars, TConvertUi& ui)
      : out_(out), ui_(ui), n_(lineLength), total_(totalChars),
        inverse_(1.0f / static_cast<float>(2 * totalChars)), buffer_(kWriteBuffer) {}

  bool Put(const std::uint8_t* text, std::size_t count) {
    while (count > 0) {
      const std::size_t take =
          n_ == 0 ? count : std::min(count, static_cast<std::size_t>(n_ - column_));
      if (!Append(text, take)) return false;
      text += take;
      count -= take;
      column_ += static_cast<std::int64_t>(take);
      emitted_ += static_cast<std::int64_t>(take);
      if (n_ > 0 && column_ == n_) {
        if (!Append(kCrLf, 2)) return false;
        column_ = 0;
        if (emitted_ < total_) LineDone();
      }
    }
    return true;
  }

  // Ends the last line and writes out what is buffered; the bar goes to 1.
  bool Finish() {
    if ((n_ == 0 || column_ > 0 || emitted_ == 0) && !Append(kCrLf, 2)) return false;
    if (!Flush()) return false;
    ui_.SetProgress(1.0f);
    return true;
  }

 private:
  void LineDone() {
    written_ += static_cast<float>(2 * n_);
    const float p = inverse_ * written_;
    if (DebugLogEnabled()) {
      char text[32];
      std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(p));
      DebugLog(text);
    }
    ui_.SetProgress(p);
  }

  bool Append(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      if (used_ == buffer_.size() && !Flush()) return false;
      const std::size_t take = std::min(count, buffer_.size() - used_);
      std::copy_n(bytes, take, buffer_.data() + used_);
      used_ += take;
      bytes += take;
      count -= take;
    }
    return true;
  }

  bool Flush() {
    const bool ok = out_.WriteBytes(buffer_.data(), static_cast<std::int64_t>(used_));
    used_ = 0;
    return ok;
  }

  TStream& out_;
  TConvertUi& ui_;
  const std::int64_t n_;
  const std::int64_t total_;
  const float inverse_;
  float written_ = 0.0f;
  std::int64_t column_ = 0;
  std::int64_t emitted_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

struct Location {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// Finds the line and column (from 1, in bytes) in the input file of character `index` of the joined
// text, reading `in` again from `start`. A line ends at LF, CR LF or a lone CR.
std::optional<Location> Locate(TStream& in, std::int64_t start, std::int64_t index) {
  if (!in.Seek(start)) return std::nullopt;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kDecodeChunk));
  std::int64_t joined = 0;
  std::int64_t line = 1;
  std::int64_t column = 0;
  bool afterCr = false;
  for (;;) {
    const std::int64_t got = in.Read(chunk.data(), kDecodeChunk);
    if (got <= 0) return std::nullopt;
    for (std::int64_t k = 0; k < got; ++k) {
      const std::uint8_t b = chunk[static_cast<std::size_t>(k)];
      if (b == 10 || b == 13) {
        if (!(b == 10 && afterCr)) ++line;
        column = 0;
        afterCr = b == 13;
        continue;
      }
      afterCr = false;
      ++column;
      if (b == 0) continue;
      if (joined++ == index) return Location{line, column};
    }
  }
}

}  // namespace

QString NegativeLengthMessage(std::int32_t lineLength) {
  return QStringLiteral("The line length %1 is negative. Please enter 0 or more characters per line "
                        "(0 writes the whole text on one line).")
      .arg(lineLength);
}

void TConvertUi::SetProgress(float value) {
  const int percent = static_cast<int>(value * 100.0f);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  DrawProgress(value);
}

bool WriteWrapped(std::string_view text, TStream& out, std::int32_t lineLength, TConvertUi& ui) {
  if (lineLength < 0) return false;
  ui.SetProgress(0.0f);
  LineWriter writer(out, lineLength, static_cast<std::int64_t>(text.size()), ui);
  return writer.Put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) &&
         writer.Finish();
}

bool EncodeStream(TStream& in, TStream& out, std::int32_t lineLength, TConvertUi& ui) {
  if (lineLength < 0) return Fail(out, ui, NegativeLengthMessage(lineLength));
  ui.SetProgress(0.0f);
  const std::int64_t remaining = std::max<std::int64_t>(in.Size() - in.Position(), 0);
  LineWriter writer(out, lineLength, (remaining + 2) / 3 * 4, ui);
  const codec::Kernel& kernel = codec::ActiveKernel();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kEncodeChunk));
  std::vector<std::uint8_t> text(static_cast<std::size_t>(kEncodeChunk / 3 * 4));
  for (;;) {
    const std::int64_t got = in.Read(bytes.data(), kEncodeChunk);
    if (got < 0) return ReadFailed(in, out, ui);
    if (got == 0) break;
    const auto whole = static_cast<std::size_t>(got - got % 3);
    kernel.encode(bytes.data(), whole, text.data());
    std::size_t length = whole / 3 * 4;
    if (whole < static_cast<std::size_t>(got)) {
      TBase64::encode3to4(bytes.data(), static_cast<std::int64_t>(whole),
                          static_cast<std::int32_t>(got % 3), text.data(),
                          static_cast<std::int64_t>(length), TBase64::DONT_BREAK_LINES);
      length += 4;
    }
    if (!writer.Put(text.data(), length)) return WriteFailed(out, ui);
    if (got < kEncodeChunk) break;
  }
  if (!writer.Finish() || !out.Commit()) return WriteFailed(out, ui);
  ui.ShowMessage(QString::fromLatin1(kDoneMessage), TMessageKind::kInformation);
  return true;
}

bool DecodeStream(TStream& in, TStream& out, TConvertUi& ui) {
  const std::int64_t start = in.Position();
  const float total = static_cast<float>(std::max<std::int64_t>(in.Size() - start, 1));
  codec::TBase64Decoder decoder;
  std::vector<std::uint8_t> text(static_cast<std::size_t>(kDecodeChunk));
  std::vector<std::uint8_t> bytes(codec::TBase64Decoder::MaxOutput(text.size()));
  std::int64_t read = 0;
  while (!decoder.Stopped()) {
    const std::int64_t got = in.Read(text.data(), kDecodeChunk);
    if (got < 0) return ReadFailed(in, out, ui);
    if (got == 0) break;
    read += got;
    const std::size_t kept = StripLineBreaks(text.data(), static_cast<std::size_t>(got));
    const std::size_t produced = decoder.Feed(text.data(), kept, bytes.data());
    if (decoder.Failed()) {
      const TDecodeError& error = decoder.Error();
      QString where;
      if (const auto at = Locate(in, start, error.position)) {
        where = QStringLiteral("\nThat is line %1, column %2 of the input file \"%3\".")
                    .arg(at->line)
                    .arg(at->column)
                    .arg(Native(in.Path()));
      }
      if (DebugLogEnabled()) DebugLog(error.Text());
      return Fail(out, ui, QString::fromStdString(error.Text()) + where);
    }
    if (!out.WriteBytes(bytes.data(), static_cast<std::int64_t>(produced))) {
      return WriteFailed(out, ui);
    }
    ui.SetProgress(static_cast<float>(read) / total);
  }
  ui.SetProgress(1.0f);
  if (!out.Commit()) return WriteFailed(out, ui);
  ui.ShowMessage(QString::fromLatin1(kDoneMessage), TMessageKind::kInformation);
  return true;
}

}  // namespace tarnwick
