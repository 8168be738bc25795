// SPDX-License-Identifier: MIT
// What the tests and the fuzzers share to watch a conversion from the window's side, without
// GoogleTest: a stand-in for the window that records the bar and the messages, and the Base64 text
// file that the program writes for some bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec.h"
#include "convert_ui.h"

namespace tarnwick::testing {

// Stands in for the window: keeps every value the bar was redrawn with, the percentage it showed,
// and every message with its kind.
class RecordingUi final : public TConvertUi {
 public:
  void ShowMessage(const std::string& text, TMessageKind kind) override {
    messages.push_back(text);
    kinds.push_back(kind);
    errors += kind == TMessageKind::kError ? 1 : 0;
  }

  // True when every value the bar got lay within 0 to 1.
  bool BarInRange() const {
    for (const float v : values) {
      if (v < 0.0f || v > 1.0f) return false;
    }
    return true;
  }

  std::vector<float> values;  // every value the bar was redrawn with
  std::vector<int> percents;  // and the percentage it showed
  std::vector<std::string> messages;
  std::vector<TMessageKind> kinds;
  int errors = 0;

 protected:
  void DrawProgress(float value) override {
    values.push_back(value);
    percents.push_back(static_cast<int>(value * 100.0f));
  }
};

// The Base64 text file of `bytes` as the program writes it, with lines of `n` characters (0: one
// line), each ended by CR LF.
inline std::string TextFile(const std::string& bytes, std::size_t n) {
  const std::string text = codec::TBase64::Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                  static_cast<std::int64_t>(bytes.size()), 0,
                                                  codec::TBase64::DONT_BREAK_LINES);
  if (n == 0 || text.empty()) return text + "\r\n";
  std::string file;
  for (std::size_t at = 0; at < text.size(); at += n) file += text.substr(at, n) + "\r\n";
  return file;
}

}  // namespace tarnwick::testing
