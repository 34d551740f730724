#pragma once
// The planes across which a triangle mesh is its own mirror image, and how much of its surface
// agrees with each. Candidates come from the coordinate axes, the principal axes and a vote over
// pairs of samples; each is fitted to what matches (so a missing piece does not pull it off), snapped
// square to an axis when that costs almost nothing, and kept when at least 60 % of the area agrees.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/surface_samples.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::analysis {

// The points p with normal . p = offset.
struct PlaneCandidate {
  Vec3 normal;
  double offset = 0.0;
};

struct PlaneScore {
  double matched_area = 0.0;  // mm2
  double gap_squares = 0.0;   // area-weighted sum of squared gaps, mm4
  Vec3 centroid;              // area-weighted mean of the matched samples' own points
};

struct MirrorPlane {
  Vec3 normal;  // unit, its largest-magnitude component positive
  double offset = 0.0;
  Vec3 origin;
  double coverage = 0.0;
  double deviation = 0.0;
  double matched_area = 0.0;
  double unmatched_area = 0.0;
  std::int32_t base_plane = -1;  // -1 none; 0 square to x (YZ), 1 to y (XZ), 2 to z (XY)
};

// area 0: nothing to analyse.
struct MirrorPlanesResult {
  double area = 0.0;
  double tolerance = 0.0;
  std::uint64_t samples = 0;
  std::vector<MirrorPlane> planes;  // best first, at most 12
  bool truncated = false;           // more than 12 qualified
};

inline constexpr std::size_t kMostMirrorPlanes = 12;

// Vertices and indices as sample_surface takes them; a tolerance not above 0 means the default.
MirrorPlanesResult find_mirror_planes(const std::vector<double>& vertices, const std::vector<std::uint32_t>& indices,
                                      double tolerance);

// An iterative closest-point fit of the mirror image onto the surface; false when too little lands.
bool refine_mirror_plane(SurfaceIndex& index, const std::vector<SurfaceSample>& probes, Vec3& normal, double& offset,
                         double tolerance, double start_radius, bool refine_normal);
PlaneScore score_mirror_plane(SurfaceIndex& index, const std::vector<SurfaceSample>& samples, double area_per_sample,
                              const Vec3& normal, double offset, double tolerance);

// Gaussian elimination with partial pivoting; none when a pivot is below 1e-300.
std::optional<std::array<double, 3>> solve3x3(std::array<double, 9> matrix, std::array<double, 3> rhs);

// The axis of the largest-magnitude component, a later axis winning only when strictly larger.
std::size_t dominant_axis(const Vec3& v);

}  // namespace kelvo::analysis
