// SPDX-License-Identifier: MIT
#include "armour.h"

#include <algorithm>
#include <string_view>

namespace tarnwick {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

bool IsLineEnd(std::uint8_t b) { return b == 10 || b == 13; }

std::string_view View(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The label of `line` (without its line end) when it is "<start>LABEL-----": a label of printable
// ASCII characters other than "-", not empty; else nothing.
bool LabelOf(std::string_view line, std::string_view start, std::string& label) {
  if (line.size() < start.size() + kDashes.size() + 1 || line.substr(0, start.size()) != start ||
      line.substr(line.size() - kDashes.size()) != kDashes) {
    return false;
  }
  const std::string_view inner =
      line.substr(start.size(), line.size() - start.size() - kDashes.size());
  const bool printable = std::all_of(inner.begin(), inner.end(),
                                     [](char c) { return c >= 0x20 && c <= 0x7e && c != '-'; });
  if (!printable) return false;
  label = inner;
  return true;
}

}  // namespace

void TArmourLines::Hand(std::vector<TBytes>& out) {
  if (held_.empty()) return;
  handed_.push_back(std::move(held_));
  held_.clear();
  out.push_back({handed_.back().data(), handed_.back().size()});
}

void TArmourLines::Take(const std::uint8_t* data, std::size_t n, std::vector<TBytes>& out) {
  handed_.clear();
  std::size_t at = 0;
  while (at < n) {
    switch (state_) {
      case TState::kPlain:
      case TState::kSkipped: out.push_back({data + at, n - at}); return;
      case TState::kFirst: {
        const std::uint8_t b = data[at];
        if (IsLineEnd(b)) {
          std::string label;
          if (!LabelOf(View(held_), kBegin, label)) {
            Hand(out);
            state_ = TState::kPlain;
            break;
          }
          label_ = std::move(label);
          held_.clear();
          begun_ = true;
          state_ = TState::kBody;
          lineStart_ = true;
          break;  // the line end itself is handed on in kBody
        }
        held_.push_back(b);
        ++at;
        const std::size_t common = std::min(held_.size(), kBegin.size());
        if (View(held_).substr(0, common) != kBegin.substr(0, common) || held_.size() > kMostHeld) {
          Hand(out);
          state_ = TState::kPlain;
        }
        break;
      }
      case TState::kBody: {
        // Up to a "-" at the start of a line, handed on as it stands.
        const std::size_t from = at;
        while (at < n && !(lineStart_ && data[at] == '-')) {
          lineStart_ = IsLineEnd(data[at]);
          ++at;
        }
        if (at > from) out.push_back({data + from, at - from});
        if (at < n) state_ = TState::kLast;
        break;
      }
      case TState::kLast: {
        // Text after the held line's end, or a line too long for an armour line: not the END line.
        const std::uint8_t b = data[at];
        const bool ended = !held_.empty() && IsLineEnd(held_.back());
        if ((ended && !IsLineEnd(b)) || held_.size() == kMostHeld) {
          Hand(out);
          state_ = TState::kBody;
          lineStart_ = ended;
          break;  // `b` is looked at again in kBody
        }
        held_.push_back(b);
        ++at;
        break;
      }
    }
  }
}

void TArmourLines::End(std::vector<TBytes>& out) {
  handed_.clear();
  if (state_ == TState::kLast) {
    std::string_view rest = View(held_);
    while (!rest.empty() && IsLineEnd(static_cast<std::uint8_t>(rest.back())))
      rest.remove_suffix(1);
    std::string label;
    if (LabelOf(rest, kEnd, label) && label == label_) {
      held_.clear();
      state_ = TState::kSkipped;
      return;
    }
  }
  Hand(out);
  if (state_ != TState::kSkipped) state_ = TState::kPlain;
}

}  // namespace tarnwick
