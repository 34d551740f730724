/*
 * Supplies the plane geometry for a hooked beam: whether its rectangular footprint lies on a face,
 * the closed loop through a list of points, the beam's side outline, and the strain from bending
 * it by the height of its hook.
 */
#include "feature/footprint_geometry.hpp"

#include <cmath>

#include "feature/dowel_layout.hpp"

namespace kelvo::feature {
namespace footprint_geometry_detail {

constexpr double kCornerInset = 1e-6;  // mm: the corners tested just inside the footprint's edges
constexpr int kGridCells = 16;
constexpr double kSquareAngle = 89.999999999;  // degrees from which a face has no run along the beam
constexpr double kLeastRun = 1e-9;              // mm: a shorter run is none
constexpr double kDegree = 3.141592653589793 / 180;

// s and t run from 0 to 1 across the footprint, with 0.5 and 0.5 at its centre.
Vec2 sample(const Footprint& f, double s, double t) {
  const double a = (s - 0.5) * f.size_a;
  const double b = (t - 0.5) * f.size_b;
  return {f.centre.x + a * f.axis_a.x + b * f.axis_b.x, f.centre.y + a * f.axis_a.y + b * f.axis_b.y};
}

// How far along the beam a face standing `hook` proud at `angle` from the beam's axis runs.
double run_along_beam(double hook, double angle) {
  if (angle >= kSquareAngle) return 0.0;
  // A hook 1 mm proud at 45 degrees runs 1 mm along the beam; at 30 degrees it runs about 1.73 mm.
  const double run = hook / std::tan(angle * kDegree);
  return run < kLeastRun ? 0.0 : run;
}

}  // namespace footprint_geometry_detail

// Tests the four corners first, then the centres of a 16 by 16 grid, and stops at the first point
// off the face. `off` receives that point and is left alone when the footprint is covered. Both
// sizes must be above zero, since the inset is divided by them.
bool footprint_covered(const FaceRegion2d& region, const Footprint& footprint, Vec2& off) {
  using namespace footprint_geometry_detail;
  const double low_a = kCornerInset / footprint.size_a, high_a = 1 - low_a;
  const double low_b = kCornerInset / footprint.size_b, high_b = 1 - low_b;
  const auto on_face = [&](double s, double t) {
    const Vec2 p = sample(footprint, s, t);
    if (region_contains(region, p)) return true;
    off = p;
    return false;
  };
  for (const auto& [s, t] : {std::pair{low_a, low_b}, std::pair{high_a, low_b}, std::pair{high_a, high_b},
                             std::pair{low_a, high_b}}) {
    if (!on_face(s, t)) return false;
  }
  const double step = 1.0 / kGridCells;
  for (int i = 0; i < kGridCells; ++i) {
    for (int j = 0; j < kGridCells; ++j) {
      if (!on_face((i + 0.5) * step, (j + 0.5) * step)) return false;
    }
  }
  return true;
}

std::vector<CurveGeometry> polygon_loop(const std::vector<Vec2>& points) {
  std::vector<CurveGeometry> loop;
  loop.reserve(points.size());
  // The index wraps round, so the last line returns to the first point and closes the loop.
  for (std::size_t i = 0; i < points.size(); ++i) loop.push_back(line_geometry(points[i], points[(i + 1) % points.size()]));
  return loop;
}

// With length 20, hook 1 and both angles at 45 degrees, the slopes take 1 mm each: the beam bends
// over 18 mm, the hook peaks at 19 and `needed` is 2. A retaining angle of 90 degrees takes no
// length and leaves a square catch.
HookProfile hook_profile(double length, double thickness, double hook, double insert_angle, double retain_angle) {
  using namespace footprint_geometry_detail;
  const double lead = run_along_beam(hook, insert_angle);
  const double retain = run_along_beam(hook, retain_angle);
  HookProfile profile;
  profile.needed = lead + retain;
  profile.tip_start = length - lead;
  profile.bend_length = length - lead - retain;
  profile.fits = profile.bend_length > kLeastRun;
  const double side = thickness / 2;
  // The outline is filled in even when `fits` is false, so a caller has to check that flag before
  // using it.
  profile.outline = {{-side, 0},
                     {side, 0},
                     {side, profile.bend_length},
                     {side + hook, profile.tip_start},
                     {side, length},
                     {-side, length}};
  return profile;
}

// This is the strain at the root of a cantilever whose end is pushed aside by the hook's height.
// Thickness 2, hook 1 and length 20 give 0.0075; halving the length makes it four times as great.
double beam_strain(double thickness, double hook, double length) { return thickness * 1.5 * hook / (length * length); }

}  // namespace kelvo::feature
