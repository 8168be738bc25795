// The two conversions between a file of any bytes and a Base64 text file.
//
// The Base64 text file that EncodeStream writes: lines of n Base64 characters, each followed by CR LF
// (13 10), the last line too; the last line holds 1 to n characters, or none for an empty input (which
// gives exactly 13 10); with n = 0, or n at least the text's length, the whole text is one line. "="
// padding stands only at the very end. No header, trailer or other lines.
//
// What DecodeStream reads: any bytes. Bytes 10, 13 and 0 are dropped (lines are joined with nothing
// between them), tab and space are skipped, codes of 128 and above count as their low seven bits, and
// anything else that is not Base64 is an error.
//
// Both work in fixed buffers, whatever the size of the file, and write through the output stream's
// temporary file: the output path changes only when the whole conversion has succeeded, and is
// committed before "DONE!" is shown. An input that changed while it was read fails the conversion
// and leaves the output alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class TStream;

enum class TMessageKind { kInformation, kError };

// What a conversion needs of the window: the progress bar and the message box.
class TConvertUi {
 public:
  virtual ~TConvertUi() = default;

  // Sets the bar to `value` (0 to 1), shown as trunc(value * 100) percent. The bar is redrawn (through
  // DrawProgress) only when that percentage changes.
  void SetProgress(float value);

  // Shows `text` (UTF-8; a path in it is quoted as its bytes) in a message box and returns when it is
  // dismissed.
  virtual void ShowMessage(const std::string& text, TMessageKind kind) = 0;

 protected:
  // Shows `value` on the bar and redraws it at once.
  virtual void DrawProgress(float value) = 0;

 private:
  int shownPercent_ = -1;
};

// Text of the message that ends every successful conversion.
inline constexpr char kDoneMessage[] = "DONE!";

// The message for a line length that reads as negative, quoting it as `typed`: "-5", or a number too
// large for 32 bits.
std::string NegativeLengthMessage(std::string_view typed);

// Encodes the rest of `in` as lines of `lineLength` characters (0: one line) into `out`, moves the bar
// after each line, commits `out` and shows "DONE!". Returns true on success. On any failure (a
// negative line length, a failed read or write, a failed commit) it shows what went wrong, discards
// `out` (its path keeps its old content) and returns false.
bool EncodeStream(TStream& in, TStream& out, std::int32_t lineLength, TConvertUi& ui);

// Decodes the rest of `in` into `out`, moving the bar as the input is read, commits `out` and shows
// "DONE!". Returns true on success. An invalid character shows "Bad Base64 input character at I: C"
// (I its position in the joined text, C its code) with its line and column in the input file; that,
// and any failed read, write or commit, discards `out` and returns false.
bool DecodeStream(TStream& in, TStream& out, TConvertUi& ui);

// Writes `text` to `out` as lines of `lineLength` characters (0: one line), each ended by CR LF, and
// moves the bar after each line but the last; sets it to 1 at the end. Returns false when a write
// failed (out.ErrorString() says why) or the length is negative. Does not commit.
bool WriteWrapped(std::string_view text, TStream& out, std::int32_t lineLength, TConvertUi& ui);

}  // namespace tarnwick
