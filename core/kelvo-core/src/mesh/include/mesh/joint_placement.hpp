#pragma once
// Joints of rigid links laid along a polyline sampled by arc length. A rigid link spans a chord,
// not an arc: two neighbouring joints lie one pitch apart in a straight line, wherever the path
// runs between them. An open path gets joints from its start until it runs out; a closed one gets
// the whole number of links nearest the asked pitch, all of one chord, so the last closes on the
// first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::mesh {

// A path as sampled for the links along it: `plane` is the normal of the plane it was drawn in,
// none for a path along a body's edges.
struct SampledPath {
  const std::vector<Vec3>* samples = nullptr;  // by arc length; a closed path's last is its first
  bool closed = false;
  double length = 0.0;
  std::optional<Vec3> plane;
};

// Lengths in mm.
struct JointRun {
  std::vector<Vec3> joints;  // from the start
  std::vector<double> arcs;  // arc length along the polyline at each joint, 0 at the first
  double reached = 0.0;      // the arc length at the last joint
  double total = 0.0;        // the polyline's whole length
};

struct RingJoints {
  std::vector<Vec3> joints;  // links + 1: the start repeated at the end
  std::uint64_t links = 0;
  double pitch = 0.0;        // the one chord every link spans
  double length = 0.0;       // the ring polyline's length
  std::vector<double> arcs;  // at each joint but the repeated last
};

enum class RingSpacing : std::uint8_t {
  spaced = 0,
  too_few_links = 1,  // fewer than three links go round
  not_even = 2,       // the chords could not be made to close on the start
};

// A joint at the start, then every pitch along the chords, until `most` joints are placed or no
// sample lies a pitch beyond the last one. No samples or a pitch not above 0: an empty run.
JointRun place_joints_by_chord(const std::vector<Vec3>& samples, double pitch, std::size_t most);

// For a polyline whose last sample is its first: the link count nearest what `pitch` gives, and
// the chord that closes the ring with that many, one link fewer (once) when that chord would fall
// below `minimum_pitch`. On any spacing but `spaced` the record is empty.
RingJoints space_ring_joints(const std::vector<Vec3>& ring, double pitch, double minimum_pitch, RingSpacing& spacing);

}  // namespace kelvo::mesh
