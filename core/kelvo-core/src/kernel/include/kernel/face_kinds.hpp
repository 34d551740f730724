#pragma once
// The two tables feature recognition reads from an exact body: what kind of surface each face is,
// with its axis, radii, angular span and concavity, and how the two faces at each edge meet. Face
// and edge numbers are positions in the body's face and edge order. No Open CASCADE here.
#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// Numbers are 0 and flags false unless the face's kind sets them.
struct FaceKind {
  // "plane", "cylinder", "cone", "sphere", "torus", "bspline", "revolution", "extrusion", "offset"
  // or "other" (also for a face that cannot be classified); a view of a program constant.
  std::string_view kind = "other";
  double radius = 0.0;  // cylinder, sphere; a cone's smaller edge radius; a torus's minor radius
  double major_radius = 0.0;  // torus
  double largest_radius = 0.0;  // a cone's larger edge radius
  double half_angle = 0.0;  // degrees, a cone's
  bool has_axis = false;  // cylinder, cone, sphere, torus
  Vec3 axis_direction{};  // unit
  Vec3 axis_origin{};  // a point on a cylinder's or cone's axis; a sphere's or torus's centre
  double span = 0.0;  // degrees round the axis (round the tube for a torus)
  bool concave = false;  // a hole's wall rather than a boss's
  bool concavity_known = false;

  bool operator==(const FaceKind&) const = default;
};

// One edge that exactly two distinct faces hold.
struct EdgeRelation {
  std::uint64_t edge = 0;
  std::uint64_t first_face = 0;  // the smaller position
  std::uint64_t second_face = 0;
  bool tangent = false;  // the normals at most 0.5 degrees apart
  double angle = 0.0;  // degrees between the outward normals at the middle point
  bool convex = false;
  bool convexity_known = false;  // only ever for a body holding a solid
  bool straight = false;
  Vec3 direction{};  // unit, start to end, for a straight edge
  double length = 0.0;  // mm
  Vec3 middle{};  // the point at the middle of the curve's parameter range

  bool operator==(const EdgeRelation&) const = default;
};

// One record per face, in face order; empty without geometry. Never fails.
std::vector<FaceKind> face_kinds(const Shape& body);
// In edge order; an edge whose curve or face normals cannot be evaluated is left out. Empty without
// geometry. Never fails.
std::vector<EdgeRelation> edge_relations(const Shape& body);

}  // namespace kelvo::kernel
