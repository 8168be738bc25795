// SPDX-License-Identifier: MIT
// Throughput of every codec implementation this machine supports, in memory, in bytes per second of
// the binary side (the bytes encoded, or the bytes a decode yields) unless a name says otherwise.
//
//   encode/K/S        K.encode of S bytes
//   encode_lines/K/S  K.encodeLines: S bytes as 64-character lines with CR LF (the file layout)
//   decode/K/S        TBase64Decoder::Feed (K active) of the S / 3 * 4 characters of clean text
//   decode_file/K/S   the decode of a file in one pass: copy the text of 64-character CR LF lines in
//                     (as a read would), Feed it whole to a decoder that joins the lines; S bytes
//                     come out
//   decode_file_strip/K/S  the same decode in two passes, as it was done before: copy the text in,
//                     strip its CR LF as K would (strip_line_breaks.h), Feed the rest
//   strip/K/S         that removal of the line breaks of the file layout (copy included), per byte of
//                     the file
//   tbase64_decode/K/S  TBase64::Decode of the text with a line feed every 76 characters
//
// Sizes: 64 KiB (fits the L2 cache, as the chunks of the file conversion do) and 64 MiB (main memory).
// Run: build/bench/codec_bench [--benchmark_filter=...] [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "strip_line_breaks.h"
#include "support/random_bytes.h"

namespace {

using tarnwick::testing::RandomBytes;
using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::codec::Kernel;


ByteArray EncodeWithLines(const ByteArray& bytes, std::size_t lineBytes, std::uint8_t breakA,
                          std::uint8_t breakB) {
  ByteArray text;
  text.reserve(bytes.size() / 3 * 4 + bytes.size() / lineBytes * 2 + 8);
  ByteArray line(lineBytes / 3 * 4);
  for (std::size_t d = 0; d < bytes.size(); d += lineBytes) {
    tarnwick::codec::kReferenceKernel.encode(bytes.data() + d, lineBytes, line.data());
    text.insert(text.end(), line.begin(), line.end());
    if (breakA != 0) text.push_back(breakA);
    if (breakB != 0) text.push_back(breakB);
  }
  return text;
}

void SetBytes(benchmark::State& state, std::size_t perIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(perIteration));
}

void Encode(benchmark::State& state, const Kernel* k, std::size_t size) {
  const ByteArray bytes = RandomBytes<ByteArray>(size / 3 * 3, 42);
  ByteArray text(bytes.size() / 3 * 4);
  for (auto _ : state) {
    k->encode(bytes.data(), bytes.size(), text.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
}

void EncodeLines(benchmark::State& state, const Kernel* k, std::size_t size) {
  const std::size_t lines = size / 48;
  const ByteArray bytes = RandomBytes<ByteArray>(lines * 48, 42);
  ByteArray text(lines * 66);
  for (auto _ : state) {
    k->encodeLines(bytes.data(), 48, lines, text.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
}

void Decode(benchmark::State& state, const Kernel* k, std::size_t size) {
  tarnwick::codec::ForceKernel(k->name);
  const ByteArray bytes = RandomBytes<ByteArray>(size / 48 * 48, 42);
  const ByteArray text = EncodeWithLines(bytes, 48, 0, 0);
  ByteArray out(tarnwick::codec::TBase64Decoder::MaxOutput(text.size()));
  for (auto _ : state) {
    tarnwick::codec::TBase64Decoder decoder;
    benchmark::DoNotOptimize(decoder.Feed(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
  tarnwick::codec::ForceKernel("");
}

void DecodeFile(benchmark::State& state, const Kernel* k, std::size_t size) {
  tarnwick::codec::ForceKernel(k->name);
  const ByteArray bytes = RandomBytes<ByteArray>(size / 48 * 48, 42);
  const ByteArray file = EncodeWithLines(bytes, 48, 13, 10);
  ByteArray text(file.size());
  ByteArray out(tarnwick::codec::TBase64Decoder::MaxOutput(text.size()));
  for (auto _ : state) {
    std::memcpy(text.data(), file.data(), file.size());
    tarnwick::codec::TBase64Decoder decoder(tarnwick::codec::TLineBreaks::kJoined);
    benchmark::DoNotOptimize(decoder.Feed(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
  tarnwick::codec::ForceKernel("");
}

void DecodeFileStrip(benchmark::State& state, const Kernel* k, std::size_t size) {
  tarnwick::codec::ForceKernel(k->name);
  const ByteArray bytes = RandomBytes<ByteArray>(size / 48 * 48, 42);
  const ByteArray file = EncodeWithLines(bytes, 48, 13, 10);
  ByteArray text(file.size());
  ByteArray out(tarnwick::codec::TBase64Decoder::MaxOutput(text.size()));
  for (auto _ : state) {
    std::memcpy(text.data(), file.data(), file.size());
    const std::size_t kept = tarnwick::bench::StripLineBreaksOf(k->name)(text.data(), text.size());
    tarnwick::codec::TBase64Decoder decoder;
    benchmark::DoNotOptimize(decoder.Feed(text.data(), kept, out.data()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
  tarnwick::codec::ForceKernel("");
}

void Strip(benchmark::State& state, const Kernel* k, std::size_t size) {
  const ByteArray file = EncodeWithLines(RandomBytes<ByteArray>(size / 48 * 48, 42), 48, 13, 10);
  ByteArray text(file.size());
  for (auto _ : state) {
    std::memcpy(text.data(), file.data(), file.size());
    benchmark::DoNotOptimize(tarnwick::bench::StripLineBreaksOf(k->name)(text.data(), text.size()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, file.size());
}

void TBase64Decode(benchmark::State& state, const Kernel* k, std::size_t size) {
  tarnwick::codec::ForceKernel(k->name);
  const ByteArray bytes = RandomBytes<ByteArray>(size / 57 * 57, 42);
  const ByteArray text = EncodeWithLines(bytes, 57, 10, 0);
  const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
  for (auto _ : state) benchmark::DoNotOptimize(TBase64::Decode(view, 0, 0));
  SetBytes(state, bytes.size());
  tarnwick::codec::ForceKernel("");
}

void RegisterAll() {
  using Fn = void (*)(benchmark::State&, const Kernel*, std::size_t);
  const std::pair<const char*, Fn> cases[] = {
      {"encode", Encode},
      {"encode_lines", EncodeLines},
      {"decode", Decode},
      {"decode_file", DecodeFile},
      {"decode_file_strip", DecodeFileStrip},
      {"strip", Strip},
      {"tbase64_decode", TBase64Decode}};
  for (const auto& [name, fn] : cases) {
    for (const Kernel* k : tarnwick::codec::SupportedKernels()) {
      for (const std::size_t size : {std::size_t{64} << 10, std::size_t{64} << 20}) {
        const std::string label = std::string(name) + "/" + std::string(k->name) + "/" +
                                  (size < (1U << 20) ? std::to_string(size >> 10) + "KiB"
                                                     : std::to_string(size >> 20) + "MiB");
        benchmark::RegisterBenchmark(label.c_str(), fn, k, size)->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
