// The conversion driver and one pass of the fitter.
#include "mesh/mesh_planes.hpp"

#include <algorithm>
#include <cmath>

#include "mesh/stopping.hpp"
#include "scan/scan_pass.hpp"

namespace kelvo::mesh {

bool MeshPlanesOptions::stop_wanted() const { return work_stopped("the scan's conversion", stop); }

namespace mesh_planes_detail {

using scan::ScanPass;

// The phases that read the mesh alone. False when the pass ended there.
bool prepare(ScanPass& pass, const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
  if (!scan::weld_mesh(pass, positions, indices) || !scan::find_flat_regions(pass)) return false;
  scan::find_round_faces(pass);
  return !pass.stopped();
}

// How far the corners of the largest flat faces scatter about their planes: the distance a tenth
// of them lie beyond, over the faces that hold half the triangles of the flat regions. A
// mesh exported from exact geometry has its flat faces' corners on their planes, and a smaller
// tolerance can still read its round faces better; below a scan's scatter no flat face holds
// together. Read after the round faces.
double flat_scatter(const ScanPass& pass) {
  std::vector<std::uint64_t> flat;
  std::uint64_t triangles = 0;
  for (std::size_t r = 0; r < pass.regions.size(); ++r) {
    if (pass.region_round[r] != scan::kNone) continue;
    flat.push_back(r);
    triangles += pass.regions[r].triangle_count;
  }
  std::stable_sort(flat.begin(), flat.end(), [&](std::uint64_t a, std::uint64_t b) {
    return pass.regions[a].triangle_count > pass.regions[b].triangle_count;
  });
  std::vector<double> off;
  std::uint64_t taken = 0;
  for (std::uint64_t r : flat) {
    if (2 * taken >= triangles) break;
    const scan::Region& region = pass.regions[r];
    taken += region.triangle_count;
    for (std::uint32_t v : region.vertices) off.push_back(std::abs(dot3(region.normal, pass.vertices[v]) - region.offset));
  }
  if (off.empty()) return 0.0;
  const auto tenth = off.begin() + static_cast<std::ptrdiff_t>(9 * (off.size() - 1) / 10);
  std::nth_element(off.begin(), tenth, off.end());
  return *tenth;
}



// The phases that depend on the regions left as mesh, on a copy of the prepared state.
void finish(ScanPass& pass, const std::vector<std::uint64_t>& skipped_regions, std::vector<std::uint64_t>& newly_skipped) {
  pass.skipped_regions = skipped_regions;
  pass.newly_skipped = &newly_skipped;
  using Phase = bool (*)(scan::ScanPass&);
  for (const Phase phase : {scan::number_faces, scan::relate_round_faces, scan::align_coaxial_groups,
                            scan::fit_round_faces, scan::place_corners, scan::trace_flat_loops}) {
    if (pass.stopped() || !phase(pass)) return;
  }
  if (!pass.stopped()) scan::collect_leftover(pass);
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

// One conversion at the options' tolerance, with the passes a partial one needs; `scatter`
// receives its `flat_scatter`, 0 when it ended before its round faces.
MeshPlanes fit_at_tolerance(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                            const MeshPlanesOptions& options, double& scatter) {
  using namespace mesh_planes_detail;
  MeshPlanes result;
  ScanPass prepared(result, options);
  if (!prepare(prepared, positions, indices)) return result;
  scatter = flat_scatter(prepared);

  // Welding, regions and detection never read the skipped regions, so every pass starts from one
  // copy of what they found rather than finding it again.
  std::vector<std::uint64_t> skipped;
  std::vector<std::uint64_t> newly_skipped;
  ScanPass pass = prepared;
  finish(pass, skipped, newly_skipped);
  while (result.status == MeshPlanesStatus::round_unfitted && options.partial && !options.stop_wanted()) {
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
  double scatter = 0.0;
  MeshPlanes result = fit_at_tolerance(positions, indices, options, scatter);
  if (options.probe || options.stop_wanted()) return result;
  // A larger tolerance merges more facets into one flat region, and on a mesh laid freely over a
  // round face those regions can stop reading as the round face they lie on: a fit that works at a
  // smaller tolerance can fail at a larger one. A fit within a smaller tolerance lies within the
  // one asked for, so a refused fit is tried again down a fixed ladder below it, which makes what
  // builds at a step of the ladder build at every tolerance above it.
  // A scan's noise sets a floor the ladder stops at: below the scatter of the flat faces' corners
  // about their planes no flat face holds together, so no step there can build.
  if (result.status != MeshPlanesStatus::curved && result.status != MeshPlanesStatus::tangled &&
      result.status != MeshPlanesStatus::round_unfitted) {
    return result;
  }
  double step = kLadderTop;
  while (step * 2 < options.tolerance) step *= 2;
  for (; step >= kLadderTop / (1 << kLadderSteps) && step > scatter; step /= 2) {
    if (!(step < options.tolerance)) continue;
    if (options.stop_wanted()) {
      result.status = MeshPlanesStatus::tangled;
      stopped_reason(result.reason);
      break;
    }
    MeshPlanesOptions smaller = options;
    smaller.tolerance = step;
    double unused = 0.0;
    MeshPlanes stepped = fit_at_tolerance(positions, indices, smaller, unused);
    if (stepped.status == MeshPlanesStatus::fitted || stepped.status == MeshPlanesStatus::partial) return stepped;
  }
  return result;
}

}  // namespace kelvo::mesh
