#include "sketch/pattern.hpp"

#include <cmath>

#include "curve_copy.hpp"

namespace kelvo::sketch {

Placement2d pattern_translation(double spacing, double bearing, std::uint64_t instance) {
  const double j = static_cast<double>(instance);
  return translation2d(std::cos(bearing) * spacing * j, std::sin(bearing) * spacing * j);
}

Placement2d pattern_rotation(Vec2 centre, double step_angle, std::uint64_t instance) {
  return rotation2d_about(centre, static_cast<double>(instance) * step_angle);
}

Placement2d pattern_along_path(Vec2 start, Vec2 start_tangent, Vec2 here, Vec2 here_tangent, bool fixed,
                               std::optional<Placement2d>& then) {
  const Placement2d carry = translation2d(here.x - start.x, here.y - start.y);
  if (fixed) return carry;
  then = carry;
  const Vec2 t0 = start_tangent, tj = here_tangent;
  return rotation2d_about(start, std::atan2(t0.x * tj.y - t0.y * tj.x, t0.x * tj.x + t0.y * tj.y));
}

std::optional<std::uint64_t> copy_curve_placed(Sketch& sketch, std::uint64_t curve, const Placement2d& placement) {
  const SketchCurve* found = sketch.find_curve(curve);
  if (!found) return std::nullopt;
  const SketchCurve source = *found;  // the adders may move the curve list
  // Pattern placements are rigid, so the moved shape keeps its radii and handle curvatures as they
  // are, which is what moving the curve itself does.
  SketchCurve shape = source;
  if (!curve_transform(shape, placement)) return std::nullopt;
  return add_curve_copy(sketch, source, shape);
}

}  // namespace kelvo::sketch
