#pragma once
// The jointed cuts with the order of their booleans to choose, and the solids they are made of as
// triangles: what the benchmarks measure the cuts and the bare library by. The library's own entry
// points (mesh/flexify.hpp) cut by slabs.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/flexify.hpp"

namespace kelvo::mesh::flexify_cuts {

enum class CutOrder : std::uint8_t {
  // Each joint's two gap tools applied to what is left of the body one after the other, and the
  // socket or fork put on what is left ahead before the next joint cuts it; round a ring each
  // segment cut from the whole body by the tool ahead of one joint, then by the one behind the next.
  tool_by_tool,
  // The same solids: both gap tools at once, so what is left is cut once per joint, and the socket
  // or fork put on the next segment once that is cut off (where it lies wholly behind the next
  // joint, else tool by tool); round a ring each segment cut from the body by both tools, its socket
  // put on it after.
  one_cut_per_joint,
  // The same solids again: the region of every segment made first from the two tools round it
  // (the tools carried into place rounded to doubles, the regions clipped to the body's box), and
  // the body cut by all of them at once in one boolean. Where the regions of an open spine would
  // keep what a cut tool by tool takes off, or a socket reaches past the next joint, one cut per
  // joint instead; round a ring whose regions could meet, one boolean per region.
  slabs,
};

FlexifyResult ball_segments(const Triangles& body, const std::vector<mesh_flexify::Joint>& joints,
                            const std::vector<mesh_flexify::JointSizes>& sizes, bool ring, CutOrder order,
                            std::span<SelfIntersection> known = {});
FlexifyResult hinged_segments(const Triangles& body, const std::vector<mesh_flexify::Joint>& joints, const Vec3& axis,
                              const mesh_flexify::HingeSizes& sizes, bool ring, CutOrder order,
                              std::span<SelfIntersection> known = {});

// A ball cut's solids as triangles: the gap tools and each joint's room, ball, socket and cavity,
// all in the joint's frame, and the joints' frames. Empty when the sizes make no joint.
struct BallCutParts {
  Triangles behind;
  Triangles ahead;
  std::vector<std::array<Triangles, 4>> joints;  // room, ball, socket, cavity
  std::vector<RigidMotion> frames;
};
BallCutParts ball_cut_parts(const Triangles& body, const std::vector<mesh_flexify::Joint>& joints,
                            const std::vector<mesh_flexify::JointSizes>& sizes);

}  // namespace kelvo::mesh::flexify_cuts
