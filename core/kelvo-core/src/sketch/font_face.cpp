// The only unit that compiles the TrueType reader. Its assertions throw instead of aborting, and
// every structure it indexes without checking is checked here first: the table directory, the
// character map in use, the glyph locations and each glyph's data (composites to a fixed depth,
// never cyclic). The buffer is padded with zeros past the reach of any 16-bit offset the reader
// adds unchecked to a checked table start, so such reads land on zeros, not outside the buffer.
#include "font_face.hpp"

#include "sketch/fonts.hpp"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace kelvo::sketch {
namespace {
// Thrown from inside the reader by the macro below and caught by the FontFace methods that can
// trigger it. It must not escape the class: no caller outside this unit can name it.
struct FontFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace
}  // namespace kelvo::sketch

// Must be defined before the include, or the reader falls back to the standard assert. The name is
// fully qualified because the macro expands outside this namespace.
#define STBTT_assert(x)                                                                       \
  do {                                                                                        \
    if (!(x)) throw ::kelvo::sketch::FontFormatError("kelvo::sketch::FontFace: damaged font"); \
  } while (0)
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace kelvo::sketch {
namespace {

// Past the largest 16-bit offset, times an entry size, that the reader adds to a table start.
constexpr std::size_t kFontPadding = std::size_t(1) << 20;
// Depth stops nesting and cycles that pass through several glyphs. The part count covers a whole
// glyph tree, since a shallow tree can still fan out to a huge number of parts.
constexpr int kMaxCompositeDepth = 8;
constexpr int kMaxCompositeParts = 1024;

// A table's place, counted from the start of the file even in a collection. The fields are 64-bit
// so that sums of 32-bit values from the file cannot wrap.
struct Span {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Font data is big-endian. Neither helper checks bounds, so the caller must have done it. be16
// returns 32 bits, which lets be32 shift its upper half without overflowing an int.
std::uint32_t be16(const unsigned char* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

// Unicode code points for the bytes 0x80 to 0xFF, indexed by the byte minus 0x80. The lower half
// is ASCII and needs no table.
constexpr std::uint16_t kMacRomanUpper[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Expects a code point up to 0x10FFFF that is no surrogate, which font_name_string ensures. 0xC4
// takes two bytes, C3 84, and 0x20AC takes three, E2 82 AC.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

struct FontFace::Impl {
  std::vector<unsigned char> bytes;  // the file, then kFontPadding zeros
  std::uint64_t size = 0;            // the file's own length
  stbtt_fontinfo info{};
  std::map<std::string, Span> tables;
  bool glyf = false;
  Span loca_table;  // looked up once: every glyph read goes through them
  Span glyf_table;
  int glyph_count = 0;
  int loca_format = 0;

  // Compares by subtraction so that a large offset plus length cannot wrap. It measures against
  // the file's own size, so the zero padding does not count as file data.
  bool in_file(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }

  // Records where each table lies, and refuses the font if one reaches outside the file or a
  // required one is missing or too short for the fields read from it. It runs before the reader
  // sees the bytes.
  bool read_directory() {
    std::uint64_t base = 0;
    if (!in_file(0, 12)) return false;
    if (std::memcmp(bytes.data(), "ttcf", 4) == 0) {
      if (!in_file(0, 16)) return false;
      // A collection starts with a list of face offsets; the first one is face 0. Table offsets in
      // its directory still count from the start of the file, so `base` is not added to them.
      base = be32(bytes.data() + 12);
      if (!in_file(base, 12)) return false;
    }
    const std::uint64_t count = be16(bytes.data() + base + 4);
    if (!in_file(base + 12, 16 * count)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned char* record = bytes.data() + base + 12 + 16 * i;
      const Span span{be32(record + 8), be32(record + 12)};
      if (!in_file(span.offset, span.length)) return false;
      tables[std::string(reinterpret_cast<const char*>(record), 4)] = span;
    }
    for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp"}) {
      if (!tables.count(tag)) return false;
    }
    if (tables["head"].length < 54 || tables["hhea"].length < 36 || tables["maxp"].length < 6) return false;
    glyph_count = static_cast<int>(be16(bytes.data() + tables["maxp"].offset + 4));
    const std::uint64_t long_metrics = be16(bytes.data() + tables["hhea"].offset + 34);
    if (tables["hmtx"].length < 4 * long_metrics) return false;
    // Outlines come either from `glyf`, which is useless without `loca`, or from `CFF `. A font
    // with neither is refused.
    glyf = tables.count("glyf") && tables.count("loca");
    if (!glyf) return tables.count("CFF ") > 0;
    loca_format = static_cast<int>(be16(bytes.data() + tables["head"].offset + 50));
    loca_table = tables["loca"];
    glyf_table = tables["glyf"];
    // One entry more than there are glyphs, because a glyph ends where the next one starts. 100
    // glyphs need 404 bytes with 4-byte entries and 202 with 2-byte ones.
    return loca_table.length >= (std::uint64_t(glyph_count) + 1) * (loca_format ? 4 : 2);
  }

  // The character map the reader chose must fit in the file.
  bool check_cmap() const {
    const std::uint64_t at = std::uint64_t(info.index_map);
    if (!in_file(at, 4)) return false;
    const unsigned char* p = bytes.data() + at;
    switch (be16(p)) {
      case 0:
        return in_file(at, 262);
      case 4: {
        if (!in_file(at, 14)) return false;
        const std::uint64_t length = be16(p + 2);
        // A 14-byte header, a 2-byte pad and four arrays, each as long as the doubled segment
        // count stored at byte 6. Four segments store 8 there and need 16 + 32 = 48 bytes.
        return in_file(at, length) && 16 + 4 * std::uint64_t(be16(p + 6)) <= length;
      }
      case 6:
        return in_file(at, 10) && in_file(at, 10 + 2 * std::uint64_t(be16(p + 8)));
      case 12:
      case 13:
        return in_file(at, 16) && in_file(at, 16 + 12 * std::uint64_t(be32(p + 12)));
      default:
        return false;
    }
  }

  // A kerning table too short for its pair count is switched off rather than costing the whole
  // font. 10 pairs need 18 + 60 = 78 bytes.
  void check_kern() {
    if (!info.kern) return;
    const Span span = tables["kern"];
    const unsigned char* p = bytes.data() + span.offset;
    if (span.length < 18 || 18 + 6 * std::uint64_t(be16(p + 10)) > span.length) info.kern = 0;
  }

  // Finds a glyph's bytes as file offsets, end exclusive. start == end is a valid glyph with no
  // outline, such as a space. Nothing is written to the outputs on false.
  bool glyph_range(int glyph, std::uint64_t& start, std::uint64_t& end) const {
    if (glyph < 0 || glyph >= glyph_count) return false;
    const unsigned char* loca = bytes.data() + loca_table.offset;
    const auto g = static_cast<std::uint64_t>(glyph);
    // The short format stores half the offset: an entry of 0x10 means byte 32 of `glyf`.
    const std::uint64_t a = loca_format ? be32(loca + 4 * g) : 2 * std::uint64_t(be16(loca + 2 * g));
    const std::uint64_t b = loca_format ? be32(loca + 4 * g + 4) : 2 * std::uint64_t(be16(loca + 2 * g + 2));
    if (a > b || b > glyf_table.length) return false;
    start = glyf_table.offset + a;
    end = glyf_table.offset + b;
    return true;
  }

  // Walks the outline the way a reader would: contour ends, instructions, flags, then coordinates.
  // `p` points just past the 10-byte glyph header.
  bool check_simple(std::uint64_t p, std::uint64_t end, std::uint64_t contours) const {
    if (p + 2 * contours + 2 > end) return false;
    std::uint64_t points = 0;
    for (std::uint64_t j = 0; j < contours; ++j) {
      // Each entry is the index of a contour's last point, so ends of 3 and 7 make 8 points in
      // all.
      const std::uint64_t last = std::uint64_t(be16(bytes.data() + p + 2 * j)) + 1;
      if (last <= points && j > 0) return false;  // contour ends must rise
      points = last;
    }
    p += 2 * contours;
    p += 2 + be16(bytes.data() + p);  // instructions
    std::uint64_t coordinate_bytes = 0;
    for (std::uint64_t taken = 0; taken < points;) {
      if (p >= end) return false;
      const unsigned flags = bytes[p++];
      // Bit 8 says that the next byte holds how many more points share these flags.
      std::uint64_t repeat = 1;
      if (flags & 8) {
        if (p >= end) return false;
        repeat += bytes[p++];
      }
      // A coordinate takes one byte if short, none if it repeats the previous value, and two
      // otherwise. Flags of 0 repeated 3 more times stand for 4 points and 16 coordinate bytes.
      const unsigned x_bytes = (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
      const unsigned y_bytes = (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
      coordinate_bytes += repeat * (x_bytes + y_bytes);
      taken += repeat;
    }
    return p + coordinate_bytes <= end;
  }

  // Checks a glyph and, through recursion, every part it is built from. `parts` is shared by the
  // whole tree and starts at 0. A part reached twice is checked and counted twice.
  bool check_glyph(int glyph, int depth, int& parts) const {
    if (depth > kMaxCompositeDepth || ++parts > kMaxCompositeParts) return false;
    std::uint64_t p = 0;
    std::uint64_t end = 0;
    if (!glyph_range(glyph, p, end)) return false;
    if (p == end) return true;
    if (end - p < 10) return false;
    // Read as signed: a negative contour count marks a composite glyph.
    const auto contours = static_cast<std::int16_t>(be16(bytes.data() + p));
    if (contours >= 0) return check_simple(p + 10, end, std::uint64_t(contours));
    p += 10;
    unsigned flags = 0;
    do {
      if (p + 4 > end) return false;
      flags = be16(bytes.data() + p);
      const int part = static_cast<int>(be16(bytes.data() + p + 2));
      // The record's length depends on its flags: 4 bytes of flags and part number, two offsets of
      // 1 or 2 bytes each, then no scale, one, two or a 2x2 matrix. Flags of 0x29 give 4 + 4 + 2 =
      // 10 bytes, and bit 0x20 says another record follows.
      p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
      if (p > end || part == glyph || !check_glyph(part, depth + 1, parts)) return false;
    } while (flags & 0x20);
    return true;
  }

  // The gate before any outline read. A CFF font has no `glyf` data to walk, so there only the
  // glyph number is tested.
  bool safe_glyph(int glyph) const {
    if (!glyf) return glyph >= 0 && glyph < info.numGlyphs;
    int parts = 0;
    return check_glyph(glyph, 0, parts);
  }
};

FontFace::FontFace() : impl_(std::make_unique<Impl>()) {}
// Defined here because the header only declares Impl, and unique_ptr needs the complete type to
// delete it.
FontFace::~FontFace() = default;

bool fonts_available() { return true; }

// Starts from a fresh Impl, so nothing of a font opened earlier remains. The directory is checked
// before the reader starts, and the character map and kerning after it, since those depend on what
// the reader picked.
bool FontFace::open(std::vector<unsigned char> bytes) {
  Impl& m = *impl_;
  m = Impl{};
  m.size = bytes.size();
  m.bytes = std::move(bytes);
  // Pad before stbtt_InitFont: the reader keeps a pointer into this buffer, so it must not be
  // resized or replaced while the face is open.
  m.bytes.resize(m.size + kFontPadding, 0);
  try {
    if (!m.read_directory()) return false;
    const int offset = stbtt_GetFontOffsetForIndex(m.bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&m.info, m.bytes.data(), offset)) return false;
    if (!m.check_cmap()) return false;
    m.check_kern();
    // Positioning tables are read with no bounds checks at all; kerning comes from `kern` alone.
    m.info.gpos = 0;
    return true;
  } catch (const FontFormatError&) {
    return false;
  }
}

// Tries the Microsoft English name first, then the Mac Roman one, and returns UTF-8 without
// control characters or surrounding blanks. An empty result means no usable name.
std::string FontFace::font_name_string(int name_id) const {
  const Impl& m = *impl_;
  int length = 0;
  const auto* end = reinterpret_cast<const char*>(m.bytes.data() + m.bytes.size());
  // The reader takes the name's place and length from the file, so both are tested against the
  // buffer before a byte is read.
  const auto fits = [&](const char* p) { return p && length > 0 && p + length <= end; };
  std::string out;
  const char* p = stbtt_GetFontNameString(&m.info, &length, STBTT_PLATFORM_ID_MICROSOFT, STBTT_MS_EID_UNICODE_BMP,
                                          STBTT_MS_LANG_ENGLISH, name_id);
  if (fits(p)) {
    // UTF-16 big-endian; unpaired surrogates are dropped.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    for (int i = 0; i + 1 < length; i += 2) {
      std::uint32_t c = be16(u + i);
      if (c >= 0xD800 && c < 0xDC00) {
        const std::uint32_t low = i + 3 < length ? be16(u + i + 2) : 0;
        if (low < 0xDC00 || low >= 0xE000) continue;
        // Joins a surrogate pair: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step of 2 skips the low half. When the second unit is no low surrogate, only the first
        // is dropped and the second is read on its own.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else if (c >= 0xDC00 && c < 0xE000) {
        continue;
      }
      append_utf8(out, c);
    }
  } else {
    p = stbtt_GetFontNameString(&m.info, &length, STBTT_PLATFORM_ID_MAC, STBTT_MAC_EID_ROMAN, 0, name_id);
    if (!fits(p)) return {};
    // Mac Roman's upper half is not UTF-8, and names travel to clients as JSON text.
    for (int i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      append_utf8(out, c < 0x80 ? c : kMacRomanUpper[c - 0x80]);
    }
  }
  std::string clean;
  for (char c : out) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
    // every multi-byte character would be lost.
    if (static_cast<unsigned char>(c) >= 32 || c == '\t') clean += c;
  }
  const auto first = clean.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return clean.substr(first, clean.find_last_not_of(" \t") - first + 1);
}

// Returns 0, the font's missing-glyph slot, both for a character the font lacks and for damaged
// data.
int FontFace::glyph_index(int codepoint) const {
  try {
    return stbtt_FindGlyphIndex(&impl_->info, codepoint);
  } catch (const FontFormatError&) {
    return 0;
  }
}

bool FontFace::glyph_box(int glyph, int& x0, int& y0, int& x1, int& y1) const {
  if (!impl_->safe_glyph(glyph)) return false;
  try {
    return stbtt_GetGlyphBox(&impl_->info, glyph, &x0, &y0, &x1, &y1) != 0;
  } catch (const FontFormatError&) {
    return false;
  }
}

// In unscaled font units, as are the advances, boxes and outline coordinates of this class.
int FontFace::ascent() const {
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
  return ascent;
}

int FontFace::kern_advance(int previous_codepoint, int codepoint) const {
  try {
    return stbtt_GetCodepointKernAdvance(&impl_->info, previous_codepoint, codepoint);
  } catch (const FontFormatError&) {
    return 0;
  }
}

// Glyphs numbered past the font's list of full metrics share the last advance in it.
int FontFace::advance_width(int glyph) const {
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, &bearing);
  return advance;
}

// Unlike glyph_box, a glyph with no outline succeeds here and gives an empty list. On false the
// list is empty too or was never filled.
bool FontFace::glyph_shape(int glyph, std::vector<GlyphVertex>& vertices) const {
  vertices.clear();
  if (!impl_->safe_glyph(glyph)) return false;
  // Starts as null so that the handler below can free it even when the reader threw before
  // allocating.
  stbtt_vertex* raw = nullptr;
  try {
    const int count = stbtt_GetGlyphShape(&impl_->info, glyph, &raw);
    if (count < 0) return false;
    vertices.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const stbtt_vertex& v = raw[i];
      // The reader numbers its vertex types 1 to 4 as GlyphVertex::Kind does, so the type is
      // copied unchanged.
      vertices.push_back({v.type, double(v.x), double(v.y), double(v.cx), double(v.cy), double(v.cx1),
                          double(v.cy1)});
    }
  } catch (const FontFormatError&) {
    stbtt_FreeShape(&impl_->info, raw);
    vertices.clear();
    return false;
  }
  stbtt_FreeShape(&impl_->info, raw);
  return true;
}

}  // namespace kelvo::sketch
