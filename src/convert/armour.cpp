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

void TArmourLines::GiveUp(std::vector<TBytes>& out) {
  if (!held_.empty()) out.push_back({held_.data(), held_.size()});
  state_ = TState::kPlain;
}

void TArmourLines::Take(const std::uint8_t* data, std::size_t n, std::vector<TBytes>& out) {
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
            GiveUp(out);
            break;
          }
          label_ = std::move(label);
          held_.clear();
          state_ = TState::kBody;
          lineStart_ = true;
          break;  // the line end itself is handed on in kBody
        }
        held_.push_back(b);
        ++at;
        const std::size_t common = std::min(held_.size(), kBegin.size());
        if (View(held_).substr(0, common) != kBegin.substr(0, common) || held_.size() > kMostHeld) {
          GiveUp(out);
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
        const std::size_t take = std::min(n - at, kMostHeld + 1 - held_.size());
        held_.insert(held_.end(), data + at, data + at + take);
        at += take;
        if (held_.size() > kMostHeld) GiveUp(out);
        break;
      }
    }
  }
}

void TArmourLines::End(std::vector<TBytes>& out) {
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
  if (state_ == TState::kFirst || state_ == TState::kLast) GiveUp(out);
  // kBody stays: the BEGIN line had no END line (Unclosed).
}

}  // namespace tarnwick
