#pragma once
// A cage's limit surface fitted with one bicubic B-spline patch per quad of its base mesh: the
// patches share one fitted curve along every base edge, so neighbours meet exactly, and their
// cross-boundary derivatives are pulled into the limit tangent planes along smooth edges. Passes
// climb one graded knot ladder, refitting from scratch, until the measured deviation and seam angle
// meet the tolerances or a limit stops the ladder.
#include <cstdint>
#include <stop_token>
#include <vector>

#include "kelvo/reason.hpp"
#include "mesh/patch_fit.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

struct SurfaceFitOptions {
  double tolerance = 0.01;         // mm
  double angular_tolerance = 0.5;  // degrees, across smooth seams
  std::uint64_t max_spans = 32;
  std::uint64_t sample_budget = 4000000;  // limit points one measurement may need
  std::int32_t graded_knots = 1;          // 0: pass k uses 2^k equal spans
  double normal_weight = 20.0;
  // Once asked, no further pass or patch is fitted, and the fit is refused (stopping.hpp).
  std::stop_token stop;
};

struct SurfaceFit {
  std::vector<FittedPatch> patches;  // one per base quad, in base-quad order
  std::vector<double> knots;
  std::uint64_t level = 0;  // the refinement level the fit was made from
  double deviation = 0.0;   // mm
  double seam_angle = 0.0;  // degrees
  bool met = false;
  std::uint64_t faces = 0;
  bool closed = false;
  double limit_volume = 0.0;  // set only when closed
  Reason refusal;             // the preparation refused the cage; nothing else is set
  bool singular = false;      // a curve or patch system was singular: no pole of this fit is usable

  std::uint64_t spans() const { return knots.empty() ? 0 : knots.size() - 1; }
};

SurfaceFit fit_cage_surface(const WorkingCage& cage, const SurfaceFitOptions& options);

// One pass: every boundary curve and patch for one knot vector, measured; refused once `stop` is asked.
SurfaceFit fit_patches(LimitSurface& surface, const std::vector<double>& knots, double normal_weight,
                       const std::stop_token& stop = {});

std::vector<double> knot_ladder(std::uint64_t pass, bool graded = true);
std::uint64_t sampling_level(const std::vector<double>& knots, std::uint64_t crease_levels);

// For every base quad, the (2^L + 1)^2 grid of level L's limit positions, or of its point indices.
std::vector<SampleGrid> limit_sample_grids(LimitSurface& surface, std::uint64_t level);
std::vector<std::vector<std::uint64_t>> limit_vertex_grids(LimitSurface& surface, std::uint64_t level);

// The signed volume inside a level's quads, its points standing at their limit positions.
double refined_mesh_volume(const SubdivLevel& level);

}  // namespace kelvo::mesh
