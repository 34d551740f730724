// The PDF bytes as a reader meets them: the refusals, the object layout and its cross-reference
// table, the page's operators for pens, curves and texts, the number and string rules, and one
// document of several pages checked by qpdf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "plot/pdf_writer.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::plot {
namespace pdf_writer_test {

constexpr double kPi = std::numbers::pi;

// The views count of 1 is what lets a sheet without curves pass the nothing-on-it check, so tests
// can start from a blank page and add what they need. The default is 297 by 210 mm, which comes
// out as a MediaBox of 841.8898 by 595.2756 points.
SheetPlot sheet_with_view(double width = 297.0, double height = 210.0) {
  SheetPlot sheet;
  sheet.width = width;
  sheet.height = height;
  sheet.counters.views = 1;
  return sheet;
}

PlotCurve stroke(std::uint8_t pen, std::uint8_t highlight, Curve2d curve) {
  return PlotCurve{pen, highlight, std::move(curve)};
}

// Angles are in radians. With the centre at (50, 50) and the default radius of 10, angle 0 lies at
// (60, 50), the point the expected operators below start from.
Curve2d arc(double from, double to, double r = 10.0) {
  Curve2d curve;
  curve.kind = CurveGeometryKind::arc;
  curve.center = {50.0, 50.0};
  curve.radius = r;
  curve.start_angle = from;
  curve.end_angle = to;
  return curve;
}

// Counts matches that do not overlap, since the search resumes after the whole match. The pattern
// must not be empty: an empty one would match at the same place forever.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The content between "stream\n" and "endstream" of the first page.
std::string first_content(const std::string& pdf) {
  const std::size_t start = pdf.find("stream\n") + 7;
  return pdf.substr(start, pdf.find("endstream") - start);
}

// Runs pdf_curve alone, so the result has no page setup or pen lines around it. An empty string
// means the curve was skipped altogether, without even a stray S.
std::string curve_ops(const Curve2d& curve, const SplineFlattening& splines = {}) {
  std::string out;
  pdf_curve(out, curve, splines);
  return out;
}

TEST(PdfWriter, RefusesEmptyListsSizelessPagesAndEmptySheetsWithoutWritingAByte) {
  SheetPlot no_width = sheet_with_view(0.0, 210.0);
  SheetPlot endless = sheet_with_view(297.0, std::numeric_limits<double>::infinity());
  // It has a stroke but no view and no table. The refusal goes by the counters, so a curve alone
  // does not make the sheet worth printing.
  SheetPlot curves_only = sheet_with_view();
  curves_only.counters.views = 0;
  curves_only.curves.push_back(stroke(1, 0, line_geometry({0, 0}, {10, 0})));
  struct Case {
    std::vector<SheetPlot> pages;
    std::string key;
    json args;
    std::string text;
  };
  // A lone page gets the key without a number, while one page among several gets a page key with
  // its position counted from 1. In the fourth case pages 2 and 3 are both unfit, and the answer
  // names page 2, the first one met.
  const std::vector<Case> cases = {
      {{}, "pdf.no_pages", json::object(), "there are no pages to print"},
      {{no_width}, "pdf.sheet_has_no_size", json::object(), "the sheet has no size"},
      {{endless}, "pdf.sheet_has_no_size", json::object(), "the sheet has no size"},
      {{sheet_with_view(), no_width, curves_only}, "pdf.page_has_no_size", {{"page", 2}},
       "page 2: the sheet has no size"},
      {{curves_only}, "pdf.sheet_has_nothing", json::object(),
       "that sheet has nothing on it - no view and no parts list - so there is nothing to print; place a view first"},
      {{sheet_with_view(), sheet_with_view(), curves_only}, "pdf.page_has_nothing", {{"page", 3}},
       "page 3: that sheet has nothing on it - no view and no parts list - so there is nothing to print; place a "
       "view first"},
  };
  for (const Case& c : cases) {
    // A fresh reason for each case, so a key left by the case before cannot satisfy the checks.
    Reason reason;
    EXPECT_EQ(drawing_sheets_pdf(c.pages, reason, {}), "") << c.key;
    EXPECT_EQ(reason.key, c.key);
    EXPECT_EQ(message_arguments_json(reason.args), c.args) << c.key;
    EXPECT_EQ(reason.text, c.text);
  }
  Reason single;
  // The entry point for one sheet has to give the same refusal as a list holding that one sheet.
  EXPECT_EQ(drawing_sheet_pdf(curves_only, single, {}), "");
  EXPECT_EQ(single.key, "pdf.sheet_has_nothing");
}

TEST(PdfWriter, LaysOutObjectsAndACrossReferenceTableOfTwentyByteEntries) {
  Reason reason;
  const std::string pdf = drawing_sheet_pdf(sheet_with_view(210.0, 297.0), reason, {});
  ASSERT_TRUE(reason.empty());
  // rfind with position 0 can match only at the very start, so this is a prefix test. The stream
  // length of 37 is 2 for the q line, 25 for the cm line, 8 for the cap and join line and 2 for
  // the Q line, newlines included. The cm factor 2.8346 is 72 / 25.4, points per millimetre, so
  // the content itself stays in millimetres.
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R "
                      "/MediaBox [0 0 595.2756 841.8898] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R "
                      ">> >> >>\nendobj\n4 0 obj\n<< /Length 37 >>\nstream\nq\n2.8346 0 0 2.8346 0 0 cm\n1 J 1 j\nQ\n"
                      "endstream\nendobj\n5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                      "/WinAnsiEncoding >>\nendobj\n",
                      0),
            0u);
  const std::size_t xref = pdf.find("xref\n");
  ASSERT_NE(xref, std::string::npos);
  // The 27 characters are 5 for the xref line, 4 for "0 8" with its newline and 18 for the start
  // of entry 0, the head of the free list.
  EXPECT_EQ(pdf.substr(xref, 27), "xref\n0 8\n0000000000 65535 f");
  // Skips the two heading lines, 5 + 4 bytes, and lands on entry 0. The 9 holds while the object
  // count has a single digit.
  const std::size_t entries = xref + 9;
  // Entry n starts 20 * n bytes after entry 0: ten digits of offset, then ten more characters
  // including the trailing space and newline. A reader finds entries by this arithmetic, so an
  // entry of any other length would shift all that follow.
  for (int n = 1; n < 8; ++n) {
    const std::string entry = pdf.substr(entries + 20 * n, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << n;
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    // Follows the offset back into the file, where the object's own number must stand. The 6 is
    // the length of " 0 obj".
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
  }
  // 160 is 8 entries of 20 bytes, so the trailer must follow the table directly, and startxref
  // must give the byte where the table began.
  EXPECT_EQ(pdf.substr(entries + 160), "trailer\n<< /Size 8 /Root 1 0 R /Info 7 0 R >>\nstartxref\n" +
                                           std::to_string(xref) + "\n%%EOF\n");

  // A table without any view is enough for a page to be printed.
  SheetPlot table_only = sheet_with_view();
  table_only.counters.views = 0;
  table_only.counters.tables = 1;
  const std::string two = drawing_sheets_pdf({sheet_with_view(), table_only}, reason, {});
  // Each page takes two numbers, itself and then its content: 3 and 4, then 5 and 6. The shared
  // fonts and the info object follow the last page, at 7, 8 and 9, and the size of 10 also counts
  // the free entry 0.
  EXPECT_NE(two.find("/Kids [3 0 R 5 0 R] /Count 2"), std::string::npos);
  EXPECT_NE(two.find("/Contents 6 0 R /Resources << /Font << /F1 7 0 R /F2 8 0 R"), std::string::npos);
  EXPECT_NE(two.find("/Size 10 /Root 1 0 R /Info 9 0 R"), std::string::npos);
  EXPECT_NE(two.find("/MediaBox [0 0 841.8898 595.2756]"), std::string::npos);
}

TEST(PdfWriter, WritesAPenOnlyWhenItOrItsHighlightChanges) {
  SheetPlot sheet = sheet_with_view();
  // The second stroke repeats the first one's pen, the third changes the highlight alone and the
  // fourth the pen alone.
  sheet.curves = {stroke(2, 0, line_geometry({0, 0}, {1, 0})), stroke(2, 0, line_geometry({1, 0}, {2, 0})),
                  stroke(2, 1, line_geometry({2, 0}, {3, 0})), stroke(7, 1, line_geometry({3, 0}, {4, 0}))};
  const std::string content = page_content(sheet, {});
  // The second stroke brings no pen lines. The third rewrites width, dash and colour together
  // although just the colour differs, so the three lines stay one block.
  EXPECT_EQ(content,
            "q\n2.8346 0 0 2.8346 0 0 cm\n1 J 1 j\n"
            "0.25 w\n[4 1.5] 0 d\n0 0 0 RG\n0 0 m\n1 0 l\nS\n1 0 m\n2 0 l\nS\n"
            "0.25 w\n[4 1.5] 0 d\n0.698 0.4157 0 RG\n2 0 m\n3 0 l\nS\n"
            "0.5 w\n[8 1.5 1.5 1.5] 0 d\n0.698 0.4157 0 RG\n3 0 m\n4 0 l\nS\nQ\n");
}

TEST(PdfWriter, FillsEachOutlineInItsInkBetweenTheStrokesAndTheTexts) {
  SheetPlot sheet = sheet_with_view();
  sheet.curves = {stroke(10, 0, line_geometry({0, 0}, {1, 0}))};
  sheet.texts = {PlotText{TextStyle::annotation, 0, 5, 5, 0, 0, "A"}};
  // A triangle and a square that must be painted, then two outlines that must leave no trace.
  sheet.fills = {PlotFill{10, 0, {{0, 0}, {3, 0}, {1.5, 2.7}}},
                 PlotFill{10, 1, {{4, 0}, {5, 0}, {5, 1}, {4, 1}}},
                 PlotFill{10, 0, {{0, 0}, {1, 1}}},                           // a line has no inside
                 PlotFill{10, 0, {{0, 0}, {1, 1}, {std::nan(""), 1}}}};  // nor a point nowhere
  const std::string content = page_content(sheet, {});
  const std::string fills = "0 0 0 rg\n0 0 m\n3 0 l\n1.5 2.7 l\nh f\n"
                            "0.698 0.4157 0 rg\n4 0 m\n5 0 l\n5 1 l\n4 1 l\nh f\n";
  const std::size_t at = content.find(fills);
  ASSERT_NE(at, std::string::npos) << content;
  // Order on the page is paint order: what comes later covers what came before, so fills lie over
  // strokes and texts over both.
  EXPECT_LT(content.find("1 0 l\nS\n"), at);
  EXPECT_GT(content.find("BT\n"), at);
  // Two fills for four outlines: the outline of two points and the one with a NaN coordinate wrote
  // nothing.
  EXPECT_EQ(count(content, " f\n"), 2u);
}

TEST(PdfWriter, DrawsArcsInQuarterTurnPiecesAndSkipsWhatHasNoRadius) {
  // A whole turn, however its angles say it, is the four-piece circle from angle 0.
  const std::string full = curve_ops(arc(1.0, 1.0 + 2 * kPi));
  // The arc was asked to start at angle 1 but begins at (60, 50), so a full turn is recognised and
  // its start angle dropped. The 5.5228 is the radius of 10 times 0.55228, the usual control
  // distance for a quarter circle drawn as one Bézier curve.
  EXPECT_EQ(full.rfind("60 50 m\n60 55.5228 55.5228 60 50 60 c\n", 0), 0u) << full;
  EXPECT_EQ(count(full, " c\n"), 4u);
  // A full turn is closed with h, which joins its ends instead of leaving two caps. The quarter
  // arc below has no h.
  EXPECT_EQ(full.substr(full.size() - 4), "h\nS\n");
  // The sweep is cut into as few equal or smaller pieces as fit within 90 degrees each: 100
  // degrees needs two, 270 needs three.
  EXPECT_EQ(count(curve_ops(arc(0.0, 100.0 * kPi / 180.0)), " c\n"), 2u);
  EXPECT_EQ(count(curve_ops(arc(0.0, 1.5 * kPi)), " c\n"), 3u);
  const std::string quarter = curve_ops(arc(0.0, kPi / 2.0));
  EXPECT_EQ(quarter, "60 50 m\n60 55.5228 55.5228 60 50 60 c\nS\n");
  EXPECT_EQ(curve_ops(arc(0.0, 1.0, 0.0)), "");
  EXPECT_EQ(curve_ops(arc(0.0, 1.0, std::nan(""))), "");
  Curve2d ellipse;
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.radius = 4.0;
  ellipse.minor_radius = 2.0;
  ellipse.rotation = kPi / 2.0;
  // The quarter turn maps (x, y) to (-y, x). The start (4, 0) becomes (0, 4), the first control
  // point (4, 1.1046) becomes (-1.1046, 4), and the piece ends at (-2, 0), the tip of the minor
  // axis.
  EXPECT_EQ(curve_ops(ellipse).rfind("0 4 m\n-1.1046 4 -2 2.2091 -2 0 c\n", 0), 0u) << curve_ops(ellipse);
  ellipse.minor_radius = 0.0;
  EXPECT_EQ(curve_ops(ellipse), "");
  Curve2d unknown;
  // A kind outside the ones drawn, as a value cast from a number could be, yields nothing rather
  // than some default shape.
  unknown.kind = static_cast<CurveGeometryKind>(7);
  EXPECT_EQ(curve_ops(unknown), "");
}

TEST(PdfWriter, DrawsASplineAsTheFlatteningsPolylineOrNotAtAll) {
  Curve2d spline;
  spline.kind = CurveGeometryKind::spline;
  double asked = 0.0;
  // Stands in for the real flattening: it records the tolerance it was asked for and returns three
  // points marked closed. The closing shows as h, without the first point being repeated.
  const SplineFlattening closed_square = [&](const Curve2d&, double tolerance) {
    asked = tolerance;
    return std::optional<SplinePolyline>{SplinePolyline{{{0, 0}, {1, 0}, {1, 1}}, true}};
  };
  EXPECT_EQ(curve_ops(spline, closed_square), "0 0 m\n1 0 l\n1 1 l\nh\nS\n");
  // The tolerance is in the sheet's millimetres, because the curve is flattened before the cm
  // operator scales it.
  EXPECT_EQ(asked, 0.02);
  const SplineFlattening nothing = [](const Curve2d&, double) { return std::optional<SplinePolyline>{}; };
  const SplineFlattening one_point = [](const Curve2d&, double) {
    return std::optional<SplinePolyline>{SplinePolyline{{{0, 0}}, false}};
  };
  // No polyline, a polyline of one point and no flattening at all end the same way: the spline is
  // left out and the rest of the page can go on.
  EXPECT_EQ(curve_ops(spline, nothing), "");
  EXPECT_EQ(curve_ops(spline, one_point), "");
  EXPECT_EQ(curve_ops(spline), "");
}

TEST(PdfWriter, FormatsNumbersToFourDecimals) {
  // Trailing zeros and a bare decimal point are dropped, and a value that rounds to zero loses its
  // sign, so "-0" is never expected. PDF has no exponent notation, hence 1e20 in full digits,
  // while 1e70, NaN and infinity fall back to 0.
  const std::vector<std::pair<double, std::string>> cases = {
      {2.5, "2.5"},         {100.0, "100"},       {1.23456, "1.2346"},     {-0.00004, "0"},
      {2.834645669291339, "2.8346"}, {-0.0, "0"}, {-1.5, "-1.5"},          {0.00005001, "0.0001"},
      {-0.00004999, "0"},   {1e70, "0"},          {std::nan(""), "0"},     {-std::numeric_limits<double>::infinity(), "0"},
      {841.889763779527, "841.8898"},             {1e20, "100000000000000000000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(pdf_number(value), text) << value;
}

TEST(PdfWriter, MapsTextToWinAnsiRunsAndSymbols) {
  using K = TextRunKind;
  // Three symbols have no WinAnsi byte and split the text into runs, with no empty text run
  // between neighbours. Other characters without a byte become one question mark each. In the case
  // "\xe2" "ab" "c" the first byte announces three, so a and b go with it and c survives.
  const std::vector<std::pair<std::string, std::vector<TextRun>>> cases = {
      {"M6 \u21A7 10", {{K::text, "M6 "}, {K::depth, ""}, {K::text, " 10"}}},
      {"\u2334\u21A7\u2335", {{K::counterbore, ""}, {K::depth, ""}, {K::countersink, ""}}},
      {"a\tb", {{K::text, "a?b"}}},
      {"\u00e9\u2300\u2205\u20ac\u2014\u201c\u2122", {{K::text, "\xe9\xd8\xd8\x80\x97\x93\x99"}}},
      {"\u2336\u0416\x7f\u0085", {{K::text, "????"}}},
      {"\x80z", {{K::text, "?z"}}},           // a byte that cannot begin a character
      {"a\xe2\x86", {{K::text, "a?"}}},       // cut off by the end
      {"\xe2" "ab" "c", {{K::text, "?c"}}},   // not continued: the whole announced length goes
      {"\xc1\x81", {{K::text, "A"}}},         // overlong forms are read
      {"", {}},
  };
  for (const auto& [text, runs] : cases) EXPECT_EQ(pdf_text_runs(text), runs) << text;
  EXPECT_EQ(pdf_string_literal("(a)"), "(\\(a\\))");
  // Bytes outside printable ASCII are written as three octal digits: 0xE9 is 351. This keeps the
  // content stream plain text.
  EXPECT_EQ(pdf_string_literal("\xe9\\"), "(\\351\\\\)");
  // The literal is split so that the compiler does not read "10" as part of the hex escape. In the
  // output the digits may follow directly, as an octal escape ends after three: \330, then "10".
  // The newline must be escaped too, or it would break the operator's line.
  EXPECT_EQ(pdf_string_literal("\xd8" "10\n"), "(\\33010\\012)");
  // Widths are in thousandths of the text size. The codes above 127 are WinAnsi bytes, so 151 is
  // the em dash.
  const std::vector<std::pair<unsigned char, int>> widths = {
      {' ', 278}, {'0', 556}, {'A', 667}, {'W', 944}, {'i', 222}, {'@', 1015}, {'\'', 191}, {'~', 584},
      {151, 1000}, {145, 222}, {178, 333}, {149, 350}, {160, 278}, {176, 400}, {215, 584}, {216, 778}, {200, 556}};
  for (const auto& [byte, width] : widths) EXPECT_EQ(helvetica_advance(byte), width) << int(byte);
}

TEST(PdfWriter, PlacesTextByHelveticaWidthsWithSymbolsAsStrokes) {
  // The 2 after the position makes x the right end of the text, so the start is found by
  // subtracting the whole width, symbol included.
  PlotText text{TextStyle::dimension, 0, 100.0, 50.0, 2, 0, "M6 \u21A7 10"};
  std::string out;
  pdf_text(out, text);
  // Style 1 is 3.4 mm; "M6 " and " 10" measure (833 + 556 + 278) and (278 + 556 + 556) thousandths.
  const double s = 3.4;
  const double first = 1667 * s / 1000, symbol = 0.85 * s, last = 1390 * s / 1000;
  // With s = 3.4 the parts are 5.6678, 2.89 and 4.726, together 13.2838, so the text starts at
  // 86.7162.
  const double x0 = 100.0 - (first + symbol + last);
  const double y = 50.0;
  const std::string expected =
      "0 0 0 rg\n0 0 0 RG\nBT\n/F1 3.4 Tf\n" + pdf_number(x0) + " 50 Td\n(M6 ) Tj\nET\n" +
      pdf_number(std::max(0.07 * s, 0.12)) + " w\n[] 0 d\n" +
      pdf_number(x0 + first + 0.68 * s / 2) + " " + pdf_number(y + 0.7 * s) + " m\n" +
      pdf_number(x0 + first + 0.68 * s / 2) + " " + pdf_number(y + 0.15 * 0.7 * s) + " l\nS\n";
  // Compares up to the first stroke of the depth sign, its vertical shaft. The line width there is
  // 0.07 * 3.4 = 0.238, above the floor of 0.12.
  EXPECT_EQ(out.substr(0, expected.size()), expected);
  // The second run opens its own BT, which resets the text position, so its Td is a page position
  // again: the start plus the first run plus the symbol.
  EXPECT_NE(out.find("BT\n/F1 3.4 Tf\n" + pdf_number(x0 + first + symbol) + " 50 Td\n( 10) Tj\nET\n"),
            std::string::npos);

  PlotText heading{TextStyle::heading, 0, 10.0, 20.0, 1, 1, "(a)"};
  std::string bold;
  pdf_text(bold, heading);
  // Both alignments are 1, the middle. "(a)" measures 333 + 556 + 333 = 1222 thousandths, and half
  // of that goes off x. The baseline drops by 0.36 of the size, 1.008 mm, to centre the letters on
  // y.
  EXPECT_EQ(bold, "0 0 0 rg\n0 0 0 RG\nBT\n/F2 2.8 Tf\n" + pdf_number(10.0 - 1222 * 2.8 / 2000) + " " +
                      pdf_number(20.0 - 0.36 * 2.8) + " Td\n(\\(a\\)) Tj\nET\n");
  PlotText amber{TextStyle::annotation, 1, 0.0, 0.0, 0, 0, "x"};
  std::string lit;
  pdf_text(lit, amber);
  // The highlight colours fill and stroke alike, because letters are filled while symbols are
  // stroked.
  EXPECT_EQ(lit.rfind("0.698 0.4157 0 rg\n0.698 0.4157 0 RG\nBT\n/F2 3.2 Tf\n", 0), 0u);
  std::string sink;
  pdf_symbol(sink, TextRunKind::countersink, 0.0, 0.0, 10.0);
  // At size 10 the sign is a V 6.8 wide and 7 high with its point on the baseline.
  EXPECT_EQ(sink, "0.7 w\n[] 0 d\n0 7 m\n3.4 0 l\n6.8 7 l\nS\n");
  std::string none;
  pdf_text(none, PlotText{TextStyle::cell, 0, 0.0, 0.0, 0, 0, ""});
  // An empty text writes nothing, not even the colour lines.
  EXPECT_EQ(none, "");
}

TEST(PdfWriter, AnyBytesAsTextBecomeRunsOfPrintableBytesAndSymbols) {
  // Texts come from clients: random and mutated bytes from a fixed seed, never a crash, and every
  // byte written is one WinAnsi prints.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  const std::string base = "M6 \u21A7 10 \u2300 caf\u00e9 \u2014 \u2334";
  for (int round = 0; round < 2000; ++round) {
    std::string text = base;
    // One to eight edits per round, each on the result of the last, so broken sequences can pile
    // up.
    for (int edit = 0; edit < 1 + round % 8; ++edit) {
      // The extra 1 allows a position just past the end, where a byte can be appended but not
      // overwritten.
      const std::size_t at = next() % (text.size() + 1);
      if (next() % 2 == 0 && at < text.size()) {
        text[at] = static_cast<char>(next() & 0xFF);
      } else {
        text.insert(at, 1, static_cast<char>(next() & 0xFF));
      }
    }
    for (const TextRun& run : pdf_text_runs(text)) {
      for (const char c : run.bytes) {
        // Plain char may be signed, and bytes above 0x7F would then compare as negative and fail
        // the lower bound.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) && !(byte >= 0x81 && byte <= 0x84)) << int(byte);
      }
    }
    std::string out;
    pdf_text(out, PlotText{TextStyle::annotation, 0, 0.0, 0.0, 1, 1, text});
    // Whatever the words, the stream stays lines of operands and one operator each.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // On a line without a space find_last_of gives npos, and npos + 1 wraps to 0, so the whole
      // line is taken: that is how BT, ET and S are read. A raw newline from the text would split
      // a Tj line and leave a piece that is no operator.
      const std::string op = line.substr(line.find_last_of(' ') + 1);
      EXPECT_TRUE(op == "rg" || op == "RG" || op == "BT" || op == "Tf" || op == "Td" || op == "Tj" || op == "ET" ||
                  op == "w" || op == "d" || op == "m" || op == "l" || op == "S")
          << line;
    }
  }
}

TEST(PdfWriter, ADocumentOfSeveralPagesPassesQpdf) {
  if (!std::filesystem::exists("/usr/bin/qpdf")) GTEST_SKIP() << "qpdf is not installed";
  std::vector<SheetPlot> pages;
  for (int i = 0; i < 3; ++i) {
    // Widths of 297, 257 and 217 mm, so each page carries a MediaBox of its own.
    SheetPlot sheet = sheet_with_view(297.0 - 40 * i, 210.0);
    sheet.curves = {stroke(1, 0, line_geometry({10, 10}, {100, 10})), stroke(2, 1, arc(0.0, 2.0)),
                    stroke(6, 0, arc(0.0, 0.0, 5.0))};
    sheet.texts = {PlotText{TextStyle::caption, 0, 50, 5, 1, 0, "View1 \u2014 Front 1:1 (\u2300 10 \u21A7 4)"}};
    pages.push_back(sheet);
  }
  Reason reason;
  const std::string pdf = drawing_sheets_pdf(pages, reason, {});
  ASSERT_FALSE(pdf.empty());
  // The process id keeps test processes running at the same time from writing over each other's
  // file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvo-pdf-writer-" + std::to_string(::getpid()) + ".pdf");
  // Binary mode keeps newlines as they are, which the byte offsets in the cross-reference table
  // depend on. The stream is a temporary, so the file is flushed and closed at the end of this
  // statement, before qpdf opens it.
  std::ofstream(file, std::ios::binary) << pdf;
  FILE* pipe = ::popen(("/usr/bin/qpdf --check '" + file.string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) report += buffer;
  // Reading to the end first lets qpdf finish its report. A status of 0 means a clean exit, and
  // qpdf uses other exit codes for warnings as well as errors.
  const int status = ::pclose(pipe);
  std::filesystem::remove(file);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("No syntax or stream encoding errors found"), std::string::npos) << report;
}

}  // namespace pdf_writer_test
}  // namespace kelvo::plot
