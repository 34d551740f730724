#pragma once
// A living hinge between two exact pieces that share a flat face: the second piece opened beside
// the face everywhere but a thin web along one straight edge of it, and what is left of it fused
// onto the first, so the two fold about that edge as one part. Every refusal is found on copies;
// the caller words each status.
#include <cstddef>
#include <cstdint>

#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

struct LivingHingeRequest {
  ExactPieces pieces;
  // The straight edge the web runs along: its midpoint, its direction and its length.
  Vec3 edge_midpoint;
  Vec3 edge_direction;
  double edge_length = 0.0;
  double thickness = 0.4;  // of the web, from the edge into the face
  double length = 2.0;     // of the web across the bend: the gap opened into the second piece
};

enum class LivingHingeStatus : std::uint8_t {
  joined = 0,
  kernel_failed,         // `error` says why
  no_shared_face,        // the pieces share no flat face
  edge_not_on_rim,       // the edge is off the shared plane, or the face is not on one side of it on both pieces
  web_off_face,          // part of the web's footprint is off a piece's face: `off_face`
  piece_too_shallow,     // the second piece reaches only `depth` past the face
  opening_leaves_nothing,
  opening_severs_piece,  // the second piece would fall into `pieces_left` pieces
  web_would_not_join,    // the fuse did not merge exactly the web's two sides
};

struct LivingHinge {
  LivingHingeStatus status = LivingHingeStatus::joined;
  kernel::KernelError error;
  SharedPlane plane;
  Vec3 direction;            // along the edge, the face lying to its left seen down the normal
  Vec3 from;                 // the web's ends on the edge
  Vec3 to;
  Vec3 off_face;             // in model space
  double depth = 0.0;        // how far the second piece reaches past the face
  std::size_t pieces_left = 0;
  double strain = 0.0;       // of the web folded flat: pi x thickness / (2 x length)
  kernel::Solid opened;      // the second piece, opened
  kernel::Solid joined;      // the first with the opened second fused on
  kernel::CombineHistory joined_history;
};

// The web lies inside the face along the whole edge, `thickness` into it; the opening is a prism
// from half a millimetre on the first piece's side of the plane to `length` into the second,
// round everything the second piece covers but the web's notch. Checked in this order: the plane,
// the edge, the web's footprint on both pieces, the second piece's depth, the opening, the fuse.
LivingHinge cut_living_hinge(const LivingHingeRequest& request);

}  // namespace kelvo::feature
