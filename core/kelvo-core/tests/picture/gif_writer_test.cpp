/*
 * Builds small RGB pictures in memory, turns them into animated GIFs and checks the result at
 * three depths: fixed bytes at known offsets, the stored frame rectangles and code streams, and a
 * full read-back through a separate decoder. The path is the same throughout: every frame goes
 * into a ColourHistogram first, its palette is handed to the writer's start(), frames are added
 * one by one, and finish() yields the file as a string. Because the palette is fixed at the start,
 * a colour that the histogram has not seen can only be mapped to a near one. The last tests check
 * the palette and its lookup table alone.
 */
#include "picture/gif_writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "picture_files.hpp"

namespace kelvo::picture {
namespace {

// Pixels are three bytes each, red, green, blue, row after row without padding, so 16 by 12 gives
// 576 bytes.
DecodedPicture solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> colour) {
  DecodedPicture picture{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i) picture.pixels.insert(picture.pixels.end(), colour.begin(), colour.end());
  return picture;
}

// Coordinates are not checked and must lie inside the picture. In a picture 16 wide, (5, 7) starts
// at byte 3 * (7 * 16 + 5) = 351.
void set_pixel(DecodedPicture& picture, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> colour) {
  std::copy(colour.begin(), colour.end(), picture.pixels.begin() + 3 * (y * picture.width + x));
}

// Needs at least one frame, as the first sets the size. The delay is in hundredths of a second,
// GIF's own unit.
std::string animation(const std::vector<DecodedPicture>& frames, std::uint16_t delay) {
  ColourHistogram histogram;
  for (const DecodedPicture& frame : frames) histogram.add(frame);
  GifWriter writer;
  writer.start(frames.front().width, frames.front().height, histogram.palette(256), delay);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  for (const DecodedPicture& frame : frames) EXPECT_TRUE(writer.add_frame(frame, delay));
  return writer.finish();
}

struct StoredFrame {
  std::uint16_t delay, left, top, width, height;
  std::string data;  // minimum code size, then the sub-blocks and the terminator
};

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  // GIF numbers have their low byte first: 0x2C 0x01 is 300. The inner casts keep a byte above 127
  // from turning negative where char is signed.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Walks the frames after the fixed header of 6 + 7 + 768 + 19 bytes.
std::vector<StoredFrame> stored_frames(const std::string& gif) {
  std::vector<StoredFrame> frames;
  std::size_t at = 800;
  // Each frame opens with an extension block, introduced by 0x21; the file's closing 0x3B ends the
  // walk.
  while (at < gif.size() && static_cast<std::uint8_t>(gif[at]) == 0x21) {
    // The 8-byte extension is introducer, label, size, flags, then the delay at offset 4, a
    // transparent index and a terminator.
    StoredFrame frame{le16(gif, at + 4), 0, 0, 0, 0, {}};
    at += 8;
    // The image descriptor is 10 bytes: this separator, four 2-byte numbers and a flags byte.
    EXPECT_EQ(static_cast<std::uint8_t>(gif[at]), 0x2C);
    frame.left = le16(gif, at + 1);
    frame.top = le16(gif, at + 3);
    frame.width = le16(gif, at + 5);
    frame.height = le16(gif, at + 7);
    at += 10;
    // `begin` stays on the minimum code size while `at` moves on to the first sub-block's length
    // byte. Each step then skips a length byte and its data until a length of zero.
    const std::size_t begin = at++;
    while (gif[at] != 0) at += 1 + static_cast<std::uint8_t>(gif[at]);
    // The increment takes the terminator into the data and leaves `at` at the next frame.
    frame.data = gif.substr(begin, ++at - begin);
    frames.push_back(frame);
  }
  return frames;
}

TEST(GifWriter, WritesTheFixedHeaderAndStoresOnlyWhatChanged) {
  const DecodedPicture red = solid(16, 12, {200, 10, 10});
  const std::string gif = animation({red, red}, 7);
  ASSERT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(le16(gif, 6), 16);
  EXPECT_EQ(le16(gif, 8), 12);
  // 0xF7 announces a global table of 256 colours; the background index and pixel aspect after it
  // are zero.
  EXPECT_EQ(gif.substr(10, 3), std::string("\xF7\x00\x00", 3));
  EXPECT_EQ(gif.substr(13, 3), std::string("\xC8\x0A\x0A", 3));
  // One colour is used, so the other 255 entries are zero padding. The table always has its full
  // 768 bytes, which is what keeps the first frame at offset 800.
  EXPECT_EQ(gif.substr(16, 765), std::string(765, '\0'));
  // The two zero bytes near the end are the loop count, where 0 means repeat for ever.
  EXPECT_EQ(gif.substr(781, 19), std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
  EXPECT_EQ(gif.back(), '\x3B');
  const std::vector<StoredFrame> frames = stored_frames(gif);
  ASSERT_EQ(frames.size(), 2U);
  // The flags byte 0x04 asks the viewer to leave each frame in place. Later frames need that, as
  // they cover only the part that changed.
  EXPECT_EQ(gif.substr(800, 4), std::string("\x21\xF9\x04\x04", 4));
  EXPECT_EQ(frames[0].delay, 7);
  EXPECT_EQ((std::array{frames[0].left, frames[0].top, frames[0].width, frames[0].height}),
            (std::array<std::uint16_t, 4>{0, 0, 16, 12}));
  // Nothing changed, yet the frame still holds its delay: one pixel at the corner.
  EXPECT_EQ((std::array{frames[1].left, frames[1].top, frames[1].width, frames[1].height}),
            (std::array<std::uint16_t, 4>{0, 0, 1, 1}));

  DecodedPicture changed = red;
  // The changed pixels span columns 5 to 9 and rows 2 to 7, so the stored rectangle is 5 wide and
  // 6 high at (5, 2), though just two pixels differ.
  set_pixel(changed, 5, 7, {0, 0, 255});
  set_pixel(changed, 9, 2, {0, 255, 0});
  const std::vector<StoredFrame> moved = stored_frames(animation({red, changed}, 5));
  ASSERT_EQ(moved.size(), 2U);
  EXPECT_EQ((std::array{moved[1].left, moved[1].top, moved[1].width, moved[1].height}),
            (std::array<std::uint16_t, 4>{5, 2, 5, 6}));
}

TEST(GifWriter, RefusesAFrameOfAnotherSizeAndStaysUsable) {
  const DecodedPicture frame = solid(8, 8, {1, 2, 3});
  ColourHistogram histogram;
  histogram.add(frame);
  // Both writers get the same valid frame, but only one is offered bad ones, so equal output
  // proves that a refusal leaves no trace.
  GifWriter refused, plain;
  for (GifWriter* writer : {&refused, &plain}) {
    writer->start(8, 8, histogram.palette(256), 5);
    EXPECT_TRUE(writer->add_frame(frame, 5));
  }
  DecodedPicture short_of_bytes = frame;
  // 191 bytes where 8 by 8 pixels need 192: the size fields are right, so only a check of the
  // data's length can catch it.
  short_of_bytes.pixels.pop_back();
  EXPECT_FALSE(refused.add_frame(solid(7, 8, {1, 2, 3}), 5));
  EXPECT_FALSE(refused.add_frame(short_of_bytes, 5));
  EXPECT_EQ(refused.frames(), 1U);
  EXPECT_EQ(refused.finish(), plain.finish());
}

TEST(GifWriter, CodesTheShortestStreamExactly) {
  // With 8-bit indices 256 is the clear code and 257 the end code, and codes start 9 bits wide.
  // Three zeros become 256, 0, 258, 257, where 258 is the pair just learnt: 36 bits, packed lowest
  // bit first into 5 bytes.
  EXPECT_EQ(lzw_encode({0, 0, 0}, 8), std::string("\x00\x01\x08\x0C\x08", 5));
  const std::vector<StoredFrame> frames = stored_frames(animation({solid(3, 1, {9, 9, 9})}, 1));
  ASSERT_EQ(frames.size(), 1U);
  // The same 5 bytes as stored in a file: minimum code size 8, sub-block length 5, the data, and
  // the zero terminator.
  EXPECT_EQ(frames[0].data, std::string("\x08\x05\x00\x01\x08\x0C\x08\x00", 8));
  // Nothing at all: the clear code and the end code.
  EXPECT_EQ(lzw_encode({}, 8), std::string("\x00\x03\x02", 3));
}

// Random indices never repeat a pair for long, so the table fills, the codes widen to 12 bits and
// the coder clears many times: a decoder that reads widths differently shows it at once.
TEST(GifWriter, AnimationsOfManyColoursReadBackPixelForPixel) {
  // The seed is fixed and the generator's output is set by the C++ standard, so every run sees the
  // same pictures.
  std::mt19937 random(7);
  std::vector<DecodedPicture> frames;
  for (int f = 0; f < 3; ++f) {
    DecodedPicture frame{200, 200, {}};
    for (int i = 0; i < 200 * 200; ++i) {
      // 64 colours, each the centre of its own bin, so the palette holds every one exactly.
      const std::uint32_t colour = random() % 64;
      // Two bits per channel give the values 4, 68, 132 and 196. Colour 27 is binary 01 10 11, so
      // red is 196, green 132 and blue 68.
      frame.pixels.insert(frame.pixels.end(), {static_cast<std::uint8_t>((colour & 3) * 64 + 4),
                                               static_cast<std::uint8_t>((colour >> 2 & 3) * 64 + 4),
                                               static_cast<std::uint8_t>((colour >> 4) * 64 + 4)});
    }
    frames.push_back(std::move(frame));
  }
  // Differs from the first frame in at most one pixel but from the second almost everywhere. A
  // writer that compared with any frame but the previous one would store too little, and the
  // read-back would show it.
  frames[2] = frames[0];
  set_pixel(frames[2], 100, 100, {4, 4, 4});
  const std::optional<test::GifFrames> read = test::read_gif(animation(frames, 4));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->frames.size(), 3U);
  EXPECT_EQ(read->width, 200);
  EXPECT_EQ(read->height, 200);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(read->frames[f], frames[f].pixels) << "frame " << f;
    EXPECT_EQ(read->delays_ms[f], 40);
  }
}

TEST(ColourHistogram, ChoosesAtMostTheColoursAskedFor) {
  // Gives each pixel its own bin for up to 1024 bins: bins are 8 wide, so red steps through 32 of
  // them before green moves on. Pixel 33 is (8, 8, 16).
  auto bins_picture = [](int bins) {
    DecodedPicture picture{static_cast<std::uint32_t>(bins), 1, {}};
    for (int i = 0; i < bins; ++i) {
      picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>((i % 32) * 8), static_cast<std::uint8_t>((i / 32) * 8), 16});
    }
    return picture;
  };
  // The palette never exceeds 256 colours, however many are asked for, and never falls below one,
  // even for a request of 0 or an empty histogram.
  struct Case {
    int bins;
    std::size_t asked;
    std::size_t colours;
  } cases[] = {{300, 256, 256}, {40, 256, 40}, {40, 0, 1}, {300, 1000, 256}, {0, 256, 1}};
  for (const Case& c : cases) {
    ColourHistogram histogram;
    if (c.bins > 0) histogram.add(bins_picture(c.bins));
    const GifPalette palette = histogram.palette(c.asked);
    EXPECT_EQ(palette.colours.size(), 3 * c.colours) << c.bins << " bins, " << c.asked << " asked";
    EXPECT_EQ(palette.lookup.size(), gif_colour_bins);
    // With fewer bins than colours asked for, each colour survives exactly. These values lie on
    // the lower edge of their bins, so the palette must take them from the pixels and not from the
    // bin centres. Sets are compared because the order is left open.
    if (c.bins == 40 && c.asked == 256) {
      std::set<std::vector<std::uint8_t>> colours;
      for (std::size_t i = 0; i < c.colours; ++i) colours.insert({palette.colours.begin() + 3 * i, palette.colours.begin() + 3 * i + 3});
      std::set<std::vector<std::uint8_t>> expected;
      const DecodedPicture picture = bins_picture(40);
      for (std::size_t i = 0; i < 40; ++i) expected.insert({picture.pixels.begin() + 3 * i, picture.pixels.begin() + 3 * i + 3});
      EXPECT_EQ(colours, expected);
    }
    if (c.bins == 0) {
      EXPECT_EQ(palette.colours, (std::vector<std::uint8_t>{0, 0, 0}));
    }
  }
}

TEST(ColourHistogram, MapsUnseenBinsThroughTheirCentreToTheNearestColour) {
  DecodedPicture picture = solid(2, 1, {0, 0, 0});
  set_pixel(picture, 1, 0, {248, 248, 248});
  ColourHistogram histogram;
  histogram.add(picture);
  const GifPalette palette = histogram.palette(256);
  ASSERT_EQ(palette.colours.size(), 6U);
  // The order of the two palette entries is not assumed; the other one is then 1 - black.
  const std::size_t black = palette.colours[0] == 0 ? 0 : 1;
  // Bin (4, 4, 4) has centre (36, 36, 36): nearer black. Bin (27, 27, 27) at 220: nearer white.
  EXPECT_EQ(palette.lookup[(4 << 10) | (4 << 5) | 4], black);
  // The table is indexed by three 5-bit bin numbers side by side, 15 bits in all. The centre 220
  // is 28 away from 248 per channel but 220 away from 0.
  EXPECT_EQ(palette.lookup[(27 << 10) | (27 << 5) | 27], 1 - black);
  // Mid-grey (15, 15, 15) has centre 124, 124 from black and 124 from white: the lower index wins.
  EXPECT_EQ(palette.lookup[(15 << 10) | (15 << 5) | 15], 0);
}

}  // namespace
}  // namespace kelvo::picture
