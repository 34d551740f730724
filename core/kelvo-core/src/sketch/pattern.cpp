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
