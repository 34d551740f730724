// The decoder's limits, refusals and pixels on pictures made in memory, and a corpus of damaged
// files (cut short, bits flipped, a compressed stream that inflates without end) that must each
// decode or be refused, never crash or run away: CI also runs these under the address and
// undefined-behaviour sanitizers.
#include <random>

#include <gtest/gtest.h>
#include <zlib.h>

#include "picture/picture_decoding.hpp"
#include "picture_files.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::picture {
namespace {

struct LimitCase {
  const char* what;
  std::string_view bytes;
  std::uint32_t width;
  std::uint32_t height;
  const char* refused_as;
  json args;
  std::string sentence;  // of the colour entry point
};

TEST(PictureDecoding, LimitsAndMismatchesAreRefusedInOrderBeforeAnythingLarge) {
  const std::string png = test::ramp_png(640, 480);
  const std::string jpeg = test::ramp_jpeg(64, 48);
  // Never read: the limits are tested on the length alone.
  const std::string_view huge(png.data(), std::size_t{1} << 31);
  const std::vector<LimitCase> cases = {
      {"no pixels, valid bytes", png, 0, 500, "image.no_pixels", json::object(), "The image has no pixels to read."},
      {"a count that would wrap in 32 bits", png, 65536, 65536, "image.too_many_pixels",
       {{"width", 65536}, {"height", 65536}},
       "The image is 65536 x 65536 pixels, more than the 100 million Kelvo will decode for one picture."},
      {"one row over the limit", png, 10000, 10001, "image.too_many_pixels", {{"width", 10000}, {"height", 10001}}, ""},
      {"too many pixels before too many bytes", huge, 10000, 10001, "image.too_many_pixels", nullptr, ""},
      {"too many bytes", huge, 640, 480, "image.file_too_large", json::object(),
       "The image file is larger than 2 GB, which the decoder cannot read."},
      {"exactly the limit passes to the size check", png, 10000, 10000, "image.size_mismatch",
       {{"width", 640}, {"height", 480}, {"headerWidth", 10000}, {"headerHeight", 10000}}, ""},
      {"one row short", png, 640, 479, "image.size_mismatch",
       {{"width", 640}, {"height", 480}, {"headerWidth", 640}, {"headerHeight", 479}},
       "The image decodes to 640 x 480 pixels but 640 x 479 was expected."},
      {"a JPEG of another size", jpeg, 48, 64, "image.size_mismatch",
       {{"width", 64}, {"height", 48}, {"headerWidth", 48}, {"headerHeight", 64}}, ""},
      {"neither format", "GIF89a not a picture here", 4, 4, "image.undecodable",
       {{"said", "yes"}, {"decoder", "unknown image type"}},
       "The image could not be decoded - the file is damaged, or is stored in a way Kelvo does not read (the decoder "
       "said: unknown image type)."},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reason reason;
    EXPECT_FALSE(decode_picture_grey(c.bytes, c.width, c.height, reason));
    EXPECT_EQ(reason.key, c.refused_as) << reason.text;
    if (!c.args.is_null()) {
      EXPECT_EQ(message_arguments_json(reason.args), c.args);
    }
    std::string sentence;
    EXPECT_FALSE(decode_picture_rgb(c.bytes, c.width, c.height, sentence));
    if (!c.sentence.empty()) {
      EXPECT_EQ(sentence, c.sentence);
    }
  }
}

TEST(PictureDecoding, PixelsAreFlattenedOntoWhiteAtTheirStoredValues) {
  // Grey and alpha: transparent, half-covered black, opaque grey, opaque black.
  const std::string grey_alpha = test::png_file(4, 1, 2, {10, 0, 0, 128, 77, 255, 0, 255});
  Reason reason;
  std::optional<DecodedPicture> grey = decode_picture_grey(grey_alpha, 4, 1, reason);
  ASSERT_TRUE(grey) << reason.text;
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{255, 127, 77, 0}));

  std::string sentence;
  const std::string colour_alpha = test::png_file(2, 1, 4, {0, 0, 0, 128, 10, 20, 30, 255});
  std::optional<DecodedPicture> colour = decode_picture_rgb(colour_alpha, 2, 1, sentence);
  ASSERT_TRUE(colour) << sentence;
  EXPECT_EQ(colour->pixels, (std::vector<std::uint8_t>{127, 127, 127, 10, 20, 30}));
  EXPECT_EQ(colour->width, 2u);
  EXPECT_EQ(colour->height, 1u);

  // Transparency stated by a chunk rather than a channel: grey 10 is the transparent value.
  const std::string keyed = test::with_png_chunk(test::png_file(2, 1, 1, {10, 20}), "tRNS", std::string("\0\x0a", 2));
  grey = decode_picture_grey(keyed, 2, 1, reason);
  ASSERT_TRUE(grey) << reason.text;
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{255, 20}));

  // Without alpha, values pass through; colour turns grey by the decoder's own weights.
  const std::vector<std::uint8_t> stored{0, 50, 200, 255, 30, 60, 90, 120, 150, 180, 210, 240};
  grey = decode_picture_grey(test::png_file(4, 3, 1, stored), 4, 3, reason);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->pixels, stored);
  grey = decode_picture_grey(test::png_file(1, 1, 3, {255, 0, 0}), 1, 1, reason);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{76}));
}

TEST(PictureDecoding, JpegsDecodeToTheirSizeInGreyAndColour) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    std::vector<std::uint8_t> flat(33 * 17 * 3);
    for (std::size_t i = 0; i < flat.size(); i += 3) flat[i] = 200, flat[i + 1] = 100, flat[i + 2] = 50;
    const std::string jpeg = test::jpeg_file(33, 17, 3, flat, 95, progressive);
    std::string sentence;
    const std::optional<DecodedPicture> colour = decode_picture_rgb(jpeg, 33, 17, sentence);
    ASSERT_TRUE(colour) << sentence;
    ASSERT_EQ(colour->pixels.size(), 33u * 17 * 3);
    EXPECT_NEAR(colour->pixels[0], 200, 4);
    EXPECT_NEAR(colour->pixels[1], 100, 4);
    EXPECT_NEAR(colour->pixels[2], 50, 4);
    Reason reason;
    const std::optional<DecodedPicture> grey = decode_picture_grey(jpeg, 33, 17, reason);
    ASSERT_TRUE(grey) << reason.text;
    ASSERT_EQ(grey->pixels.size(), 33u * 17);
    EXPECT_NEAR(grey->pixels[33 * 17 - 1], (200 * 77 + 100 * 150 + 50 * 29) >> 8, 4);
  }
}

// A PNG whose pixel data inflates to far more than its header allows.
std::string inflating_bomb() {
  const std::string zeros(std::size_t{128} << 20, '\0');
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
            static_cast<uLong>(zeros.size()), 9);
  packed.resize(size);
  const std::string small = test::ramp_png(16, 16, 1);
  // Keep the signature and the header chunk; one pixel-data chunk, then the end.
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(packed.size() >> shift));
  chunk += "IDAT" + packed + std::string(4, '\0');
  return small.substr(0, 33) + chunk + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

TEST(PictureDecoding, DamagedFilesAreRefusedNeverCrashOrRunAway) {
  const std::string bomb = inflating_bomb();
  Reason reason;
  EXPECT_FALSE(decode_picture_grey(bomb, 16, 16, reason));
  EXPECT_EQ(reason.key, "image.undecodable");
  EXPECT_EQ(message_arguments_json(reason.args)["decoder"], "outofmem") << "the budget, not the machine, ended it";

  // A valid file of two thousand whole-picture scans would hold the thread for minutes at full size.
  std::string sentence;
  EXPECT_FALSE(decode_picture_rgb(test::many_scan_jpeg(16, 16), 16, 16, sentence));
  EXPECT_EQ(sentence, "The image could not be decoded - the file is damaged, or is stored in a way Kelvo does not read "
                      "(the decoder said: too many scans).");
  EXPECT_TRUE(decode_picture_rgb(test::ramp_jpeg(16, 16, 3, true), 16, 16, sentence)) << sentence;

  std::mt19937_64 random(46);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"png", test::ramp_png(37, 23, 4)},
      {"grey png", test::ramp_png(37, 23, 1)},
      {"jpeg", test::ramp_jpeg(37, 23)},
      {"progressive jpeg", test::ramp_jpeg(37, 23, 3, true)},
  };
  for (const auto& [what, file] : files) {
    SCOPED_TRACE(what);
    for (std::size_t cut = 0; cut < file.size(); cut += 7) {
      std::string sentence;
      (void)decode_picture_rgb(std::string_view(file).substr(0, cut), 37, 23, sentence);
      EXPECT_FALSE(sentence.empty() && cut < 8) << cut;
    }
    for (int round = 0; round < 300; ++round) {
      std::string damaged = file;
      for (int flip = 0; flip < 4; ++flip) {
        // Past the signature, so that each decoder sees its own format damaged.
        const std::size_t at = 8 + random() % (damaged.size() - 8);
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
      }
      Reason damaged_reason;
      const std::optional<DecodedPicture> picture = decode_picture_grey(damaged, 37, 23, damaged_reason);
      if (picture) {
        EXPECT_EQ(picture->pixels.size(), 37u * 23);
      } else {
        EXPECT_FALSE(damaged_reason.key.empty());
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::picture
