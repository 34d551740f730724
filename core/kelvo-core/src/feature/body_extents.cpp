/*
 * Measures how far exact solids reach from a plane along its normal, using their bounding boxes,
 * and turns that into a distance that ends a little beyond them.
 */
#include "feature/body_extents.hpp"

#include <algorithm>
#include <cmath>

#include "document/body.hpp"
#include "document/camera.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// The result is a signed position along the normal, not a distance. With the normal along z, the
// origin at 0 and a box from z 2 to 6, direction 1 gives 4 + 2 = 6 and direction -1 gives 4 - 2 =
// 2.
std::optional<double> farthest_solid_extent(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame,
                                            double direction) {
  const Vec3& n = frame.normal;
  std::optional<double> farthest;
  for (const doc::Body* body : bodies) {
    if (body == nullptr || !body->is_exact_solid()) continue;
    const Box box = kernel::bounding_box_or_zero(body->brep_solid().shape);
    const Vec3 centre{(box.min.x + box.max.x) / 2.0, (box.min.y + box.max.y) / 2.0, (box.min.z + box.max.z) / 2.0};
    const Vec3 half{(box.max.x - box.min.x) / 2.0, (box.max.y - box.min.y) / 2.0, (box.max.z - box.min.z) / 2.0};
    const Vec3 from_origin{centre.x - frame.origin.x, centre.y - frame.origin.y, centre.z - frame.origin.z};
    const double reach = std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z;
    const double f = dot3(from_origin, n) + direction * reach;
    if (!farthest || direction * f > direction * *farthest) farthest = f;
  }
  return farthest;
}

double reach_margin(double reach) { return std::max(std::fabs(reach) * 0.001, 0.01); }

double through_all_distance(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame, double direction) {
  const std::optional<double> farthest = farthest_solid_extent(bodies, frame, direction);
  // Solids wholly behind the plane count as 0, so the distance never falls below the margin's
  // minimum of 0.01.
  const double ahead = farthest ? std::max(0.0, direction * *farthest) : 0.0;
  return ahead + reach_margin(ahead);
}

double optional_extent_height(const doc::Bounds2& extent) { return extent.empty ? 0.0 : extent.max.y - extent.min.y; }

}  // namespace kelvo::feature
