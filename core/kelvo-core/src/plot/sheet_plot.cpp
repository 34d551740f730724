/*
 * Holds the look of a plotted sheet, that is pens, layer names and text heights, and builds,
 * places and measures its curves. The PDF and DXF writers both read pen_style, text_height and
 * fillable, so a change here shows in both outputs. View geometry is brought onto the page by one
 * scale and one shift, through placed; plot_bounds and curve_ends then read curves in whatever
 * coordinates they are given.
 */
#include "plot/sheet_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelvo::plot {
namespace sheet_plot_detail {

// Built on first use, so a plot made by another static's initialiser still finds it, and kept to
// the end: pen_style hands out references into it.
const std::array<PenStyle, 18>& pen_table() {
  // The position is the pen number, so an entry inserted in the middle renumbers the later ones,
  // including those listed for the DXF layers. Each layer must also appear in plot_layer_names.
  // Weights and dashes are in millimetres, the dashes alternating between drawn and blank lengths.
  static const std::array<PenStyle, 18> pens{{
      {"0", 0.35, {}, "CONTINUOUS"},
      {"VISIBLE", 0.5, {}, "CONTINUOUS"},
      {"HIDDEN", 0.25, {4.0, 1.5}, "HIDDEN"},
      {"TANGENT", 0.25, {}, "CONTINUOUS"},
      {"CUT", 0.7, {}, "CONTINUOUS"},
      {"HATCH", 0.18, {}, "CONTINUOUS"},
      {"CENTER", 0.25, {8.0, 1.5, 1.5, 1.5}, "CENTER"},
      {"SECTION", 0.5, {8.0, 1.5, 1.5, 1.5}, "CENTER"},
      {"DIMENSIONS", 0.25, {}, "CONTINUOUS"},
      {"ANNOTATIONS", 0.25, {}, "CONTINUOUS"},
      {"ANNOTATIONS", 0.25, {}, "CONTINUOUS"},
      {"ANNOTATIONS", 0.25, {2.0, 1.5}, "DASHED2"},
      {"TABLE", 0.25, {}, "CONTINUOUS"},
      {"TABLE", 0.5, {}, "CONTINUOUS"},
      {"SECTION", 0.25, {8.0, 1.5, 1.5, 1.5}, "CENTER"},
      {"THIN", 0.25, {}, "CONTINUOUS"},
      {"THIN", 0.25, {4.0, 1.5}, "HIDDEN"},
      {"0", 0.25, {}, "CONTINUOUS"},  // every number past the table
  }};
  return pens;
}

// Scales first and shifts after: point (20, 10) at scale 0.5 from origin (100, 50) lands on (110,
// 55).
Vec2 placed(Vec2 origin, double scale, Vec2 point) {
  return {origin.x + scale * point.x, origin.y + scale * point.y};
}

// A point with one bad coordinate is dropped whole, so NaN or infinity cannot spoil the box.
void add_finite(PageBox& box, double x, double y) {
  if (std::isfinite(x) && std::isfinite(y)) box.add(x, y);
}

}  // namespace sheet_plot_detail

using namespace sheet_plot_detail;

const PenStyle& pen_style(std::uint8_t pen) {
  const auto& pens = pen_table();
  // Pens 0 to 16 index directly; 17 to 255 share the last entry, so any byte is a valid argument.
  return pens[pen < pens.size() - 1 ? pen : pens.size() - 1];
}

const std::vector<std::string>& plot_layer_names() {
  static const std::vector<std::string> names{"0",      "VISIBLE", "HIDDEN",     "TANGENT",     "CUT",   "HATCH",
                                              "CENTER", "SECTION", "DIMENSIONS", "ANNOTATIONS", "TABLE", "THIN"};
  return names;
}

double text_height(TextStyle style) {
  switch (style) {
    case TextStyle::dimension: return 3.4;
    case TextStyle::small:
    case TextStyle::small_cell: return 2.4;
    case TextStyle::annotation: return 3.2;
    case TextStyle::cell:
    case TextStyle::heading: return 2.8;
    case TextStyle::caption: break;
  }
  return 3.0;
}

PlotCurve plot_line(std::uint8_t pen, Vec2 start, Vec2 end, std::uint8_t highlight) {
  return {pen, highlight, line_geometry(start, end)};
}

PlotCurve plot_view_line(Vec2 origin, double scale, std::uint8_t pen, Vec2 a, Vec2 b, std::uint8_t highlight) {
  return plot_line(pen, placed(origin, scale, a), placed(origin, scale, b), highlight);
}

PlotCurve plot_circle(std::uint8_t pen, Vec2 centre, double radius, std::uint8_t highlight) {
  PlotCurve circle{pen, highlight, {}};
  circle.curve.kind = CurveGeometryKind::circle;
  circle.curve.center = centre;
  circle.curve.radius = radius;
  return circle;
}

// The writers read the first point only after this has passed. Fewer than three points enclose no
// area.
bool fillable(const PlotFill& fill) {
  if (fill.points.size() < 3) return false;
  return std::all_of(fill.points.begin(), fill.points.end(),
                     [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Adds two strokes running back from the tip. `direction` points the way the arrow does and should
// have length 1, since it scales the strokes. With tip (10, 0), direction (1, 0), length 3 and 30
// degrees they end at (7.402, -1.5) and (7.402, 1.5).
void add_arrowhead(std::vector<PlotCurve>& curves, std::uint8_t pen, Vec2 tip, Vec2 direction, double length,
                   double half_angle, std::uint8_t highlight) {
  for (const double angle : {half_angle, -half_angle}) {
    const double c = std::cos(angle), s = std::sin(angle);
    const Vec2 turned{c * direction.x - s * direction.y, s * direction.x + c * direction.y};
    curves.push_back(plot_line(pen, tip, {tip.x - length * turned.x, tip.y - length * turned.y}, highlight));
  }
}

// Angles, rotation, knots and weights are carried over unchanged, which an even, positive scale
// permits. Radii take the scale but not the shift.
Curve2d place_curve(const Curve2d& curve, Vec2 origin, double scale) {
  Curve2d moved = curve;
  moved.start = placed(origin, scale, curve.start);
  moved.end = placed(origin, scale, curve.end);
  moved.center = placed(origin, scale, curve.center);
  moved.radius = scale * curve.radius;
  moved.minor_radius = scale * curve.minor_radius;
  for (std::size_t i = 0; i + 1 < moved.poles.size(); i += 2) {
    moved.poles[i] = origin.x + scale * curve.poles[i];
    moved.poles[i + 1] = origin.y + scale * curve.poles[i + 1];
  }
  return moved;
}

// A quick box that may be larger than the drawn curve: an arc counts as its full circle, an
// ellipse as the circle of its major radius at any rotation, and a spline as the box of its poles.
// No curves leave the box as it was made.
PageBox plot_bounds(std::span<const Curve2d> curves) {
  PageBox box;
  for (const Curve2d& curve : curves) {
    switch (curve.kind) {
      case CurveGeometryKind::line:
        add_finite(box, curve.start.x, curve.start.y);
        add_finite(box, curve.end.x, curve.end.y);
        break;
      case CurveGeometryKind::circle:
      case CurveGeometryKind::arc:
      case CurveGeometryKind::ellipse:
        add_finite(box, curve.center.x - curve.radius, curve.center.y - curve.radius);
        add_finite(box, curve.center.x + curve.radius, curve.center.y + curve.radius);
        break;
      case CurveGeometryKind::spline:
        for (std::size_t i = 0; i + 1 < curve.poles.size(); i += 2) add_finite(box, curve.poles[i], curve.poles[i + 1]);
        break;
    }
  }
  return box;
}

CurveEnds curve_ends(const Curve2d& curve) {
  switch (curve.kind) {
    case CurveGeometryKind::line: return {curve.start, curve.end, false};
    case CurveGeometryKind::circle:
    case CurveGeometryKind::ellipse: {
      // A closed curve has no real ends, so one point is returned twice with the flag set.
      const Vec2 at{curve.center.x + curve.radius, curve.center.y};
      return {at, at, true};
    }
    case CurveGeometryKind::arc: {
      constexpr double kTurn = 2.0 * std::numbers::pi;
      // The same turn rule as the PDF arc: 350 to 10 degrees sweeps 20, and a sweep of zero means
      // a closed circle.
      double sweep = std::fmod(curve.end_angle - curve.start_angle, kTurn);
      if (sweep < 0.0) sweep += kTurn;
      const auto at = [&](double angle) {
        return Vec2{curve.center.x + curve.radius * std::cos(angle), curve.center.y + curve.radius * std::sin(angle)};
      };
      if (sweep == 0.0) return {at(curve.start_angle), at(curve.start_angle), true};
      return {at(curve.start_angle), at(curve.start_angle + sweep), false};
    }
    case CurveGeometryKind::spline: {
      const std::size_t points = curve.poles.size() / 2;
      // Too few poles for two ends: the default value is returned, and no pole is read.
      if (points < 2) return {};
      // An open spline is taken to start at its first pole and end at its last, as a clamped one
      // does.
      const Vec2 first{curve.poles[0], curve.poles[1]};
      if (curve.periodic) return {first, first, true};
      return {first, {curve.poles[2 * points - 2], curve.poles[2 * points - 1]}, false};
    }
  }
  return {};
}

}  // namespace kelvo::plot
