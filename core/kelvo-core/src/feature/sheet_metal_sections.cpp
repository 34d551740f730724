/*
 * Draws closed outlines for sheet metal work as lines and arcs, and extrudes them. In the bend,
 * flange and jog outlines the sheet starts at x = 0 with its faces on y = 0 and y = -t, and bends
 * towards +y about the centre (0, r). The order of curves in a loop matters, because callers list
 * side names in the same order, as rebend_body does.
 */
#include "feature/sheet_metal_sections.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "kernel/extrusion.hpp"

namespace kelvo::feature {
namespace sheet_metal_sections_detail {

constexpr double kQuarterTurn = std::numbers::pi / 2;

Section loop_of(std::vector<CurveGeometry> curves) {
  Section section;
  section.outer = std::move(curves);
  return section;
}

}  // namespace sheet_metal_sections_detail

// A point turned by a on radius R lies at (R sin a, r - R cos a). With t = 2, r = 3 and a quarter
// turn the outer arc ends at (5, 3) and the inner one at (3, 3).
Section bend_zone_section(double t, double r, double angle) {
  using namespace sheet_metal_sections_detail;
  const double s = std::sin(angle), c = std::cos(angle);
  const Vec2 centre{0, r};
  const Vec2 outer_end{(r + t) * s, r - (r + t) * c};
  const Vec2 inner_end{r * s, r - r * c};
  return loop_of(
      {line_geometry({0, 0}, {0, -t}), arc_geometry(centre, r + t, -kQuarterTurn, angle - kQuarterTurn, true),
       line_geometry(outer_end, inner_end), arc_geometry(centre, r, -kQuarterTurn, angle - kQuarterTurn, false)});
}

Section rectangle_section(double x0, double x1, double y0, double y1) {
  using namespace sheet_metal_sections_detail;
  return loop_of({line_geometry({x0, y0}, {x1, y0}), line_geometry({x1, y0}, {x1, y1}),
                  line_geometry({x1, y1}, {x0, y1}), line_geometry({x0, y1}, {x0, y0})});
}

// A pie slice of radius b about (0, a), opening from straight down. With a equal to the bend
// radius it shares the bend's centre, so a b beyond the outer radius reaches right through the
// arc.
Section sector_section(double a, double angle, double b) {
  using namespace sheet_metal_sections_detail;
  const Vec2 centre{0, a};
  const double end_angle = angle - kQuarterTurn;
  return loop_of({line_geometry(centre, {0, a - b}), arc_geometry(centre, b, -kQuarterTurn, end_angle, true),
                  line_geometry({b * std::cos(end_angle), a + b * std::sin(end_angle)}, centre)});
}

// The bend zone with a flat leg added along its end direction. Thickness 1, radius 2, a quarter
// turn and length 10 put the outer side from (3, 2) to (3, 12) and the inner from (2, 2) to (2,
// 12).
Section flange_section_profile(double thickness, double radius, double angle, double flat_length) {
  using namespace sheet_metal_sections_detail;
  const double s = std::sin(angle), c = std::cos(angle);
  const double outer = radius + thickness;
  const Vec2 centre{0, radius};
  const Vec2 outer_bend_end{outer * s, radius - outer * c};
  const Vec2 outer_free{outer_bend_end.x + flat_length * c, outer_bend_end.y + flat_length * s};
  const Vec2 inner_bend_end{radius * s, radius - radius * c};
  const Vec2 inner_free{inner_bend_end.x + flat_length * c, inner_bend_end.y + flat_length * s};
  return loop_of({line_geometry({0, 0}, {0, -thickness}),
                  arc_geometry(centre, outer, -kQuarterTurn, angle - kQuarterTurn, true),
                  line_geometry(outer_bend_end, outer_free), line_geometry(outer_free, inner_free),
                  line_geometry(inner_free, inner_bend_end),
                  arc_geometry(centre, radius, -kQuarterTurn, angle - kQuarterTurn, false)});
}

Section relief_notch_profile(double depth, double overshoot, bool round, double a, double b) {
  using namespace sheet_metal_sections_detail;
  if (!round) {
    return loop_of({line_geometry({overshoot, b}, {-depth, b}), line_geometry({-depth, b}, {-depth, a}),
                    line_geometry({-depth, a}, {overshoot, a}), line_geometry({overshoot, a}, {overshoot, b})});
  }
  // The centre sits r short of the full depth, so the half circle's deepest point is at -depth:
  // depth 5 between 0 and 4 gives r = 2, centre (-3, 2) and a bottom at x = -5. The straight sides
  // need r below depth + overshoot, or they would run backwards.
  const double r = (b - a) / 2;
  const Vec2 centre{r - depth, (a + b) / 2};
  return loop_of({line_geometry({overshoot, b}, {centre.x, b}),
                  arc_geometry(centre, r, kQuarterTurn, 3 * kQuarterTurn, true),
                  line_geometry({centre.x, a}, {overshoot, a}), line_geometry({overshoot, a}, {overshoot, b})});
}

Section corner_notch_section(double depth, double qb, double y_far, double x_far, bool round) {
  using namespace sheet_metal_sections_detail;
  const double low = qb - depth;
  if (!round) {
    return loop_of({line_geometry({-depth, low}, {x_far, low}), line_geometry({x_far, low}, {x_far, y_far}),
                    line_geometry({x_far, y_far}, {-depth, y_far}), line_geometry({-depth, y_far}, {-depth, low})});
  }
  // The arc about (0, qb) replaces the corner at (-depth, low): depth 3 and qb 10 take it from
  // (-3, 10) to (0, 7). It comes last so that the first four curves match the same names as in the
  // square notch.
  return loop_of({line_geometry({0, low}, {x_far, low}), line_geometry({x_far, low}, {x_far, y_far}),
                  line_geometry({x_far, y_far}, {-depth, y_far}), line_geometry({-depth, y_far}, {-depth, qb}),
                  arc_geometry({0, qb}, depth, 2 * kQuarterTurn, 3 * kQuarterTurn, true)});
}

std::vector<std::string> corner_notch_names(bool round) {
  std::vector<std::string> names{"relief:second", "relief:beyond-second", "relief:beyond-first", "relief:first"};
  if (round) names.emplace_back("relief:back");
  return names;
}

// The points must go round the outline in order; the last side closes back to the first point.
Section quad_section(const std::array<Vec2, 4>& points) {
  using namespace sheet_metal_sections_detail;
  return loop_of({line_geometry(points[0], points[1]), line_geometry(points[1], points[2]),
                  line_geometry(points[2], points[3]), line_geometry(points[3], points[0])});
}

// Two opposite bends with a straight run between them, which leave the sheet level again but
// raised by height. With t = 1, r = 2, a quarter turn and run 10, reach is 5 and height is 15.
Section jog_section(double t, double r, double angle, double run) {
  using namespace sheet_metal_sections_detail;
  const double s = std::sin(angle), c = std::cos(angle);
  const double reach = run * c + (2 * r + t) * s;
  const double height = (2 * r + t) * (1 - c) + run * s;
  const Vec2 first_axis{0, r};
  // The second bend curves back, so its centre lies on the other side of the sheet: the face that
  // has radius r + t in the first bend has r in this one.
  const Vec2 second_axis{reach, height - r - t};
  const Vec2 outer_run_start{(r + t) * s, r - (r + t) * c};
  const Vec2 outer_run_end{outer_run_start.x + run * c, outer_run_start.y + run * s};
  const Vec2 inner_run_start{r * s, r - r * c};
  const Vec2 inner_run_end{inner_run_start.x + run * c, inner_run_start.y + run * s};
  return loop_of({line_geometry({0, 0}, {0, -t}),
                  arc_geometry(first_axis, r + t, -kQuarterTurn, angle - kQuarterTurn, true),
                  line_geometry(outer_run_start, outer_run_end),
                  arc_geometry(second_axis, r, kQuarterTurn, angle + kQuarterTurn, false),
                  line_geometry({reach, height - t}, {reach, height}),
                  arc_geometry(second_axis, r + t, kQuarterTurn, angle + kQuarterTurn, true),
                  line_geometry(inner_run_end, inner_run_start),
                  arc_geometry(first_axis, r, -kQuarterTurn, angle - kQuarterTurn, false)});
}

kernel::Solid extrude_section(const PlaneFrame& frame, kernel::KernelError& error, Section section, double from,
                              double to, kernel::NamingHistory* history) {
  section.frame = frame;
  return kernel::make_prism_impl(section, from, to, error, history);
}

}  // namespace kelvo::feature
