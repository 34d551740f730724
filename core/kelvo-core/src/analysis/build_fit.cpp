/*
 * Measures how a part's bounding box sits in a printer's build volume and, where it is too long,
 * where to cut it. A caller takes a box from a body, mesh or exact, and passes its corners to the
 * planner, which works from extents alone, so the part's position never affects whether it fits.
 * Each axis is judged on its own.
 */
#include "analysis/build_fit.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/solid.hpp"

namespace kelvo::analysis {

namespace {

double pieces_along(double extent, double volume) {
  // The negated test also catches a NaN volume. Such an axis counts as one piece and so gets no
  // cuts.
  if (!(volume > 0.0) || extent <= volume + kBuildFitSlack) return 1.0;
  // Taking the slack off first keeps an extent a hair over two volumes at two pieces. An extent of
  // 450 in a volume of 200 gives about 2.25, rounded up to 3.
  return std::max(1.0, std::ceil((extent - kBuildFitSlack) / volume));
}

}  // namespace

BuildFitPlan plan_build_fit(const Vec3& box_min, const Vec3& box_max, const Vec3& volume) {
  BuildFitPlan plan;
  // An inverted box is clamped to zero extent on that axis.
  for (std::size_t axis = 0; axis < 3; ++axis) plan.extent[axis] = std::max(box_max[axis] - box_min[axis], 0.0);
  const Vec3& e = plan.extent;
  const double s = kBuildFitSlack;
  plan.fits = e.x <= volume.x + s && e.y <= volume.y + s && e.z <= volume.z + s;
  // Turned means a quarter turn about z: x and y swap, while the height must still fit z.
  plan.fits_turned = e.x <= volume.y + s && e.y <= volume.x + s && e.z <= volume.z + s;
  plan.pieces_x = pieces_along(e.x, volume.x);
  plan.pieces_y = pieces_along(e.y, volume.y);
  plan.pieces_z = pieces_along(e.z, volume.z);
  // Leaves before the counts are cast to integers and looped over, so such a plan has piece counts
  // but no cuts.
  if (plan.too_many_pieces()) return plan;
  const double pieces[3] = {plan.pieces_x, plan.pieces_y, plan.pieces_z};
  for (std::int32_t axis = 0; axis < 3; ++axis) {
    const auto count = static_cast<std::int64_t>(pieces[axis]);
    for (std::int64_t i = 1; i < count; ++i) {
      // Cuts are evenly spaced, not one build volume apart: from a minimum of 10, an extent of 450
      // in 3 pieces is cut at 160 and 310.
      plan.cuts.push_back({axis, box_min[axis] + static_cast<double>(i) * e[axis] / pieces[axis]});
    }
  }
  return plan;
}

Box build_fit_box(const doc::Body& body) {
  if (const mesh::Triangles* mesh = body.mesh_triangles()) {
    Box box;
    bool any = false;
    const std::size_t vertices = mesh->positions.size() / 3;
    for (std::uint32_t index : mesh->triangles) {
      // Only vertices that a triangle uses widen the box, and an index past the last whole
      // position triple is passed over.
      if (index >= vertices) continue;
      const Vec3 point{mesh->positions[3 * index], mesh->positions[3 * index + 1], mesh->positions[3 * index + 2]};
      for (std::size_t axis = 0; axis < 3; ++axis) {
        // The first point replaces the default corners; otherwise their starting values would be
        // mixed into the box.
        box.min[axis] = any ? std::min(box.min[axis], point[axis]) : point[axis];
        box.max[axis] = any ? std::max(box.max[axis], point[axis]) : point[axis];
      }
      any = true;
    }
    return box;
  }
  const kernel::Solid* solid = body.find_brep_solid();
  return solid ? kernel::bounding_box_or_zero(solid->shape) : Box{};
}

}  // namespace kelvo::analysis
