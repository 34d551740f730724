// Dimensions as lines, open arrowheads and labels: linear, radial and diameter, angular and
// ordinate. A receiving program sees ink, never a dimension it could re-measure.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "drawing/dimension_label.hpp"
#include "drawing/sheet_plotting.hpp"
#include "plot/pdf_writer.hpp"
#include "plot_ink.hpp"

namespace kelvo::drawing {
namespace {

using namespace ink;

constexpr double kDimensionArrowLength = 2.5;
constexpr double kDimensionArrowHalfAngle = std::numbers::pi / 12.0;

bool is_ordinate_kind(const std::string& kind) { return kind == "ordinate_x" || kind == "ordinate_y"; }

void dimension_arrow(plot::SheetPlot& plot, Vec2 tip, Vec2 from) {
  const Vec2 d = sub2(tip, from);
  const double size = length2(d);
  arrowhead(plot, plot::pens::dimension, tip, scale2(d, 1.0 / size), kDimensionArrowLength, kDimensionArrowHalfAngle, false);
}

// One text of a label in the label's own frame: u along the baseline, v up, the origin on the
// dimension line.
struct LabelPiece {
  plot::TextStyle style = plot::TextStyle::dimension;
  Vec2 offset{};
  std::uint8_t align = 0;
  std::string words;
};

// A label's texts and the box they fill, in its frame. The box reaches a quarter of a text's
// height below its baseline and four fifths above, where the glyphs of a sheet's font end.
struct Label {
  std::vector<LabelPiece> pieces;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  bool highlight = false;
};

Label dimension_label(const SceneDimension& dimension) {
  Label label;
  label.highlight = dimension.dangling || !dimension.value.has_value();
  const DimensionText text = dimension_label_text(dimension);
  const auto add_piece = [&](plot::TextStyle style, Vec2 offset, std::uint8_t align, std::string words) {
    const double h = plot::text_height(style);
    const double w = plot::pdf_text_width(words, h);
    const double left = align == 1 ? offset.x - w / 2.0 : align == 2 ? offset.x - w : offset.x;
    const bool first = label.pieces.empty();
    label.u0 = first ? left : std::min(label.u0, left);
    label.u1 = first ? left + w : std::max(label.u1, left + w);
    label.v0 = first ? offset.y - 0.25 * h : std::min(label.v0, offset.y - 0.25 * h);
    label.v1 = first ? offset.y + 0.8 * h : std::max(label.v1, offset.y + 0.8 * h);
    label.pieces.push_back({style, offset, align, std::move(words)});
  };
  if (!text.stacked) {
    add_piece(plot::TextStyle::dimension, {0.0, 0.0}, 1, text.text);
    return label;
  }
  const plot::TextStyle style = text.reduced ? plot::TextStyle::small : plot::TextStyle::dimension;
  const double h = plot::text_height(style);
  Vec2 at{0.0, 0.0};
  if (!text.text.empty()) {
    add_piece(plot::TextStyle::dimension, {-0.3, 0.0}, 2, text.text);
    at.x += 0.3;
  }
  if (text.reduced) at.y += 1.7 - h - 0.2;
  add_piece(style, {at.x, at.y + h + 0.4}, 0, text.upper);
  add_piece(style, at, 0, text.lower);
  return label;
}

Vec2 turned(Vec2 p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}

void put_label(plot::SheetPlot& plot, const Label& label, Vec2 origin, double angle) {
  for (const LabelPiece& piece : label.pieces) {
    text(plot, piece.style, label.highlight, add2(origin, turned(piece.offset, angle)), piece.align, false, piece.words,
         angle);
  }
}

// Where a linear line is broken around its label: the span of the line f0 + t (f1 - f0) inside the box.
struct LineBreak {
  bool broken = false;
  double t0 = 0.0;
  double t1 = 0.0;
};

LineBreak break_around(Vec2 f0, Vec2 f1, Vec2 low, Vec2 high) {
  double t0 = 0.0, t1 = 1.0;
  const Vec2 d = sub2(f1, f0);
  const double from[2] = {f0.x, f0.y}, step[2] = {d.x, d.y}, lo[2] = {low.x, low.y}, hi[2] = {high.x, high.y};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(step[k]) < 1e-12) {
      if (from[k] < lo[k] || from[k] > hi[k]) return {};
      continue;
    }
    double a = (lo[k] - from[k]) / step[k], b = (hi[k] - from[k]) / step[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  if (!(t0 < t1)) return {};
  return {true, t0, t1};
}

// Between the line and the lowest ink of a label set above it (a quarter of its lowest text's
// height under that text's baseline), so that no number prints touching its own line.
constexpr double kTextLift = 0.4;
constexpr double kTextClearance = 1.0;  // between a text and the ends of the line broken around it

// From the line to the label's frame, for a label set above it.
double lift_of(const Label& label) { return kTextLift - label.v0; }

// How far an arrowhead's barbs stand off its line, and how far back along it they reach.
const double kBarbRise = kDimensionArrowLength * std::sin(kDimensionArrowHalfAngle);
const double kBarbReach = kDimensionArrowLength * std::cos(kDimensionArrowHalfAngle);

// Where a linear dimension's words stand along its line, from f0 to f1: where they were put,
// lifted clear of the arrowheads' barbs where they reach over one; or, where they would not fit
// between extension lines that come up on their side (or, set on the line, between its
// arrowheads), carried past the nearer end, on the line drawn on under them.
struct Seat {
  Vec2 at;
  double rise = 0.0;  // past the label's own lift
  std::optional<std::pair<Vec2, Vec2>> carried;
};

// `lo` and `hi`: how far the words reach along the line either side of where they are put; `up`:
// the side they are set on (none for words set on the line); `foot_from`: where the first
// extension line starts.
Seat seat_words(Vec2 at, Vec2 foot_from, Vec2 f0, Vec2 f1, double lo, double hi, std::optional<Vec2> up, bool arrows) {
  Seat seat{at};
  const Vec2 d = sub2(f1, f0);
  const double length = length2(d);
  if (!(length > 0.0) || !finite(at)) return seat;
  const Vec2 u = scale2(d, 1.0 / length);
  const double s = dot2(sub2(at, f0), u);
  const double margin = kTextClearance + (!up && arrows ? kBarbReach : 0.0);
  const Vec2 rising = sub2(f0, foot_from);
  const bool lines_come_up = !up || (length2(rising) > 1e-9 && dot2(rising, *up) < 0.0);
  if (lines_come_up && hi - lo + 2.0 * margin > length && (s + lo < margin || s + hi > length - margin)) {
    // From the middle, past the second end: above a vertical line, right of a level one.
    const bool past_second = s >= length / 2.0 - 1e-6;
    const double by = past_second ? length + kTextClearance - (s + lo) : -kTextClearance - (s + hi);
    seat.at = add2(at, scale2(u, by));
    if (up) {
      const double far = past_second ? s + by + hi : s + by + lo;
      seat.carried = std::pair{past_second ? f1 : f0, add2(f0, scale2(u, far))};
    }
    return seat;
  }
  if (up && arrows && (s + lo < kBarbReach || s + hi > length - kBarbReach)) seat.rise = kBarbRise;
  return seat;
}

// The label of a vertical or aligned dimension: turned with its line and set above it, reading from
// the bottom or the right (ISO 129-1); or horizontal, centred on the line, which is broken around it
// (ASME Y14.5). Either way no stroke of the line runs through the words, nor an extension line
// nor an arrowhead: words with no room between them stand past an end.
LineBreak plot_line_label(plot::SheetPlot& plot, Vec2 at, Vec2 p0, Vec2 f0, Vec2 f1, const Label& label, bool asme,
                          bool arrows) {
  const Vec2 d = sub2(f1, f0);
  const double length = length2(d);
  const Vec2 u = length > 0.0 ? scale2(d, 1.0 / length) : Vec2{1.0, 0.0};
  if (!asme) {
    double angle = std::atan2(d.y, d.x);
    if (angle <= -std::numbers::pi / 2.0 + 1e-9) angle += std::numbers::pi;
    if (angle > std::numbers::pi / 2.0 + 1e-9) angle -= std::numbers::pi;
    const bool along = dot2(u, turned({1.0, 0.0}, angle)) > 0.0;
    const Seat seat = seat_words(at, p0, f0, f1, along ? label.u0 : -label.u1, along ? label.u1 : -label.u0,
                                 turned({0.0, 1.0}, angle), arrows);
    put_label(plot, label, add2(seat.at, turned({0.0, lift_of(label) + seat.rise}, angle)), angle);
    if (seat.carried) line(plot, plot::pens::dimension, seat.carried->first, seat.carried->second, false);
    return {};
  }
  const double reach = (std::abs(u.x) * (label.u1 - label.u0) + std::abs(u.y) * (label.v1 - label.v0)) / 2.0;
  const Vec2 seated = seat_words(at, p0, f0, f1, -reach, reach, std::nullopt, arrows).at;
  const Vec2 origin = sub2(seated, {(label.u0 + label.u1) / 2.0, (label.v0 + label.v1) / 2.0});
  put_label(plot, label, origin, 0.0);
  return break_around(f0, f1, {origin.x + label.u0 - kTextClearance, origin.y + label.v0 - kTextClearance},
                      {origin.x + label.u1 + kTextClearance, origin.y + label.v1 + kTextClearance});
}

void plot_label(plot::SheetPlot& plot, const Placement& place, const SceneDimension& dimension) {
  const Vec2 placement_point{dimension.x, dimension.y};
  if (!finite(placement_point)) return;
  const Label label = dimension_label(dimension);
  put_label(plot, label, add2(place.at(placement_point), {0.0, lift_of(label)}), 0.0);
}

// An angle's number stands out past its arc, centred on the line from the vertex through the place
// it was given, where the arc runs through none of it.
void plot_angular_label(plot::SheetPlot& plot, const Placement& place, const SceneDimension& dimension,
                        const AngularLayout& layout) {
  constexpr double kGap = 1.0;
  const Label label = dimension_label(dimension);
  const Vec2 vertex = place.at(layout.vertex), at = place.at({dimension.x, dimension.y});
  const Vec2 out = sub2(at, vertex);
  const double r = length2(out);
  if (!(r > 0.0)) {
    plot_label(plot, place, dimension);
    return;
  }
  const Vec2 u = scale2(out, 1.0 / r);
  const double half_u = (label.u1 - label.u0) / 2.0, half_v = (label.v1 - label.v0) / 2.0;
  const Vec2 centre = add2(vertex, scale2(u, r + kGap + std::abs(u.x) * half_u + std::abs(u.y) * half_v));
  put_label(plot, label, sub2(centre, {(label.u0 + label.u1) / 2.0, (label.v0 + label.v1) / 2.0}), 0.0);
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
                 const LinearLayout& layout, bool asme) {
  const Vec2 p0 = place.at(layout.first), p1 = place.at(layout.second);
  if (layout.radial) {
    line(plot, plot::pens::dimension, p0, p1, false);
    // Words set off the rim stand on a shoulder: the line comes to their near end and runs under
    // them, where a line straight to their middle would cut through their lower corner.
    const Vec2 at = place.at({dimension.x, dimension.y});
    const Label words = dimension_label(dimension);
    const double near = p1.x > at.x ? at.x + words.u1 : at.x + words.u0;
    const double far = p1.x > at.x ? at.x + words.u0 : at.x + words.u1;
    if ((p1.x - near) * (p1.x - at.x) > 0.0) {
      line(plot, plot::pens::dimension, p1, {near, at.y}, false);
      line(plot, plot::pens::dimension, {near, at.y}, {far, at.y}, false);
    } else {
      // Come down onto the words from above, the line stops at their top, which they hang from.
      const double top = at.y + lift_of(words) + words.v1 + kTextLift;
      const Vec2 end = p1.y > top && p1.y - at.y > 1e-9 ? add2(p1, scale2(sub2(at, p1), (p1.y - top) / (p1.y - at.y)))
                                                        : at;
      line(plot, plot::pens::dimension, p1, end, false);
    }
    const double a = length2(sub2(p1, p0));
    plot_label(plot, place, dimension);
    const bool diameter = dimension.kind == "diameter";
    if (diameter ? a > 5.0 : a > 2.5) dimension_arrow(plot, p1, p0);
    if (diameter && a > 5.0) dimension_arrow(plot, p0, p1);
    return;
  }
  const Vec2 f0 = place.at(layout.first_foot), f1 = place.at(layout.second_foot);
  line(plot, plot::pens::dimension, p0, f0, false);
  line(plot, plot::pens::dimension, p1, f1, false);
  const Vec2 at = place.at({dimension.x, dimension.y});
  const bool along_line = (dimension.kind == "vertical" || dimension.kind == "aligned" || dimension.edge_on) &&
                          length2(sub2(f1, f0)) > 0.0;
  // A line too short for two arrowheads inside its extension lines gets none.
  const bool arrows = length2(sub2(f1, f0)) > 5.0;
  if (!along_line) {
    const Label label = dimension_label(dimension);
    const bool rightward = f1.x >= f0.x;
    const Seat seat = seat_words(at, p0, f0, f1, rightward ? label.u0 : -label.u1, rightward ? label.u1 : -label.u0,
                                 Vec2{0.0, 1.0}, arrows);
    if (finite(at)) put_label(plot, label, add2(seat.at, {0.0, lift_of(label) + seat.rise}), 0.0);
    line(plot, plot::pens::dimension, f0, f1, false);
    if (seat.carried) line(plot, plot::pens::dimension, seat.carried->first, seat.carried->second, false);
  } else {
    const LineBreak gap = plot_line_label(plot, at, p0, f0, f1, dimension_label(dimension), asme, arrows);
    if (!gap.broken) {
      line(plot, plot::pens::dimension, f0, f1, false);
    } else {
      const Vec2 d = sub2(f1, f0);
      if (gap.t0 > 0.0) line(plot, plot::pens::dimension, f0, add2(f0, scale2(d, gap.t0)), false);
      if (gap.t1 < 1.0) line(plot, plot::pens::dimension, add2(f0, scale2(d, gap.t1)), f1, false);
    }
  }
  if (arrows) {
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
  if (kind == "radial" || (kind == "diameter" && !dimension.edge_on)) {
    layout.first_foot = p1;
    layout.second_foot = at;
    layout.radial = true;
    return layout;
  }
  const Vec2 d = kind == "horizontal" ? Vec2{1.0, 0.0} : kind == "vertical" ? Vec2{0.0, 1.0} : sub2(p1, p0);
  const double m = length2(d);
  if (!(m > 0.0)) {
    layout.first_foot = at;
    layout.second_foot = at;
    return layout;
  }
  const Vec2 n{-d.y / m, d.x / m};
  const auto foot = [&](Vec2 p) {
    const double k = (at.x - p.x) * n.x + (at.y - p.y) * n.y;
    return add2(p, scale2(n, k));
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
  const double r = length2(sub2(at, v));
  const double r1 = length2(sub2(p1, v)), r2 = length2(sub2(p2, v));
  if (!(r > 1e-9) || !(r1 > 1e-9) || !(r2 > 1e-9)) return layout;
  const Vec2 l1 = sub2(p1, v), l2 = sub2(p2, v);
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
    if (r > leg) layout.extensions.push_back({p, add2(v, scale2(sub2(p, v), r / leg))});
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

void plot_dimensions(plot::SheetPlot& plot, const SceneView& view, bool asme, RecordEnds* ends) {
  const Placement place = placement(view);
  for (const SceneDimension& dimension : view.dimensions) {
    ++plot.counters.dimensions;
    if (dimension.kind == "angular") {
      const AngularLayout layout = angular_layout(dimension);
      if (layout.valid) {
        plot_angular_label(plot, place, dimension, layout);
        plot_angular(plot, place, layout);
      } else {
        plot_label(plot, place, dimension);
      }
    } else if (is_ordinate_kind(dimension.kind)) {
      plot_label(plot, place, dimension);
      const OrdinateLeader leader = ordinate_leader(dimension);
      if (leader.valid) {
        for (int i = 0; i < 3; ++i) {
          view_line(plot, place, plot::pens::dimension, leader.points[i], leader.points[i + 1], false);
        }
      }
    } else {
      const LinearLayout layout = linear_layout(dimension);
      if (layout.valid) {
        plot_linear(plot, place, dimension, layout, asme);
      } else {
        plot_label(plot, place, dimension);
      }
    }
    if (ends) ends->close(plot);
  }
}

}  // namespace kelvo::drawing
