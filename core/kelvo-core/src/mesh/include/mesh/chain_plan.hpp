#pragma once
// A print-in-place chain of rigid links planned along a sampled path before anything is built: the
// links' sizes from the joint's diameter and the clearance (a sketch section in place of a ball
// link's round neck), the joints a pitch apart along it or spaced evenly round a ring, and the checks
// that every joint can bend as far as the path turns, that a hinge chain lies in one plane and that
// links which are not neighbours print apart. Lengths in mm, angles in radians.
#include <cstdint>
#include <optional>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "mesh/flexify.hpp"
#include "mesh/joint_placement.hpp"

namespace kelvo::mesh {

struct ChainLinks {
  bool hinged = false;  // a pin in a fork, else a ball in a socket
  double diameter = 0.0;
  double clearance = 0.0;
  mesh_flexify::JointSizes ball;
  mesh_flexify::HingeSizes hinge;
  double swing = 0.0;          // how far each joint can bend
  double minimum_pitch = 0.0;  // the shortest pitch that keeps neighbouring links apart
  // A ball chain's neck section, moved onto its centroid, with its reach from it and its area.
  std::optional<SketchRegion> section;
  double section_reach = 0.0;
  double section_area = 0.0;

  // The links make a joint that bends at all.
  bool bends() const { return swing > 0.0; }
  // Neighbouring links `pitch` apart keep clear of each other.
  bool spans(double pitch) const { return !(minimum_pitch > pitch + 1e-9); }
};
// The links of a ball or hinge chain of `diameter` (the ball's or the pin's) with `clearance`.
ChainLinks chain_links(bool hinged, double diameter, double clearance);

struct NeckSection {
  bool fits = false;
  double reach = 0.0;  // the section's farthest reach from its centroid
  double most = 0.0;   // the farthest a neck may reach and still pass the socket's rim
};
// A region of a sketch as every ball link's neck: its reach from `centroid` sets the swing in place
// of the round neck's, and the links keep it, moved onto its centroid. A section too wide to pass
// the rim leaves the links as they were.
NeckSection take_neck_section(ChainLinks& links, SketchRegion region, Vec2 centroid, double area);

enum class ChainPlanStatus : std::uint8_t {
  planned = 0,
  path_shorter_than_pitch,
  ring_too_few_links,  // fewer than three links go round
  ring_not_even,       // the links could not be spaced to close the ring
  no_chord_of_pitch,   // no two samples lie a pitch apart
  too_many_links,      // more than the most allowed
  hinge_leaves_plane,  // link `first` leans `angle` out of the plane the links before it bend in
  joint_bent_too_far,  // the path turns `angle` between links `first` and `second`
  links_would_fuse,    // links `first` and `second` come `gap` apart, closer than `apart`
};

struct ChainPlan {
  ChainPlanStatus status = ChainPlanStatus::planned;
  std::vector<Vec3> joints;  // round a ring the first repeats at the end
  std::uint64_t links = 0;
  double pitch = 0.0;     // the pitch used: round a ring, the one that closes it
  double leftover = 0.0;  // the open path's length past the last joint
  Vec3 hinge_axis;        // a hinge chain's: the normal of the plane its links bend in
  // Where a refused plan fails, links counted from 1.
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  double angle = 0.0;
  double gap = 0.0;
  double apart = 0.0;
};

// The joints of a chain of `links` along `path`, `pitch` apart along its chords from its start, or
// round a ring at the whole number of links nearest that pitch; at most `most_links` links. A hinge
// chain bends about the plane's normal the path was drawn in, else the plane its links fit.
ChainPlan plan_chain(const ChainLinks& links, const SampledPath& path, double pitch, std::uint64_t most_links);

}  // namespace kelvo::mesh
