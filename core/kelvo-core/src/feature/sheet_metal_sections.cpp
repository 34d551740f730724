#include "feature/sheet_metal_sections.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "kernel/extrusion.hpp"

namespace kelvo::feature {
namespace sheet_metal_sections_detail {

constexpr double kQuarterTurn = std::numbers::pi / 2;

CurveGeometry line(Vec2 from, Vec2 to) {
  CurveGeometry curve;
  curve.kind = CurveGeometryKind::line;
  curve.start = from;
  curve.end = to;
  return curve;
}

// Stored counter-clockwise from `from` to `to`; run backward when `forward` is false.
CurveGeometry arc(Vec2 centre, double radius, double from, double to, bool forward) {
  CurveGeometry curve;
  curve.kind = CurveGeometryKind::arc;
  curve.center = centre;
  curve.radius = radius;
  curve.start_angle = from;
  curve.end_angle = to;
  curve.forward = forward;
  return curve;
}

Section loop_of(std::vector<CurveGeometry> curves) {
  Section section;
  section.outer = std::move(curves);
  return section;
}

}  // namespace sheet_metal_sections_detail

Section bend_zone_section(double t, double r, double angle) {
  using namespace sheet_metal_sections_detail;
  const double s = std::sin(angle), c = std::cos(angle);
  const Vec2 centre{0, r};
  const Vec2 outer_end{(r + t) * s, r - (r + t) * c};
  const Vec2 inner_end{r * s, r - r * c};
  return loop_of({line({0, 0}, {0, -t}), arc(centre, r + t, -kQuarterTurn, angle - kQuarterTurn, true),
                  line(outer_end, inner_end), arc(centre, r, -kQuarterTurn, angle - kQuarterTurn, false)});
}

Section rectangle_section(double x0, double x1, double y0, double y1) {
  using namespace sheet_metal_sections_detail;
  return loop_of({line({x0, y0}, {x1, y0}), line({x1, y0}, {x1, y1}), line({x1, y1}, {x0, y1}), line({x0, y1}, {x0, y0})});
}

Section sector_section(double a, double angle, double b) {
  using namespace sheet_metal_sections_detail;
  const Vec2 centre{0, a};
  const double end_angle = angle - kQuarterTurn;
  return loop_of({line(centre, {0, a - b}), arc(centre, b, -kQuarterTurn, end_angle, true),
                  line({b * std::cos(end_angle), a + b * std::sin(end_angle)}, centre)});
}

Section flange_section_profile(double thickness, double radius, double angle, double flat_length) {
  using namespace sheet_metal_sections_detail;
  const double s = std::sin(angle), c = std::cos(angle);
  const double outer = radius + thickness;
  const Vec2 centre{0, radius};
  const Vec2 outer_bend_end{outer * s, radius - outer * c};
  const Vec2 outer_free{outer_bend_end.x + flat_length * c, outer_bend_end.y + flat_length * s};
  const Vec2 inner_bend_end{radius * s, radius - radius * c};
  const Vec2 inner_free{inner_bend_end.x + flat_length * c, inner_bend_end.y + flat_length * s};
  return loop_of({line({0, 0}, {0, -thickness}), arc(centre, outer, -kQuarterTurn, angle - kQuarterTurn, true),
                  line(outer_bend_end, outer_free), line(outer_free, inner_free), line(inner_free, inner_bend_end),
                  arc(centre, radius, -kQuarterTurn, angle - kQuarterTurn, false)});
}

Section relief_notch_profile(double depth, double overshoot, bool round, double a, double b) {
  using namespace sheet_metal_sections_detail;
  if (!round) {
    return loop_of({line({overshoot, b}, {-depth, b}), line({-depth, b}, {-depth, a}), line({-depth, a}, {overshoot, a}),
                    line({overshoot, a}, {overshoot, b})});
  }
  const double r = (b - a) / 2;
  const Vec2 centre{r - depth, (a + b) / 2};
  return loop_of({line({overshoot, b}, {centre.x, b}), arc(centre, r, kQuarterTurn, 3 * kQuarterTurn, true),
                  line({centre.x, a}, {overshoot, a}), line({overshoot, a}, {overshoot, b})});
}

kernel::Solid extrude_section(const PlaneFrame& frame, kernel::KernelError& error, Section section, double from,
                              double to, kernel::NamingHistory* history) {
  section.frame = frame;
  return kernel::make_prism_impl(section, from, to, error, history);
}

}  // namespace kelvo::feature
