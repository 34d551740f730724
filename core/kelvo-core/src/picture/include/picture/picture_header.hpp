#pragma once
// A picture file's pixel size and stated density, read from its first bytes without decoding a
// pixel: what a canvas keeps as the size every later decode must produce.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::picture {

struct PictureHeader {
  std::uint32_t width = 0;   // never 0
  std::uint32_t height = 0;  // never 0
  // Only when the file states one density for both axes in a physical unit.
  std::optional<double> mm_per_pixel;
};

// The first eight bytes of every PNG file.
inline constexpr std::string_view png_signature{"\x89PNG\r\n\x1a\n", 8};

// A refusal of a reader: its message id and the sentence the reader writes.
struct PictureHeaderMessage {
  std::string_view id;
  std::string_view sentence;
};

inline constexpr std::array<PictureHeaderMessage, 6> picture_header_messages{{
    {"image_header.not_png", "The file is not a PNG - its first bytes are not the PNG signature."},
    {"image_header.png_truncated", "The PNG header is truncated."},
    {"image_header.png_zero", "The PNG declares a zero width or height."},
    {"image_header.not_jpeg", "The file is not a JPEG - its first bytes are not the JPEG start-of-image marker."},
    {"image_header.jpeg_truncated", "The JPEG header is truncated."},
    {"image_header.jpeg_no_frame", "The JPEG holds no frame header, so its size cannot be read."},
}};

// The two readers share one signature, so an import takes the reader for its format. On a refusal
// the result is empty and `refusal` holds one of the table's sentences, and nothing else.
using PictureHeaderReader = std::optional<PictureHeader> (*)(std::string_view bytes, std::string& refusal);
std::optional<PictureHeader> read_png_header(std::string_view bytes, std::string& refusal);
std::optional<PictureHeader> read_jpeg_header(std::string_view bytes, std::string& refusal);

// The row whose sentence is exactly `text`; both views empty when none is.
PictureHeaderMessage picture_header_message(std::string_view text);

}  // namespace kelvo::picture
