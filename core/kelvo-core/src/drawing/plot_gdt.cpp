// Feature control frames and datum feature symbols: a row of boxes, the characteristic drawn as
// strokes (no font carries those signs), circled material modifiers, arrowed leaders and datum
// triangles, outlined and filled.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "drawing/gdt_cells.hpp"
#include "drawing/sheet_plotting.hpp"
#include "plot_ink.hpp"

namespace kelvo::drawing {
namespace {

using namespace ink;

// Width allowed for one code point, in paper millimetres. Box widths and text centring both count
// with it, so a change here moves the two together.
constexpr double kAdvance = 1.984;
// 0.95 of kAdvance. The circle is 3.7696 across and stays inside the two advances, 3.968, that
// text_box reserves for it.
constexpr double kModifierRadius = 1.8847999999999998;
constexpr std::string_view kCircledM = "\xE2\x93\x82";
constexpr std::string_view kCircledL = "\xE2\x93\x81";

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. A three-byte
// circled modifier therefore counts as 1, where size() would give 3.
std::size_t gdt_code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The three drawing steps, in fractions of the characteristic's square.
struct Square {
  // Borrowed from the caller, so a Square must not outlive the vector. The helpers append through
  // it even though they take the Square as const.
  std::vector<plot::PlotCurve>& curves;
  Vec2 corner;
  double side;
  bool highlight;

  // Maps fractions to the sheet with q growing upwards from the lower left corner: with corner
  // (10, 20) and side 4, (0.5, 0.25) lands on (12, 21).
  Vec2 at(double p, double q) const { return {corner.x + side * p, corner.y + side * q}; }
};

void symbol_line(const Square& sq, double p1, double q1, double p2, double q2) {
  sq.curves.push_back(plot::plot_line(plot::pens::annotation, sq.at(p1, q1), sq.at(p2, q2), sq.highlight ? 1 : 0));
}

void symbol_circle(const Square& sq, double p, double q, double r) {
  sq.curves.push_back(plot::plot_circle(plot::pens::annotation, sq.at(p, q), sq.side * r, sq.highlight ? 1 : 0));
}

void symbol_arrow(const Square& sq, double p1, double q1, double p2, double q2) {
  symbol_line(sq, p1, q1, p2, q2);
  // The arrowhead takes a unit direction, so the two ends must differ or the division below is by
  // zero.
  const Vec2 d = sub2(sq.at(p2, q2), sq.at(p1, q1));
  plot::add_arrowhead(sq.curves, plot::pens::annotation, sq.at(p2, q2), scale2(d, 1.0 / length2(d)), 0.28 * sq.side,
                      std::numbers::pi / 7.0, sq.highlight ? 1 : 0);
}

// The upper half of a circle, from (0.82, 0.35) over the top at q = 0.67 to (0.18, 0.35). The
// closing stroke of profile_surface relies on these two ends.
void symbol_profile_arc(const Square& sq) {
  CurveGeometry arc;
  arc.kind = CurveGeometryKind::arc;
  arc.center = sq.at(0.5, 0.35);
  arc.radius = sq.side * 0.32;
  arc.start_angle = 0.0;
  arc.end_angle = std::numbers::pi;
  plot::PlotCurve drawn;
  drawn.pen = plot::pens::annotation;
  drawn.highlight = sq.highlight ? 1 : 0;
  drawn.curve = arc;
  sq.curves.push_back(drawn);
}

// A box of text, centred together with its circled modifier when it has one.
void text_box(plot::SheetPlot& plot, std::string words, double left, double width, double bottom, bool highlight) {
  std::string circled;
  std::size_t cut = words.find(kCircledM);
  if (cut != std::string::npos) {
    circled = "M";
  } else if ((cut = words.find(kCircledL)) != std::string::npos) {
    circled = "L";
  }
  // Drops the sign and whatever follows it. This has to come before the count below, because the
  // modifier's room is added separately as m.
  if (!circled.empty()) words.resize(cut);
  const double n = kAdvance * static_cast<double>(gdt_code_points(words));
  const double m = circled.empty() ? 0.0 : 2.0 * kAdvance;
  // For "0.1" with a modifier in a box 9.936 wide, n is 5.952 and m is 3.968, so the words start
  // 0.008 past the left edge and the circle's centre falls at 7.944.
  const double x = left + width / 2.0 - (m + n) / 2.0;
  text(plot, plot::TextStyle::annotation, highlight, {x, bottom + 1.6}, 0, false, std::move(words));
  if (circled.empty()) return;
  const Vec2 centre{x + n + kAdvance, bottom + 3.2};
  circle(plot, plot::pens::annotation, centre, kModifierRadius, highlight);
  text(plot, plot::TextStyle::small, highlight, centre, 1, true, circled);
}

// Where the segment from `from` (on the box or outside it) to `to` last leaves the box, as a
// fraction of the way: 0 when it never runs inside, 1 or more when it ends inside.
double leaving_box(Vec2 from, Vec2 to, Vec2 low, Vec2 high) {
  // The stretch of the segment still inside the box, narrowed by one axis at a time. From (5, 0)
  // to (5, 20) in a box 10 by 6.4, y cuts it to 0..0.32, so the segment leaves at 0.32.
  double t0 = 0.0, t1 = 1.0;
  const double a[2] = {from.x, from.y}, step[2] = {to.x - from.x, to.y - from.y};
  const double lo[2] = {low.x, low.y}, hi[2] = {high.x, high.y};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(step[k]) < 1e-12) {
      // A segment running along an edge counts as outside, so it is not shortened.
      if (a[k] <= lo[k] || a[k] >= hi[k]) return 0.0;
      continue;
    }
    double p = (lo[k] - a[k]) / step[k], q = (hi[k] - a[k]) / step[k];
    // A segment heading towards smaller coordinates meets the high side first.
    if (p > q) std::swap(p, q);
    t0 = std::max(t0, p);
    t1 = std::min(t1, q);
  }
  // Touching only a corner or an edge leaves an empty stretch and gives 0.
  return t0 < t1 ? t1 : 0.0;
}

// Only the corner and the leader points go through the view's placement. Box, text and arrow sizes
// are paper millimetres, so the view's scale does not change them.
void plot_gdt_symbol(plot::SheetPlot& plot, const Placement& place, const SceneGdt& symbol) {
  if (!finite({symbol.x, symbol.y})) return;
  const bool h = symbol.dangling;
  const bool datum = symbol.kind == "datum";
  const std::vector<std::string> cells = gdt_cells(symbol);
  const std::vector<double> widths = gdt_cell_widths(cells);
  const Vec2 corner = place.at({symbol.x, symbol.y});
  const double c = corner.x, b = corner.y;
  double d = 0.0;
  for (const double w : widths) d += w;
  const double e = c + d, t = b + kGdtBoxHeight;
  line(plot, plot::pens::annotation, {c, b}, {e, b}, h);
  line(plot, plot::pens::annotation, {e, b}, {e, t}, h);
  line(plot, plot::pens::annotation, {e, t}, {c, t}, h);
  line(plot, plot::pens::annotation, {c, t}, {c, b}, h);
  double left = c;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const double w = widths[i];
    if (i > 0) line(plot, plot::pens::annotation, {left, b}, {left, t}, h);
    if (i == 0 && !datum) {
      // The first cell of a frame is drawn instead of written; its string still sets the box's
      // width. The 0.96 margins and the 4.48 side add up to 6.4, twice the 3.2 at which text_box
      // centres a modifier.
      for (plot::PlotCurve& curve : draw_characteristic(symbol.characteristic, {left + 0.96, b + 0.96}, 4.48, h)) {
        plot.curves.push_back(std::move(curve));
      }
    } else {
      // A datum letter no datum symbol carries is amber in its own box only.
      const bool missing = !datum && i >= 2 && i - 2 < symbol.datums.size() && symbol.datums[i - 2].missing;
      // Datum letters start at the third cell, so cell 2 looks up datums[0]. The size check lets a
      // frame have more cells than datum records.
      text_box(plot, cells[i], left, w, b, h || missing);
    }
    left += w;
  }
  for (const Vec2 point : symbol.points) {
    if (!finite(point)) continue;
    const Vec2 p = place.at(point);
    if (datum) {
      // A datum's leader is aimed from the middle of the box's bottom edge, wherever the feature
      // lies.
      const Vec2 s{c + d / 2.0, b};
      const double distance = length2(sub2(p, s));
      // Written as a negation so that NaN is skipped along with zero, before the division.
      if (!(distance > 0.0)) continue;
      const Vec2 u = scale2(sub2(p, s), 1.0 / distance);
      // The triangle's base is centred on the feature point and its apex points back at the box.
      // With s at (50, 40) and p at (50, 20), the apex is (50, 22.7) and the base runs from (51.5,
      // 20) to (48.5, 20).
      const Vec2 apex = sub2(p, scale2(u, 2.7));
      const Vec2 a = add2(p, scale2({-u.y, u.x}, 1.5)), bb = add2(p, scale2({u.y, -u.x}, 1.5));
      // The leader starts where it leaves the box, however the symbol stands to its feature.
      const double out = leaving_box(s, apex, {c, b}, {e, t});
      // At 1 the apex lies inside the box and no leader is drawn, though the triangle still is:
      // with p only 1 below the edge, the apex ends up 1.7 above it.
      if (out < 1.0) line(plot, plot::pens::leader, out > 0.0 ? add2(s, scale2(sub2(apex, s), out)) : s, apex, h);
      line(plot, plot::pens::annotation, a, bb, h);
      line(plot, plot::pens::annotation, bb, apex, h);
      line(plot, plot::pens::annotation, apex, a, h);
      // Solid, so the datum's foot reads as a datum and not as an open arrow.
      plot.fills.push_back({plot::pens::annotation, static_cast<std::uint8_t>(h ? 1 : 0), {a, bb, apex}});
    } else {
      // The leader starts halfway up the side edge nearer the point; a point level with the box's
      // centre takes the right edge.
      const Vec2 s = c + d / 2.0 > p.x ? Vec2{c, b + kGdtBoxHeight / 2.0} : Vec2{e, b + kGdtBoxHeight / 2.0};
      const double distance = length2(sub2(p, s));
      if (!(distance > 0.0)) continue;
      line(plot, plot::pens::leader, s, p, h);
      arrowhead(plot, plot::pens::leader, p, scale2(sub2(p, s), 1.0 / distance), 2.0, std::numbers::pi / 6.0, h);
    }
  }
  ++plot.counters.gdt;
}

}  // namespace

std::vector<double> gdt_cell_widths(const std::vector<std::string>& cells) {
  std::vector<double> widths;
  widths.reserve(cells.size());
  for (const std::string& cell : cells) {
    // A modifier counts as one advance here but text_box gives it two. The extra 1.984 comes out
    // of the 2.0 of padding, so reducing the padding would push the circle against the box's
    // sides.
    widths.push_back(std::max(kGdtBoxHeight, kAdvance * static_cast<double>(gdt_code_points(cell)) + 2.0));
  }
  return widths;
}

// An unknown characteristic returns no curves, which leaves the frame's first box empty. The names
// are matched exactly.
std::vector<plot::PlotCurve> draw_characteristic(const std::string& characteristic, Vec2 corner, double side,
                                                 bool highlight) {
  std::vector<plot::PlotCurve> curves;
  const Square sq{curves, corner, side, highlight};
  const std::string& c = characteristic;
  if (c == "straightness") {
    symbol_line(sq, 0.15, 0.5, 0.85, 0.5);
  } else if (c == "flatness") {
    // Each stroke starts where the last one ended, so the four close into a parallelogram.
    symbol_line(sq, 0.12, 0.3, 0.62, 0.3);
    symbol_line(sq, 0.62, 0.3, 0.88, 0.7);
    symbol_line(sq, 0.88, 0.7, 0.38, 0.7);
    symbol_line(sq, 0.38, 0.7, 0.12, 0.3);
  } else if (c == "circularity") {
    symbol_circle(sq, 0.5, 0.5, 0.3);
  } else if (c == "cylindricity") {
    symbol_circle(sq, 0.5, 0.5, 0.24);
    symbol_line(sq, 0.1, 0.2, 0.22, 0.8);
    symbol_line(sq, 0.78, 0.2, 0.9, 0.8);
  } else if (c == "profile_line") {
    symbol_profile_arc(sq);
  } else if (c == "profile_surface") {
    symbol_profile_arc(sq);
    symbol_line(sq, 0.18, 0.35, 0.82, 0.35);
  } else if (c == "angularity") {
    symbol_line(sq, 0.15, 0.25, 0.85, 0.25);
    symbol_line(sq, 0.15, 0.25, 0.7, 0.75);
  } else if (c == "perpendicularity") {
    symbol_line(sq, 0.15, 0.25, 0.85, 0.25);
    symbol_line(sq, 0.5, 0.25, 0.5, 0.8);
  } else if (c == "parallelism") {
    symbol_line(sq, 0.3, 0.2, 0.5, 0.8);
    symbol_line(sq, 0.55, 0.2, 0.75, 0.8);
  } else if (c == "position") {
    symbol_circle(sq, 0.5, 0.5, 0.22);
    symbol_line(sq, 0.15, 0.5, 0.85, 0.5);
    symbol_line(sq, 0.5, 0.15, 0.5, 0.85);
  } else if (c == "concentricity") {
    symbol_circle(sq, 0.5, 0.5, 0.3);
    symbol_circle(sq, 0.5, 0.5, 0.14);
  } else if (c == "symmetry") {
    symbol_line(sq, 0.3, 0.7, 0.7, 0.7);
    symbol_line(sq, 0.15, 0.5, 0.85, 0.5);
    symbol_line(sq, 0.3, 0.3, 0.7, 0.3);
  } else if (c == "circular_runout") {
    symbol_arrow(sq, 0.2, 0.2, 0.8, 0.8);
  } else if (c == "total_runout") {
    symbol_line(sq, 0.12, 0.2, 0.88, 0.2);
    // Both arrows rise from the base stroke at q = 0.2 with the same step, (0.33, 0.65), which
    // keeps them parallel.
    symbol_arrow(sq, 0.22, 0.2, 0.55, 0.85);
    symbol_arrow(sq, 0.48, 0.2, 0.81, 0.85);
  }
  return curves;
}

void plot_gdt_symbols(plot::SheetPlot& plot, const SceneView& view, RecordEnds* ends) {
  const Placement place = placement(view);
  for (const SceneGdt& symbol : view.gdt) {
    plot_gdt_symbol(plot, place, symbol);
    // Closed for a skipped symbol too. plot_sheet takes the position in ends as the symbol's
    // index, so a missing entry would hand later ink to the wrong symbol.
    if (ends) ends->close(plot);
  }
}

}  // namespace kelvo::drawing
