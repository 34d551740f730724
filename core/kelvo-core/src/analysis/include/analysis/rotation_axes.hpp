#pragma once
// The axes a triangle mesh repeats itself about: for each, the largest fold count whose turns bring
// the surface back onto itself about as well as the best count does, or the verdict that any turn
// does (round). Every score is the share of area that lands back on the surface, so a broken part's
// axis is still found, and placed, from the part that survived.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/surface_samples.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::analysis {

// The axis of a whole round face of an exact body: its axis point at the lower end of the face's
// axial range, and the span to the upper end (not normalised).
struct RoundFaceAxis {
  Vec3 point;
  Vec3 direction;
};

struct AxisLine {
  Vec3 direction;  // unit
  Vec3 origin;
};

struct TurnScore {
  double matched_area = 0.0;
  double gap_squares = 0.0;  // area-weighted squared gaps
};

struct CachedTurn {
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
  TurnScore score;
};

// An axis refined for one turn, with the turns already measured about it by reduced fraction of a
// full turn. `key` is the fold count it was refined for when odd, 2 for every even count.
struct AxisCandidate {
  std::int32_t key = 2;
  bool refined = false;
  AxisLine axis;
  std::vector<CachedTurn> turn_cache;
};

struct RotationFoldScore {
  bool ok = false;
  double matched_area = 0.0;  // mean over the n - 1 turns
  double gap_squares = 0.0;
};

struct AxisPositionVote {
  Vec3 point;
  std::vector<double> angles;  // degrees, 0..180, of every pair that voted near this position
};

struct RotationAxis {
  Vec3 direction;  // unit, its largest-magnitude component positive
  Vec3 origin;     // the axis point nearest the middle of the surface
  std::int32_t count = 0;  // 0 when round
  bool round = false;
  double coverage = 0.0;
  double deviation = 0.0;
  double matched_area = 0.0;
  double unmatched_area = 0.0;
};

struct RotationAxesResult {
  double total_area = 0.0;
  double tolerance = 0.0;
  std::uint64_t sample_count = 0;
  std::vector<RotationAxis> axes;  // best first
};

// The samples, index and tolerance a fold is scored with, and the candidate whose cache it extends.
struct FoldContext {
  AxisCandidate& candidate;
  const std::vector<SurfaceSample>& samples;
  double area_per_sample = 0.0;
  SurfaceIndex& index;
  double tolerance = 0.0;
};

// Rodrigues' formula: v turned about the unit k by the angle whose cosine and sine are c and s.
Vec3 rotate_about_direction(const Vec3& v, const Vec3& k, double c, double s);

TurnScore score_rotation_turn(SurfaceIndex& index, const std::vector<SurfaceSample>& samples, double area_per_sample,
                              const AxisLine& axis, double angle, double tolerance);
// A point-to-plane fit of the turned surface onto itself, moving the axis in place; false when a
// round lands fewer than 12 samples or the equations are singular.
bool refine_rotation_axis(SurfaceIndex& index, const std::vector<SurfaceSample>& samples, AxisLine& axis,
                          double angle, double tolerance, double initial_radius, bool direction_free);
std::optional<std::array<double, 4>> solve4x4(std::array<double, 16> matrix, std::array<double, 4> rhs);

// Up to two voted axis points along the unit `direction`, strongest first.
std::vector<AxisPositionVote> vote_axis_positions(const std::vector<SurfaceSample>& samples, const Vec3& direction,
                                                  double tolerance, double diagonal, const Vec3& box_centre);
// Up to three counts 2..100, best first, whose multiples explain the angles better than chance.
std::vector<std::int32_t> fold_counts_from_angles(const std::vector<double>& angles);

// The mean matched area over the n - 1 turns of an n-fold pattern, given up as soon as even perfect
// remaining turns could not reach `min_coverage`.
RotationFoldScore score_rotation_fold(std::int32_t n, double total_area, double min_coverage,
                                      const FoldContext& context);

RotationAxesResult find_rotation_axes(const std::vector<double>& vertices, const std::vector<std::uint32_t>& indices,
                                      double tolerance, const std::vector<RoundFaceAxis>& round_faces);

}  // namespace kelvo::analysis
