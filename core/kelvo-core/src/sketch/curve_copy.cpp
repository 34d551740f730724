/*
 * Picks the sketch adder for the shape's kind and feeds it the shape's numbers, while the
 * construction and centreline flags come from the source curve.
 */
#include "curve_copy.hpp"

#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {

std::optional<std::uint64_t> add_curve_copy(Sketch& sketch, const SketchCurve& source, const SketchCurve& shape) {
  // This has to come first, because the cases below index the list without checking its length.
  if (!tools::has_layout(shape)) return std::nullopt;
  const auto& p = shape.params;
  const bool construction = source.construction;
  std::uint64_t added = 0;
  switch (shape.kind) {
    case CurveKind::point: added = sketch.add_point(p[0], p[1], construction); break;
    case CurveKind::line: added = sketch.add_line(p[0], p[1], p[2], p[3], construction); break;
    case CurveKind::circle: added = sketch.add_circle(p[0], p[1], p[2], construction); break;
    case CurveKind::arc: added = sketch.add_arc(p[0], p[1], p[2], p[3], p[4], construction); break;
    case CurveKind::ellipse: added = sketch.add_ellipse(p[0], p[1], p[2], p[3], p[4], construction); break;
    case CurveKind::spline: {
      const std::size_t n = spline_pole_count(shape);
      const std::size_t k = spline_knot_count(shape);
      if (n == 0) return std::nullopt;
      std::vector<Vec2> poles;
      poles.reserve(n);
      for (std::size_t i = 0; i < n; ++i) poles.push_back(curve_param_point(shape, i));
      // A spline's list holds n poles as x, y pairs, then n weights, then k knots: with n = 4 and
      // k = 2, the weights are at 8 to 11 and the knots at 12 and 13.
      const auto at = [&](std::size_t i) { return p.begin() + static_cast<std::ptrdiff_t>(i); };
      const SplineData& data = *shape.spline;
      added = sketch.add_spline(poles, std::vector<double>(at(2 * n), at(3 * n)),
                                std::vector<double>(at(3 * n), at(3 * n + k)), data.multiplicities, data.degree,
                                data.periodic, construction, data.fit_points, data.fit_parameters, data.fit_tangents);
      break;
    }
  }
  // The adders take the construction flag but not this one, so it is set once the number is known.
  if (source.centerline) sketch.set_centerline(added, true);
  return added;
}

}  // namespace kelvo::sketch
