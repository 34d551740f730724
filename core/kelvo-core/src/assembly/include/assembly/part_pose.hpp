#pragma once
// Where a placed part sits relative to its own design, measured from its corners, and the flat and
// round faces a part offers a joint. A replacement moves the new part by the rigid motion fitted
// on the old one and re-points each joint to the new part's face that stands where the old one did.
// Plain geometry over kernel faces; nothing of the document here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"

namespace kelvo::assembly {

// The rigid motion carrying one set of positions onto another: p -> rotation * p + translation.
struct RigidFit {
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  Vec3 translation;
  double deviation = 0.0;  // the largest distance between a moved from-position and its to-position
  bool collinear = false;  // the from set spans no plane, so a turn about its line is not measurable
};

// The closed-form least-squares fit (unit quaternion) from `from` onto `to`, over the first n
// positions of each, n the shorter length.
RigidFit fit_rigid_motion(const std::vector<Vec3>& from, const std::vector<Vec3>& to);
Vec3 apply_fit(const RigidFit& fit, const Vec3& point);

// 1e-6 times the larger of 1 and the longest side of the positions' box; 1e-6 for none.
double fit_tolerance(const std::vector<Vec3>& positions);

// Up to `limit` indexes of well-spread positions: the one farthest from the centroid first, then
// each time the one farthest from every pick so far; a position on a pick is never chosen.
std::vector<std::size_t> pick_spread_corners(const std::vector<Vec3>& positions, std::size_t limit);

// Millimetres rounded to 0.001, without trailing zeros or point; never "-0".
std::string format_mm(double value);

// The frame the fit turns and moves the identity frame onto.
PlaneFrame pose_frame(const RigidFit& fit);
PlaneFrame identity_frame();

// A face a joint can stand on: a plane by its centre of mass and normal, a cylinder by the axis
// point nearest its centre of mass, its axis and radius.
struct JointFace {
  enum Kind : int { flat = 0, round = 1 };
  int kind = flat;
  Vec3 point;
  Vec3 direction;  // unit
  double radius = 0.0;
};

// None for every other kind of surface.
std::optional<JointFace> joint_face_from(const kernel::Face& face);

// Dot product above 0 and cross product no longer than 1e-9.
bool same_direction(const Vec3& a, const Vec3& b);

struct IndexedFace {
  JointFace face;
  std::uint64_t face_index = 0;
};
// Per body, in body order: its flat and round faces in face order.
using FaceIndex = std::vector<std::vector<IndexedFace>>;

struct FaceSpot {
  std::size_t body = 0;
  std::uint64_t face = 0;
};

// The face of the same kind whose point lies within `tolerance` of the joint face's and which faces
// the same way; of several, the closest radius (the first on ties).
std::optional<FaceSpot> find_carry_face(const JointFace& joint_face, const FaceIndex& index, double tolerance);
// The point of the face of the same kind and direction nearest in radius, then in distance.
std::optional<Vec3> nearest_same_kind_face(const JointFace& joint_face, const FaceIndex& index, double tolerance);

// A part's exact solids carried from `from` onto `to`, with what each moved element was, and, with
// `index_faces`, their joint faces (measuring every face is most of the cost of a small part, and
// only a part with joints needs them). On a kernel failure `error` reports it and the lists are partial.
struct PlacedPart {
  std::vector<kernel::Solid> solids;
  std::vector<kernel::MotionHistory> histories;
  FaceIndex faces;
};
PlacedPart place_part(const std::vector<const kernel::Solid*>& solids, const PlaneFrame& from, const PlaneFrame& to,
                      kernel::KernelError& error, bool index_faces = true);

}  // namespace kelvo::assembly
