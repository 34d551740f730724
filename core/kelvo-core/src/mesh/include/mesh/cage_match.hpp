#pragma once
// Matching a run of a cage's open rim to a target curve: the run read from named edges, the target
// as a polyline, the rim points solved so the limit edge passes through the target at each of them.
#include <cstdint>
#include <vector>

#include "kelvo/reason.hpp"
#include "mesh/cage_edit.hpp"
#include "mesh/cage_move.hpp"
#include "mesh/cage_symmetry.hpp"

namespace kelvo::mesh {

struct RimRun {
  std::vector<std::uint64_t> points;  // in walking order; a loop's first point is not repeated
  bool closed = false;
  // 0 good; 1 the cage cannot be read; 2 an edge past the names or taken apart; 3 an edge between two
  // faces; 4 the edges are not one run.
  std::int32_t status = 0;
  std::uint64_t edge = kNoIndex;  // for statuses 2 and 3
  std::uint64_t runs = 0;
  Reason reason;  // for status 1
};
// A run with two ends is walked from its smaller-numbered end, a loop from its smallest point.
RimRun find_rim_run(const WorkingCage& cage, std::vector<std::uint64_t> edges);

struct TargetPolyline {
  std::vector<Vec3> points;
  std::vector<double> stations;  // arc length from the first point to each
  double length = 0.0;
  bool closed = false;
};
TargetPolyline make_target_polyline(std::vector<Vec3> samples, bool closed);
// A closed target's station reduced into [0, length); an open target's held to [0, length].
double wrap_station(const TargetPolyline& target, double station);
Vec3 target_point_at(const TargetPolyline& target, double station);

struct RimMatch {
  // 0 matched; 1 failed with `reason`; 2 a soft crease meets the rim at `point`; 3 a run with two ends
  // and a closed target; 4 a loop and a target with two ends; 5 a target without length; 6 a run
  // without length.
  std::int32_t kind = 0;
  std::uint64_t point = kNoIndex;
  Reason reason;
  WorkingCage cage;
  std::vector<std::uint64_t> moved;  // ascending
  std::vector<Vec3> targets;         // per run point, in run order
  double deviation = 0.0;            // mm the limit edge strays from the target between run points
  bool reversed = false;
};
RimMatch match_rim_to_target(const WorkingCage& cage, const RimRun& run, std::vector<Vec3> samples, bool closed);

// The partners, off the run, of each matched run point, placed at the images of its new position.
SymmetricMoveTargets follow_rim_symmetry(const WorkingCage& before, const SymmetrySummary& symmetry,
                                         const RimRun& run, const std::vector<Vec3>& matched);

}  // namespace kelvo::mesh
