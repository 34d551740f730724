// A cylinder or cone between two end planes square to its axis, cut along its whole length by one
// slanted flat face: its single boundary loop runs end plane, slanted face, other end plane,
// slanted face. Each of the four corners goes where the end plane, the slanted face and the round
// surface meet, on the side of its scanned vertex.
#include <algorithm>
#include <cmath>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace through_cut_detail {

constexpr MessageTemplate kThrough{
    "mesh_planes_through.not_fitted",
    "A round face is cut along its length by a flat face at a slant in a way this conversion does not fit yet"};

bool holds(const std::vector<std::uint64_t>& list, std::uint64_t x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

}  // namespace through_cut_detail

bool fit_through_cut(RoundWork& w) {
  using namespace through_cut_detail;
  ScanPass& pass = w.pass;
  const RoundRelations& rel = pass.relations;
  const RoundSurfaceFit& s = w.s;
  const std::uint64_t r = w.k;
  const std::uint64_t g = rel.through_plane[r];
  const double T = w.tolerance();
  const auto not_fitted = [&] { return w.refuse(kThrough.id, kThrough.text); };
  if (w.edge_loops.size() != 1 || w.nb.ends.size() != 2 || !w.nb.round.empty() || !w.nb.side.empty() ||
      !rel.gable_runs[r].empty() || w.shape.paired) {
    return not_fitted();
  }

  const std::vector<std::uint32_t>& L = w.edge_loops[0];
  const std::vector<std::uint64_t>& N = w.loop_neighbours[0];
  const std::size_t n = L.size();
  std::size_t corners = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t cur = N[k];
    const std::uint64_t prev = N[(k + n - 1) % n];
    const bool corner = cur != prev;
    if (pass.corner_vertex[L[k]] != corner) return not_fitted();
    if (!corner) continue;
    ++corners;
    if ((cur == g) == (prev == g)) return not_fitted();
    // Only the two end planes may meet the slanted face on the loop.
    const std::uint64_t end = cur == g ? prev : cur;
    if (!holds(w.nb.ends, end)) return not_fitted();
    double theta = 0.0;
    if (!corner_angle(s, w.plane(end), w.plane(g), angle_of_point(s, pass.vertices[L[k]]), theta)) return not_fitted();
    const double t = axis_hits_plane(s, w.plane(end));
    if (!(radius_at(s, t) > T)) return not_fitted();
    pass.placed_points[L[k]] = surface_point(s, theta, t);
    pass.placed[L[k]] = true;
  }
  if (corners != 4) return not_fitted();

  EdgeCurve curve;
  double low = 0.0, high = 0.0;
  if (!plane_curve(s, w.plane(g), T, false, true, curve, low, high)) return not_fitted();
  pass.edge_curves[{g, r}] = curve;
  for (std::uint64_t e : w.nb.ends) pass.edge_curves[{e, r}] = axis_circle(s, axis_hits_plane(s, w.plane(e)));

  // The slanted face keeps the side its outward normal turns away from.
  const Region& cut = w.plane(g);
  w.face.cap_planes.push_back({scale3(cut.normal, cut.offset), scale3(cut.normal, -1.0)});
  w.face.span_start = s.perp1;
  w.face.span = 2.0 * std::acos(-1.0);
  return true;
}

}  // namespace kelvo::mesh::scan
