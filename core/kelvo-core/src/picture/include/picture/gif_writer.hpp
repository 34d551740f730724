#pragma once
// Animated GIF89a files from decoded colour frames: one palette of at most 256 colours chosen by
// median cut over every frame, a global colour table, looping for ever, and after the first frame
// only the rectangle that changed. No dithering and no transparency, so equal input gives equal
// bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_decoding.hpp"

namespace kelvo::picture {

// Colours are counted in 15-bit bins: five bits each of red, green and blue.
inline constexpr std::size_t gif_colour_bins = 32768;

struct GifPalette {
  std::vector<std::uint8_t> colours;  // red, green, blue per colour; 1 to 256 colours
  std::vector<std::uint8_t> lookup;   // per bin, the index of the colour its pixels take
};

class ColourHistogram {
public:
  ColourHistogram();

  // Counts the pixels of a picture with 3 bytes a pixel; a short pixel buffer counts what it holds.
  void add(const DecodedPicture& picture);
  // At most `most` colours (0 is taken as 1, more than 256 as 256).
  GifPalette palette(std::size_t most) const;

private:
  std::vector<std::uint64_t> counts_;
  std::vector<std::array<std::uint64_t, 3>> sums_;
};

class GifWriter {
public:
  // Writes the header, the colour table and the looping extension. The width and height are kept
  // within 1 to 65535 by the caller: only their low 16 bits are written.
  void start(std::uint32_t width, std::uint32_t height, GifPalette palette, std::uint16_t delay);
  // False, writing nothing, for a picture of another size or with fewer than width x height x 3
  // pixel bytes. The delay is in hundredths of a second.
  bool add_frame(const DecodedPicture& picture, std::uint16_t delay);
  // The finished file; the writer is left empty.
  std::string finish();

  std::uint64_t frames() const { return frames_; }
  std::uint16_t delay() const { return delay_; }

private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  GifPalette palette_;
  std::uint16_t delay_ = 0;
  std::uint64_t frames_ = 0;
  std::vector<std::uint8_t> previous_;
  std::string bytes_;
};

// The GIF variant of LZW, codes packed least significant bit first; the minimum code size is held
// within 2 to 8 and every index must be below 2 to its power.
std::string lzw_encode(const std::vector<std::uint8_t>& indices, int minimum_code_size);

}  // namespace kelvo::picture
