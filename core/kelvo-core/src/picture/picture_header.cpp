/*
 * Finds the pixel size, and the density where one is stated, by walking the leading structure of a
 * PNG or JPEG file. The PNG reader takes the size from fixed offsets in the first chunk and then
 * walks the later chunks for a density; the JPEG reader steps from segment to segment, remembering
 * a density until a frame header gives the size. Each refusal goes through one helper that copies
 * a sentence from the message table, and the lookup at the end leads from such a sentence back to
 * its row.
 */
#include "picture/picture_header.hpp"

namespace kelvo::picture {
namespace {

// Values are indices into picture_header_messages, so the order here must stay that of the table's
// rows.
enum Row : std::size_t { not_png, png_truncated, png_zero, not_jpeg, jpeg_truncated, jpeg_no_frame };

std::optional<PictureHeader> refuse(Row row, std::string& refusal) {
  refusal = std::string(picture_header_messages[row].sentence);
  return std::nullopt;
}

// Offsets are 64-bit throughout: a crafted 32-bit length added to a position never wraps.
std::uint64_t be16(std::string_view bytes, std::uint64_t at) {
  // Through unsigned char first: where char is signed, a byte such as 0x89 would otherwise widen
  // to a huge value. Callers check that the bytes exist.
  return std::uint64_t(static_cast<unsigned char>(bytes[at])) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}
std::uint64_t be32(std::string_view bytes, std::uint64_t at) { return be16(bytes, at) << 16 | be16(bytes, at + 2); }
unsigned char byte_at(std::string_view bytes, std::uint64_t at) { return static_cast<unsigned char>(bytes[at]); }

// The first pHYs chunk before the pixel data decides; a walk that runs out of bytes finds none.
std::optional<double> png_density(std::string_view bytes, std::uint64_t at) {
  const std::uint64_t size = bytes.size();
  while (at + 8 <= size) {
    const std::uint64_t length = be32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "pHYs" && length == 9 && at + 17 <= size) {
      const std::uint64_t x = be32(bytes, at + 8);
      const std::uint64_t y = be32(bytes, at + 12);
      // Unit 1 is the metre, so 11811 pixels per metre give 1000 / 11811 = 0.0847 mm a pixel.
      if (byte_at(bytes, at + 16) == 1 && x == y && x != 0) return 1000.0 / static_cast<double>(x);
      return std::nullopt;
    }
    // The length counts the data alone; 12 more cover the length field, type and checksum, so even
    // an empty chunk moves the walk on.
    at += length + 12;
  }
  return std::nullopt;
}

bool is_frame_marker(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<PictureHeader> read_png_header(std::string_view bytes, std::string& refusal) {
  if (bytes.size() < 8 || bytes.substr(0, 8) != png_signature) return refuse(not_png, refusal);
  if (bytes.size() < 24) return refuse(png_truncated, refusal);
  const std::uint64_t length = be32(bytes, 8);
  if (bytes.substr(12, 4) != "IHDR" || length < 8) return refuse(png_truncated, refusal);
  PictureHeader header;
  header.width = static_cast<std::uint32_t>(be32(bytes, 16));
  header.height = static_cast<std::uint32_t>(be32(bytes, 20));
  if (header.width == 0 || header.height == 0) return refuse(png_zero, refusal);
  // The chunk after IHDR: 8 signature bytes plus length + 12, which is 33 for the usual length of
  // 13.
  header.mm_per_pixel = png_density(bytes, 20 + length);
  return header;
}

std::optional<PictureHeader> read_jpeg_header(std::string_view bytes, std::string& refusal) {
  const std::uint64_t size = bytes.size();
  if (size < 2 || byte_at(bytes, 0) != 0xFF || byte_at(bytes, 1) != 0xD8) return refuse(not_jpeg, refusal);
  std::optional<double> density;
  std::uint64_t at = 2;
  for (;;) {
    while (at + 1 < size && byte_at(bytes, at) == 0xFF && byte_at(bytes, at + 1) == 0xFF) ++at;
    if (at + 2 > size || byte_at(bytes, at) != 0xFF) return refuse(jpeg_truncated, refusal);
    const unsigned char marker = byte_at(bytes, at + 1);
    if (marker == 0xD9 || marker == 0xDA) return refuse(jpeg_no_frame, refusal);
    if (at + 4 > size) return refuse(jpeg_truncated, refusal);
    const std::uint64_t length = be16(bytes, at + 2);
    if (length < 2 || at + 2 + length > size) return refuse(jpeg_truncated, refusal);
    // A length of 14 puts both densities, the last ending at at + 15, inside the segment.
    if (marker == 0xE0 && length >= 14 && bytes.substr(at + 4, 5) == std::string_view("JFIF\0", 5)) {
      const unsigned char unit = byte_at(bytes, at + 11);
      const std::uint64_t across = be16(bytes, at + 12);
      const std::uint64_t down = be16(bytes, at + 14);
      if (across == down && across != 0 && (unit == 1 || unit == 2)) {
        // Unit 1 counts dots per inch, 2 per centimetre: 300 per inch gives 25.4 / 300 = 0.0847
        // mm.
        density = (unit == 1 ? 25.4 : 10.0) / static_cast<double>(across);
      }
    }
    if (is_frame_marker(marker)) {
      if (length < 7) return refuse(jpeg_truncated, refusal);
      PictureHeader header;
      // Height comes before width in a frame header, after one byte of sample precision.
      header.height = static_cast<std::uint32_t>(be16(bytes, at + 5));
      header.width = static_cast<std::uint32_t>(be16(bytes, at + 7));
      if (header.width == 0 || header.height == 0) return refuse(jpeg_no_frame, refusal);
      header.mm_per_pixel = density;
      return header;
    }
    // The length includes its own two bytes but not the marker's two.
    at += length + 2;
  }
}

PictureHeaderMessage picture_header_message(std::string_view text) {
  for (const PictureHeaderMessage& row : picture_header_messages) {
    if (row.sentence == text) return row;
  }
  return {};
}

}  // namespace kelvo::picture
