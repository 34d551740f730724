/*
 * Finds the direction in which a flat region is most spread out, and builds four-sided line loops.
 * The axis comes from area-weighted moments summed over the region's triangles, then moved to its
 * centroid; a region with no area or no preferred direction gets the caller's fallback.
 */
#include "feature/joint_geometry.hpp"

#include <cmath>

namespace kelvo::feature {

Vec2 principal_axis(const FaceRegion2d& region, const Vec2& fallback) {
  double area = 0.0;
  double first_u = 0.0, first_v = 0.0;
  double suu = 0.0, svv = 0.0, suv = 0.0;
  for (const FlatTriangle& t : region) {
    const double a = std::abs((t.c.y - t.a.y) * (t.b.x - t.a.x) - (t.b.y - t.a.y) * (t.c.x - t.a.x)) / 2;
    // Written as a negation so that an area that is not a number is skipped along with a zero one.
    if (!(a > 0.0)) continue;
    const double cu = (t.a.x + t.b.x + t.c.x) / 3;
    const double cv = (t.a.y + t.b.y + t.c.y) / 3;
    area += a;
    first_u += cu * a;
    first_v += cv * a;
    // The triangle's exact second moments about the frame's origin.
    suu += a * (9 * cu * cu + t.a.x * t.a.x + t.b.x * t.b.x + t.c.x * t.c.x) / 12;
    svv += a * (9 * cv * cv + t.a.y * t.a.y + t.b.y * t.b.y + t.c.y * t.c.y) / 12;
    suv += a * (9 * cu * cv + t.a.x * t.a.y + t.b.x * t.b.y + t.c.x * t.c.y) / 12;
  }
  if (!(area > 0.0)) return fallback;
  const double mu = first_u / area;
  const double mv = first_v / area;
  const double var_u = suu / area - mu * mu;
  const double var_v = svv / area - mv * mv;
  const double cov = suv / area - mu * mv;
  double tolerance = std::abs(var_u) + std::abs(var_v);
  if (!(tolerance > 0.0)) return fallback;
  tolerance *= 1e-9;
  // A square or a disc spreads equally every way, and rounding noise would pick its axis. The
  // limit scales with the spread, so the region's size does not matter.
  if (std::abs(var_u - var_v) <= tolerance && std::abs(cov) <= tolerance) return fallback;
  // Direction of greatest variance: variances 1 and 1 with covariance 0.5 give atan2(1, 0) / 2,
  // which is 45 degrees.
  const double angle = std::atan2(2 * cov, var_u - var_v) / 2;
  Vec2 axis{std::cos(angle), std::sin(angle)};
  if (axis.x < 0.0 || (axis.x == 0.0 && axis.y < 0.0)) axis = {-axis.x, -axis.y};
  return axis;
}

std::vector<CurveGeometry> quad_loop(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
  return {line_geometry(p0, p1), line_geometry(p1, p2), line_geometry(p2, p3), line_geometry(p3, p0)};
}

}  // namespace kelvo::feature
