/*
 * Turns RGB frames into an animated GIF held in memory. ColourHistogram gathers the colours of one
 * or more pictures and cuts them into a palette of at most 256 entries, with a table from each
 * coarse colour bin to its nearest entry. GifWriter takes that palette in start, which writes the
 * header; add_frame then maps pixels through the table and appends the rectangle that differs from
 * the previous frame, and finish closes the stream and hands over the bytes. lzw_encode compresses
 * each rectangle, with CodeTable finding known sequences and BitPacker joining codes of varying
 * width into bytes.
 */
#include "picture/gif_writer.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace kelvo::picture {

namespace gif_writer_detail {

constexpr std::size_t max_colours = 256;

// Keeps the top five bits of each channel, red highest, so bins run from 0 to 32767: (255, 128, 7)
// gives 31, 16 and 0, which is bin 32256.
std::uint32_t bin_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::uint32_t{red} >> 3 << 10) | (std::uint32_t{green} >> 3 << 5) | (std::uint32_t{blue} >> 3);
}

// The 5-bit value of channel 0 (red), 1 (green) or 2 (blue) of a bin.
std::uint32_t channel_of(std::uint32_t bin, int channel) { return (bin >> (10 - 5 * channel)) & 31U; }

struct Box {
  std::size_t begin = 0;  // into the list of non-empty bins
  std::size_t end = 0;
};

struct BoxSplit {
  int channel = 0;
  std::uint64_t pixels = 0;
  std::uint64_t score = 0;
};

// The box must not be empty, or high minus low would wrap around. The score weighs pixels against
// colour range: 100 pixels over a range of 4 score 500 and are split before 200 pixels over a
// range of 1, which score 400.
BoxSplit measure_box(const std::vector<std::uint32_t>& bins, const std::vector<std::uint64_t>& counts, const Box& box) {
  std::array<std::uint32_t, 3> low{31, 31, 31};
  std::array<std::uint32_t, 3> high{0, 0, 0};
  BoxSplit split;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], channel_of(bins[i], c));
      high[c] = std::max(high[c], channel_of(bins[i], c));
    }
    split.pixels += counts[bins[i]];
  }
  // Only a strictly larger range moves the split off red, then off green.
  std::uint32_t range = high[0] - low[0];
  for (int c = 1; c < 3; ++c) {
    if (high[c] - low[c] > range) {
      range = high[c] - low[c];
      split.channel = c;
    }
  }
  split.score = split.pixels * (std::uint64_t{range} + 1);
  return split;
}

// The count must not be zero. Adding half of it rounds to the nearest value: a sum of 7 over 2
// pixels gives 4.
std::array<std::uint8_t, 3> rounded_mean(const std::array<std::uint64_t, 3>& sums, std::uint64_t count) {
  std::array<std::uint8_t, 3> mean{};
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
  return mean;
}

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put_bytes(std::string& out, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) out.push_back(static_cast<char>(byte));
}

// The pairs (prefix code, next index) the coder has given codes to. Emptying it only moves the
// generation on, so a clear costs nothing whatever the table held.
class CodeTable {
public:
  static constexpr std::size_t slots = 8192;

  CodeTable() : entries_(slots) {}

  // The code of the pair, or -1.
  int find(std::uint32_t key) const {
    // Entries are not removed singly, so the first slot of an older generation ends the search.
    // There is one: lzw_encode clears after code 4095, which leaves at most 4090 pairs in 8192
    // slots.
    for (std::size_t slot = first_slot(key);; slot = (slot + 1) % slots) {
      const Entry& entry = entries_[slot];
      if (entry.generation != generation_) return -1;
      if (entry.key == key) return entry.code;
    }
  }
  void insert(std::uint32_t key, int code) {
    std::size_t slot = first_slot(key);
    while (entries_[slot].generation == generation_) slot = (slot + 1) % slots;
    entries_[slot] = Entry{key, code, generation_};
  }
  void clear() { ++generation_; }

private:
  struct Entry {
    std::uint32_t key = 0;
    int code = 0;
    std::uint32_t generation = 0;
  };

  // The product wraps at 32 bits and its top 13 bits are the slot, 0 to 8191, so the shift has to
  // change together with slots.
  static std::size_t first_slot(std::uint32_t key) {
    return static_cast<std::uint32_t>(key * 2654435761U) >> 19;
  }

  std::vector<Entry> entries_;
  std::uint32_t generation_ = 1;
};

class BitPacker {
public:
  explicit BitPacker(std::string& out) : out_(out) {}
  // Low bits go out first. The code must fit in its width, or the excess bits would run into the
  // next code. At most 7 bits wait between calls, so a 12-bit code needs 19 of the 32.
  void put(std::uint32_t code, int width) {
    pending_ |= code << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out_.push_back(static_cast<char>(pending_ & 0xFF));
      pending_ >>= 8;
      bits_ -= 8;
    }
  }
  void flush() {
    if (bits_ > 0) out_.push_back(static_cast<char>(pending_ & 0xFF));
    pending_ = 0;
    bits_ = 0;
  }

private:
  std::string& out_;
  std::uint32_t pending_ = 0;
  int bits_ = 0;
};

}  // namespace gif_writer_detail

ColourHistogram::ColourHistogram() : counts_(gif_colour_bins, 0), sums_(gif_colour_bins, {0, 0, 0}) {}

void ColourHistogram::add(const DecodedPicture& picture) {
  using namespace gif_writer_detail;
  const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
  const std::uint64_t held = picture.pixels.size() / 3;
  const std::uint8_t* p = picture.pixels.data();
  for (std::uint64_t i = 0, n = std::min(pixels, held); i < n; ++i, p += 3) {
    const std::uint32_t bin = bin_of(p[0], p[1], p[2]);
    ++counts_[bin];
    sums_[bin][0] += p[0];
    sums_[bin][1] += p[1];
    sums_[bin][2] += p[2];
  }
}

GifPalette ColourHistogram::palette(std::size_t most) const {
  using namespace gif_writer_detail;
  const std::size_t wanted = std::clamp<std::size_t>(most, 1, max_colours);
  std::vector<std::uint32_t> bins;
  for (std::uint32_t bin = 0; bin < gif_colour_bins; ++bin) {
    if (counts_[bin] != 0) bins.push_back(bin);
  }
  std::vector<Box> boxes;
  if (!bins.empty()) boxes.push_back({0, bins.size()});
  // Each round splits the box with the highest score. A box of one bin cannot be split, so the
  // palette may end up smaller than wanted.
  while (boxes.size() < wanted) {
    std::optional<std::size_t> chosen;
    BoxSplit best;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin < 2) continue;
      const BoxSplit split = measure_box(bins, counts_, boxes[b]);
      if (!chosen || split.score > best.score) {
        chosen = b;
        best = split;
      }
    }
    if (!chosen) break;
    Box& box = boxes[*chosen];
    const int channel = best.channel;
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin), bins.begin() + static_cast<std::ptrdiff_t>(box.end),
              [channel](std::uint32_t a, std::uint32_t b) {
                const std::uint32_t va = channel_of(a, channel);
                const std::uint32_t vb = channel_of(b, channel);
                return va != vb ? va < vb : a < b;
              });
    // The lower box takes bins until it holds half the pixels, and each side keeps at least one
    // bin. Counts 5, 1, 1, 1 are cut after the first; 1, 1, 1, 5 do not reach half in time, so
    // this default cut before the last stands.
    std::size_t cut = box.end - 1;
    std::uint64_t before = counts_[bins[box.begin]];
    for (std::size_t c = box.begin + 1; c < box.end; ++c) {
      if (2 * before >= best.pixels) {
        cut = c;
        break;
      }
      before += counts_[bins[c]];
    }
    const Box upper{cut, box.end};
    // Set before the push_back, which may move the boxes in memory and leave the reference
    // dangling.
    box.end = cut;
    boxes.push_back(upper);
  }

  GifPalette palette;
  for (const Box& box : boxes) {
    std::array<std::uint64_t, 3> sums{0, 0, 0};
    std::uint64_t count = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sums[c] += sums_[bins[i]][c];
      count += counts_[bins[i]];
    }
    const std::array<std::uint8_t, 3> mean = rounded_mean(sums, count);
    palette.colours.insert(palette.colours.end(), mean.begin(), mean.end());
  }
  if (palette.colours.empty()) palette.colours = {0, 0, 0};

  const std::size_t colours = palette.colours.size() / 3;
  palette.lookup.assign(gif_colour_bins, 0);
  for (std::uint32_t bin = 0; bin < gif_colour_bins; ++bin) {
    std::array<std::uint8_t, 3> colour{};
    // Empty bins need an entry too, because a frame may hold colours that were not added to the
    // histogram. The middle of the bin stands in: a channel value of 31 counts as 252.
    if (counts_[bin] != 0) {
      colour = rounded_mean(sums_[bin], counts_[bin]);
    } else {
      for (int c = 0; c < 3; ++c) colour[c] = static_cast<std::uint8_t>(channel_of(bin, c) * 8 + 4);
    }
    std::uint32_t nearest = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < colours; ++i) {
      std::uint32_t distance = 0;
      for (int c = 0; c < 3; ++c) {
        const int delta = int{colour[c]} - int{palette.colours[3 * i + c]};
        distance += static_cast<std::uint32_t>(delta * delta);
      }
      if (distance < nearest) {
        nearest = distance;
        palette.lookup[bin] = static_cast<std::uint8_t>(i);
      }
    }
  }
  return palette;
}

void GifWriter::start(std::uint32_t width, std::uint32_t height, GifPalette palette, std::uint16_t delay) {
  using namespace gif_writer_detail;
  width_ = width;
  height_ = height;
  palette_ = std::move(palette);
  delay_ = delay;
  frames_ = 0;
  previous_.clear();
  bytes_ = "GIF89a";
  put16(bytes_, width);
  put16(bytes_, height);
  put_bytes(bytes_, {0xF7, 0x00, 0x00});
  // The header announces a full table of 256 colours, so a shorter palette is filled up with
  // black.
  std::string table(768, '\0');
  std::copy_n(palette_.colours.begin(), std::min<std::size_t>(palette_.colours.size(), table.size()), table.begin());
  bytes_ += table;
  put_bytes(bytes_, {0x21, 0xFF, 0x0B});
  bytes_ += "NETSCAPE2.0";
  put_bytes(bytes_, {0x03, 0x01, 0x00, 0x00, 0x00});
}

bool GifWriter::add_frame(const DecodedPicture& picture, std::uint16_t delay) {
  using namespace gif_writer_detail;
  const std::size_t pixels = std::size_t{width_} * height_;
  // Tested before anything is written, so a refused frame leaves the stream and previous_ as they
  // were.
  if (picture.width != width_ || picture.height != height_ || picture.pixels.size() < pixels * 3) return false;
  std::vector<std::uint8_t> indices(pixels);
  const std::uint8_t* p = picture.pixels.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 3) indices[i] = palette_.lookup[bin_of(p[0], p[1], p[2])];

  std::uint32_t left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
  if (!previous_.empty()) {
    left = width_;
    top = height_;
    right = 0;
    bottom = 0;
    // Palette indices are compared, so a colour change that maps to the same entry does not count.
    // Changes at (3, 5) and (7, 2) give columns 3 to 7 and rows 2 to 5, a rectangle of 5 by 4.
    for (std::uint32_t y = 0; y < height_; ++y) {
      const std::size_t row = std::size_t{y} * width_;
      for (std::uint32_t x = 0; x < width_; ++x) {
        if (indices[row + x] == previous_[row + x]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // Nothing changed: the format still needs a frame to hold the delay, so one pixel is stored.
    if (left > right) left = top = right = bottom = 0;
  }
  std::vector<std::uint8_t> stored;
  stored.reserve(std::size_t{right - left + 1} * (bottom - top + 1));
  for (std::uint32_t y = top; y <= bottom; ++y) {
    const auto row = indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width_);
    stored.insert(stored.end(), row + left, row + right + 1);
  }

  // The flags tell the viewer to leave the earlier picture in place, which a frame that stores
  // only the changed rectangle relies on.
  put_bytes(bytes_, {0x21, 0xF9, 0x04, 0x04});
  put16(bytes_, delay);
  put_bytes(bytes_, {0x00, 0x00, 0x2C});
  put16(bytes_, left);
  put16(bytes_, top);
  put16(bytes_, right - left + 1);
  put16(bytes_, bottom - top + 1);
  put_bytes(bytes_, {0x00, 0x08});
  const std::string code = lzw_encode(stored, 8);
  // The format stores the data in blocks of at most 255 bytes, each after its length: 600 bytes
  // become 255, 255 and 90. The zero after the loop ends them.
  for (std::size_t at = 0; at < code.size();) {
    const std::size_t length = std::min<std::size_t>(255, code.size() - at);
    bytes_.push_back(static_cast<char>(length));
    bytes_.append(code, at, length);
    at += length;
  }
  bytes_.push_back('\0');
  previous_ = std::move(indices);
  ++frames_;
  return true;
}

std::string GifWriter::finish() {
  bytes_.push_back(static_cast<char>(0x3B));
  std::string out = std::move(bytes_);
  *this = GifWriter();
  return out;
}

// Each index must be below 2 to the power m, since the codes from there on are the clear code, the
// end code and the sequences given out.
std::string lzw_encode(const std::vector<std::uint8_t>& indices, int minimum_code_size) {
  using namespace gif_writer_detail;
  const int m = std::clamp(minimum_code_size, 2, 8);
  const std::uint32_t clear = 1U << m;
  const std::uint32_t end = clear + 1;
  constexpr int widest = 12;
  constexpr std::uint32_t last_code = 4095;
  std::string out;
  BitPacker packer(out);
  CodeTable table;
  int width = m + 1;
  std::uint32_t next = clear + 2;
  bool given_since_clear = false;

  packer.put(clear, width);
  if (indices.empty()) {
    packer.put(end, width);
    packer.flush();
    return out;
  }
  std::uint32_t current = indices.front();
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint32_t c = indices[i];
    const std::uint32_t key = current * 256 + c;
    if (const int found = table.find(key); found >= 0) {
      current = static_cast<std::uint32_t>(found);
      continue;
    }
    packer.put(current, width);
    const std::uint32_t given = next++;
    table.insert(key, static_cast<int>(given));
    given_since_clear = true;
    // The width grows as soon as a code that needs it is given, since the next put may already
    // send it: giving 512 moves the width from 9 to 10, giving 511 does not.
    if (given >= (1U << width) && width < widest) ++width;
    // The table is full at 12 bits. The clear code still goes out at the old width, and only then
    // do both sides start again; current is not lost, as it is sent later.
    if (given == last_code) {
      packer.put(clear, width);
      table.clear();
      next = clear + 2;
      width = m + 1;
      given_since_clear = false;
    }
    current = c;
  }
  packer.put(current, width);
  // A decoder adds an entry on reading the last code as well, and may widen before it reads the
  // end code. If 511 was the last code given, next is 512 and the end code has to go out in 10
  // bits.
  if (width < widest && given_since_clear && next >= (1U << width)) ++width;
  packer.put(end, width);
  packer.flush();
  return out;
}

}  // namespace kelvo::picture
