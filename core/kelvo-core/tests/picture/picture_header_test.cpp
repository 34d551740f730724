// The header readers on files made byte by byte: each refusal the tables name, the densities the
// files state or fail to state, and walks that must stop inside the file whatever the lengths say.
#include <cmath>

#include <gtest/gtest.h>

#include "picture/picture_header.hpp"
#include "picture_files.hpp"

namespace kelvo::picture {
namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string out;
  // The list holds ints because values such as 0xFF would not convert to a signed char inside
  // braces; the cast keeps the low eight bits.
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}
// High byte first: 300 becomes 0x01, 0x2C. Bits above the sixteenth are dropped, so be32 shifts
// its upper half down before calling this.
std::string be16(unsigned value) { return bytes_of({int(value >> 8) & 255, int(value) & 255}); }
std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

const std::string kSignature = bytes_of({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});

// A chunk without a meaningful checksum: the header reader never reads one.
std::string chunk(const std::string& type, const std::string& data, std::uint32_t length) {
  // The length is passed separately from the data, which lets a case state one that is false.
  return be32(length) + type + data + be32(0);
}
std::string chunk(const std::string& type, const std::string& data) {
  return chunk(type, data, static_cast<std::uint32_t>(data.size()));
}
std::string ihdr(std::uint32_t width, std::uint32_t height) {
  // Four bytes of width, four of height and five more make the 13 data bytes of a PNG header
  // chunk, 25 with its length, type and checksum.
  return chunk("IHDR", be32(width) + be32(height) + bytes_of({8, 2, 0, 0, 0}));
}
std::string phys(std::uint32_t x, std::uint32_t y, int unit) {
  // Nine data bytes: two densities and a unit, where 1 means per metre.
  return chunk("pHYs", be32(x) + be32(y) + bytes_of({unit}));
}

// A JPEG segment: marker, the length counting itself, the data.
std::string segment(int marker, const std::string& data) {
  // The length field counts its own two bytes but not the marker, so "abcd" is stored with length
  // 6.
  return bytes_of({0xFF, marker}) + be16(static_cast<unsigned>(data.size() + 2)) + data;
}
std::string jfif(int unit, unsigned x, unsigned y) {
  // The explicit length of 5 keeps the zero byte that ends the identifier; built from the literal
  // alone, the string would stop before it.
  return segment(0xE0, std::string("JFIF\0", 5) + bytes_of({1, 1, unit}) + be16(x) + be16(y) + bytes_of({0, 0}));
}
std::string frame(int marker, unsigned width, unsigned height) {
  // A JPEG frame stores height before width, the reverse of both this function's parameters and
  // the PNG header.
  return segment(marker, bytes_of({8}) + be16(height) + be16(width) + bytes_of({1, 1, 0x11, 0}));
}
const std::string kSoi = bytes_of({0xFF, 0xD8});

struct HeaderCase {
  const char* what;
  bool png;
  std::string bytes;
  const char* refused_as;  // message id, or null when the header reads
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Left empty when the file must read without a density, which is an accepted outcome and not a
  // refusal.
  std::optional<double> mm_per_pixel = std::nullopt;
};

TEST(PictureHeaders, EachFileReadsToItsSizeAndDensityOrToItsOneRefusal) {
  const std::string png = kSignature + ihdr(400, 300);
  const std::string idat = chunk("IDAT", "xx");
  // Expected densities are millimetres per pixel: 2835 per metre gives 1000 / 2835, about 0.353,
  // and 300 per inch gives 25.4 / 300, about 0.085. Missing units, unequal axes or a malformed
  // density chunk cost the file its density but not its size. In the case with a pHYs of length
  // 10, the walk passes over it and takes the next one, 1000 / 2000 = 0.5.
  const std::vector<HeaderCase> cases = {
      {"seven signature bytes", true, kSignature.substr(0, 7), "image_header.not_png"},
      {"a JPEG sent as a PNG", true, kSoi + frame(0xC0, 4, 4), "image_header.not_png"},
      {"twenty bytes", true, (kSignature + ihdr(4, 4)).substr(0, 20), "image_header.png_truncated"},
      {"a first chunk that is not the header", true, kSignature + chunk("gAMA", "12345678") + ihdr(4, 4),
       "image_header.png_truncated"},
      {"a header chunk shorter than 8", true, kSignature + chunk("IHDR", be32(4) + be32(4), 7),
       "image_header.png_truncated"},
      {"a zero width", true, kSignature + ihdr(0, 100), "image_header.png_zero"},
      {"no density", true, png + idat, nullptr, 400, 300},
      {"pHYs per metre", true, png + phys(2835, 2835, 1) + idat, nullptr, 400, 300, 1000.0 / 2835},
      {"pHYs without a unit", true, png + phys(2835, 2835, 0) + idat, nullptr, 400, 300},
      {"pHYs of unequal axes", true, png + phys(2835, 2836, 1) + idat, nullptr, 400, 300},
      {"pHYs after the pixel data", true, png + idat + phys(2835, 2835, 1), nullptr, 400, 300},
      {"a pHYs of length 10 before a valid one", true,
       png + chunk("pHYs", be32(1000) + be32(1000) + bytes_of({1, 0})) + phys(2000, 2000, 1), nullptr, 400, 300, 0.5},
      {"a chunk length that would wrap", true, png + chunk("tEXt", "", 0xFFFFFFFF) + phys(1000, 1000, 1), nullptr,
       400, 300},
      {"a file cut inside the chunk walk", true, png + phys(2835, 2835, 1).substr(0, 12), nullptr, 400, 300},

      {"a PNG sent as a JPEG", false, png, "image_header.not_jpeg"},
      {"the start marker alone", false, kSoi, "image_header.jpeg_truncated"},
      {"start then end", false, kSoi + bytes_of({0xFF, 0xD9}), "image_header.jpeg_no_frame"},
      {"a scan before any frame", false, kSoi + segment(0xDA, "abcd") + frame(0xC0, 4, 4), "image_header.jpeg_no_frame"},
      {"a segment past the end", false, kSoi + segment(0xE1, "abcdef").substr(0, 6), "image_header.jpeg_truncated"},
      {"a length below 2", false, kSoi + bytes_of({0xFF, 0xE1, 0, 1}) + frame(0xC0, 4, 4),
       "image_header.jpeg_truncated"},
      {"no marker where one must begin", false, kSoi + bytes_of({0x00, 0xC0}) + frame(0xC0, 4, 4),
       "image_header.jpeg_truncated"},
      {"a frame header shorter than 7", false, kSoi + segment(0xC0, "abcd"), "image_header.jpeg_truncated"},
      {"a frame of height 0", false, kSoi + frame(0xC0, 600, 0), "image_header.jpeg_no_frame"},
      {"a baseline frame", false, kSoi + frame(0xC0, 600, 300), nullptr, 600, 300},
      {"a progressive frame", false, kSoi + frame(0xC2, 600, 300), nullptr, 600, 300},
      {"an arithmetic frame", false, kSoi + frame(0xC9, 600, 300), nullptr, 600, 300},
      {"tables before the frame are not one", false, kSoi + segment(0xC4, "abcd") + segment(0xCC, "ab") + frame(0xC1, 6, 3),
       nullptr, 6, 3},
      {"fill bytes before a frame", false, kSoi + bytes_of({0xFF, 0xFF, 0xFF}) + frame(0xC0, 600, 300), nullptr, 600, 300},
      {"300 per inch", false, kSoi + jfif(1, 300, 300) + frame(0xC0, 600, 300), nullptr, 600, 300, 25.4 / 300},
      {"118 per centimetre", false, kSoi + jfif(2, 118, 118) + frame(0xC0, 600, 300), nullptr, 600, 300, 10.0 / 118},
      {"an aspect ratio only", false, kSoi + jfif(0, 300, 300) + frame(0xC0, 600, 300), nullptr, 600, 300},
      {"a later density replaces an earlier one", false, kSoi + jfif(1, 300, 300) + jfif(1, 100, 100) + frame(0xC0, 6, 3),
       nullptr, 6, 3, 25.4 / 100},
      {"a later unusable density leaves it", false, kSoi + jfif(1, 300, 300) + jfif(1, 100, 101) + frame(0xC0, 6, 3),
       nullptr, 6, 3, 25.4 / 300},
      {"a file the encoder wrote", false, test::with_jfif_density(test::ramp_jpeg(60, 30), 1, 300, 300), nullptr, 60, 30,
       25.4 / 300},
      {"a PNG the encoder wrote", true, test::with_png_chunk(test::ramp_png(40, 30), "pHYs", test::png_density_chunk(2835, 2835, 1)),
       nullptr, 40, 30, 1000.0 / 2835},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker value: a successful read must leave the caller's string alone, which the check
    // further down relies on.
    std::string refusal = "untouched";
    // The reader is picked by the case's flag and not by the bytes, so a case can hand one format
    // to the other's reader.
    const std::optional<PictureHeader> header = c.png ? read_png_header(c.bytes, refusal) : read_jpeg_header(c.bytes, refusal);
    if (c.refused_as) {
      ASSERT_FALSE(header);
      // Readers report a refusal as a sentence; looking it up gives the id, so this also proves
      // that the sentence has a row in the table.
      EXPECT_EQ(picture_header_message(refusal).id, c.refused_as) << refusal;
      // A refused case has no header, and the checks below would dereference an empty optional.
      continue;
    }
    ASSERT_TRUE(header) << refusal;
    EXPECT_EQ(refusal, "untouched");
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
    // Presence is compared first, so a density that is missing or unexpected fails here; the
    // guarded comparison below would skip it silently.
    EXPECT_EQ(header->mm_per_pixel.has_value(), c.mm_per_pixel.has_value());
    if (header->mm_per_pixel && c.mm_per_pixel) {
      EXPECT_DOUBLE_EQ(*header->mm_per_pixel, *c.mm_per_pixel);
    }
  }
}

TEST(PictureHeaders, ASentenceFindsItsRowOnlyWhenWhole) {
  EXPECT_EQ(picture_header_message("The PNG header is truncated.").id, "image_header.png_truncated");
  // Lacks the final full stop. A near match must give an empty row, not the closest sentence.
  const PictureHeaderMessage none = picture_header_message("The PNG header is truncated");
  EXPECT_TRUE(none.id.empty());
  EXPECT_TRUE(none.sentence.empty());
}

}  // namespace
}  // namespace kelvo::picture
