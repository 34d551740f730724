// Dimensions as lines, open arrowheads and horizontal labels: linear, radial and diameter,
// angular and ordinate. A receiving program sees ink, never a dimension it could re-measure.
#include <cmath>
#include <numbers>

#include "drawing/dimension_label.hpp"
#include "drawing/sheet_plotting.hpp"
#include "plot_ink.hpp"

namespace kelvo::drawing {
namespace {

using namespace ink;

constexpr double kDimensionArrowLength = 2.5;
constexpr double kDimensionArrowHalfAngle = std::numbers::pi / 12.0;

// The scene's dimension as the label rules read it: the same fields.
DimensionLabel label_record(const SceneDimension& d) {
  return DimensionLabel{d.kind,  d.x,     d.y,     d.points,    d.value, d.dangling, d.tolerance_type,
                        d.upper, d.lower, d.designation, d.precision, d.units, d.dual_units};
}

bool is_ordinate_kind(const std::string& kind) { return kind == "ordinate_x" || kind == "ordinate_y"; }

void dimension_arrow(plot::SheetPlot& plot, Vec2 tip, Vec2 from) {
  const Vec2 d = sub(tip, from);
  const double size = length(d);
  arrowhead(plot, plot::pens::dimension, tip, mul(d, 1.0 / size), kDimensionArrowLength, kDimensionArrowHalfAngle, false);
}

void plot_label(plot::SheetPlot& plot, const Placement& place, const SceneDimension& dimension) {
  const Vec2 placement_point{dimension.x, dimension.y};
  if (!finite(placement_point)) return;
  const bool highlight = dimension.dangling || !dimension.value.has_value();
  Vec2 at = place.at(placement_point);
  at.y += 0.8;
  const DimensionText label = dimension_label_text(label_record(dimension));
  if (!label.stacked) {
    text(plot, plot::TextStyle::dimension, highlight, at, 1, false, label.text);
    return;
  }
  const plot::TextStyle style = label.reduced ? plot::TextStyle::small : plot::TextStyle::dimension;
  const double h = plot::text_height(style);
  if (!label.text.empty()) {
    text(plot, plot::TextStyle::dimension, highlight, {at.x - 0.3, at.y}, 2, false, label.text);
    at.x += 0.3;
  }
  if (label.reduced) at.y += 1.7 - h - 0.2;
  text(plot, style, highlight, {at.x, at.y + h + 0.4}, 0, false, label.upper);
  text(plot, style, highlight, at, 0, false, label.lower);
}

void plot_angular(plot::SheetPlot& plot, const Placement& place, const AngularLayout& layout) {
  const double scale = std::isfinite(place.scale) && place.scale > 0.0 ? place.scale : 1.0;
  const double radius = layout.radius * scale;
  CurveGeometry arc;
  arc.kind = CurveGeometryKind::arc;
  arc.center = place.at(layout.vertex);
  arc.radius = radius;
  arc.start_angle = layout.start_angle;
  arc.end_angle = layout.end_angle;
  plot::PlotCurve drawn;
  drawn.pen = plot::pens::dimension;
  drawn.curve = arc;
  plot.curves.push_back(drawn);
  for (const auto& [from, to] : layout.extensions) view_line(plot, place, plot::pens::dimension, from, to, false);
  if ((layout.end_angle - layout.start_angle) * radius > 5.0) {
    const double a0 = layout.start_angle, a1 = layout.end_angle;
    arrowhead(plot, plot::pens::dimension, place.at(layout.arc_start), {std::sin(a0), -std::cos(a0)}, kDimensionArrowLength,
              kDimensionArrowHalfAngle, false);
    arrowhead(plot, plot::pens::dimension, place.at(layout.arc_end), {-std::sin(a1), std::cos(a1)}, kDimensionArrowLength,
              kDimensionArrowHalfAngle, false);
  }
}

void plot_linear(plot::SheetPlot& plot, const Placement& place, const SceneDimension& dimension,
                 const LinearLayout& layout) {
  const Vec2 p0 = place.at(layout.first), p1 = place.at(layout.second);
  if (layout.radial) {
    line(plot, plot::pens::dimension, p0, p1, false);
    line(plot, plot::pens::dimension, p1, place.at({dimension.x, dimension.y}), false);
    const double a = length(sub(p1, p0));
    const bool diameter = dimension.kind == "diameter";
    if (diameter ? a > 5.0 : a > 2.5) dimension_arrow(plot, p1, p0);
    if (diameter && a > 5.0) dimension_arrow(plot, p0, p1);
    return;
  }
  const Vec2 f0 = place.at(layout.first_foot), f1 = place.at(layout.second_foot);
  line(plot, plot::pens::dimension, p0, f0, false);
  line(plot, plot::pens::dimension, p1, f1, false);
  line(plot, plot::pens::dimension, f0, f1, false);
  // A line too short for two arrowheads inside its extension lines gets none.
  if (length(sub(f1, f0)) > 5.0) {
    dimension_arrow(plot, f1, f0);
    dimension_arrow(plot, f0, f1);
  }
}

}  // namespace

LinearLayout linear_layout(const SceneDimension& dimension) {
  LinearLayout layout;
  const std::string& kind = dimension.kind;
  if (kind == "angular" || is_ordinate_kind(kind) || dimension.points.size() < 2) return layout;
  const Vec2 p0 = dimension.points[0], p1 = dimension.points[1], at{dimension.x, dimension.y};
  if (!finite(p0) || !finite(p1) || !finite(at)) return layout;
  layout.first = p0;
  layout.second = p1;
  layout.valid = true;
  if (kind == "radial" || kind == "diameter") {
    layout.first_foot = p1;
    layout.second_foot = at;
    layout.radial = true;
    return layout;
  }
  const Vec2 d = kind == "horizontal" ? Vec2{1.0, 0.0} : kind == "vertical" ? Vec2{0.0, 1.0} : sub(p1, p0);
  const double m = length(d);
  if (!(m > 0.0)) {
    layout.first_foot = at;
    layout.second_foot = at;
    return layout;
  }
  const Vec2 n{-d.y / m, d.x / m};
  const auto foot = [&](Vec2 p) {
    const double k = (at.x - p.x) * n.x + (at.y - p.y) * n.y;
    return add(p, mul(n, k));
  };
  layout.first_foot = foot(p0);
  layout.second_foot = foot(p1);
  return layout;
}

AngularLayout angular_layout(const SceneDimension& dimension) {
  AngularLayout layout;
  if (dimension.kind != "angular" || dimension.points.size() < 3 || dimension.dangling || !dimension.value ||
      !std::isfinite(*dimension.value)) {
    return layout;
  }
  const Vec2 v = dimension.points[0], p1 = dimension.points[1], p2 = dimension.points[2], at{dimension.x, dimension.y};
  if (!finite(v) || !finite(p1) || !finite(p2) || !finite(at)) return layout;
  const double r = length(sub(at, v));
  const double r1 = length(sub(p1, v)), r2 = length(sub(p2, v));
  if (!(r > 1e-9) || !(r1 > 1e-9) || !(r2 > 1e-9)) return layout;
  const Vec2 l1 = sub(p1, v), l2 = sub(p2, v);
  // Always the angle between the legs that is at most a half turn; the placement sets only the radius.
  const bool turning_left = l1.x * l2.y - l1.y * l2.x > 0.0;
  double a0 = turning_left ? std::atan2(l1.y, l1.x) : std::atan2(l2.y, l2.x);
  double a1 = turning_left ? std::atan2(l2.y, l2.x) : std::atan2(l1.y, l1.x);
  if (a0 > a1) a1 += 2.0 * std::numbers::pi;
  layout.vertex = v;
  layout.radius = r;
  layout.start_angle = a0;
  layout.end_angle = a1;
  layout.arc_start = {v.x + r * std::cos(a0), v.y + r * std::sin(a0)};
  layout.arc_end = {v.x + r * std::cos(a1), v.y + r * std::sin(a1)};
  for (const auto& [p, leg] : {std::pair{p1, r1}, std::pair{p2, r2}}) {
    if (r > leg) layout.extensions.push_back({p, add(v, mul(sub(p, v), r / leg))});
  }
  layout.valid = true;
  return layout;
}

OrdinateLeader ordinate_leader(const SceneDimension& dimension) {
  OrdinateLeader leader;
  if (!is_ordinate_kind(dimension.kind) || dimension.points.size() < 2) return leader;
  const Vec2 c = dimension.points[1], p{dimension.x, dimension.y};
  if (!finite(c) || !finite(p)) return leader;
  if (dimension.kind == "ordinate_x") {
    leader.points[1] = {c.x, c.y + 0.6 * (p.y - c.y)};
    leader.points[2] = {p.x, c.y + 0.8 * (p.y - c.y)};
  } else {
    leader.points[1] = {c.x + 0.6 * (p.x - c.x), c.y};
    leader.points[2] = {c.x + 0.8 * (p.x - c.x), p.y};
  }
  leader.points[0] = c;
  leader.points[3] = p;
  leader.valid = true;
  return leader;
}

void plot_dimensions(plot::SheetPlot& plot, const SceneView& view) {
  const Placement place = placement(view);
  for (const SceneDimension& dimension : view.dimensions) {
    ++plot.counters.dimensions;
    plot_label(plot, place, dimension);
    if (dimension.kind == "angular") {
      const AngularLayout layout = angular_layout(dimension);
      if (layout.valid) plot_angular(plot, place, layout);
    } else if (is_ordinate_kind(dimension.kind)) {
      const OrdinateLeader leader = ordinate_leader(dimension);
      if (!leader.valid) continue;
      for (int i = 0; i < 3; ++i) view_line(plot, place, plot::pens::dimension, leader.points[i], leader.points[i + 1], false);
    } else {
      const LinearLayout layout = linear_layout(dimension);
      if (layout.valid) plot_linear(plot, place, dimension, layout);
    }
  }
}

}  // namespace kelvo::drawing
