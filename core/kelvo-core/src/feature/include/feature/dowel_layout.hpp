#pragma once
// Where dowel sockets go on the face two pieces share: the dowel's derived sizes, the frame on the
// shared plane, the tests on a flattened region (its box, whether it holds a point, its boundary),
// the layout itself, and the 48-sided prism a socket is cut into a mesh piece with. Pure functions
// of their inputs, the same on every run: every tie goes to the earliest candidate.
#include <cstdint>
#include <optional>
#include <vector>

#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::feature {

// The dowel's numbers, mm. A socket is `diameter` + 2 x `clearance` wide; `wall` of material stays
// between two sockets and between a socket and the face's edge.
struct DowelParameters {
  double diameter = 5.0;
  double depth = 8.0;
  double clearance = 0.2;
  std::int32_t count = 2;
  double socket_radius = 0.0;  // diameter / 2 + clearance
  double wall = 0.0;           // the larger of diameter / 2 and 1.2
  double margin = 0.0;         // socket_radius + wall: the least room from a centre to the edge
  double spacing = 0.0;        // 2 x socket_radius + wall: the least distance between centres
};
// The parameters with their derived numbers filled from the first four.
DowelParameters dowel_parameters(double diameter, double depth, double clearance, std::int32_t count);

// Two unit axes in the plane of the unit normal n, with u x v = n; the same for one normal always.
struct JointAxes {
  Vec3 u;
  Vec3 v;
};
JointAxes joint_frame(const Vec3& n);

struct RegionBox {
  Vec2 min;
  Vec2 max;
};
// None for a region without triangles.
std::optional<RegionBox> region_bounds(const FaceRegion2d& region);
// In a triangle of either winding, its edges included (within 1e-12 of the edge functions).
bool region_contains(const FaceRegion2d& region, const Vec2& point);

struct BoundarySegment {
  Vec2 from;
  Vec2 to;
};
// The triangle edges no other triangle shares, ends matched to a millionth of a millimetre, in the
// order of their rounded ends; each as the first triangle that has it runs.
std::vector<BoundarySegment> boundary_segments(const FaceRegion2d& region);

enum class LayoutStatus : std::uint8_t { placed = 0, no_overlap = 1, too_narrow = 2, too_few = 3 };

struct DowelLayout {
  LayoutStatus status = LayoutStatus::no_overlap;
  std::vector<Vec2> centres;  // in placing order; only when placed
  double best_room = 0.0;     // the most room at any sample inside both regions
  std::uint64_t fit = 0;      // how many fit; only when too few
};

// The sockets on the grid of at most 64 x 64 samples over the two regions' common box: one where
// there is most room, or two or more spread as far apart as the candidates allow, each sample a
// candidate when it lies in both regions with `margin` of room to their boundaries. A count below
// 1 counts as 1.
DowelLayout layout_dowels(const FaceRegion2d& first, const FaceRegion2d& second, double margin, double spacing,
                          std::int64_t count);

// The closed, outward-facing 48-sided prism of a socket in a mesh piece: along the unit `axis` from
// half a millimetre before `centre` to `depth` past it, its flats touching the circle of `radius`.
// 98 vertices (the two end centres, then each ring point at the start and at the end) and 192
// triangles.
mesh::Triangles socket_prism(const Vec3& centre, const Vec3& axis, double radius, double depth);

}  // namespace kelvo::feature
