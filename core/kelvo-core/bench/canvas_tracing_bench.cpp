// Tracing the hardest pictures a canvas may hand the tracer, which runs on the core's one command
// thread while every client waits: 12 megapixels of noise (millions of tiny regions to label, and
// the outline of the largest) and a comb whose one region has a boundary of millions of points.
// Own code with no library peer: each should stay under 2 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "picture/picture_tracing.hpp"

namespace {

using kelvo::picture::DecodedPicture;

const DecodedPicture& noise() {
  static const DecodedPicture picture = [] {
    DecodedPicture p{4000, 3000, std::vector<std::uint8_t>(std::size_t{4000} * 3000)};
    std::mt19937 random(7);
    for (std::uint8_t& v : p.pixels) v = static_cast<std::uint8_t>(random() & 255);
    return p;
  }();
  return picture;
}

// A spine along the top with teeth one pixel wide and one apart hanging almost to the bottom.
const DecodedPicture& comb() {
  static const DecodedPicture picture = [] {
    DecodedPicture p{4000, 3000, std::vector<std::uint8_t>(std::size_t{4000} * 3000, 255)};
    const auto dark = [&](std::uint32_t x, std::uint32_t y) { p.pixels[std::size_t{y} * p.width + x] = 0; };
    for (std::uint32_t y = 2; y < 10; ++y) {
      for (std::uint32_t x = 2; x < p.width - 2; ++x) dark(x, y);
    }
    for (std::uint32_t x = 2; x < p.width - 2; x += 2) {
      for (std::uint32_t y = 10; y < p.height - 2; ++y) dark(x, y);
    }
    return p;
  }();
  return picture;
}

void BM_TraceOutlineNoise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::picture::trace_outline(noise(), {}));
}
BENCHMARK(BM_TraceOutlineNoise)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindCirclesNoise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::picture::find_circles(noise(), {}));
}
BENCHMARK(BM_FindCirclesNoise)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TraceOutlineComb(benchmark::State& state) {
  std::uint64_t pieces = 0;
  for (auto _ : state) pieces = kelvo::picture::trace_outline(comb(), {}).outline.pieces;
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_TraceOutlineComb)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
