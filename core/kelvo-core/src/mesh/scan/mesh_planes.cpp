// The conversion driver and one pass of the fitter.
#include "mesh/mesh_planes.hpp"

#include <algorithm>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh {
namespace mesh_planes_detail {

using scan::ScanPass;

// The phases that read the mesh alone. False when the pass ended there.
bool prepare(ScanPass& pass, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
  if (!scan::weld_mesh(pass, positions, indices) || !scan::find_flat_regions(pass)) return false;
  scan::find_round_faces(pass);
  return true;
}

// Whether the scan's noise passes the tolerance: most flat regions then cannot be fitted with a
// plane that holds their own corners. Read after the flat regions.
bool below_noise(const ScanPass& pass) { return 4 * pass.unsettled_triangles > pass.triangles.size(); }

// The phases that depend on the regions left as mesh, on a copy of the prepared state.
void finish(ScanPass& pass, const std::vector<std::uint64_t>& skipped_regions, std::vector<std::uint64_t>& newly_skipped) {
  pass.skipped_regions = skipped_regions;
  pass.newly_skipped = &newly_skipped;
  if (!scan::number_faces(pass) || !scan::relate_round_faces(pass) || !scan::align_coaxial_groups(pass) ||
      !scan::fit_round_faces(pass) || !scan::place_corners(pass) || !scan::trace_flat_loops(pass)) {
    return;
  }
  scan::collect_leftover(pass);
}

// A result as fresh as `mesh_planes` starts one, with what the prepared phases counted.
void reset(MeshPlanes& result, const ScanPass& prepared) {
  result = MeshPlanes{};
  result.region_count = prepared.regions.size();
}

}  // namespace mesh_planes_detail

void mesh_planes(MeshPlanes& result, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                 const MeshPlanesOptions& options, const std::vector<std::uint64_t>& skipped_regions,
                 std::vector<std::uint64_t>& newly_skipped) {
  using namespace mesh_planes_detail;
  result = MeshPlanes{};
  ScanPass pass(result, options);
  if (!prepare(pass, positions, indices)) return;
  finish(pass, skipped_regions, newly_skipped);
}

namespace {

// One conversion at the options' tolerance, with the passes a partial one needs. `noisy`, when
// given, is set when the scan's noise passes the tolerance; a step of the ladder that finds it so
// ends there, as a step below the noise cannot build.
MeshPlanes fit_at_tolerance(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                            const MeshPlanesOptions& options, bool* noisy, bool ladder_step) {
  using namespace mesh_planes_detail;
  MeshPlanes result;
  ScanPass prepared(result, options);
  if (!scan::weld_mesh(prepared, positions, indices) || !scan::find_flat_regions(prepared)) return result;
  if (noisy) *noisy = below_noise(prepared);
  if (ladder_step && below_noise(prepared)) {
    result.status = MeshPlanesStatus::curved;
    return result;
  }
  scan::find_round_faces(prepared);

  // Welding, regions and detection never read the skipped regions, so every pass starts from one
  // copy of what they found rather than finding it again.
  std::vector<std::uint64_t> skipped;
  std::vector<std::uint64_t> newly_skipped;
  ScanPass pass = prepared;
  finish(pass, skipped, newly_skipped);
  while (result.status == MeshPlanesStatus::round_unfitted && options.partial) {
    if (newly_skipped.empty()) break;
    const std::size_t before = skipped.size();
    skipped.insert(skipped.end(), newly_skipped.begin(), newly_skipped.end());
    std::sort(skipped.begin(), skipped.end());
    skipped.erase(std::unique(skipped.begin(), skipped.end()), skipped.end());
    if (skipped.size() == before) break;
    newly_skipped.clear();
    reset(result, prepared);
    pass = prepared;
    finish(pass, skipped, newly_skipped);
  }
  return result;
}

// The steps down a refused fit tries: halvings from the default tolerance, a fixed ladder whatever
// tolerance was asked, down to an eighth of the default.
constexpr double kLadderTop = 0.01;
constexpr int kLadderSteps = 3;

}  // namespace

MeshPlanes fit_mesh_faces(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                          const MeshPlanesOptions& options) {
  bool noisy = false;
  MeshPlanes result = fit_at_tolerance(positions, indices, options, &noisy, false);
  // A larger tolerance merges more facets into one flat region, and on a mesh laid freely over a
  // round face those regions can stop reading as the round face they lie on: a fit that works at a
  // smaller tolerance can fail at a larger one. A fit within a smaller tolerance lies within the
  // one asked for, so a refused fit is tried again down a fixed ladder below it, which makes what
  // builds at a step of the ladder build at every tolerance above it.
  // A scan whose noise passes the tolerance asked passes every smaller one too: no step can build.
  if (noisy || (result.status != MeshPlanesStatus::curved && result.status != MeshPlanesStatus::tangled &&
                result.status != MeshPlanesStatus::round_unfitted)) {
    return result;
  }
  double step = kLadderTop;
  while (step * 2 < options.tolerance) step *= 2;
  for (; step >= kLadderTop / (1 << kLadderSteps); step /= 2) {
    if (!(step < options.tolerance)) continue;
    MeshPlanesOptions smaller = options;
    smaller.tolerance = step;
    bool step_noisy = false;
    MeshPlanes stepped = fit_at_tolerance(positions, indices, smaller, &step_noisy, true);
    if (stepped.status == MeshPlanesStatus::fitted || stepped.status == MeshPlanesStatus::partial) return stepped;
    if (step_noisy) break;
  }
  return result;
}

}  // namespace kelvo::mesh
