#pragma once
// Picture files made in memory for the tests: PNGs and JPEGs of given pixels, and the density
// chunks and segments spliced into them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::test {

// `pixels` holds width x height x channels bytes, top row first; channels 1 to 4 (grey, grey and
// alpha, colour, colour and alpha).
std::string png_file(int width, int height, int channels, const std::vector<std::uint8_t>& pixels);
// Every frame of an animated GIF as the screen shows it (3 bytes a pixel) and its delay in
// milliseconds; nothing when the bytes are not a GIF the reader takes.
struct GifFrames {
  int width = 0;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<int> delays_ms;
};
std::optional<GifFrames> read_gif(const std::string& bytes);
// A PNG of a plain picture: grey ramps across and down.
std::string ramp_png(int width, int height, int channels = 3);
// A PNG of nothing but its header chunk: it claims a size, and cannot be decoded.
std::string header_only_png(std::uint32_t width, std::uint32_t height);
// A grey PNG of one shade, however large, deflated row by row as it is written: a valid picture of
// tens of millions of pixels in a few tens of kilobytes, made in milliseconds.
std::string blank_png(std::uint32_t width, std::uint32_t height, std::uint8_t grey = 255);
// The chunk with its checksum, placed right after the header chunk.
std::string with_png_chunk(const std::string& png, const std::string& type, const std::string& data);
std::string png_density_chunk(std::uint32_t x, std::uint32_t y, std::uint8_t unit);

// A grey picture drawn shape by shape: a pixel takes a shape's grey when its centre lies inside it.
// Coordinates run right and down from the top-left corner, in pixels.
struct GreyDrawing {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;

  GreyDrawing(int width, int height, std::uint8_t background = 255);
  GreyDrawing& disc(double cx, double cy, double diameter, std::uint8_t value = 0);
  // Columns x0 .. x1 - 1 of rows y0 .. y1 - 1.
  GreyDrawing& box(int x0, int y0, int x1, int y1, std::uint8_t value = 0);
  // x0 .. x1 by y0 .. y1 with its corners rounded.
  GreyDrawing& rounded_box(double x0, double y0, double x1, double y1, double radius, std::uint8_t value = 0);
  std::string png() const;
};

// channels 1 or 3; quality 1 to 100; `progressive` writes the picture in several scans.
std::string jpeg_file(int width, int height, int channels, const std::vector<std::uint8_t>& pixels, int quality = 90,
                      bool progressive = false);
std::string ramp_jpeg(int width, int height, int channels = 3, bool progressive = false);
// A valid progressive colour JPEG of every scan its format allows: each coefficient of each
// component sent a bit at a time, over two thousand scans.
std::string many_scan_jpeg(int width, int height);
// The JFIF segment's density: unit 0 (none), 1 (per inch) or 2 (per centimetre).
std::string with_jfif_density(std::string jpeg, std::uint8_t unit, std::uint16_t x, std::uint16_t y);

}  // namespace kelvo::test
