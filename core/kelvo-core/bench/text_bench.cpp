// The checked font reader beside the bare TrueType reader on the same file and glyphs: opening a
// face, and reading glyph outlines. The difference is the price of checking outside input.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "font_face.hpp"
#include "sketch/text.hpp"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSample = "The quick brown fox jumps over the lazy dog 0123456789";

std::vector<unsigned char> font_bytes() {
  std::ifstream in(kFont, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_OpenChecked(benchmark::State& state) {
  const auto bytes = font_bytes();
  for (auto _ : state) {
    kelvo::sketch::FontFace face;
    benchmark::DoNotOptimize(face.open(bytes));
  }
}
BENCHMARK(BM_OpenChecked);

void BM_OpenBare(benchmark::State& state) {
  const auto bytes = font_bytes();
  for (auto _ : state) {
    // Same copy of the file as the checked face makes, so that only the checks differ.
    std::vector<unsigned char> copy = bytes;
    stbtt_fontinfo info;
    benchmark::DoNotOptimize(stbtt_InitFont(&info, copy.data(), stbtt_GetFontOffsetForIndex(copy.data(), 0)));
  }
}
BENCHMARK(BM_OpenBare);
KELVO_BENCH_PAIR("BM_OpenChecked", "BM_OpenBare", "part");

void BM_GlyphShapesChecked(benchmark::State& state) {
  kelvo::sketch::FontFace face;
  face.open(font_bytes());
  std::vector<kelvo::sketch::GlyphVertex> vertices;
  for (auto _ : state) {
    for (char c : kSample) {
      face.glyph_shape(face.glyph_index(static_cast<unsigned char>(c)), vertices);
      benchmark::DoNotOptimize(vertices.data());
    }
  }
}
BENCHMARK(BM_GlyphShapesChecked);

void BM_GlyphShapesBare(benchmark::State& state) {
  auto bytes = font_bytes();
  stbtt_fontinfo info;
  stbtt_InitFont(&info, bytes.data(), 0);
  for (auto _ : state) {
    for (char c : kSample) {
      stbtt_vertex* vertices = nullptr;
      const int n = stbtt_GetGlyphShape(&info, stbtt_FindGlyphIndex(&info, static_cast<unsigned char>(c)), &vertices);
      benchmark::DoNotOptimize(n);
      stbtt_FreeShape(&info, vertices);
    }
  }
}
BENCHMARK(BM_GlyphShapesBare);
KELVO_BENCH_PAIR("BM_GlyphShapesChecked", "BM_GlyphShapesBare", "part");

// The whole text path: file read, checks, layout and the shape's curves.
void BM_TextShape(benchmark::State& state) {
  for (auto _ : state) {
    kelvo::sketch::TextOutlines outlines;
    kelvo::sketch::text_outlines({kFont, kSample, 5, {}, 0, kelvo::sketch::TextAlign::left}, outlines);
    kelvo::sketch::BuiltShape shape;
    benchmark::DoNotOptimize(kelvo::sketch::text_shape(outlines, false, shape));
  }
}
BENCHMARK(BM_TextShape);

}  // namespace
