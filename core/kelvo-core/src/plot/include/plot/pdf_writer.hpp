#pragma once
// Plotted sheets as a PDF 1.4 document held in memory: one page per sheet, its own size in
// millimetres, every stream uncompressed, Helvetica and Helvetica-Bold referenced by name with
// WinAnsiEncoding and never embedded, a classic cross-reference table. The bytes are fixed to the
// last digit, so two runs over one sheet give the same file. Writing them to disk is the caller's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"
#include "plot/sheet_plot.hpp"
#include "plot/spline_flattening.hpp"

namespace kelvo::plot {

// One sheet as a one-page document, or empty bytes with `reason` set (the single-sheet wording).
std::string drawing_sheet_pdf(const SheetPlot& sheet, Reason& reason, const SplineFlattening& splines);
// One page per sheet in list order, or empty bytes with `reason` set; nothing is written before
// every page has passed.
std::string drawing_sheets_pdf(const std::vector<SheetPlot>& sheets, Reason& reason,
                               const SplineFlattening& splines);

// The building blocks, named so their rules can be held to the byte.

// The document text and the offset of the line that opens each object; entry 0 is the free entry.
class PdfBuilder {
public:
  std::string text;
  std::vector<std::uint64_t> offsets{0};

  void begin_object(std::size_t number);
  void end_object();
  // begin_object, the body, a line feed, end_object.
  void whole_object(std::size_t number, std::string_view body);
  // The cross-reference table and the trailer.
  void finish(std::size_t root, std::size_t info);
};

// The content stream of one page.
std::string page_content(const SheetPlot& sheet, const SplineFlattening& splines);

// Four decimals correctly rounded, trailing zeros and point dropped; "0" for a value that is not
// finite, below 0.00005 in magnitude, or too long to write.
std::string pdf_number(double value);
// Parentheses and backslash escaped, bytes outside 32..126 as three octal digits.
std::string pdf_string_literal(std::string_view bytes);

enum class TextRunKind : std::uint8_t { text = 0, depth = 1, counterbore = 2, countersink = 3 };
struct TextRun {
  TextRunKind kind = TextRunKind::text;
  std::string bytes;  // WinAnsi; empty for a symbol

  bool operator==(const TextRun&) const = default;
};
// UTF-8 in WinAnsi runs: a character the encoding lacks is "?", the depth, counterbore and
// countersink signs are runs of their own, drawn as strokes.
std::vector<TextRun> pdf_text_runs(std::string_view utf8);
// The advance of one WinAnsi byte in thousandths of the font size, regular Helvetica.
int helvetica_advance(unsigned char byte);

// The lines of one stroke's pen, when it differs from the last one written on the page.
struct PdfPenState {
  std::uint8_t pen = 0;
  std::uint8_t highlight = 0;
  bool valid = false;
};
void pdf_select_pen(std::string& out, PdfPenState& state, std::uint8_t pen, std::uint8_t highlight);
// The path of one curve and its "S"; nothing for a curve that cannot be drawn.
void pdf_curve(std::string& out, const CurveGeometry& curve, const SplineFlattening& splines);
// The closed path of a fill in its pen's ink and its "f"; nothing for one that cannot be filled.
void pdf_fill(std::string& out, const PlotFill& fill);
// The closed path of the ellipse with conjugate half-axes u and v about c, counter-clockwise from c + u.
void pdf_ellipse(std::string& out, Vec2 c, Vec2 u, Vec2 v);
void pdf_text(std::string& out, const PlotText& text);
// The length along its baseline the page sets a text at, in the units of the size.
double pdf_text_width(std::string_view utf8, double size);
void pdf_symbol(std::string& out, TextRunKind kind, double x, double y, double size);

}  // namespace kelvo::plot
