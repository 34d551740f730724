// A scan laid out as even triangles paired into quads, the coarse form of a fitted cage.
#include "mesh/quad_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <utility>

#include "mesh/decimate.hpp"
#include "mesh/limit_stencils.hpp"
#include "mesh/remesh.hpp"
#include "mesh/stopping.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

// Turns a scan's triangles into a coarse cage of quads and leftover triangles. lay_out_quads thins
// a scan that is far too dense, evens it out at an edge length worked out from the area and the
// wanted face count, and turns the winding outward. pair_triangles_into_quads then scores
// neighbours across their shared edges with quad_score and merges them greedily, best first. A
// stop or a failure returns early with result.reason set and the layout still empty.
double degrees_between(const Vec3& u, const Vec3& v) {
  return std::atan2(length3(cross3(u, v)), dot3(u, v)) * 180.0 / std::numbers::pi;
}

// Squared degrees off a flat square, or nothing for a quad with a corner past 165 degrees or a
// triangle without a normal.
std::optional<double> quad_score(const std::vector<Vec3>& points, const std::uint64_t (&quad)[4],
                                 const std::vector<std::uint64_t>& m, const std::vector<std::uint64_t>& t) {
  // A flat square scores 0. Corners of 80, 100, 80 and 100 degrees add 4 * 100 = 400, as much as a
  // 20 degree fold between the two triangles.
  double score = 0.0;
  double widest = 0.0;
  for (int k = 0; k < 4; ++k) {
    const Vec3& at = points[quad[k]];
    const double angle = degrees_between(sub3(points[quad[(k + 3) % 4]], at), sub3(points[quad[(k + 1) % 4]], at));
    widest = std::max(widest, angle);
    score += (angle - 90.0) * (angle - 90.0);
  }
  if (widest > 165.0) return std::nullopt;
  const auto normal = [&](const std::vector<std::uint64_t>& f) {
    return cross3(sub3(points[f[1]], points[f[0]]), sub3(points[f[2]], points[f[0]]));
  };
  const Vec3 nm = normal(m);
  const Vec3 nt = normal(t);
  // Written as a negated test so that a NaN normal is refused along with a zero one; neither has a
  // direction to measure the bend from.
  if (!(dot3(nm, nm) > 0.0) || !(dot3(nt, nt) > 0.0)) return std::nullopt;
  const double bend = degrees_between(nm, nt);
  score += bend * bend;
  // A NaN angle slips past the 165 degree test, because std::max keeps its first argument then. It
  // has to be caught here, as a NaN score would break the strict ordering std::sort relies on.
  if (!std::isfinite(score)) return std::nullopt;
  return score;
}

}  // namespace

std::uint64_t layout_triangle_target(std::int64_t faces) {
  // Half the face count rounded up, never under 8, then made even so that the triangles can pair
  // off without one left over: 101 faces give 51, then 52, while 10 faces give the floor of 8.
  std::uint64_t target = std::max<std::uint64_t>(8, (static_cast<std::uint64_t>(faces) + 1) / 2);
  return target + target % 2;
}

QuadLayout lay_out_quads(const std::vector<double>& positions, const std::vector<std::uint32_t>& triangles,
                         double area, std::int64_t faces) {
  QuadLayout result;
  const std::uint64_t target = layout_triangle_target(faces);
  Triangles work{positions, triangles};
  // The gap between the trigger and the goal leaves the remesher triangles finer than it must
  // produce. For a target of 100, a scan of 700 is thinned towards 400 and one of 600 goes in
  // whole.
  if (triangles.size() / 3 > 6 * target) {
    DecimateStats decimated;
    if (!decimate(work.positions, work.triangles, 4 * target, decimated)) {
      result.reason.set("subdiv.fit.unreadable", "Its triangles could not be read");
      return result;
    }
    if (decimated.stopped) {
      stopped_reason(result.reason);
      return result;
    }
    work = std::move(decimated.mesh);
    result.decimated = true;
  }
  // Shortening the edge by 0.93 cuts an equilateral triangle's area to about 0.865 of its size.
  result.edge_length = 0.93 * equilateral_edge_length(area, target);
  RemeshOptions options;
  options.edge_length = result.edge_length;
  options.iterations = 10;
  options.crease_angle = 180.0;
  options.triangle_limit = 5'000'000;
  // A layout is far coarser than the surface's curvature allows within the bound; the cage fitted
  // over it is what must lie near the scan, and its fit measures that.
  options.surface_share = std::numeric_limits<double>::infinity();
  RemeshStats evened;
  const bool read = remesh(work, options, evened);
  // Tested ahead of the failures below, so a stopped run is reported as stopped and not as
  // triangles that could not be evened.
  if (read && evened.stopped) {
    stopped_reason(result.reason);
    return result;
  }
  if (!read || evened.too_many) {
    result.reason.set("subdiv.fit.not_evened", "Its triangles could not be evened out");
    return result;
  }
  const std::vector<double>& p = evened.mesh.positions;
  const std::vector<std::uint32_t>& t = evened.mesh.triangles;
  WorkingCage& layout = result.layout;
  layout.points.reserve(p.size() / 3);
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) layout.points.push_back({p[i], p[i + 1], p[i + 2]});
  double signed_volume = 0.0;
  std::vector<std::vector<std::uint64_t>> corners;
  corners.reserve(t.size() / 3);
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    corners.push_back({t[i], t[i + 1], t[i + 2]});
    // Each term is six times the signed volume of the tetrahedron from the origin to the triangle.
    // Only the sign of the sum is used, so the factor stays in.
    signed_volume += dot3(layout.points[t[i]], cross3(layout.points[t[i + 1]], layout.points[t[i + 2]]));
  }
  // Whatever the scan's winding, the cage faces outward.
  if (!corners.empty() && signed_volume < 0.0) {
    // Swapping two corners reverses a triangle. It is done before pairing because the quads take
    // their winding from the triangles.
    for (std::vector<std::uint64_t>& face : corners) std::swap(face[1], face[2]);
  }
  layout.faces = pair_triangles_into_quads(layout.points, corners);
  for (const std::vector<std::uint64_t>& face : layout.faces) ++(face.size() == 4 ? result.quads : result.triangles);
  return result;
}

// Gathers a candidate quad for each usable shared edge, sorts them by score and accepts one
// whenever both its triangles are still free. The result follows the input order, a quad standing
// where its earlier triangle stood.
std::vector<std::vector<std::uint64_t>> pair_triangles_into_quads(const std::vector<Vec3>& points,
                                                                  const std::vector<std::vector<std::uint64_t>>& faces) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, int>> first_run;
  std::vector<QuadCandidate> candidates;
  for (std::uint64_t t = 0; t < faces.size(); ++t) {
    const std::vector<std::uint64_t>& tri = faces[t];
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t d = tri[i];
      const std::uint64_t e = tri[(i + 1) % 3];
      // The key is the edge with its ends sorted, so both directions meet in one entry. An
      // existing entry is left alone, so where three triangles share an edge the later two are
      // each compared with the first, not with each other.
      const auto [found, fresh] = first_run.try_emplace({std::min(d, e), std::max(d, e)}, t, i);
      if (fresh) continue;
      const auto [m, j] = found->second;
      const std::vector<std::uint64_t>& other = faces[m];
      // Only a neighbour running the edge the other way is wound the same way as this triangle.
      if (other[j] != e) continue;
      // Goes round both triangles with the shared edge as the diagonal. Triangles (0, 1, 2) and
      // (1, 0, 3) share edge 0-1 and give 0, 3, 1, 2, wound as they were.
      QuadCandidate candidate{0.0, m, t, {d, other[(j + 2) % 3], e, tri[(i + 2) % 3]}};
      const std::optional<double> score = quad_score(points, candidate.corners, other, tri);
      if (!score) continue;
      candidate.score = *score;
      candidates.push_back(candidate);
    }
  }
  // The second triangle breaks ties the score and the first leave, so the pairing never depends
  // on the sort's own order.
  std::sort(candidates.begin(), candidates.end(), [](const QuadCandidate& a, const QuadCandidate& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  constexpr std::uint64_t unpaired = kNoIndex;
  // A pair's first triangle holds the candidate's index and its second holds this mark, so the
  // output loop writes the quad once.
  constexpr std::uint64_t taken = kNoIndex - 1;
  std::vector<std::uint64_t> pairing(faces.size(), unpaired);
  for (std::uint64_t c = 0; c < candidates.size(); ++c) {
    const QuadCandidate& candidate = candidates[c];
    // Greedy, with no second thoughts: if A-B scores 50 and B-C scores 60, A-B wins and C stays a
    // triangle unless another free neighbour takes it.
    if (pairing[candidate.first] != unpaired || pairing[candidate.second] != unpaired) continue;
    pairing[candidate.first] = c;
    pairing[candidate.second] = taken;
  }
  std::vector<std::vector<std::uint64_t>> paired;
  paired.reserve(faces.size());
  for (std::uint64_t t = 0; t < faces.size(); ++t) {
    if (pairing[t] == unpaired) {
      paired.push_back(faces[t]);
    } else if (pairing[t] != taken) {
      const std::uint64_t(&q)[4] = candidates[pairing[t]].corners;
      paired.push_back({q[0], q[1], q[2], q[3]});
    }
  }
  return paired;
}

}  // namespace kelvo::mesh
