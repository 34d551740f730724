// Decoding a 20-megapixel PNG and JPEG through the picture decoder (limits, size check, memory
// budget, flattening onto white) beside the bare library call that does the decoding itself:
// stb_image's from memory for the PNG, libjpeg-turbo's for the JPEG.
#include <csetjmp>
#include <cstdlib>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "bench_pairs.hpp"
#include "picture/picture_decoding.hpp"
#include "picture_files.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// 5000 x 4000 gives 20,000,000 pixels. The same constants size the generated files and are handed
// to the decoder, so the two stay in step when changed.
constexpr int kWidth = 5000;
constexpr int kHeight = 4000;

// The file is encoded on the first call and kept for the life of the process, so later iterations
// and the bare benchmarks read the same bytes.
const std::string& png() {
  static const std::string file = kelvo::test::ramp_png(kWidth, kHeight, 3);
  return file;
}
const std::string& jpeg() {
  static const std::string file = kelvo::test::ramp_jpeg(kWidth, kHeight, 3);
  return file;
}

void BM_DecodePictureRgbPng(benchmark::State& state) {
  std::string refusal;
  for (auto _ : state) {
    auto picture = kelvo::picture::decode_picture_rgb(png(), kWidth, kHeight, refusal);
    // SkipWithError does not return: the rest of this pass still runs, with an empty picture, and
    // the loop then ends.
    if (!picture) state.SkipWithError(refusal.c_str());
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DecodePictureRgbPng)->Unit(benchmark::kMillisecond);

void BM_BareStbLoadPng(benchmark::State& state) {
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    // The last argument makes stb_image expand the pixels to four channels whatever the file
    // holds, so the result takes 5000 x 4000 x 4 = 80,000,000 bytes; `channels` still reports the
    // file's own count.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png().data()), static_cast<int>(png().size()),
                                            &width, &height, &channels, 4);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}
BENCHMARK(BM_BareStbLoadPng)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DecodePictureRgbPng", "BM_BareStbLoadPng", "part");

void BM_DecodePictureGreyPng(benchmark::State& state) {
  kelvo::Reason reason;
  for (auto _ : state) {
    auto picture = kelvo::picture::decode_picture_grey(png(), kWidth, kHeight, reason);
    if (!picture) state.SkipWithError(reason.text.c_str());
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DecodePictureGreyPng)->Unit(benchmark::kMillisecond);

void BM_BareStbLoadPngGrey(benchmark::State& state) {
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    // Two channels ask for grey plus alpha, so stb_image also does the colour to grey conversion
    // inside the timed call, into 40,000,000 bytes.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png().data()), static_cast<int>(png().size()),
                                            &width, &height, &channels, 2);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}
BENCHMARK(BM_BareStbLoadPngGrey)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DecodePictureGreyPng", "BM_BareStbLoadPngGrey", "part");

void BM_DecodePictureRgbJpeg(benchmark::State& state) {
  std::string refusal;
  for (auto _ : state) {
    auto picture = kelvo::picture::decode_picture_rgb(jpeg(), kWidth, kHeight, refusal);
    if (!picture) state.SkipWithError(refusal.c_str());
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DecodePictureRgbJpeg)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: the library's default error handling, rows into one malloc'd buffer.
void BM_BareLibjpegRgb(benchmark::State& state) {
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager goes in before the decompressor is created, because creation may already
    // report through it. The standard one exits the process on a fatal error, so no call below
    // checks for failure.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg().data()), jpeg().size());
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default output colour space, so the choice must come after it and
    // before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is final only once decompression has started. A row is 5000 x 3 = 15,000
    // bytes, and the whole buffer 60,000,000.
    const std::size_t stride = std::size_t{info.output_width} * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
    while (info.output_scanline < info.output_height) {
      // Each read advances output_scanline, which both moves the row pointer (row 2 starts at byte
      // 30,000) and ends the loop.
      JSAMPROW row = pixels + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    // Finishing is allowed only after every row has been read. Destroying releases the library's
    // own memory, not `pixels`, which is freed separately.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}
BENCHMARK(BM_BareLibjpegRgb)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DecodePictureRgbJpeg", "BM_BareLibjpegRgb", "part");

}  // namespace
