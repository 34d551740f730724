#pragma once
// Small pieces of plane geometry the joints share: the long axis of a flattened face, along which a
// key slides or fingers are laid out, and the closed loop of four straight sides a cross-section
// is extruded from. Pure functions of their arguments. A point of a plane frame goes back into
// model space with plane_point (feature/vectors.hpp).
#include <vector>

#include "feature/joint_faces.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::feature {

// The unit direction in which the region's area spreads most (its principal axis of the second
// moments about its centre of area), its first component made positive (or its second, when the
// first is zero). `fallback`, unchanged, for a region without area or without a long axis (a
// square, a disc): both second moments equal and no product moment, within 1e-9 of their size.
Vec2 principal_axis(const FaceRegion2d& region, const Vec2& fallback);

// The closed loop p0 to p1, p1 to p2, p2 to p3 and p3 to p0 of four lines, in that order and
// orientation; nothing is checked.
std::vector<CurveGeometry> quad_loop(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3);

}  // namespace kelvo::feature
