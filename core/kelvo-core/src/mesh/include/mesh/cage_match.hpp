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

enum class RimRunStatus : std::uint8_t {
  found = 0,
  cage_unreadable = 1,     // `reason` says why
  edge_unknown = 2,        // `edge` is past the names or was taken apart
  edge_between_faces = 3,  // `edge` has two faces
  several_runs = 4,        // the edges make `runs` runs
};

struct RimRun {
  std::vector<std::uint64_t> points;  // in walking order; a loop's first point is not repeated
  bool closed = false;
  RimRunStatus status = RimRunStatus::found;
  std::uint64_t edge = kNoIndex;
  std::uint64_t runs = 0;
  Reason reason;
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

enum class RimMatchStatus : std::uint8_t {
  matched = 0,
  failed = 1,                  // `reason` says why
  soft_crease = 2,             // a crease neither full nor none meets the rim at `point`
  run_to_closed_target = 3,    // a run with two ends and a target that closes
  loop_to_open_target = 4,     // a whole rim loop and a target with two ends
  target_without_length = 5,
  run_without_length = 6,
  symmetry_unfollowed = 7,     // the partners could not be placed: `reason`
};

struct RimMatch {
  RimMatchStatus status = RimMatchStatus::matched;
  std::uint64_t point = kNoIndex;
  Reason reason;
  WorkingCage cage;
  std::vector<std::uint64_t> moved;     // ascending
  std::vector<std::uint64_t> followed;  // partners off the run that moved with it, ascending
  std::vector<Vec3> targets;            // per run point, in run order
  double deviation = 0.0;               // mm the limit edge strays from the target between run points
  bool reversed = false;
};
RimMatch match_rim_to_target(const WorkingCage& cage, const RimRun& run, std::vector<Vec3> samples, bool closed);

// The partners, off the run, of each matched run point, placed at the images of its new position.
SymmetricMoveTargets follow_rim_symmetry(const WorkingCage& before, const SymmetrySummary& symmetry,
                                         const RimRun& run, const std::vector<Vec3>& matched);

// The run matched to the target, and under a symmetry each matched point's partners off the run
// placed at the images of its new position: those that move are `followed`, and a placing the cage
// refuses fails the match with symmetry_unfollowed.
RimMatch match_rim(const WorkingCage& cage, const SymmetrySummary& symmetry, const RimRun& run,
                   std::vector<Vec3> samples, bool closed);

}  // namespace kelvo::mesh
