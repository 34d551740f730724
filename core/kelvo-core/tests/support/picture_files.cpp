/*
 * Picture files are built here as byte strings, and animated GIFs are unpacked into frames. PNGs
 * come about in two ways: pixel arrays go through stb's writer in png_file, while the header-only
 * and single-shade ones are assembled chunk by chunk. JPEGs all pass through compress, which
 * drives libjpeg with either its own scan layout or a caller's scan script. GreyDrawing gathers
 * shapes in one grey buffer, later shapes painting over earlier ones, and encodes it on request.
 * The splicing helpers work on finished files at fixed byte offsets, so they depend on the header
 * coming first.
 */
#include "picture_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kelvo::test {
namespace {

// stb's write callback: `context` is the std::string that png_file hands over, and the bytes are
// copied because stb keeps ownership of `data`.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Most significant byte first, as PNG stores its integers: 300 becomes 00 00 01 2C.
std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// Each channel climbs down the rows at its own rate, so colour channels differ. With width 4, the
// pixel x = 3, y = 2 in channel 1 is 3 * 255 / 4 + 2 * 2 = 195; sums past 255 wrap round.
std::vector<std::uint8_t> ramp(int width, int height, int channels) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) pixels.push_back(static_cast<std::uint8_t>((x * 255 / width + y * (c + 1)) & 255));
    }
  }
  return pixels;
}

}  // namespace

// Rows are packed without padding, hence the stride of width * channels. The size of `pixels` is
// not checked against it, so the caller must supply that many bytes for every row.
std::string png_file(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
  std::string out;
  if (!stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(), width * channels)) {
    throw std::runtime_error("png_file: the writer refused");
  }
  return out;
}

std::optional<GifFrames> read_gif(const std::string& bytes) {
  int* delays = nullptr;
  int width = 0, height = 0, frames = 0, channels = 0;
  stbi_uc* pixels = stbi_load_gif_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &delays, &width, &height, &frames,
                                              &channels, 3);
  if (!pixels) return std::nullopt;
  GifFrames read;
  read.width = width;
  read.height = height;
  // The decoder returns all frames in one block, end to end, so frame i starts at i * size. Three
  // bytes a pixel matches the channel count requested above.
  const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
  for (int i = 0; i < frames; ++i) {
    read.frames.emplace_back(pixels + i * size, pixels + (i + 1) * size);
    read.delays_ms.push_back(delays ? delays[i] : 0);
  }
  stbi_image_free(pixels);
  stbi_image_free(delays);
  return read;
}

std::string header_only_png(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  const auto be32 = [&](std::uint32_t v) {
    for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<char>((v >> shift) & 255));
  };
  be32(13);
  png += "IHDR";
  be32(width);
  be32(height);
  // Bit depth 8, then zeros for grey, compression, filter and interlace. The explicit length keeps
  // the zero bytes, which would otherwise end the literal.
  png += std::string("\x08\x00\x00\x00\x00", 5);
  // Zero fills the checksum field; none is computed.
  be32(0);
  return png;
}

std::string blank_png(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
  const auto chunk = [](const std::string& type, const std::string& data) {
    std::string out = be32(static_cast<std::uint32_t>(data.size())) + type + data;
    // A PNG checksum covers the type and the data but not the length, so it starts four bytes in.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4), static_cast<uInt>(out.size() - 4));
    return out + be32(static_cast<std::uint32_t>(crc));
  };
  z_stream stream{};
  deflateInit(&stream, Z_BEST_SPEED);
  std::string row(std::size_t{width} + 1, static_cast<char>(grey));
  row[0] = '\0';  // no filter
  std::string deflated;
  std::vector<unsigned char> out(1 << 16);
  // One pass more than there are rows: the extra one supplies no input and only finishes the
  // stream. The same row buffer serves every pass, so memory does not grow with the uncompressed
  // picture.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    // A full output buffer may mean deflate has more to give, so it is called again until it
    // leaves room.
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5)) +
         chunk("IDAT", deflated) + chunk("IEND", "");
}

std::string ramp_png(int width, int height, int channels) {
  return png_file(width, height, channels, ramp(width, height, channels));
}

// `type` must be the four-letter chunk name, as the length field counts `data` alone. Placing the
// chunk here puts it ahead of the image data.
std::string with_png_chunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk = be32(static_cast<std::uint32_t>(data.size())) + type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  chunk += be32(static_cast<std::uint32_t>(crc));
  std::string out = png;
  out.insert(33, chunk);  // signature 8, header chunk 25
  return out;
}

// Only the nine data bytes; with_png_chunk adds length, type and checksum. A density of 11811 is
// written 00 00 2E 23.
std::string png_density_chunk(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  return be32(x) + be32(y) + std::string(1, static_cast<char>(unit));
}

namespace {

std::string compress(int width, int height, int channels, const std::vector<std::uint8_t>& pixels, int quality,
                     bool progressive, const std::vector<jpeg_scan_info>& scans) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates its own and may replace it as it grows. Pointer and
  // size are final only after jpeg_finish_compress, and the caller must free the buffer, since
  // destroying the compressor does not.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; they also reset the scan
  // script, so progression and custom scans must follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  // A script given here replaces the simple progression, and its contents decide whether the file
  // is progressive, whatever the flag says.
  if (!scans.empty()) {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t(info.next_scanline) * width * channels);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace

std::string jpeg_file(int width, int height, int channels, const std::vector<std::uint8_t>& pixels, int quality,
                      bool progressive) {
  return compress(width, height, channels, pixels, quality, progressive, {});
}

std::string many_scan_jpeg(int width, int height) {
  // Each coefficient first at its top bit (10), then refined one bit a scan down to 0.
  constexpr int kTopBit = 10;
  std::vector<jpeg_scan_info> scans;
  // Adds eleven scans for one band: the first with Al = 10, then Ah/Al pairs 10/9, 9/8 down to
  // 1/0, each refining the bit below the last one sent.
  const auto bits = [&](jpeg_scan_info scan) {
    scan.Ah = 0;
    scan.Al = kTopBit;
    scans.push_back(scan);
    for (int bit = kTopBit; bit > 0; --bit) {
      scan.Ah = bit;
      scan.Al = bit - 1;
      scans.push_back(scan);
    }
  };
  // The DC coefficients of all three components may share a scan, but an AC scan may hold only one
  // component. That makes 1 + 3 * 63 = 190 bands of 11 scans, 2090 in all.
  bits({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k < 64; ++k) bits({1, {component, 0, 0, 0}, k, k, 0, 0});
  }
  return compress(width, height, 3, ramp(width, height, 3), 90, false, scans);
}

std::string ramp_jpeg(int width, int height, int channels, bool progressive) {
  return jpeg_file(width, height, channels, ramp(width, height, channels), 90, progressive);
}

std::string with_jfif_density(std::string jpeg, std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
  // SOI, then the JFIF segment: marker 2, length 2, "JFIF\0" 5, version 2, unit, densities.
  if (jpeg.compare(6, 5, std::string("JFIF\0", 5)) != 0) throw std::runtime_error("with_jfif_density: no JFIF segment");
  // Offset 13 is the sum of the sizes above, 2 + 2 + 2 + 5 + 2. Densities follow high byte first,
  // so 300 is stored as 01 2C.
  jpeg[13] = static_cast<char>(unit);
  jpeg[14] = static_cast<char>(x >> 8);
  jpeg[15] = static_cast<char>(x);
  jpeg[16] = static_cast<char>(y >> 8);
  jpeg[17] = static_cast<char>(y);
  return jpeg;
}

GreyDrawing::GreyDrawing(int w, int h, std::uint8_t background)
    : width(w), height(h), grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background) {}

namespace {

// Tests every pixel of the picture at its centre, so parts of a shape beyond the edges are simply
// not drawn.
template <typename Inside>
void paint(GreyDrawing& drawing, std::uint8_t value, Inside inside) {
  for (int row = 0; row < drawing.height; ++row) {
    for (int column = 0; column < drawing.width; ++column) {
      if (inside(column + 0.5, row + 0.5)) drawing.grey[static_cast<std::size_t>(row * drawing.width + column)] = value;
    }
  }
}

}  // namespace

// The rim counts as inside: a disc of diameter 2 about (1, 1) fills the four pixels around that
// point, whose centres lie 0.71 away.
GreyDrawing& GreyDrawing::disc(double cx, double cy, double diameter, std::uint8_t value) {
  paint(*this, value, [&](double x, double y) { return std::hypot(x - cx, y - cy) <= diameter / 2; });
  return *this;
}

GreyDrawing& GreyDrawing::box(int x0, int y0, int x1, int y1, std::uint8_t value) {
  paint(*this, value, [&](double x, double y) { return x > x0 && x < x1 && y > y0 && y < y1; });
  return *this;
}

GreyDrawing& GreyDrawing::rounded_box(double x0, double y0, double x1, double y1, double radius, std::uint8_t value) {
  paint(*this, value, [&](double x, double y) {
    // dx and dy measure how far the point lies beyond the inner box shrunk by `radius`, and are
    // zero within its span, so only corners are cut. For a box from 0 to 10 with radius 3, the
    // centre (0.5, 0.5) gives 2.5 and 2.5, a distance of 3.54, and stays out; (0.5, 1.5) gives
    // 2.92 and is painted. Radius 0 leaves a plain box.
    const double dx = std::max({x0 + radius - x, 0.0, x - (x1 - radius)});
    const double dy = std::max({y0 + radius - y, 0.0, y - (y1 - radius)});
    return x > x0 && x < x1 && y > y0 && y < y1 && std::hypot(dx, dy) <= radius;
  });
  return *this;
}

std::string GreyDrawing::png() const { return png_file(width, height, 1, grey); }

}  // namespace kelvo::test
