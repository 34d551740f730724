// Text to glyph outlines, and outlines to sketch curves: lines stay lines, each Bézier piece
// becomes a spline of its own degree.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "sketch/curve_flattening.hpp"
#include "font_face.hpp"
#include "kelvo/number_text.hpp"
#include "sketch/fonts.hpp"
#include "sketch/text.hpp"
#include "shape_records.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

// Turns a string into glyph contours in millimetres, and those contours into sketch curves.
// `text_outlines` decodes the text, scales each glyph and places it at a running pen, then aligns,
// turns and moves the whole run. `text_shape` converts the contours into lines and splines.
// `text_on_path` lays the contours along a curve first and finishes through `text_shape`. Each
// contour carries its `origin`, the place of its glyph along the run, which `text_on_path` needs
// to set glyphs one by one.
constexpr MessageTemplate kNoOutlines{"sketch.shape.text_no_outlines_draw", "This text has no outlines to draw."};
constexpr MessageTemplate kNoOutlinesHint{
    "sketch.shape.text_no_outlines_draw.hint",
    "Every character in it is blank in this font — a space, a tab, or a glyph the font leaves empty. Give text "
    "with at least one visible character."};

constexpr MessageTemplate kPathNoLength{"sketch.shape.curve_given_onpath_no_length_lay",
                                        "The curve given as `onPath` has no length to lay text along."};
constexpr MessageTemplate kPathNoLengthHint{
    "sketch.shape.curve_given_onpath_no_length_lay.hint",
    "A sketch point has no length, and neither has a line whose two ends are in the same place. Name a line, arc, "
    "circle, ellipse or spline instead."};
// The names in braces must match the argument names that `text_on_path` passes with this refusal.
constexpr MessageTemplate kPathTooShort{"sketch.shape.run_text_mm_long_curve_given",
                                        "This run of text is {advance} mm long and the curve given as `onPath` is "
                                        "{length} mm, so part of the run falls off it."};
constexpr MessageTemplate kPathTooShortHint{
    "sketch.shape.run_text_mm_long_curve_given.hint",
    "Use a shorter run, a smaller `size`, or a longer path. A closed path — a circle, an ellipse or a closed "
    "spline — wraps instead of running out, so text longer than one is drawn overlapping rather than refused."};

// One glyph's contours under construction, in sketch millimetres before alignment.
class ContourBuilder {
 public:
  // Keeps a reference, so the vector must outlive the builder.
  explicit ContourBuilder(std::vector<GlyphContour>& out) : out_(out) {}

  // Closes the contour before it first, so a glyph with several contours needs no explicit close
  // between them.
  void move(Vec2 p, double origin) {
    close(origin);
    open_ = true;
    start_ = current_ = p;
  }
  void segment(std::uint8_t kind, Vec2 end, Vec2 c1, Vec2 c2) {
    // A segment before the first move has no start point and is dropped.
    if (!open_) return;
    segments_.push_back({kind, current_, end, c1, c2});
    current_ = end;
  }
  void close(double origin) {
    if (!open_) return;
    // Adds the closing line only when the outline did not return to its start by itself, so no
    // zero-length line is made.
    if (current_ != start_) segments_.push_back({GlyphSegment::line, current_, start_, {}, {}});
    if (!segments_.empty()) out_.push_back({std::move(segments_), origin});
    // A moved-from vector has no guaranteed contents; clearing it makes it surely empty for the
    // next contour. A move with no segments after it leaves no contour.
    segments_.clear();
    open_ = false;
  }

 private:
  std::vector<GlyphContour>& out_;
  std::vector<GlyphSegment> segments_;
  Vec2 start_;
  Vec2 current_;
  bool open_ = false;
};

// Decodes one code point at `at`; false when the bytes there are not a UTF-8 sequence.
bool next_codepoint(const std::string& text, std::size_t& at, std::uint32_t& codepoint) {
  // The caller must ensure `at` is inside the text. The high bits of the lead byte give the length
  // and its low bits start the value; each following byte adds six bits. For C3 A9 the lead gives
  // 3, and 3 << 6 | 0x29 is U+00E9.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead < 0x80) {
    codepoint = lead;
    length = 1;
  } else if ((lead >> 5) == 0x6) {
    codepoint = lead & 0x1F;
    length = 2;
  } else if ((lead >> 4) == 0xE) {
    codepoint = lead & 0x0F;
    length = 3;
  } else if ((lead >> 3) == 0x1E) {
    codepoint = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails here, before any byte past the end is read.
  // `at` moves only on success.
  if (at + length > text.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto follow = static_cast<unsigned char>(text[at + k]);
    if ((follow & 0xC0) != 0x80) return false;
    codepoint = codepoint << 6 | (follow & 0x3F);
  }
  at += length;
  return true;
}

Vec2 place_on_run(Vec2 p, double shift, double c, double s, Vec2 position) {
  // The shift comes before the rotation, so the run turns about its alignment point, which lands
  // on `position`. With a shift of -10 and a quarter turn, the point (0, 0) ends 10 below
  // `position` and (10, 0) ends exactly on it.
  const double x = p.x + shift;
  return {positive_zero(c * x - s * p.y + position.x), positive_zero(s * x + c * p.y + position.y)};
}

void push_bezier(BuiltShape& shape, std::vector<double> poles, int degree, bool construction) {
  ShapeCurve curve{CurveKind::spline, std::move(poles), construction, SplineData{}};
  // Counted while `params` holds only the poles, two numbers each. After them go one weight of 1
  // per pole and the knots 0 and 1, so a quadratic piece has 6 + 3 + 2 = 11 numbers. Each knot
  // repeats degree + 1 times, which makes the spline a single Bézier piece.
  const std::size_t count = curve.params.size() / 2;
  curve.params.insert(curve.params.end(), count, 1.0);
  curve.params.push_back(0.0);
  curve.params.push_back(1.0);
  curve.spline->degree = degree;
  curve.spline->multiplicities = {degree + 1, degree + 1};
  shape.curves.push_back(std::move(curve));
}

}  // namespace

std::string glyph_label(std::uint32_t codepoint) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(codepoint));
  std::string label = buffer;
  // Only visible ASCII is also shown as itself: 65 gives "U+0041 'A'", while a space stays
  // "U+0020".
  if (codepoint >= 33 && codepoint <= 126) label += std::string(" '") + char(codepoint) + "'";
  return label;
}

SketchError text_refusal(std::string message, std::string hint) {
  SketchError e;
  e.code = "INVALID_ARGUMENT";
  e.message = std::move(message);
  e.hint = std::move(hint);
  return e;
}

SketchError text_outlines(const TextRequest& request, TextOutlines& outlines) {
  // Cleared first and filled only at the very end, so a refusal leaves it empty.
  outlines = {};
  const std::string& path = request.fontPath;
  // Written as a negated comparison so that NaN is refused too.
  if (!(request.size > 0.0)) {
    return text_refusal("Text size must be greater than zero millimetres; it was " + format_double_f(request.size) +
                            ".",
                        "Pass the cap height you want in millimetres -- 5 is a readable label.");
  }
  if (path.empty()) {
    return text_refusal("No font file was named.",
                        "Pass `font` as a path to a .ttf or .otf file. A family name is not accepted: it would "
                        "resolve differently on different machines.");
  }
  std::vector<unsigned char> bytes;
  if (!read_file_bytes(path, bytes)) {
    return text_refusal("Could not read a font file at '" + path + "'.",
                        "Check the path exists and is readable. The path is used exactly as given -- it is never "
                        "looked up in a system font database.");
  }
  FontFace face;
  if (!face.open(std::move(bytes))) {
    return text_refusal("The file at '" + path + "' is not a TrueType or OpenType font this core can read.",
                        "Kelvo reads .ttf, .otf and the first face of a .ttc. Web formats (.woff, .woff2) are "
                        "compressed containers and are not supported.");
  }
  double units = 0.0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // 72 is the letter H, whose box height stands for the cap height. If it is 1400 units and `size`
  // is 7, one unit becomes 0.005 mm.
  const int h = face.glyph_index(72);
  if (h != 0 && face.glyph_box(h, x0, y0, x1, y1) && y1 - y0 >= 1) {
    units = y1 - y0;
  } else {
    // Without a usable H, `size` sets the font's ascent instead of its cap height.
    units = face.ascent();
    if (units < 1) {
      return text_refusal("The font at '" + path +
                              "' reports no usable cap height or ascent, so `size` cannot be converted to a scale.",
                          "Try another font file. A font with no vertical metrics cannot be sized in millimetres by "
                          "any consistent rule.");
    }
  }
  const double m = request.size / units;

  std::vector<GlyphContour> contours;
  ContourBuilder builder(contours);
  std::vector<GlyphVertex> vertices;
  double pen = 0.0;
  std::uint32_t previous = 0;
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < request.text.size()) {
    const std::size_t started = at;
    std::uint32_t cp = 0;
    if (!next_codepoint(request.text, at, cp)) {
      return text_refusal("The text is not valid UTF-8; decoding stopped at byte " + std::to_string(started) + ".",
                          "Send the text as UTF-8. Kelvo refuses rather than substituting replacement characters, "
                          "which would draw geometry you did not ask for.");
    }
    if (++count > kMaxTextCodePoints) {
      return text_refusal("The text is longer than " + std::to_string(kMaxTextCodePoints) + " characters.",
                          "Split it into several text shapes; every character becomes many curves of the sketch.");
    }
    // Tested before the glyph lookup, so a line break gets its own message rather than the one
    // about a missing glyph.
    if (cp == 10 || cp == 13) {
      return text_refusal("The text contains a line break, and this core lays out a single line.",
                          "Draw each line as its own text shape and place them yourself. Vertical metrics for "
                          "multi-line runs are not decided yet.");
    }
    const int glyph = face.glyph_index(static_cast<int>(cp));
    if (glyph == 0) {
      return text_refusal("The font at '" + path + "' has no glyph for " + glyph_label(cp) + ".",
                          "Choose a font that covers this character, or remove it. Kelvo refuses rather than drawing "
                          "the font's .notdef box, which would put geometry in your sketch that you did not ask for.");
    }
    // Kerning must move the pen before the outline is placed. It takes the two code points, not
    // glyph indices, and the first character has no predecessor.
    if (count > 1) pen += face.kern_advance(static_cast<int>(previous), static_cast<int>(cp)) * m;
    if (!face.glyph_shape(glyph, vertices)) {
      return text_refusal("The outline for " + glyph_label(cp) + " in '" + path + "' could not be read.",
                          "The font file may be truncated or damaged. Try another copy of it.");
    }
    // Reads the pen by reference, so the pen must stay put until the whole glyph is placed.
    const auto to_mm = [&](double u, double v) { return Vec2{u * m + pen, v * m}; };
    for (const GlyphVertex& v : vertices) {
      const Vec2 p = to_mm(v.x, v.y);
      switch (v.kind) {
        case GlyphVertex::move:
          builder.move(p, pen);
          break;
        case GlyphVertex::line:
          builder.segment(GlyphSegment::line, p, {}, {});
          break;
        case GlyphVertex::quadratic:
          builder.segment(GlyphSegment::quadratic, p, to_mm(v.cx, v.cy), {});
          break;
        case GlyphVertex::cubic:
          builder.segment(GlyphSegment::cubic, p, to_mm(v.cx, v.cy), to_mm(v.cx1, v.cy1));
          break;
        default:
          break;
      }
    }
    // The last contour has no move after it to close it. This must come before the advance, since
    // the pen is recorded as the contour's origin. A blank glyph adds no contour but still moves
    // the pen.
    builder.close(pen);
    pen += face.advance_width(glyph) * m;
    previous = cp;
  }

  // Known only now, because it needs the width of the whole run: a centred run 40 mm wide shifts
  // by -20.
  const double shift = request.align == TextAlign::center  ? -pen / 2
                       : request.align == TextAlign::right ? -pen
                                                           : 0.0;
  const double angle = request.rotation * kPi / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (GlyphContour& contour : contours) {
    for (GlyphSegment& seg : contour.segments) {
      seg.start = place_on_run(seg.start, shift, c, s, request.position);
      seg.end = place_on_run(seg.end, shift, c, s, request.position);
      if (seg.kind != GlyphSegment::line) seg.control1 = place_on_run(seg.control1, shift, c, s, request.position);
      if (seg.kind == GlyphSegment::cubic) seg.control2 = place_on_run(seg.control2, shift, c, s, request.position);
    }
    // The origin takes the shift but neither rotation nor position: it stays a distance along the
    // run, not a point in the sketch.
    contour.origin += shift;
  }
  outlines.contours = std::move(contours);
  outlines.advance = pen;
  return SketchError::accepted();
}

SketchError text_shape(const TextOutlines& outlines, bool construction, BuiltShape& shape) {
  // Collected apart, so a refusal leaves the caller's `shape` as it was.
  BuiltShape built;
  for (const GlyphContour& contour : outlines.contours) {
    for (const GlyphSegment& seg : contour.segments) {
      const Vec2 a = seg.start, b = seg.end, c1 = seg.control1, c2 = seg.control2;
      if (seg.kind == GlyphSegment::line) {
        if (a != b) push_line(built, a, b, construction);
      } else if (seg.kind == GlyphSegment::quadratic) {
        // A curve that ends where it starts is kept if its control point lies elsewhere; only one
        // collapsed to a single point is dropped.
        if (!(a == b && a == c1)) push_bezier(built, {a.x, a.y, c1.x, c1.y, b.x, b.y}, 2, construction);
      } else if (!(a == b && a == c1 && a == c2)) {
        push_bezier(built, {a.x, a.y, c1.x, c1.y, c2.x, c2.y, b.x, b.y}, 3, construction);
      }
    }
  }
  if (built.curves.empty()) return shape_refusal(kNoOutlines, kNoOutlinesHint, {});
  shape.curves.insert(shape.curves.end(), std::make_move_iterator(built.curves.begin()),
                      std::make_move_iterator(built.curves.end()));
  return SketchError::accepted();
}

}  // namespace kelvo::sketch

namespace kelvo::sketch {

SketchError text_on_path(const TextOutlines& outlines, const SketchCurve& path, double offset, TextAlign align,
                         bool construction, BuiltShape& shape) {
  // Measured once for every glyph placed along it.
  CurveMeasure measure(path);
  double length = 0.0;
  if (!measure.length(length) || !std::isfinite(length) || !(length > 0.0)) {
    return shape_refusal(kPathNoLength, kPathNoLengthHint, {});
  }
  // Works together with the shift already in each origin. For a centred 40 mm run on a 100 mm
  // path, the first origin is -20 and lands at 50 - 20 = 30.
  const double start = align == TextAlign::center ? length / 2 : align == TextAlign::right ? length : 0.0;
  TextOutlines placed;
  placed.advance = outlines.advance;
  placed.contours.reserve(outlines.contours.size());
  for (const GlyphContour& contour : outlines.contours) {
    PointAndTangent at;
    // Only the origin has to be found on the path; the rest of the glyph may reach past its end.
    if (!measure.point_at_length(start + contour.origin, at)) {
      return shape_refusal(kPathTooShort, kPathTooShortHint,
                           MessageArguments{{"advance", format_double_f(outlines.advance)}, {"length", format_double_f(length)}});
    }
    const Vec2 p{at.x, at.y};
    const Vec2 t{at.tx, at.ty};
    // The tangent turned a quarter to the left, so a positive `offset` moves the baseline to the
    // left of the path's direction.
    const Vec2 n{-t.y, t.x};
    const auto lay = [&](Vec2 q) {
      // Distance from the glyph's own origin. With origin 30, `q` = (32, 5), `offset` 1, and a
      // path point (30, 0) heading along x, the result is (32, 6).
      const double along = q.x - contour.origin;
      return Vec2{positive_zero(p.x + offset * n.x + along * t.x + q.y * n.x),
                  positive_zero(p.y + offset * n.y + along * t.y + q.y * n.y)};
    };
    GlyphContour& out = placed.contours.emplace_back(GlyphContour{{}, contour.origin});
    out.segments.reserve(contour.segments.size());
    // Taken by value, so the caller's outlines stay unchanged and can be laid again.
    for (GlyphSegment seg : contour.segments) {
      seg.start = lay(seg.start);
      seg.end = lay(seg.end);
      if (seg.kind != GlyphSegment::line) seg.control1 = lay(seg.control1);
      if (seg.kind == GlyphSegment::cubic) seg.control2 = lay(seg.control2);
      out.segments.push_back(seg);
    }
  }
  return text_shape(placed, construction, shape);
}

}  // namespace kelvo::sketch
