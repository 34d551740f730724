// Loops of the flat faces: each flat face's boundary traced, reduced to its exact corners, its
// curved stretches taken from the curves where it meets round faces, and its outer loop put first.
#include <algorithm>
#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace flat_loops_detail {

Vec3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The turn about the curve along the loop edge leaving position `at`.
double edge_turn(const ScanPass& pass, const std::vector<std::uint32_t>& loop, const EdgeCurve& curve, std::size_t at) {
  // The signed angle between the two arms from the centre, in the range -pi to pi and positive
  // when it turns counter-clockwise about the normal. Arms (1, 0, 0) and (0, 1, 0) about z give
  // atan2(1, 0), a quarter turn; swapped, they give minus that.
  const Vec3 u = minus(pass.vertices[loop[at]], curve.centre);
  const Vec3 w = minus(pass.vertices[loop[(at + 1) % loop.size()]], curve.centre);
  return std::atan2(dot3(cross3(u, w), curve.normal), dot3(u, w));
}

// The angle the loop sweeps about the curve from position i to position j, walking forward.
double swept_angle(const ScanPass& pass, const std::vector<std::uint32_t>& loop, const EdgeCurve& curve, std::size_t i,
                   std::size_t j) {
  double angle = 0.0;
  // Wraps past the loop's end. With i equal to j it adds nothing, so a full round cannot be
  // measured here; whole_sweep does that.
  for (std::size_t at = i; at != j; at = (at + 1) % loop.size()) angle += edge_turn(pass, loop, curve, at);
  return angle;
}

// Walks all edges once, so a loop round the centre comes to about a full turn, and its sign tells
// the direction.
double whole_sweep(const ScanPass& pass, const std::vector<std::uint32_t>& loop, const EdgeCurve& curve) {
  double angle = 0.0;
  for (std::size_t at = 0; at < loop.size(); ++at) angle += edge_turn(pass, loop, curve, at);
  return angle;
}

// Only the sign of the sweep counts: the axis is turned over for a clockwise one, so that the edge
// runs counter-clockwise about its own axis. A sweep of zero keeps the curve's normal.
LoopEdge curved_edge(const EdgeCurve& curve, double swept, bool hyperbola) {
  LoopEdge edge;
  edge.is_curve = true;
  edge.centre = curve.centre;
  edge.axis = swept >= 0.0 ? curve.normal : Vec3{-curve.normal.x, -curve.normal.y, -curve.normal.z};
  edge.radius = curve.radius;
  edge.major_direction = curve.major_direction;
  edge.minor_radius = curve.minor_radius;
  edge.hyperbola = hyperbola;
  return edge;
}

// Curves are kept by flat face number and round index: with 4 flat faces, face 5 across is round
// index 1. Null means no curve is known and the stretch is taken as straight. The pointer is into
// the pass's own map, so it holds only while that entry stays.
const EdgeCurve* curve_across(const ScanPass& pass, std::uint64_t flat_face, std::uint64_t across) {
  if (!pass.is_round_face_number(across)) return nullptr;
  const auto found = pass.edge_curves.find({flat_face, across - pass.flat_face_count});
  return found == pass.edge_curves.end() ? nullptr : &found->second;
}

// What reduce_loop found wrong; trace_flat_loops turns it into the message and the failed return.
enum class LoopFault { none, under_three_corners, one_corner };

// One traced loop as corners and edges, started at its corner with the smallest vertex number.
LoopFault reduce_loop(const ScanPass& pass, std::uint64_t f, const std::vector<std::uint32_t>& loop,
                      const std::vector<std::uint64_t>& across, std::vector<Point3>& corners, std::vector<LoopEdge>& edges) {
  std::vector<std::size_t> at_corner;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    if (pass.corner_vertex[loop[i]]) at_corner.push_back(i);
  }
  const std::size_t m = at_corner.size();
  if (m == 0) {
    // Only a curve that closes on itself bounds a loop with no corner: a disc on a round face.
    const bool one_round = std::all_of(across.begin(), across.end(), [&](std::uint64_t g) { return g == across[0]; });
    const EdgeCurve* curve = one_round ? curve_across(pass, f, across[0]) : nullptr;
    // A curve not marked whole has no start point of its own to serve as the loop's single corner.
    if (!curve || !curve->whole) return LoopFault::under_three_corners;
    corners.push_back(curve->start);
    edges.push_back(curved_edge(*curve, whole_sweep(pass, loop, *curve), false));
    return LoopFault::none;
  }

  std::vector<std::uint32_t> corner_vertices;
  bool any_curve = false;
  // Each stretch runs from one corner to the next, and its first edge tells what lies across all
  // of it: where the face across changes, three faces meet, and that vertex is a corner.
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t i = at_corner[k];
    const std::size_t j = at_corner[(k + 1) % m];
    // The placed point, not the scan's vertex, becomes the corner. number_faces resets these to
    // zero, so the points must be placed before the loops are traced.
    corners.push_back(pass.placed_points[loop[i]]);
    corner_vertices.push_back(loop[i]);
    const EdgeCurve* curve = curve_across(pass, f, across[i]);
    if (curve) {
      any_curve = true;
      // With one corner i equals j and there is no sweep to take; the loop is turned down below in
      // any case.
      edges.push_back(curved_edge(*curve, m == 1 ? 0.0 : swept_angle(pass, loop, *curve, i, j), curve->hyperbola));
    } else {
      edges.emplace_back();
    }
  }
  if (m == 1) return LoopFault::one_corner;
  // Two corners bound an area only if at least one side is curved, as on a half disc.
  if (m == 2 && !any_curve) return LoopFault::under_three_corners;
  // Starting at the smallest vertex number makes the result independent of where tracing began:
  // corners 7, 3, 9 become 3, 9, 7. Both lists turn by the same amount, so that edge k still
  // leaves corner k.
  const auto first = static_cast<std::size_t>(
      std::min_element(corner_vertices.begin(), corner_vertices.end()) - corner_vertices.begin());
  std::rotate(corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(first), corners.end());
  std::rotate(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(first), edges.end());
  return LoopFault::none;
}

}  // namespace flat_loops_detail

// Stops at the first face that fails, with the faces before it already in the result. Faces are
// added in number order, so an index in flat_faces is the face number if the list was empty at the
// start.
bool trace_flat_loops(ScanPass& pass) {
  using namespace flat_loops_detail;
  MeshPlanes& result = *pass.result;
  for (std::uint64_t f = 0; f < pass.flat_face_count; ++f) {
    const Region& plane = pass.flat_plane(f);
    FlatFace face;
    face.normal = plane.normal;
    face.offset = plane.offset;
    face.triangle_count = plane.triangle_count;
    std::vector<std::vector<std::uint32_t>> loops;
    std::vector<std::vector<std::uint64_t>> across;
    if (!face_edge_loops(pass, f, loops, across)) {
      pass.tangle("mesh_planes.face_edge_unclosed", "A face's edge does not close into a loop");
      return false;
    }
    std::vector<std::vector<Point3>> corner_loops;
    std::vector<std::vector<LoopEdge>> edge_loops;
    std::vector<double> areas;
    for (std::size_t l = 0; l < loops.size(); ++l) {
      std::vector<Point3> corners;
      std::vector<LoopEdge> edges;
      switch (reduce_loop(pass, f, loops[l], across[l], corners, edges)) {
        case LoopFault::none:
          break;
        case LoopFault::under_three_corners:
          pass.tangle("mesh_planes.face_edge_under_three_corners", "A face's edge has fewer than three corners");
          return false;
        case LoopFault::one_corner:
          pass.tangle("mesh_planes.face_edge_one_corner", "A face's edge has only one corner");
          return false;
      }
      // Signed area from the traced vertices, not the reduced corners, since a disc's loop has one
      // corner and would give zero. Counter-clockwise about the normal is positive: a unit
      // square's cross products add up to 2, giving 1, and a hole running the other way comes out
      // negative.
      Vec3 sum;
      const std::size_t n = loops[l].size();
      for (std::size_t i = 0; i < n; ++i) {
        const Vec3 c = cross3(pass.vertices[loops[l][i]], pass.vertices[loops[l][(i + 1) % n]]);
        sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
      }
      areas.push_back(0.5 * dot3(sum, plane.normal));
      corner_loops.push_back(std::move(corners));
      edge_loops.push_back(std::move(edges));
    }

    // A loop of exactly zero area does not count as outer.
    const auto outer_count = std::count_if(areas.begin(), areas.end(), [](double a) { return a > 0.0; });
    if (outer_count == 0) {
      pass.tangle("mesh_planes.no_outer_edge", "A face has no outer edge");
      return false;
    }
    if (outer_count > 1) {
      pass.tangle("mesh_planes.outer_edges_many", "A face has more than one outer edge");
      return false;
    }
    // Exactly one area is positive by now, so the largest is the outer loop. The others follow it
    // in the order they were traced, with corners and edges moved together to stay matched.
    const auto outer = static_cast<std::size_t>(std::max_element(areas.begin(), areas.end()) - areas.begin());
    face.loops.push_back(std::move(corner_loops[outer]));
    face.loop_edges.push_back(std::move(edge_loops[outer]));
    for (std::size_t l = 0; l < corner_loops.size(); ++l) {
      if (l == outer) continue;
      face.loops.push_back(std::move(corner_loops[l]));
      face.loop_edges.push_back(std::move(edge_loops[l]));
    }
    result.flat_faces.push_back(std::move(face));
  }
  return true;
}

}  // namespace kelvo::mesh::scan
