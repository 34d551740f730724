/*
 * Turns plotted sheets into the text of a PDF: curves, fills and texts become page operators, and
 * the pages are wrapped in numbered objects with a cross-reference table. Both entry points go
 * through write_pages, which lets refuse_pages turn the whole request down, then takes one
 * page_content per sheet and hands it to PdfBuilder. page_content scales the page once, so the
 * drawing functions below it work in millimetres, and draws curves before fills before texts.
 * PdfPenState mirrors what the stream last set, which holds only while pdf_select_pen alone
 * changes width, dashes and stroke colour between curves.
 */
#include "plot/pdf_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>

namespace kelvo::plot {
namespace {

// 72 points and 25.4 mm both make one inch.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The Bezier handle length that puts a quarter ellipse's midpoint on the curve.
constexpr double kKappa = 0.5522847498307935;
// In millimetres on the page, handed to the caller's flattening function.
constexpr double kSplineTolerance = 0.02;
// Three RGB operands without their operator: the user appends rg for filling or RG for stroking.
constexpr std::string_view kAmber = "0.698 0.4157 0";

// pdf_number's text appended where it goes: a page is mostly numbers.
void append_pdf_number(std::string& out, double value) {
  // Half of the last written decimal: anything smaller would print as zeros, perhaps with a minus
  // sign. NaN and infinity have no PDF spelling, so they become 0 as well.
  if (!std::isfinite(value) || std::fabs(value) < 0.00005) {
    out += '0';
    return;
  }
  std::array<char, 72> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + 65, value, std::chars_format::fixed, 4);
  if (error != std::errc{}) {  // longer than 64 characters
    out += '0';
    return;
  }
  const char* last = end;
  while (last[-1] == '0') --last;
  // Four decimals always leave a point, so the zeros are stripped no further than that: 12.5000
  // ends as "12.5", while 10.0000 shrinks to "10." and here to "10".
  if (last[-1] == '.') --last;
  const std::string_view text(buffer.data(), static_cast<std::size_t>(last - buffer.data()));
  out += text == "-0" ? std::string_view("0") : text;
}

// Operands, each followed by one space, then the operator and a line feed.
void op(std::string& out, std::initializer_list<double> operands, std::string_view name) {
  for (const double value : operands) {
    append_pdf_number(out, value);
    out += ' ';
  }
  out += name;
  out += '\n';
}

void move_to(std::string& out, Vec2 p) { op(out, {p.x, p.y}, "m"); }
void line_to(std::string& out, Vec2 p) { op(out, {p.x, p.y}, "l"); }
void curve_to(std::string& out, Vec2 a, Vec2 b, Vec2 c) { op(out, {a.x, a.y, b.x, b.y, c.x, c.y}, "c"); }

Vec2 on_circle(Vec2 c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

// Draws counterclockwise from start to end. The sweep is brought into one turn first: from 350 to
// 10 degrees the difference is -340, which becomes 20. Angles that are equal or whole turns apart
// mean the full circle, which goes to pdf_ellipse. The caller strokes the path.
void pdf_arc(std::string& out, const CurveGeometry& arc) {
  const double r = arc.radius;
  double sweep = std::fmod(arc.end_angle - arc.start_angle, kTwoPi);
  if (sweep < 0.0) sweep += kTwoPi;
  if (sweep == 0.0) {
    pdf_ellipse(out, arc.center, {r, 0.0}, {0.0, r});
    return;
  }
  // A piece of at most a quarter turn keeps the cubic within a few parts per million of the arc.
  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 2.0) - 1e-9)));
  // At least one piece is kept, because a sweep smaller than the 1e-9 allowance would round up to
  // none and divide by zero here. The allowance itself keeps a quarter turn that came out a hair
  // too large in one piece; 200 degrees gives three pieces of 66.7.
  const double step = sweep / pieces;
  const Vec2 c = arc.center;
  move_to(out, on_circle(c, r, arc.start_angle));
  for (int i = 0; i < pieces; ++i) {
    const double a1 = arc.start_angle + step * i;
    const double a2 = a1 + step;
    // Handle length, relative to the radius, for a cubic over this angle. For a quarter turn it is
    // 4/3 * tan(22.5 degrees) = 0.5523, the same as kKappa. The handles lie along the tangents,
    // forwards from a1 and backwards from a2.
    const double t = 4.0 / 3.0 * std::tan((a2 - a1) / 4.0);
    curve_to(out, {c.x + r * (std::cos(a1) - t * std::sin(a1)), c.y + r * (std::sin(a1) + t * std::cos(a1))},
             {c.x + r * (std::cos(a2) + t * std::sin(a2)), c.y + r * (std::sin(a2) - t * std::cos(a2))},
             on_circle(c, r, a2));
  }
}

bool positive(double value) { return value > 0.0; }  // false for NaN too

// What one UTF-8 character becomes: a WinAnsi byte, or a symbol run.
struct Mapped {
  // The defaults are the fallback: an unknown character or malformed UTF-8 becomes a plain "?" in
  // a text run.
  TextRunKind kind = TextRunKind::text;
  char byte = '?';
};

Mapped map_character(std::uint32_t c) {
  // In these two ranges the WinAnsi byte equals the code point. Control characters, 0x7f and 0x80
  // to 0x9f lie outside and end as "?".
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return {TextRunKind::text, static_cast<char>(c)};
  switch (c) {
    case 0x2013: return {TextRunKind::text, static_cast<char>(150)};
    case 0x2014: return {TextRunKind::text, static_cast<char>(151)};
    case 0x2018: return {TextRunKind::text, static_cast<char>(145)};
    case 0x2019: return {TextRunKind::text, static_cast<char>(146)};
    case 0x201c: return {TextRunKind::text, static_cast<char>(147)};
    case 0x201d: return {TextRunKind::text, static_cast<char>(148)};
    case 0x2022: return {TextRunKind::text, static_cast<char>(149)};
    case 0x2026: return {TextRunKind::text, static_cast<char>(133)};
    case 0x20ac: return {TextRunKind::text, static_cast<char>(128)};
    case 0x2122: return {TextRunKind::text, static_cast<char>(153)};
    // The empty set and the diameter sign share one byte, the slashed O, since WinAnsi has
    // neither.
    case 0x2205:
    case 0x2300: return {TextRunKind::text, static_cast<char>(216)};
    case 0x21a7: return {TextRunKind::depth, 0};
    case 0x2334: return {TextRunKind::counterbore, 0};
    // No standard font has it, and hole callouts print it: a countersunk SIZE cell would read "?".
    case 0x2335: return {TextRunKind::countersink, 0};
    default: return {};
  }
}

// Neighbouring text bytes join one run, while each sign gets a run of its own with no bytes. "5",
// a depth sign and "12" therefore give three runs, and two signs in a row give two.
void append_mapped(std::vector<TextRun>& runs, Mapped mapped) {
  if (mapped.kind != TextRunKind::text) {
    runs.push_back({mapped.kind, {}});
    return;
  }
  if (runs.empty() || runs.back().kind != TextRunKind::text) runs.push_back({TextRunKind::text, {}});
  runs.back().bytes += mapped.byte;
}

// Width in the unit of `size`. The 0.85 for a sign must stay equal to the step pdf_text takes
// after drawing one, or centred and right-aligned texts shift.
double run_width(const TextRun& run, double size) {
  if (run.kind != TextRunKind::text) return 0.85 * size;
  double advance = 0.0;
  for (const char byte : run.bytes) advance += helvetica_advance(static_cast<unsigned char>(byte));
  return advance * size / 1000.0;
}

}  // namespace

std::string pdf_number(double value) {
  std::string text;
  append_pdf_number(text, value);
  return text;
}

// Parentheses and backslash would end or alter the literal, so they are escaped. Bytes outside
// printable ASCII are written as octal with all three digits, so that a digit following in the
// text is not read as part of the code: byte 216 becomes \330.
std::string pdf_string_literal(std::string_view bytes) {
  static constexpr char kOctal[] = "01234567";
  std::string out = "(";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '(' || byte == ')' || byte == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 32 || byte >= 127) {
      out += '\\';
      out += kOctal[byte >> 6];
      out += kOctal[(byte >> 3) & 7];
      out += kOctal[byte & 7];
    } else {
      out += ch;
    }
  }
  out += ')';
  return out;
}

// Decodes UTF-8 by hand and never fails: whatever cannot be read turns into "?". For the bytes E2
// 8C 80 the lead gives 2, the next byte 0x8C and the last 0x2300, which map_character turns into
// byte 216.
std::vector<TextRun> pdf_text_runs(std::string_view utf8) {
  std::vector<TextRun> runs;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xc0 && lead <= 0xdf) {
      length = 2;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf7) {
      length = 4;
      code = lead & 0x07;
    } else {
      // A continuation byte without a lead, or a lead above 0xf7, costs one byte and one "?";
      // decoding resumes at the next byte.
      append_mapped(runs, {});
      ++at;
      continue;
    }
    // The text ends inside a character: one "?" stands for the rest, and no byte past the end is
    // read.
    if (at + length > utf8.size()) {
      append_mapped(runs, {});
      break;
    }
    // A wrong continuation byte does not stop the loop, so the length the lead announced is
    // consumed whole and yields a single "?".
    bool broken = false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(utf8[at + i]);
      if ((next & 0xc0) != 0x80) broken = true;
      code = (code << 6) | (next & 0x3f);
    }
    append_mapped(runs, broken ? Mapped{} : map_character(code));
    at += length;
  }
  return runs;
}

int helvetica_advance(unsigned char byte) {
  // Regular Helvetica's advance widths for the printable ASCII range, space to tilde.
  static constexpr std::array<short, 95> kAscii = {
      278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space to slash
      556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0 to ?
      1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ to O
      667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P to _
      333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // ` to o
      556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // p to ~
  if (byte >= 32 && byte <= 126) return kAscii[byte - 32];
  // The upper half lists widths for punctuation and signs such as the degree sign (176) and the
  // slashed O (216). Bytes without an entry, accented letters among them, count as 556.
  switch (byte) {
    case 133:
    case 151:
    case 153: return 1000;
    case 145:
    case 146: return 222;
    case 147:
    case 148:
    case 178:
    case 179:
    case 185: return 333;
    case 149: return 350;
    case 160:
    case 183: return 278;
    case 176: return 400;
    case 177:
    case 215:
    case 247: return 584;
    case 216: return 778;
    default: return 556;
  }
}

// The offset is taken before the object's first byte is appended, so `text` must hold the document
// from its very start and may only grow at the end. Numbers may come in any order, since the table
// is enlarged as needed; slot 0 belongs to no object.
void PdfBuilder::begin_object(std::size_t number) {
  if (number >= offsets.size()) offsets.resize(number + 1, 0);
  offsets[number] = text.size();
  text += std::to_string(number);
  text += " 0 obj\n";
}

void PdfBuilder::end_object() { text += "endobj\n"; }

void PdfBuilder::whole_object(std::size_t number, std::string_view body) {
  begin_object(number);
  text += body;
  text += '\n';
  end_object();
}

// Call this last, once each number from 1 to the highest has been begun, because a gap would be
// listed as an object at offset 0. The start of the table is noted before it is written, as
// startxref must point at the word xref.
void PdfBuilder::finish(std::size_t root, std::size_t info) {
  const std::size_t start = text.size();
  const std::size_t size = offsets.size();
  text += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < size; ++n) {
    std::array<char, 24> entry{};
    // The format fixes an entry at 20 bytes, which is why a space stands before the line feed:
    // readers find entry n by multiplication.
    std::snprintf(entry.data(), entry.size(), "%010llu 00000 n \n", static_cast<unsigned long long>(offsets[n]));
    text += entry.data();
  }
  text += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R /Info " +
          std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

// Writes the pen only when it differs from the last one, so runs of curves with one pen cost
// nothing extra. A fresh state is not valid and therefore always writes. Pen 2 without highlight
// gives "0.25 w", "[4 1.5] 0 d" and "0 0 0 RG"; widths and dashes are millimetres under the page's
// scale.
void pdf_select_pen(std::string& out, PdfPenState& state, std::uint8_t pen, std::uint8_t highlight) {
  if (state.valid && state.pen == pen && state.highlight == highlight) return;
  state = {pen, highlight, true};
  const PenStyle& style = pen_style(pen);
  op(out, {style.line_weight}, "w");
  out += '[';
  for (std::size_t i = 0; i < style.dashes.size(); ++i) {
    if (i > 0) out += ' ';
    out += pdf_number(style.dashes[i]);
  }
  out += "] 0 d\n";
  out += highlight != 0 ? kAmber : std::string_view{"0 0 0"};
  out += " RG\n";
}

// `u` and `v` are the half axes as vectors from the centre, so a rotated ellipse needs no extra
// matrix. The four cubics run through c+u, c+v, c-u, c-v and back. The path is closed but not
// stroked, which leaves that to the caller.
void pdf_ellipse(std::string& out, Vec2 c, Vec2 u, Vec2 v) {
  const Vec2 ku = scale2(u, kKappa), kv = scale2(v, kKappa);
  const Vec2 nu = scale2(u, -1.0), nv = scale2(v, -1.0), nku = scale2(ku, -1.0), nkv = scale2(kv, -1.0);
  move_to(out, add2(c, u));
  curve_to(out, add2(add2(c, u), kv), add2(add2(c, ku), v), add2(c, v));
  curve_to(out, add2(add2(c, nku), v), add2(add2(c, nu), kv), add2(c, nu));
  curve_to(out, add2(add2(c, nu), nkv), add2(add2(c, nku), nv), add2(c, nv));
  curve_to(out, add2(add2(c, ku), nv), add2(add2(c, u), nkv), add2(c, u));
  out += "h\n";
}

// A case that breaks has built a path, and the single S at the end strokes it. A case that returns
// has written nothing, so an unusable curve leaves no half-finished path in the stream.
void pdf_curve(std::string& out, const CurveGeometry& curve, const SplineFlattening& splines) {
  switch (curve.kind) {
    case CurveGeometryKind::line:
      move_to(out, curve.start);
      line_to(out, curve.end);
      break;
    case CurveGeometryKind::circle:
      if (!positive(curve.radius)) return;
      pdf_ellipse(out, curve.center, {curve.radius, 0.0}, {0.0, curve.radius});
      break;
    case CurveGeometryKind::arc:
      if (!positive(curve.radius)) return;
      pdf_arc(out, curve);
      break;
    case CurveGeometryKind::ellipse: {
      if (!positive(curve.radius) || !positive(curve.minor_radius)) return;
      const double a = curve.radius, b = curve.minor_radius, t = curve.rotation;
      // The second half axis is the first one's direction turned by a quarter, so it stays
      // perpendicular at any rotation.
      pdf_ellipse(out, curve.center, {a * std::cos(t), a * std::sin(t)}, {-b * std::sin(t), b * std::cos(t)});
      break;
    }
    case CurveGeometryKind::spline: {
      const std::optional<SplinePolyline> polyline =
          splines ? splines(curve, kSplineTolerance) : std::optional<SplinePolyline>{};
      // One point makes no line; an absent function or an empty answer skips the spline in the
      // same way.
      if (!polyline || polyline->points.size() < 2) return;
      move_to(out, polyline->points.front());
      for (std::size_t i = 1; i < polyline->points.size(); ++i) line_to(out, polyline->points[i]);
      if (polyline->closed) out += "h\n";
      break;
    }
    default: return;
  }
  out += "S\n";
}

// Sets the fill colour only, so the stroke colour tracked by PdfPenState is left alone. fillable
// guarantees at least three points before front() is read.
void pdf_fill(std::string& out, const PlotFill& fill) {
  if (!fillable(fill)) return;
  out += fill.highlight != 0 ? kAmber : std::string_view{"0 0 0"};
  out += " rg\n";
  move_to(out, fill.points.front());
  for (std::size_t i = 1; i < fill.points.size(); ++i) line_to(out, fill.points[i]);
  out += "h f\n";
}

// Draws a sign as strokes with its lower left corner at x, y on the baseline. It is 0.68 of the
// size wide, so the advance of 0.85 leaves a gap before the next run.
void pdf_symbol(std::string& out, TextRunKind kind, double x, double y, double size) {
  // Width and dashes are set outright, since the last curve's pen may have left a dash pattern.
  // PdfPenState is not told, so a curve drawn after a sign would need a fresh state.
  op(out, {std::max(0.07 * size, 0.12)}, "w");
  out += "[] 0 d\n";
  const double f = 0.68 * size;
  const double h = 0.7 * size;
  if (kind == TextRunKind::depth) {
    move_to(out, {x + f / 2.0, y + h});
    line_to(out, {x + f / 2.0, y + 0.15 * h});
    out += "S\n";
    move_to(out, {x + 0.15 * f, y + 0.5 * h});
    line_to(out, {x + f / 2.0, y + 0.15 * h});
    line_to(out, {x + 0.85 * f, y + 0.5 * h});
    out += "S\n";
    move_to(out, {x, y});
    line_to(out, {x + f, y});
    out += "S\n";
  } else if (kind == TextRunKind::counterbore) {
    move_to(out, {x, y + h});
    line_to(out, {x, y});
    line_to(out, {x + f, y});
    line_to(out, {x + f, y + h});
    out += "S\n";
  } else if (kind == TextRunKind::countersink) {
    move_to(out, {x, y + h});
    line_to(out, {x + f / 2.0, y});
    line_to(out, {x + f, y + h});
    out += "S\n";
  }
}

// Measures with the same runs and widths pdf_text draws with, so space reserved by this value
// matches the drawn text.
double pdf_text_width(std::string_view utf8, double size) {
  double width = 0.0;
  for (const TextRun& run : pdf_text_runs(utf8)) width += run_width(run, size);
  return width;
}

void pdf_text(std::string& out, const PlotText& text) {
  const double size = text_height(text.style);
  const std::vector<TextRun> runs = pdf_text_runs(text.text);
  if (runs.empty()) return;
  double width = 0.0;
  for (const TextRun& run : runs) width += run_width(run, size);
  // A turned text is set in its own frame, the anchor at its origin, so runs and drawn signs turn alike.
  const bool turned = text.angle != 0.0 && std::isfinite(text.angle);
  // The matrix turns by the angle and moves the origin to the anchor. It is bracketed by q and the
  // Q at the end, or it would pile up on later texts.
  if (turned) {
    out += "q\n";
    op(out, {std::cos(text.angle), std::sin(text.angle), -std::sin(text.angle), std::cos(text.angle), text.x, text.y},
       "cm");
  }
  double x = turned ? 0.0 : text.x;
  // 1 centres the text on the anchor and 2 ends it there; other values start at it.
  if (text.align == 1) x -= width / 2.0;
  if (text.align == 2) x -= width;
  const double baseline = turned ? 0.0 : text.y;
  // Lowers the baseline so the letters sit about centred on the anchor: 0.36 * 2.8 = 1.008 mm for
  // a cell.
  const double y = text.middle != 0 ? baseline - 0.36 * size : baseline;
  const bool bold = text.style == TextStyle::heading || text.highlight != 0;
  const std::string_view colour = text.highlight != 0 ? kAmber : std::string_view{"0 0 0"};
  // Letters are filled and drawn signs are stroked, so both colours are set.
  out += colour;
  out += " rg\n";
  out += colour;
  out += " RG\n";
  for (const TextRun& run : runs) {
    if (run.kind != TextRunKind::text) {
      pdf_symbol(out, run.kind, x, y, size);
      x += 0.85 * size;
      continue;
    }
    // Every text run has its own BT and ET, because path operators for signs are not allowed
    // between them. BT also resets the text position, which makes x and y absolute here.
    out += "BT\n";
    out += bold ? "/F2 " : "/F1 ";
    op(out, {size}, "Tf");
    op(out, {x, y}, "Td");
    out += pdf_string_literal(run.bytes);
    out += " Tj\nET\n";
    x += run_width(run, size);
  }
  if (turned) out += "Q\n";
}

std::string page_content(const SheetPlot& sheet, const SplineFlattening& splines) {
  std::string out;
  // A line is about 40 bytes of operators, a text about 80.
  out.reserve(64 + 48 * sheet.curves.size() + 96 * sheet.texts.size());
  out += "q\n";
  // From here to the closing Q all coordinates, line widths and font sizes are in millimetres.
  op(out, {kPointsPerMm, 0.0, 0.0, kPointsPerMm, 0.0, 0.0}, "cm");
  // Round line caps and round joins for the whole page.
  out += "1 J 1 j\n";
  // Starts invalid on every page, because each content stream begins with the default graphics
  // state.
  PdfPenState pen;
  for (const PlotCurve& curve : sheet.curves) {
    pdf_select_pen(out, pen, curve.pen, curve.highlight);
    pdf_curve(out, curve.curve, splines);
  }
  for (const PlotFill& fill : sheet.fills) pdf_fill(out, fill);
  for (const PlotText& text : sheet.texts) pdf_text(out, text);
  out += "Q\n";
  return out;
}

namespace {

// The first page that cannot be printed decides; pages are numbered from 1.
bool refuse_pages(std::span<const SheetPlot> sheets, Reason& reason) {
  if (sheets.empty()) {
    reason.set("pdf.no_pages", "There are no pages to print");
    return true;
  }
  // A lone sheet gets wording without a page number.
  const bool several = sheets.size() > 1;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const SheetPlot& sheet = sheets[i];
    const MessageArguments page = several ? MessageArguments{{"page", i + 1}} : MessageArguments{};
    // positive turns away zero, negatives and NaN, but lets infinity through, hence the separate
    // test.
    if (!positive(sheet.width) || !positive(sheet.height) || !std::isfinite(sheet.width) ||
        !std::isfinite(sheet.height)) {
      if (several) {
        reason.set("pdf.page_has_no_size", "Page {page}: the sheet has no size", page);
      } else {
        reason.set("pdf.sheet_has_no_size", "The sheet has no size", page);
      }
      return true;
    }
    // Only the view and table counters decide: a sheet with nothing but loose curves or texts is
    // refused too.
    if (sheet.counters.views == 0 && sheet.counters.tables == 0) {
      if (several) {
        reason.set("pdf.page_has_nothing",
                   "Page {page}: that sheet has nothing on it - no view and no parts list - so there is nothing to "
                   "print; place a view first",
                   page);
      } else {
        reason.set("pdf.sheet_has_nothing",
                   "That sheet has nothing on it - no view and no parts list - so there is nothing to print; place a "
                   "view first",
                   page);
      }
      return true;
    }
  }
  return false;
}

// Nothing is written until all sheets have passed, so one bad sheet gives empty text and a reason.
// Objects are numbered in advance: 1 catalogue, 2 page tree, 2i+3 and 2i+4 for page i and its
// content, then two fonts and the info. Two pages use 3 to 6, with fonts 7 and 8 and info 9.
std::string write_pages(std::span<const SheetPlot> sheets, Reason& reason, const SplineFlattening& splines) {
  if (refuse_pages(sheets, reason)) return {};
  const std::size_t n = sheets.size();
  const std::string regular = std::to_string(2 * n + 3);
  const std::string bold = std::to_string(2 * n + 4);
  PdfBuilder pdf;
  pdf.text = "%PDF-1.4\n";
  pdf.whole_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) kids += ' ';
    kids += std::to_string(2 * i + 3) + " 0 R";
  }
  pdf.whole_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  for (std::size_t i = 0; i < n; ++i) {
    const SheetPlot& sheet = sheets[i];
    // The MediaBox lies outside the content's scale and is in points: 210 mm becomes 595.2756.
    pdf.whole_object(2 * i + 3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                                    pdf_number(sheet.width * kPointsPerMm) + " " +
                                    pdf_number(sheet.height * kPointsPerMm) + "] /Contents " +
                                    std::to_string(2 * i + 4) + " 0 R /Resources << /Font << /F1 " + regular +
                                    " 0 R /F2 " + bold + " 0 R >> >> >>");
    // Built before its object is opened, because the stream's byte length is written ahead of it.
    const std::string content = page_content(sheet, splines);
    pdf.begin_object(2 * i + 4);
    pdf.text += "<< /Length " + std::to_string(content.size()) + " >>\nstream\n";
    pdf.text += content;
    pdf.text += "endstream\n";
    pdf.end_object();
  }
  pdf.whole_object(2 * n + 3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pdf.whole_object(2 * n + 4,
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  pdf.whole_object(2 * n + 5, "<< /Producer (Kelvo) /Creator (Kelvo) >>");
  pdf.finish(1, 2 * n + 5);
  return std::move(pdf.text);
}

}  // namespace

std::string drawing_sheets_pdf(const std::vector<SheetPlot>& sheets, Reason& reason,
                               const SplineFlattening& splines) {
  return write_pages(sheets, reason, splines);
}

// One page through the same path as many, so a refused sheet gets the single-sheet words; the
// sheet is not copied to make the list.
std::string drawing_sheet_pdf(const SheetPlot& sheet, Reason& reason, const SplineFlattening& splines) {
  return write_pages(std::span<const SheetPlot>(&sheet, 1), reason, splines);
}

}  // namespace kelvo::plot
