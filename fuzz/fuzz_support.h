// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets: plain models of the codec and of the text file layout, written
// straight from the rules and kept free of the fast paths, a stream that reads and writes in random
// short pieces, and a recorder for the progress bar and the messages.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stream.h"
#include "support/recording_ui.h"
#include "window_conversion.h"

namespace tarnwick::fuzz {

// Stops the run with a message; libFuzzer keeps the input that caused it.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// The models and helpers below run over every byte of large inputs; coverage feedback from them says
// nothing about the code under test, so they are left out of the fuzzer's instrumentation.
#define TARNWICK_NO_COVERAGE __attribute__((no_sanitize("coverage")))

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A seed for the random choices of one run, taken from the input itself so that a run repeats.
TARNWICK_NO_COVERAGE inline std::uint64_t Seed(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ULL;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return h;
}

// ---- The codec, one character at a time ----

constexpr char kModelAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Classes of the codes 0 to 127: 0-63 a value, -1 "=", -5 white space (tab, LF, CR, space), -9 invalid.
// 127 lies outside the 127-entry table and counts as invalid.
inline const std::array<int, 128>& ModelClasses() {
  static const std::array<int, 128> table = [] {
    std::array<int, 128> t{};
    t.fill(-9);
    for (int k = 0; k < 64; ++k) t[static_cast<std::size_t>(kModelAlphabet[k])] = k;
    t[9] = t[10] = t[13] = t[32] = -5;
    t['='] = -1;
    return t;
  }();
  return table;
}

struct ModelDecoded {
  std::string bytes;
  bool failed = false;
  std::int64_t position = 0;  // the bad character; after a stop, the character after the "="; else n
  std::uint8_t code = 0;
  bool stopped = false;
  // What the rules glossed over, in the order of codec::TGloss: how often, and the position of the
  // first. Up to the failure, if any; the characters of a group left at the end when none.
  std::array<std::pair<std::int64_t, std::int64_t>, 5> glossed{};
};

TARNWICK_NO_COVERAGE inline ModelDecoded ModelDecode(std::string_view text) {
  const auto& classes = ModelClasses();
  ModelDecoded r;
  const auto note = [&r](int kind, std::size_t at) {
    auto& [count, first] = r.glossed[static_cast<std::size_t>(kind)];
    if (count++ == 0) first = static_cast<std::int64_t>(at);
  };
  r.bytes.assign(text.size() / 4 * 3, '\0');
  std::size_t out = 0;
  std::uint8_t group[4] = {};
  std::size_t groupAt[4] = {};
  int groupPos = 0;
  const auto d = [&](int k) { return static_cast<std::uint32_t>(classes[group[k]]) & 255U; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    const auto low = static_cast<std::uint8_t>(c & 127);
    const int cls = classes[low];
    if (cls < -5) {
      r.bytes.clear();
      out = 0;
      r.failed = true;
      r.position = static_cast<std::int64_t>(i);
      r.code = c;
      return r;
    }
    if (c >= 128) note(4, i);
    if (cls < -1) continue;
    groupAt[groupPos] = i;
    group[groupPos++] = low;
    if (groupPos > 3) {
      groupPos = 0;
      if (group[0] == '=') note(3, groupAt[0]);
      if (group[1] == '=') note(3, groupAt[1]);
      std::uint32_t v = 0;
      if (group[2] == '=') {
        if (group[3] != '=') note(2, groupAt[3]);
        v = d(0) << 18 | d(1) << 12;
        r.bytes[out++] = static_cast<char>((v >> 16) & 255);
      } else if (group[3] == '=') {
        v = d(0) << 18 | d(1) << 12 | d(2) << 6;
        r.bytes[out++] = static_cast<char>((v >> 16) & 255);
        r.bytes[out++] = static_cast<char>((v >> 8) & 255);
      } else {
        v = d(0) << 18 | d(1) << 12 | d(2) << 6 | d(3);
        r.bytes[out++] = static_cast<char>((v >> 16) & 255);
        r.bytes[out++] = static_cast<char>((v >> 8) & 255);
        r.bytes[out++] = static_cast<char>(v & 255);
      }
      if (low == '=') {
        r.stopped = true;
        r.position = static_cast<std::int64_t>(i) + 1;
        r.bytes.resize(out);
        for (std::size_t k = i + 1; k < text.size(); ++k) {
          if (text[k] != '\t' && text[k] != '\n' && text[k] != '\r' && text[k] != ' ') note(1, k);
        }
        return r;
      }
    }
  }
  if (groupPos > 0) r.glossed[0] = {groupPos, static_cast<std::int64_t>(groupAt[0])};
  r.position = static_cast<std::int64_t>(text.size());
  r.bytes.resize(out);
  return r;
}

// Encodes with a line feed after every 76 characters produced by whole groups when `wrap` is set.
TARNWICK_NO_COVERAGE inline std::string ModelEncode(std::string_view bytes, bool wrap) {
  const std::size_t groups = (bytes.size() + 2) / 3;
  std::string text(groups * 4 + (wrap ? bytes.size() / 57 : 0), '\0');
  std::size_t e = 0;
  int column = 0;
  std::size_t d = 0;
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[k])); };
  for (; d + 3 <= bytes.size(); d += 3) {
    const std::uint32_t v = b(d) << 16 | b(d + 1) << 8 | b(d + 2);
    for (int s = 18; s >= 0; s -= 6) text[e++] = kModelAlphabet[(v >> s) & 63];
    column += 4;
    if (wrap && column == 76) {
      text[e++] = '\n';
      column = 0;
    }
  }
  if (d < bytes.size()) {
    const std::size_t left = bytes.size() - d;
    std::uint32_t v = b(d) << 16;
    if (left > 1) v |= b(d + 1) << 8;
    text[e++] = kModelAlphabet[v >> 18];
    text[e++] = kModelAlphabet[(v >> 12) & 63];
    text[e++] = left > 1 ? kModelAlphabet[(v >> 6) & 63] : '=';
    text[e++] = '=';
  }
  text.resize(e);
  return text;
}

// The Base64 text file for `text` (no line feeds in it) with lines of n characters, each ended by
// CR LF; n = 0 or n at least the text's length gives one line; the empty text gives one empty line.
TARNWICK_NO_COVERAGE inline std::string ModelFile(std::string_view text, std::int64_t n) {
  if (n == 0 || n >= static_cast<std::int64_t>(text.size())) return std::string(text) + "\r\n";
  std::string file;
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(n)) {
    file.append(text.substr(at, static_cast<std::size_t>(n)));
    file.append("\r\n");
  }
  return file;
}

// The bytes of a Base64 text file joined into one text: 0, 10 and 13 dropped.
TARNWICK_NO_COVERAGE inline std::string ModelJoin(std::string_view file) {
  std::string joined(file.size(), '\0');
  std::size_t n = 0;
  for (char c : file) {
    joined[n] = c;
    n += (c != 0 && c != '\n' && c != '\r') ? 1 : 0;
  }
  joined.resize(n);
  return joined;
}

// The line and column (from 1, in bytes) in `file` of character `index` of its joined text (see
// ModelJoin). A line ends at LF, CR LF or a lone CR. {0, 0} when the text is shorter.
struct ModelPlace {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

TARNWICK_NO_COVERAGE inline ModelPlace ModelLocate(std::string_view file, std::int64_t index) {
  std::int64_t line = 1;
  std::size_t lineStart = 0;
  std::int64_t joined = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
      ++line;
      lineStart = i + 1;
      continue;
    }
    if (c != '\0' && joined++ == index) return {line, static_cast<std::int64_t>(i - lineStart) + 1};
  }
  return {};
}

// ---- Streams and the window's side of a conversion ----

// How many of `n` bytes asked for one read or write takes: mostly all, often fewer, sometimes one.
class ChoppyPieces {
 public:
  explicit ChoppyPieces(std::uint64_t seed) : random_(seed) {}
  std::int64_t operator()(std::int64_t n) {
    switch (random_() % 4) {
      case 0: return n;
      case 1: return 1;
      default: return 1 + static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(n));
    }
  }

 private:
  std::mt19937_64 random_;
};

// An input over bytes in memory (which must outlive it), each read taking a random 1 to all of the
// bytes asked for. It says it has `size` bytes: source.size() for a file that holds still, -1 for
// one that does not tell its size (as a file of /proc), any other number for a file that changes
// while it is read.
class ChoppyInput final : public TInputStream {
 public:
  static std::unique_ptr<TInputStream> Reading(std::string path, const std::string& source,
                                               std::uint64_t seed, std::int64_t size) {
    return std::unique_ptr<TInputStream>(new ChoppyInput(std::move(path), size, source, seed));
  }

 protected:
  std::int64_t ReadSome(std::uint8_t* buffer, std::int64_t max) override {
    const std::int64_t left = static_cast<std::int64_t>(source_.size()) - at_;
    const std::int64_t n = std::min(max, left);
    if (n <= 0) return 0;
    const std::int64_t take = piece_(n);
    std::memcpy(buffer, source_.data() + at_, static_cast<std::size_t>(take));
    at_ += take;
    return take;
  }

 private:
  ChoppyInput(std::string path, std::int64_t size, const std::string& source, std::uint64_t seed)
      : TInputStream(std::move(path), size), source_(source), piece_(seed) {}

  const std::string& source_;
  ChoppyPieces piece_;
  std::int64_t at_ = 0;  // the read position in source_
};

// An output that appends to `sink` (which must outlive it), each write taking a random 1 to all of
// the bytes asked for. If failAfter >= 0, writing fails for good (-1 with errno ENOSPC, "No space
// left on device") once failAfter bytes have been written.
class ChoppyOutput final : public TOutputStream {
 public:
  static std::unique_ptr<TOutputStream> Writing(std::string path, std::string& sink, std::uint64_t seed,
                                                std::int64_t failAfter = -1) {
    return std::unique_ptr<TOutputStream>(new ChoppyOutput(std::move(path), sink, seed, failAfter));
  }

 protected:
  std::int64_t WriteSome(const std::uint8_t* data, std::int64_t count) override {
    if (count <= 0) return 0;
    std::int64_t take = piece_(count);
    if (failAfter_ >= 0) {
      const std::int64_t room = failAfter_ - static_cast<std::int64_t>(sink_.size());
      if (room <= 0) {
        errno = ENOSPC;
        return -1;
      }
      take = std::min(take, room);
    }
    sink_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(take));
    return take;
  }

 private:
  ChoppyOutput(std::string path, std::string& sink, std::uint64_t seed, std::int64_t failAfter)
      : TOutputStream(std::move(path)), sink_(sink), piece_(seed), failAfter_(failAfter) {}

  std::string& sink_;
  ChoppyPieces piece_;
  std::int64_t failAfter_;
};

using testing::RecordingUi;

}  // namespace tarnwick::fuzz
