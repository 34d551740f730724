#pragma once
// A solid turned into flat plates of sheet stock: each flat face a plate one sheet thick just inside
// it, plates that meet square finger-jointed so that the cut plates press together into a hollow
// copy of the part. Both operations read the body and leave it unchanged. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// One flat face of the body, merged with its coplanar neighbours.
struct Plate {
  std::vector<std::uint64_t> faces;  // body face positions, ascending, never empty
  Vec3 normal{};  // unit, out of the material
  Vec3 centroid{};  // of the merged face's area

  bool operator==(const Plate&) const = default;
};

// A straight edge where exactly two plates meet.
struct PlateJoint {
  std::vector<std::uint64_t> edges;  // body edge positions, ascending; may be empty
  std::uint64_t first = 0;  // plate indices, first < second
  std::uint64_t second = 0;
  Vec3 start{};  // at the edge's first and last curve parameter
  Vec3 end{};
  double length = 0.0;  // start to end, above 1e-9 mm
  double angle = 0.0;  // degrees inside the material: 90 at a box's outside corner, 270 inside
  bool concave = false;  // the material wraps round the edge

  bool operator==(const PlateJoint&) const = default;
};

struct PlateLayout {
  std::vector<Plate> plates;  // by their smallest body face position
  // Both joint lists by their smallest body edge position, joints without edges last.
  std::vector<PlateJoint> square_joints;  // plate normals perpendicular (|dot| below 1e-6)
  std::vector<PlateJoint> other_joints;
  std::vector<std::uint64_t> curved_faces;  // body faces in no plate, ascending

  bool operator==(const PlateLayout&) const = default;
};

// Distances in mm from a joint's start towards its end.
struct FingerSpan {
  double start = 0.0;
  double end = 0.0;
};

// How the corner of one square joint is shared out.
struct JointFingers {
  std::vector<FingerSpan> first;  // where the corner belongs to the first plate
  std::vector<FingerSpan> second;  // where it belongs to the second
  std::vector<FingerSpan> clearance;  // where it belongs to neither (convex joints only)
};

struct PlateOverlap {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool found = false;
  double gap = 0.0;  // mm between the two faces
};

struct PlateSet {
  std::vector<Shape> plates;  // one finished plate per layout plate, in order
  std::vector<double> volumes;  // mm^3, same order
  PlateOverlap overlap;  // two opposite plates that would collide: then no plates
};

// The body's flat faces and the straight edges between them. Empty with `error` set when refused.
PlateLayout plate_layout(const Shape& body, KernelError& error);

// The plate solids `thickness` mm thick, with one JointFingers per square joint of the layout, in
// its order. Two opposite plates that collide are no failure: `overlap` names them and there are no
// plates. Empty with `error` set when refused; an infinite thickness is refused with kind
// invalid_argument.
PlateSet cut_plates(const Shape& body, double thickness, const std::vector<JointFingers>& fingers,
                    KernelError& error);

}  // namespace kelvo::kernel
