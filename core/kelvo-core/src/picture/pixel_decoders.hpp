#pragma once
// The two pixel decoders behind the entry points: each checks the file's own idea of its size
// against the expected one before it allocates the picture, works within a memory budget scaled by
// that size, and writes the flattened pixels straight into the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::picture {

struct PixelDecode {
  enum Status { decoded, undecodable, size_mismatch };
  Status status = undecodable;
  // The size the file decodes to (size_mismatch).
  std::int64_t width = 0;
  std::int64_t height = 0;
  // The decoder's own short reason (undecodable); empty when it gave none.
  std::string phrase;
};

// `colours` is 1 (grey) or 3 (red, green, blue); `out` receives width x height x colours bytes.
PixelDecode decode_png_pixels(std::string_view bytes, std::uint32_t width, std::uint32_t height, int colours,
                              std::vector<std::uint8_t>& out);
PixelDecode decode_jpeg_pixels(std::string_view bytes, std::uint32_t width, std::uint32_t height, int colours,
                               std::vector<std::uint8_t>& out);

// `count` pixels of `colours` values and one alpha each, onto white: (v a + 255 (255 - a) + 127) / 255.
void flatten_onto_white(const std::uint8_t* with_alpha, std::size_t count, int colours, std::uint8_t* out);

// Grey from red, green and blue, as the PNG decoder converts a colour picture.
inline std::uint8_t grey_of(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

}  // namespace kelvo::picture
