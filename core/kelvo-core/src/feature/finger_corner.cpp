/*
 * Measures the corner where two plates meet: the joint's direction, the rectangle both faces
 * share, the thickness of the second plate behind it, and how far socket cuts may overrun its
 * sides. Positions in the plane are held as a distance along the direction d and a distance across
 * it, so d must have unit length, as joint_direction returns it. The rectangle comes first,
 * because the thickness and overrun steps are measured against it.
 */
#include "feature/finger_corner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "feature/joint_geometry.hpp"
#include "feature/region_index.hpp"
#include "feature/vectors.hpp"
#include "kernel/probe.hpp"

namespace kelvo::feature {
namespace finger_corner_detail {

constexpr std::size_t kAlongCells = 64;
constexpr std::size_t kAcrossCells = 16;
constexpr double kLeast = 1e-6;  // mm of overlap each way that makes a rectangle
constexpr double kProbeStart = 0.5;  // mm before the plane each probe ray starts
constexpr double kSameDepth = 0.001;
constexpr double kOnPlane = 1e-4;
constexpr double kFarLayer = 1.0;  // mm behind the plate within which more of it makes it uneven

constexpr std::array<double, 5> kProbeAlong{0.05, 0.25, 0.5, 0.75, 0.95};
constexpr std::array<double, 3> kProbeAcross{0.15, 0.5, 0.85};

// The across axis is d turned a quarter turn, (-d.y, d.x), the same axis joint_rectangle measures
// along. With d = (0, 1), a = 3 and c = 2 the point is (-2, 3).
Vec2 plane_of(const Vec2& d, double a, double c) { return {a * d.x - c * d.y, a * d.y + c * d.x}; }

}  // namespace finger_corner_detail

Vec2 joint_direction(const FaceRegion2d& first) {
  const Vec2 axis = principal_axis(first, {1, 0});
  const double length = std::hypot(axis.x, axis.y);
  return {axis.x / length, axis.y / length};
}

// Intersects the extents of both faces along and across d, then samples the result, since
// overlapping extents alone do not prove that both faces fill the rectangle. The first sample
// outside either face is returned as the notch, in plane coordinates.
JointRectangle joint_rectangle(const FaceRegion2d& first, const FaceRegion2d& second, const Vec2& d) {
  using namespace finger_corner_detail;
  JointRectangle rectangle;
  if (first.empty() || second.empty()) return rectangle;
  const Vec2 p{-d.y, d.x};
  const Vec2 origin{0, 0};
  const auto [a1min, a1max] = region_extent_along(first, origin, d);
  const auto [a2min, a2max] = region_extent_along(second, origin, d);
  const auto [c1min, c1max] = region_extent_along(first, origin, p);
  const auto [c2min, c2max] = region_extent_along(second, origin, p);
  rectangle.along_min = std::max(a1min, a2min);
  rectangle.along_max = std::min(a1max, a2max);
  rectangle.across_min = std::max(c1min, c2min);
  rectangle.across_max = std::min(c1max, c2max);
  const double length = rectangle.length();
  const double width = rectangle.width();
  // Written as a negated test so that a NaN size also leaves with the status untouched.
  if (!(length > kLeast && width > kLeast)) return rectangle;

  const RegionIndex in_first(first);
  const RegionIndex in_second(second);
  for (std::size_t i = 0; i < kAlongCells; ++i) {
    // Samples sit at cell centres, which keeps them off the rectangle's edges: a length of 128 is
    // sampled at 1, 3, 5 and so on up to 127.
    const double a = rectangle.along_min + (static_cast<double>(i) + 0.5) * length / kAlongCells;
    for (std::size_t j = 0; j < kAcrossCells; ++j) {
      const double c = rectangle.across_min + (static_cast<double>(j) + 0.5) * width / kAcrossCells;
      const Vec2 sample = plane_of(d, a, c);
      if (!in_first.contains(sample) || !in_second.contains(sample)) {
        rectangle.status = RectangleStatus::not_rectangular;
        rectangle.notch = sample;
        return rectangle;
      }
    }
  }
  rectangle.status = RectangleStatus::ok;
  return rectangle;
}

Vec3 joint_point(const PlaneFrame& frame, const Vec2& d, double a, double c) {
  using namespace finger_corner_detail;
  const Vec2 at = plane_of(d, a, c);
  return plane_point(frame, at.x, at.y);
}

// Looping over the faces rather than the indices means a repeated index does not add its area
// twice.
double planar_faces_area(const std::vector<PlanarFace>& faces, const std::vector<std::uint64_t>& indices) {
  double area = 0.0;
  for (const PlanarFace& face : faces) {
    if (std::find(indices.begin(), indices.end(), face.index) != indices.end()) area += face.area;
  }
  return area;
}

// Shoots 15 rays along the plane's normal through the second plate and accepts a thickness only if
// they agree. Each ray starts 0.5 mm before the plane, so material from 0.5 to 18.5 on the ray is
// a plate 18 mm thick.
PlateProbe measure_plate_thickness(const kernel::Solid& second, const PlaneFrame& frame, const Vec2& d,
                                   const JointRectangle& rectangle, kernel::KernelError& error) {
  using namespace finger_corner_detail;
  const Vec3& n = frame.normal;
  const Box box = second.bounds();
  double reach = 0.0;
  // The three bits of `corner` pick the low or high side on x, y and z. The farthest corner along
  // the normal, plus the margin added below, takes each ray past the far side of the solid.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 c{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                 corner & 4 ? box.max.z : box.min.z};
    reach = std::max(reach, dot3(sub3(c, frame.origin), n));
  }
  reach += 2.0 + kProbeStart;

  std::vector<Vec3> points;
  std::vector<kernel::ProbeRay> rays;
  for (const double fa : kProbeAlong) {
    for (const double fc : kProbeAcross) {
      const Vec3 at = joint_point(frame, d, rectangle.along_min + fa * rectangle.length(),
                                  rectangle.across_min + fc * rectangle.width());
      points.push_back(at);
      rays.push_back({sub3(at, scale3(n, kProbeStart)), n, reach});
    }
  }
  const std::vector<std::vector<kernel::ProbeSpan>> spans = kernel::probe(second.shape, rays, error);
  if (error.reports_failure()) return {};

  PlateProbe plate;
  for (std::size_t j = 0; j < spans.size(); ++j) {
    const kernel::ProbeSpan* first = nullptr;
    const kernel::ProbeSpan* next = nullptr;
    for (const kernel::ProbeSpan& span : spans[j]) {
      if (span.kind != kernel::probe_material) continue;
      if (!first) {
        first = &span;
      } else {
        next = &span;
        break;
      }
    }
    // A ray is uneven if it meets no material, if the near face is off the plane, if more material
    // follows within about 1 mm of the far face, or if its thickness differs from the first ray's.
    // Comparing with the first ray rather than the previous one stops small steps from adding up.
    const bool uneven = !first || std::abs(first->from - kProbeStart) > kOnPlane ||
                        (next && first->to + kFarLayer + kOnPlane > next->from) ||
                        (j > 0 && std::abs((first->to - kProbeStart) - plate.thickness) > kSameDepth);
    if (uneven) return {false, 0.0, points[j]};
    // Set only after the first ray has passed, because the later rays are compared with it.
    if (j == 0) plate.thickness = first->to - kProbeStart;
  }
  plate.even = true;
  return plate;
}

SocketOverruns socket_overruns(const FaceRegion2d& second, const Vec2& d, const JointRectangle& rectangle,
                               double clearance) {
  using namespace finger_corner_detail;
  const Vec2 origin{0, 0};
  const auto [a2min, a2max] = region_extent_along(second, origin, d);
  const auto [c2min, c2max] = region_extent_along(second, origin, {-d.y, d.x});
  constexpr double kSide = 1e-6;
  // Where the second face ends at the rectangle's edge, the cut may run 1 mm out past it. Where
  // the plate carries on beyond the edge, the cut goes no farther than the clearance. The order is
  // low along, high along, low across, high across.
  return {a2min >= rectangle.along_min - kSide ? 1.0 : clearance, a2max <= rectangle.along_max + kSide ? 1.0 : clearance,
          c2min >= rectangle.across_min - kSide ? 1.0 : clearance, c2max <= rectangle.across_max + kSide ? 1.0 : clearance};
}

}  // namespace kelvo::feature
