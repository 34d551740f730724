/*
 * Exercises the way from font files to sketch curves: finding and reading fonts, turning text into
 * outlines, and turning outlines into lines and splines, either free or along a path. Outlines
 * made by text_outlines feed text_shape and text_on_path, so the helper outlines_of is shared by
 * the tests of all three. The fonts are real ones read from system folders, and each test that
 * needs altered files writes them to its own temporary folder. Faulty input must come back as an
 * error that leaves no contours or curves behind. The last tests damage real fonts on purpose,
 * where a readable error or a drawing are both accepted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <random>
#include <string>

#include "kelvo/number_text.hpp"
#include "kelvo/messages.hpp"
#include "sketch/fonts.hpp"
#include "sketch/text.hpp"
#include "test_support.hpp"

namespace kelvo::sketch {
namespace {

namespace fs = std::filesystem;
// These fonts must be installed at these paths, as no test skips when one is absent. DejaVu
// carries quadratic TrueType outlines and the FreeSans file cubic CFF ones, so the two take
// different routes through the outline code.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kFreeSansCff = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A refusal is recorded as a failure but does not stop the test; the outlines are returned as they
// stand.
TextOutlines outlines_of(const std::string& text, double size = 10, TextAlign align = TextAlign::left,
                         double rotation = 0, Vec2 position = {}) {
  TextRequest request{kDejaVu, text, size, position, rotation, align};
  TextOutlines out;
  const SketchError e = text_outlines(request, out);
  EXPECT_TRUE(e.code.empty()) << e.message;
  return out;
}

// The box starts inside out, so the first point sets all four sides.
struct Bounds {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};
Bounds bounds_of(const TextOutlines& out) {
  Bounds b;
  for (const auto& contour : out.contours) {
    for (const auto& s : contour.segments) {
      // Only segment ends are measured, not control points, so the box is exact for straight-sided
      // letters such as H, A and V, but can be too small for curved ones.
      for (Vec2 p : {s.start, s.end}) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
      }
    }
  }
  return b;
}

// ---- font folders and the scan ----

TEST(FontFolders, ListedFoldersReplaceTheDefaultsAndUserFoldersNeedTheirVariables) {
  {
    // Entries are split at semicolons, empty ones are dropped, and a space inside a path is kept.
    kelvo::test::ScopedEnv dirs("KELVO_FONT_DIRS", ";/a/b;;/c d;");
    EXPECT_EQ(font_directories(), (std::vector<std::string>{"/a/b", "/c d"}));
  }
  kelvo::test::ScopedEnv dirs("KELVO_FONT_DIRS", std::nullopt);
  struct Case {
    std::optional<std::string> home, data_home;
    std::vector<std::string> tail;
  };
  // XDG_DATA_HOME takes the place of .local/share under HOME, while .fonts depends on HOME alone.
  // With neither variable set, only the two system folders remain.
  const Case cases[] = {{std::nullopt, std::nullopt, {}},
                        {"/h", std::nullopt, {"/h/.local/share/fonts", "/h/.fonts"}},
                        {"/h", "/x", {"/x/fonts", "/h/.fonts"}},
                        {std::nullopt, "/x", {"/x/fonts"}}};
  for (const Case& c : cases) {
    kelvo::test::ScopedEnv home("HOME", c.home);
    kelvo::test::ScopedEnv data("XDG_DATA_HOME", c.data_home);
    std::vector<std::string> expected{"/usr/share/fonts", "/usr/local/share/fonts"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(font_directories(), expected);
  }
}

TEST(FontScan, ListsUsableFontFilesWithTheirOwnNames) {
  kelvo::test::TempDir dir;
  const std::string dejavu = file_bytes(kDejaVu);
  // Seven folders down is still walked; the eighth is not entered.
  const std::string seven = "1/2/3/4/5/6/7";
  fs::create_directories(dir / (seven + "/8"));
  // The upper-case extension shows that the extension test ignores case.
  write_bytes(dir / (seven + "/Upper.TTF"), dejavu);
  write_bytes(dir / (seven + "/8/too_deep.ttf"), dejavu);
  {
    std::ofstream big(dir / "huge.ttf", std::ios::binary);  // sparse, never read
    // Seeking to the cap and writing one byte makes the file exactly one byte too large.
    big.seekp(static_cast<std::streamoff>(kMaxFontFileBytes));
    big.put('\0');
  }
  // Of the files written from here on only b.ttf may be listed: the others have a wrong extension,
  // no content, junk or a cut-off font, and the symbolic link is not followed.
  write_bytes(dir / "b.ttf", dejavu);
  write_bytes(dir / "web.woff", dejavu);
  write_bytes(dir / "backup.ttf.bak", dejavu);
  write_bytes(dir / "empty.ttf", "");
  write_bytes(dir / "junk.ttf", std::string(4096, 'x'));
  write_bytes(dir / "cut.otf", dejavu.substr(0, dejavu.size() / 3));
  fs::create_symlink(dir / "b.ttf", dir / "link.ttf");

  const std::string root = dir.path().string();
  // A folder that does not exist is passed over without an error.
  const auto fonts = scan_fonts({root, root + "/missing", root});
  // Every listing is the two real files, twice (the folder is named twice), ordered by path.
  std::vector<std::string> paths;
  for (const FontEntry& f : fonts) {
    EXPECT_EQ(f.family, "DejaVu Sans");
    EXPECT_EQ(f.style, "Book");
    paths.push_back(f.path);
  }
  const std::string b = (dir / "b.ttf").string();
  const std::string upper = (dir / (seven + "/Upper.TTF")).string();
  EXPECT_EQ(paths, (std::vector<std::string>{upper, upper, b, b}));

  // A file replaced by another face is read again.
  write_bytes(dir / "b.ttf", file_bytes(kDejaVuBold));
  const auto again = scan_fonts({root});
  ASSERT_EQ(again.size(), 2U);
  // The bold face comes first although its path sorts after the other's, so "Bold" before "Book"
  // decides ahead of the path.
  EXPECT_EQ(again[0].style, "Bold");
  EXPECT_EQ(again[0].path, b);
}

TEST(FontFiles, ReaderTakesOnlyRegularFilesWithinTheCap) {
  kelvo::test::TempDir dir;
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(read_file_bytes(kDejaVu, bytes));
  EXPECT_EQ(bytes.size(), fs::file_size(kDejaVu));
  write_bytes(dir / "empty.ttf", "");
  EXPECT_FALSE(read_file_bytes((dir / "empty.ttf").string(), bytes));
  EXPECT_FALSE(read_file_bytes(dir.path().string(), bytes));
  // /dev/zero never reaches an end, so the reader has to refuse it by its type before reading.
  EXPECT_FALSE(read_file_bytes("/dev/zero", bytes));
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
  EXPECT_FALSE(read_file_bytes((dir / "pipe.ttf").string(), bytes));  // must not block
  {
    std::ofstream big(dir / "big.ttf", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(kMaxFontFileBytes));
    big.put('\0');
  }
  EXPECT_FALSE(read_file_bytes((dir / "big.ttf").string(), bytes));
}

// ---- text ----

TEST(TextOutlines, SizeIsCapHeightAndTheRunIsAlignedAndRotated) {
  // Size 10 is the height of a capital: H must span y from 0, the baseline, to 10.
  const TextOutlines h = outlines_of("H");
  const Bounds hb = bounds_of(h);
  EXPECT_NEAR(hb.y1 - hb.y0, 10.0, 1e-9);
  EXPECT_NEAR(hb.y0, 0.0, 1e-9);
  for (const auto& contour : h.contours) {
    // Contours close exactly: the last end and the first start are the same numbers, not merely
    // near.
    EXPECT_EQ(contour.segments.back().end, contour.segments.front().start);
  }

  const TextOutlines left = outlines_of("AV");
  EXPECT_LT(left.advance, outlines_of("A").advance + outlines_of("V").advance);  // kerned
  const TextOutlines centred = outlines_of("AV", 10, TextAlign::center, 0, {100, 50});
  EXPECT_NEAR(centred.advance, left.advance, 1e-12);
  EXPECT_NEAR(bounds_of(centred).x0, bounds_of(left).x0 + 100 - left.advance / 2, 1e-9);
  // `origin` is the glyph's place along the run after alignment. It leaves out the position, so
  // the 100 does not appear in it.
  EXPECT_NEAR(centred.contours[0].origin, -left.advance / 2, 1e-12);
  const TextOutlines right = outlines_of("AV", 10, TextAlign::right);
  // Right alignment moves the run back by its whole advance, centring by half of it.
  EXPECT_NEAR(bounds_of(right).x1, bounds_of(left).x1 - left.advance, 1e-9);

  // A quarter turn takes (x, y) to (-y, x), so heights 0 to 10 become x from 0 down to -10.
  const TextOutlines up = outlines_of("H", 10, TextAlign::left, 90);
  const Bounds ub = bounds_of(up);
  EXPECT_NEAR(ub.x1 - ub.x0, 10.0, 1e-9);  // the cap height now lies along −x
  EXPECT_NEAR(ub.x1, 0.0, 1e-9);
  EXPECT_GT(ub.y1, 0.0);
  for (const auto& contour : up.contours) {
    // Negating a height of 0 can give -0.0, which compares equal to 0 but prints with a sign; the
    // starts must hold plain zero.
    for (const auto& s : contour.segments) EXPECT_FALSE(std::signbit(s.start.x) && s.start.x == 0.0);
  }
}

TEST(TextOutlines, RefusesWhatItCannotDrawFaithfully) {
  kelvo::test::TempDir dir;
  write_bytes(dir / "junk.ttf", std::string(2048, '\x01'));
  struct Case {
    std::string font;
    std::string text;
    double size;
    std::string message_start;
  };
  // The bytes F4 8F BF BD are valid UTF-8 for U+10FFFD, so that case fails on the glyph and not on
  // the decoding. C3 opens a two-byte sequence that never ends, and it stands at offset 2, the
  // byte the message names.
  const Case cases[] = {
      {kDejaVu, "A", 0, "Text size must be greater than zero millimetres; it was 0.000000."},
      {kDejaVu, "A", std::nan(""), "Text size must be greater than zero"},
      {"", "A", 5, "No font file was named."},
      {"/no/such/font.ttf", "A", 5, "Could not read a font file at '/no/such/font.ttf'."},
      {(dir / "junk.ttf").string(), "A", 5, "The file at '" + (dir / "junk.ttf").string() + "' is not a TrueType"},
      {kDejaVu, "A\nB", 5, "The text contains a line break"},
      {kDejaVu, "A\xF4\x8F\xBF\xBD", 5, "The font at '" + kDejaVu + "' has no glyph for U+10FFFD."},
      {kDejaVu, "AB\xC3", 5, "The text is not valid UTF-8; decoding stopped at byte 2."},
      {kDejaVu, std::string(kMaxTextCodePoints + 1, 'A'), 5, "The text is longer than 1000 characters."},
  };
  for (const Case& c : cases) {
    TextOutlines out;
    // A value left from earlier use, to show that a refusal clears the output.
    out.advance = 3;
    const SketchError e = text_outlines({c.font, c.text, c.size, {}, 0, TextAlign::left}, out);
    EXPECT_EQ(e.code, "INVALID_ARGUMENT") << c.message_start;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(e.message.rfind(c.message_start, 0), 0U) << e.message;
    EXPECT_FALSE(e.hint.empty());
    EXPECT_TRUE(out.contours.empty());
    EXPECT_EQ(out.advance, 0);
  }
  // Only the visible ASCII character is shown beside its code; the space and the accented letter
  // give the code alone.
  EXPECT_EQ(glyph_label('A'), "U+0041 'A'");
  EXPECT_EQ(glyph_label(' '), "U+0020");
  EXPECT_EQ(glyph_label(0xE9), "U+00E9");
}

TEST(TextShape, TrueTypeOutlinesBecomeLinesAndQuadraticSplines) {
  BuiltShape shape;
  // H supplies the straight lines and g the curves.
  ASSERT_TRUE(text_shape(outlines_of("Hg"), true, shape).code.empty());
  bool line = false, quadratic = false;
  for (const ShapeCurve& c : shape.curves) {
    EXPECT_TRUE(c.construction);
    if (c.kind == CurveKind::line) line = true;
    if (c.kind == CurveKind::spline) {
      quadratic = true;
      ASSERT_TRUE(c.spline);
      EXPECT_EQ(c.spline->degree, 2);
      EXPECT_EQ(c.spline->multiplicities, (std::vector<std::int32_t>{3, 3}));
      // After the six coordinates of three poles come three weights of 1 and the knots 0 and 1.
      EXPECT_EQ(std::vector<double>(c.params.begin() + 6, c.params.end()), (std::vector<double>{1, 1, 1, 0, 1}));
    }
  }
  EXPECT_TRUE(line && quadratic);
  EXPECT_TRUE(shape.constraints.empty());

  // outlines_of already expects blank text to be accepted, so the refusal belongs to text_shape,
  // which has nothing to draw.
  for (const std::string blank : {"", "   "}) {
    BuiltShape empty;
    const SketchError e = text_shape(outlines_of(blank), false, empty);
    EXPECT_EQ(std::string(e.messageId), "sketch.shape.text_no_outlines_draw");
    EXPECT_TRUE(empty.curves.empty());
  }
}

// A line along +x from the origin, or a circle about the origin, of the given length.
SketchCurve path_of_length(double length, bool circle) {
  SketchCurve c;
  c.kind = circle ? CurveKind::circle : CurveKind::line;
  // A circle is stored as centre and radius, so its radius is the length divided by 2π.
  c.params = circle ? std::vector<double>{0, 0, length / (2 * 3.141592653589793)} : std::vector<double>{0, 0, length, 0};
  return c;
}

TEST(TextOnPath, GlyphsStandOnThePathLiftedByTheOffset) {
  const TextOutlines h = outlines_of("H");
  for (double offset : {2.0, -2.0}) {
    BuiltShape shape;
    ASSERT_TRUE(text_on_path(h, path_of_length(20, false), offset, TextAlign::left, false, shape).code.empty());
    double low = 1e300, high = -1e300;
    for (const ShapeCurve& c : shape.curves) {
      // H is made of lines stored as x, y, x, y, so indices 1 and 3 are the heights of their two
      // ends. The path runs along +x, so the offset adds straight to those heights.
      for (std::size_t i = 1; i < 4 && i < c.params.size(); i += 2) {
        low = std::min(low, c.params[i]);
        high = std::max(high, c.params[i]);
      }
    }
    EXPECT_NEAR(low, offset, 1e-9);
    EXPECT_NEAR(high, offset + 10, 1e-9);
  }

  const TextOutlines run = outlines_of("HHH");
  // Where the last H starts. A line half a millimetre shorter has no place for it, while a circle
  // of the same length carries on round.
  const double last = run.contours.back().origin;
  BuiltShape shape;
  const SketchError off = text_on_path(run, path_of_length(last - 0.5, false), 0, TextAlign::left, false, shape);
  EXPECT_EQ(std::string(off.messageId), "sketch.shape.run_text_mm_long_curve_given");
  EXPECT_EQ(message_arguments_json(off.messageArgs)["length"], kelvo::format_double_f(last - 0.5));
  EXPECT_EQ(message_arguments_json(off.messageArgs)["advance"], kelvo::format_double_f(run.advance));
  EXPECT_TRUE(shape.curves.empty());
  EXPECT_TRUE(text_on_path(run, path_of_length(last - 0.5, true), 0, TextAlign::left, false, shape).code.empty());
  EXPECT_FALSE(shape.curves.empty());

  const SketchError none = text_on_path(run, path_of_length(0, false), 0, TextAlign::left, false, shape);
  EXPECT_EQ(std::string(none.messageId), "sketch.shape.curve_given_onpath_no_length_lay");
}

// ---- damaged fonts: refused or drawn, never a crash ----

std::uint32_t be16_at(const std::string& b, std::size_t at) {
  // `char` may be signed, so each byte goes through unsigned char first; otherwise 0x80 would
  // widen to a negative number and spoil the upper bits. Font files store the high byte first.
  // Nothing checks `at`, so these are used only on the intact font.
  return std::uint32_t(static_cast<unsigned char>(b[at])) << 8 | static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t be32_at(const std::string& b, std::size_t at) { return be16_at(b, at) << 16 | be16_at(b, at + 2); }

SketchError draw(const fs::path& font, const std::string& text) {
  TextOutlines out;
  return text_outlines({font.string(), text, 5, {}, 0, TextAlign::left}, out);
}

// Random bytes overwritten from a fixed seed: every copy is drawn or refused, never a crash.
void draw_damaged_copies(const std::string& original, const fs::path& font) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 60; ++round) {
    // Each round starts from the intact font, so damage does not pile up. At most 40 bytes change,
    // as two writes can hit the same place.
    std::string damaged = original;
    for (int flip = 0; flip < 40; ++flip) damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    write_bytes(font, damaged);
    const SketchError e = draw(font, "AÁgé%Hj");
    EXPECT_TRUE(e.code.empty() || e.code == "INVALID_ARGUMENT");
    // The folder holds just this one font, which the scan may list or leave out.
    EXPECT_LE(scan_fonts({font.parent_path().string()}).size(), 1U);
  }
  for (std::size_t length : {original.size() / 2, original.size() - 1}) {
    write_bytes(font, original.substr(0, length));
    const SketchError e = draw(font, "AÁgé%");
    EXPECT_TRUE(e.code.empty() || e.code == "INVALID_ARGUMENT");
  }
}

TEST(DamagedFonts, TruncatedCrossLinkedAndCorruptedCopiesAreRefusedCleanly) {
  kelvo::test::TempDir dir;
  const std::string dejavu = file_bytes(kDejaVu);
  const fs::path font = dir / "font.ttf";
  // Eleven bytes end inside the 12-byte header that opens a font file; the other two lengths cut
  // the font further on.
  for (std::size_t length : {std::size_t{11}, std::size_t{200}, std::size_t{4000}}) {
    write_bytes(font, dejavu.substr(0, length));
    EXPECT_NE(draw(font, "A").message.find("is not a TrueType"), std::string::npos) << length;
  }
  std::string many_tables = dejavu;
  // Bytes 4 and 5 hold the number of tables. 65535 of them would need a directory of 12 + 16 *
  // 65535 = 1,048,572 bytes.
  many_tables[4] = many_tables[5] = '\xFF';
  write_bytes(font, many_tables);
  EXPECT_NE(draw(font, "A").message.find("is not a TrueType"), std::string::npos);

  // Every composite glyph names itself as its first part.
  std::string cyclic = dejavu;
  std::map<std::string, std::pair<std::size_t, std::size_t>> tables;
  for (std::size_t i = 0, n = be16_at(dejavu, 4); i < n; ++i) {
    // Table records follow the 12-byte header, 16 bytes each: the tag first, the offset at byte 8
    // and the length at byte 12.
    const std::size_t r = 12 + 16 * i;
    tables[dejavu.substr(r, 4)] = {be32_at(dejavu, r + 8), be32_at(dejavu, r + 12)};
  }
  // This field of `head` tells how `loca` stores its offsets: as 32-bit numbers, or as 16-bit ones
  // that hold half the real offset, hence the doubling below.
  const bool long_loca = be16_at(dejavu, tables["head"].first + 50) != 0;
  const std::size_t glyphs = be16_at(dejavu, tables["maxp"].first + 4);
  std::size_t composites = 0;
  for (std::size_t g = 0; g < glyphs; ++g) {
    const std::size_t loca = tables["loca"].first;
    const std::size_t a = long_loca ? be32_at(dejavu, loca + 4 * g) : 2 * be16_at(dejavu, loca + 2 * g);
    const std::size_t b = long_loca ? be32_at(dejavu, loca + 4 * g + 4) : 2 * be16_at(dejavu, loca + 2 * g + 2);
    const std::size_t at = tables["glyf"].first + a;
    // The top bit of the first field means a negative contour count, which marks a composite
    // glyph. Its 10-byte header is followed by two bytes of flags and then the part's glyph number
    // at byte 12, so 14 bytes are needed.
    if (b - a >= 14 && (be16_at(dejavu, at) & 0x8000)) {
      cyclic[at + 12] = char(g >> 8);
      cyclic[at + 13] = char(g & 0xFF);
      ++composites;
    }
  }
  // Without a composite glyph the copy would be unchanged and the check below would prove nothing.
  ASSERT_GT(composites, 0U);
  write_bytes(font, cyclic);
  // A is drawn directly and is untouched by the change, while Á is built from parts and now refers
  // to itself without end, so it has to be refused.
  EXPECT_TRUE(draw(font, "A").code.empty());
  EXPECT_EQ(draw(font, "\xC3\x81").message, "The outline for U+00C1 in '" + font.string() + "' could not be read.");

  draw_damaged_copies(dejavu, font);
}

TEST(TextShape, CffOutlinesBecomeCubicSplinesAndDamagedOnesAreRefusedCleanly) {
  TextOutlines out;
  ASSERT_TRUE(text_outlines({kFreeSansCff, "Og", 5, {}, 0, TextAlign::left}, out).code.empty());
  BuiltShape shape;
  ASSERT_TRUE(text_shape(out, false, shape).code.empty());
  const bool cubic = std::any_of(shape.curves.begin(), shape.curves.end(), [](const ShapeCurve& c) {
    // Four poles give 8 coordinates, then come 4 weights and 2 knots. The kind is tested first
    // because only splines have `spline` to read.
    return c.kind == CurveKind::spline && c.spline->degree == 3 && c.params.size() == 8 + 4 + 2;
  });
  EXPECT_TRUE(cubic);

  kelvo::test::TempDir dir;
  draw_damaged_copies(file_bytes(kFreeSansCff), dir / "font.otf");
}

}  // namespace
}  // namespace kelvo::sketch
