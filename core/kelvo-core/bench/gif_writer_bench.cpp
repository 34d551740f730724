// A video's GIF: 100 frames of 640 x 480 counted, given one palette and encoded, the way the video
// export does it once every frame is in; and the same with each frame decoded from its PNG twice
// first, as the export decodes them, beside the bare decoding alone.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_pairs.hpp"
#include "picture/gif_writer.hpp"
#include "picture/picture_decoding.hpp"
#include "picture_files.hpp"

namespace {

using kelvo::picture::DecodedPicture;

constexpr std::uint32_t width = 640;
constexpr std::uint32_t height = 480;
constexpr int frame_count = 100;

// A shaded backdrop and a disc that moves across it: what a turntable's frames look like to the
// coder (wide smooth areas, one region changing).
DecodedPicture frame(int index) {
  DecodedPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  const double cx = 100.0 + 4.4 * index;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &picture.pixels[3 * (std::size_t(y) * width + x)];
      const double dx = x - cx, dy = y - 240.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r < 90) {
        const double shade = 0.4 + 0.6 * std::max(0.0, (-dx - dy) / 127.0 + 0.3);
        p[0] = static_cast<std::uint8_t>(std::min(255.0, 70 * shade));
        p[1] = static_cast<std::uint8_t>(std::min(255.0, 130 * shade));
        p[2] = static_cast<std::uint8_t>(std::min(255.0, 220 * shade));
      } else {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(200 + 55 * y / height);
      }
    }
  }
  return picture;
}

const std::vector<DecodedPicture>& frames() {
  static const std::vector<DecodedPicture> made = [] {
    std::vector<DecodedPicture> all;
    for (int i = 0; i < frame_count; ++i) all.push_back(frame(i));
    return all;
  }();
  return made;
}

const std::vector<std::string>& pngs() {
  static const std::vector<std::string> made = [] {
    std::vector<std::string> all;
    for (const DecodedPicture& picture : frames()) {
      all.push_back(kelvo::test::png_file(width, height, 3, picture.pixels));
    }
    return all;
  }();
  return made;
}

std::string encode(const std::vector<DecodedPicture>& pictures) {
  kelvo::picture::ColourHistogram histogram;
  for (const DecodedPicture& picture : pictures) histogram.add(picture);
  kelvo::picture::GifWriter writer;
  writer.start(width, height, histogram.palette(256), 5);
  for (const DecodedPicture& picture : pictures) writer.add_frame(picture, 5);
  return writer.finish();
}

void BM_GifOfDecodedFrames(benchmark::State& state) {
  const std::vector<DecodedPicture>& pictures = frames();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encode(pictures).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GifOfDecodedFrames)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_GifOfPngFrames", "BM_GifOfDecodedFrames", "part");

DecodedPicture decoded(const std::string& png) {
  std::string refusal;
  return *kelvo::picture::decode_picture_rgb(png, width, height, refusal);
}

// As the export runs: each PNG decoded once to count colours and again to encode.
void BM_GifOfPngFrames(benchmark::State& state) {
  const std::vector<std::string>& files = pngs();
  for (auto _ : state) {
    kelvo::picture::ColourHistogram histogram;
    for (const std::string& png : files) histogram.add(decoded(png));
    kelvo::picture::GifWriter writer;
    writer.start(width, height, histogram.palette(256), 5);
    for (const std::string& png : files) writer.add_frame(decoded(png), 5);
    benchmark::DoNotOptimize(writer.finish());
  }
}
BENCHMARK(BM_GifOfPngFrames)->Unit(benchmark::kMillisecond);

// The decoder's share of the above: the same PNGs decoded twice and nothing else.
void BM_BareDecodeTwice(benchmark::State& state) {
  const std::vector<std::string>& files = pngs();
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& png : files) benchmark::DoNotOptimize(decoded(png).pixels.data());
    }
  }
}
BENCHMARK(BM_BareDecodeTwice)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_GifOfPngFrames", "BM_BareDecodeTwice", "part");

}  // namespace
