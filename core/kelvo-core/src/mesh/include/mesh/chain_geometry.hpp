#pragma once
// What a row of rigid links needs once its joints are placed: how far the path turns at a joint,
// which plane the links lie in and the first link that leaves it, how close two links' axes come,
// which way "up" is for a section carried link to link without twisting, and how far a neck's
// sketch section reaches from its centroid. Angles in radians, lengths in mm.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::mesh {

// The turn at joint k between the link arriving from joint k - 1 and the one leaving for joint
// k + 1; 0 when either has no length.
double joint_turn_angle(const std::vector<Vec3>& joints, std::size_t k);
// For a ring whose last joint repeats the first: the turn at the start, from the last link into
// the first; 0 with fewer than three joints.
double ring_closing_turn_angle(const std::vector<Vec3>& joints);

struct ChainPlane {
  Vec3 normal;              // unit
  std::uint64_t index = 0;  // the first link that leaves the plane, 0 when none does
  bool leaves = false;
  double lean = 0.0;  // that link's angle out of the plane
};
// The plane the links bend in: the preferred normal when there is one, else the widest turn
// between neighbouring links, else (for links all in one line) a plane holding that line.
ChainPlane fit_chain_plane(const std::vector<Vec3>& joints, const std::optional<Vec3>& preferred);

// The shortest distance between segments [a0, a1] and [b0, b1].
double segment_distance(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1);

// One unit up direction per link, square to the link: the first from `normal` (else Z, X, Y), each
// next one the last carried over square to the new link.
std::vector<Vec3> transport_up_vectors(const std::vector<Vec3>& joints, const Vec3& normal);

// The angle in degrees rounded to one decimal, as message arguments write it.
std::string degrees_text(double radians);

// The farthest the region's outer boundary reaches from `point`, in the region's own coordinates.
// Holes are not measured.
double section_reach(const SketchRegion& region, Vec2 point);
// The region moved so that `point` becomes its origin; radii, angles and the plane frame kept.
SketchRegion recentre_region(SketchRegion region, Vec2 point);

}  // namespace kelvo::mesh
