// A cage fitted to a scan: layout, rounds of least squares on the limit rows, and the measurement of
// the finished surface against the scan.
#include "mesh/subdiv_fit.hpp"

#include <algorithm>
#include <cmath>

#include "kelvo/message_template.hpp"
#include "mesh/quad_layout.hpp"
#include "mesh/stopping.hpp"
#include "subdiv_fit_work.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

constexpr std::uint64_t kSolverIterations = 200;
constexpr double kSolverTolerance = 1e-6;
// Scan points measured against the finished surface, at most about.
constexpr std::uint64_t kMeasuredPoints = 200000;
// A mesh with no area is refused in these words before and after its triangles are cleaned.
constexpr MessageTemplate kNoArea{"subdiv.fit.no_area", "Its triangles have no area"};

// Used for three cages: the raw layout, its subdivided form and the finished fit. The failed
// check's own message is nested inside the sentence, so the exact cause stays readable.
void fail_not_one_cage(SubdivFitResult& result, const Reason& check) {
  result.reason.set("subdiv.fit.not_one_cage", "Its surface does not make one cage ({reason})",
                    {{"reason", check.to_message()}});
}

// Unpacks the flat corner list into one list per face. Face f owns the corners from
// face_offsets[f] up to but not including face_offsets[f + 1], so offsets 0, 4, 8 give two faces
// of four corners. Points keep their order, which the corner numbers rely on.
WorkingCage working_form(const SubdivMesh& mesh) {
  WorkingCage cage;
  cage.points = mesh.points;
  cage.faces.reserve(mesh.face_count());
  for (std::uint64_t f = 0; f < mesh.face_count(); ++f) {
    cage.faces.emplace_back(mesh.corner_points.begin() + static_cast<std::ptrdiff_t>(mesh.face_offsets[f]),
                            mesh.corner_points.begin() + static_cast<std::ptrdiff_t>(mesh.face_offsets[f + 1]));
  }
  return cage;
}

// Multiplies the sparse rows by the cage points: each limit point is a weighted sum of the entries
// of X its row names. Row k lies between row_ends[k] and row_ends[k + 1], so row_ends holds one
// entry more than there are rows.
std::vector<Vec3> limit_points_of(const SparseRows& rows, const std::vector<Vec3>& X) {
  std::vector<Vec3> points(rows.row_count());
  for (std::uint64_t k = 0; k < rows.row_count(); ++k) {
    Vec3 sum;
    for (std::uint64_t at = rows.row_ends[k]; at < rows.row_ends[k + 1]; ++at) {
      sum = add3(sum, scale3(X[rows.columns[at]], rows.values[at]));
    }
    points[k] = sum;
  }
  return points;
}

// The finished surface against the scan: deviations both ways and the drawn triangles that fold.
void measure(SubdivFitWork& work, SubdivFitResult& result, const SubdivFitOptions& options) {
  // The fitted points are checked like any cage's; a fit that left one not finite is no cage.
  SubdivMesh dense = validate_cage(result.cage);
  if (!dense.failure.empty()) {
    fail_not_one_cage(result, dense.failure);
    return;
  }
  CageTopology topology = cage_topology(dense);
  // The topology describes one mesh only, so it is worked out again after each step; the pair left
  // at the end is what the limit positions are taken from. With levels at 2 this takes three
  // steps.
  for (std::uint64_t level = 0; level < options.levels + 1; ++level) {
    dense = subdivide_step(dense, topology);
    topology = cage_topology(dense);
  }
  const std::vector<Vec3> surface = limit_positions(dense, topology);
  const std::vector<CornerTriple> drawn = triangulate_cage_faces(dense);
  SurfaceGrid surface_grid;
  // The cell size comes from the scan's area shared among the drawn triangles, the scan standing
  // in for the fitted surface it should nearly match.
  surface_grid.build(surface, drawn, equilateral_edge_length(work.area, drawn.size()));

  const std::uint64_t scan_count = work.scan_points.size();
  // Rounded up, so that the number of points measured stays within the bound: 450000 scan points
  // give a stride of 3 and 150000 measurements, while 200000 or fewer are all measured.
  const std::uint64_t stride = std::max<std::uint64_t>(1, (scan_count + kMeasuredPoints - 1) / kMeasuredPoints);
  double farthest = 0.0;
  double sum = 0.0;
  for (std::uint64_t i = 0; i < scan_count; i += stride) {
    const Vec3& p = work.scan_points[i];
    const double distance = length3(sub3(surface_grid.closest_point(p), p));
    farthest = std::max(farthest, distance);
    sum += distance;
    ++result.measured_points;
  }
  // The way back, from surface to scan, raises only the maximum. The mean stays an average over
  // scan points, so a part of the surface bulging away from the scan shows in deviation_max alone.
  for (const Vec3& p : surface) farthest = std::max(farthest, length3(sub3(work.scan_grid.closest_point(p), p)));
  result.deviation_max = farthest;
  result.deviation_mean = result.measured_points ? sum / static_cast<double>(result.measured_points) : 0.0;

  for (const CornerTriple& t : drawn) {
    const Vec3& p0 = surface[t[0]];
    const Vec3& p1 = surface[t[1]];
    const Vec3& p2 = surface[t[2]];
    SurfaceGrid::Corners on{};
    work.scan_grid.closest_point(scale3(add3(add3(p0, p1), p2), 1.0 / 3.0), &on);
    const Vec3 drawn_normal = cross3(sub3(p1, p0), sub3(p2, p0));
    const Vec3& a = work.scan_points[on[0]];
    const Vec3 scan_normal = cross3(sub3(work.scan_points[on[1]], a), sub3(work.scan_points[on[2]], a));
    // More than 120 degrees apart once the scan's normals face outward.
    const double both = length3(drawn_normal) * length3(scan_normal);
    // The dot product is the product of the lengths times the cosine, and the cosine of 120
    // degrees is -0.5. A triangle without area on either side has no normal to compare and is
    // passed over.
    if (both > 0.0 && work.orientation * dot3(drawn_normal, scan_normal) < -0.5 * both) ++result.folded;
  }
  // Folds set a reason but leave the cage, the deviations and the count in the result.
  if (result.folded > 0) {
    result.reason.set("subdiv.fit.folds",
                      "The fitted surface turns back on itself in {folded} of its {drawn} drawn triangles - a cage "
                      "of {faces} faces is too coarse for this shape",
                      {{"folded", result.folded}, {"drawn", drawn.size()}, {"faces", result.cage.faces.size()}});
  }
}

}  // namespace

// Fills everything the rounds read and do not change, plus the starting X. On false the reason is
// set and work is only partly filled, so no round may run on it.
bool prepare_subdiv_fit(SubdivFitWork& work, SubdivFitResult& result, const std::vector<double>& positions,
                        const std::vector<std::uint32_t>& triangles, const SubdivFitOptions& options) {
  if (triangles.empty() || triangles.size() % 3 != 0) {
    result.reason.set("subdiv.fit.no_triangles", "It has no triangles");
    return false;
  }
  const std::uint64_t point_count = positions.size() / 3;
  work.scan_points.reserve(point_count);
  for (std::uint64_t i = 0; i < point_count; ++i) {
    work.scan_points.push_back({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
  }
  work.scan_triangles.reserve(triangles.size() / 3);
  double signed_volume = 0.0;
  for (std::size_t i = 0; i < triangles.size(); i += 3) {
    const SurfaceGrid::Corners t{triangles[i], triangles[i + 1], triangles[i + 2]};
    // Checked before the corners are used as indices into scan_points just below.
    if (t[0] >= point_count || t[1] >= point_count || t[2] >= point_count) {
      result.reason.set("subdiv.fit.corner_missing", "A triangle names a corner the scan does not have",
                        {});
      return false;
    }
    work.scan_triangles.push_back(t);
    const Vec3& a = work.scan_points[t[0]];
    const Vec3& b = work.scan_points[t[1]];
    const Vec3& c = work.scan_points[t[2]];
    work.area += triangle_area(a, b, c);
    // Adds up six times the signed volume; the division is left out because only the sign is used.
    signed_volume += dot3(a, cross3(b, c));
  }
  // Written as a negation so that an area that is not a number is refused too.
  if (!(work.area > 0.0)) {
    result.reason.set(kNoArea.id, kNoArea.text);
    return false;
  }
  work.orientation = signed_volume < 0.0 ? -1.0 : 1.0;

  QuadLayout layout = lay_out_quads(positions, triangles, work.area, options.faces);
  if (!layout.reason.empty()) {
    result.reason = std::move(layout.reason);
    return false;
  }
  work.edge_length = layout.edge_length;
  result.layout_quads = layout.quads;
  result.layout_triangles = layout.triangles;

  const SubdivMesh checked_layout = validate_cage(layout.layout);
  if (!checked_layout.failure.empty()) {
    fail_not_one_cage(result, checked_layout.failure);
    return false;
  }
  // The cage being fitted is the layout subdivided once, not the layout itself. It is validated
  // again because the later steps need the checked form, while result.cage keeps the plain one.
  result.cage = working_form(subdivide_step(checked_layout, cage_topology(checked_layout)));
  work.cage = validate_cage(result.cage);
  if (!work.cage.failure.empty()) {
    fail_not_one_cage(result, work.cage.failure);
    return false;
  }
  // The stencils hold weights on cage points, not positions, so one build serves all rounds while
  // X moves.
  if (!build_limit_stencils(work.cage, options.levels, work.stencils)) {
    result.reason.set("subdiv.fit.edge_not_covered", "Its cage has an edge the smooth rules do not cover",
                      {});
    return false;
  }

  work.limit_triangles = triangulate_cage_faces(work.stencils.cage);
  const std::uint64_t K = work.scan_triangles.size();
  work.scan_grid.build(work.scan_points, work.scan_triangles, equilateral_edge_length(work.area, K));
  if (work.scan_grid.empty()) {
    result.reason.set(kNoArea.id, kNoArea.text);
    return false;
  }
  const std::uint64_t R = work.stencils.rows.row_count();
  // Rounded up so that there are no more samples than limit rows: 1000 triangles against 300 rows
  // give a stride of 4 and 250 samples.
  const std::uint64_t stride = std::max<std::uint64_t>(1, (K + R - 1) / R);
  for (std::uint64_t t = 0; t < K; t += stride) {
    const SurfaceGrid::Corners& c = work.scan_triangles[t];
    work.samples.push_back(
        scale3(add3(add3(work.scan_points[c[0]], work.scan_points[c[1]]), work.scan_points[c[2]]), 1.0 / 3.0));
  }
  work.cage_topology = cage_topology(work.cage);
  work.limit_cell = equilateral_edge_length(work.area, work.limit_triangles.size());
  const double n = static_cast<double>(work.cage.points.size());
  // The root is taken because least squares squares the weight again: n smoothing rows then weigh
  // options.smoothing times the data and sample rows together. With smoothing 0.01, 600 such rows
  // and 150 points, the weight is sqrt(0.04) = 0.2.
  work.smoothing_weight = std::sqrt(options.smoothing * static_cast<double>(R + work.samples.size()) / n);
  work.X = work.cage.points;
  return true;
}

// Builds one linear problem from the current X, without changing X. Each row appended to rows
// needs its target appended to rhs at the same position.
void assemble_fit_round(SubdivFitWork& work, RowAccumulator& gather, SparseRows& rows, std::vector<Vec3>& rhs) {
  const SparseRows& stencils = work.stencils.rows;
  work.limit_points = limit_points_of(stencils, work.X);
  // Rebuilt each round because the limit points move with X; the scan's grid stays as prepared.
  work.limit_grid.build(work.limit_points, work.limit_triangles, work.limit_cell);
  rows = SparseRows{};
  rhs.clear();
  // Data rows: each limit point drawn to the scan where it stands.
  rows.columns = stencils.columns;
  rows.values = stencils.values;
  rows.row_ends = stencils.row_ends;
  for (const Vec3& p : work.limit_points) rhs.push_back(work.scan_grid.closest_point(p));
  // Sample rows: the surface drawn to the scan where the scan is, so no part of it goes unreached.
  if (!work.limit_grid.empty()) {
    for (const Vec3& c : work.samples) {
      SurfaceGrid::Corners on{};
      const Vec3 at = work.limit_grid.closest_point(c, &on);
      // The nearest point is written as a blend of three limit points, and the same blend of their
      // stencil rows expresses it in cage points. That blend is held fixed during the solve and
      // chosen afresh next round.
      const std::array<double, 3> w =
          clamped_barycentric(at, work.limit_points[on[0]], work.limit_points[on[1]], work.limit_points[on[2]]);
      for (int k = 0; k < 3; ++k) {
        if (w[k] > 0.0) gather.add_row(stencils, on[k], w[k]);
      }
      gather.flush_row(rows);
      rhs.push_back(c);
    }
  }
  // Smoothing rows hold each point's umbrella as it is, resisting the pull of noise without
  // shrinking the cage toward flat.
  const double lambda = work.smoothing_weight;
  const SubdivMesh& cage = work.cage;
  const CageTopology& topology = work.cage_topology;
  for (std::uint64_t k = 0; k < cage.points.size(); ++k) {
    const std::uint64_t d = topology.valence(k);
    // A point without edges has no neighbours to average, and the weights below would divide by
    // zero.
    if (d == 0) continue;
    gather.add(static_cast<std::uint32_t>(k), lambda);
    Vec3 mean;
    for (std::uint64_t i = topology.point_edge_offsets[k]; i < topology.point_edge_offsets[k + 1]; ++i) {
      const std::uint64_t other = cage.far_end(topology.point_edges[i], k);
      // With valence 4 and lambda 0.2 the row holds 0.2 at the point and -0.05 at each neighbour.
      // The entries sum to zero, so shifting the whole cage costs nothing here.
      gather.add(static_cast<std::uint32_t>(other), -lambda / static_cast<double>(d));
      mean = add3(mean, work.X[other]);
    }
    gather.flush_row(rows);
    rhs.push_back(scale3(sub3(work.X[k], scale3(mean, 1.0 / static_cast<double>(d))), lambda));
  }
}

// With zero rounds the prepared cage is measured unfitted. A stop returns before the fitted points
// are stored, so result.cage then still holds the starting points.
SubdivFitResult& fit_subdiv_cage(SubdivFitResult& result, const std::vector<double>& positions,
                                 const std::vector<std::uint32_t>& triangles, const SubdivFitOptions& options) {
  SubdivFitWork work;
  if (!prepare_subdiv_fit(work, result, positions, triangles, options)) return result;
  RowAccumulator gather(work.X.size());
  SparseRows rows;
  std::vector<Vec3> rhs;
  while (options.rounds > 0) {
    if (options.stop.stop_requested()) {
      stopped_reason(result.reason);
      return result;
    }
    assemble_fit_round(work, gather, rows, rhs);
    const std::vector<Vec3> before = work.X;
    solve_sparse_least_squares(rows, rhs, work.X, kSolverIterations, kSolverTolerance);
    ++result.rounds;
    double moved = 0.0;
    for (std::size_t k = 0; k < before.size(); ++k) moved = std::max(moved, length3(sub3(work.X[k], before[k])));
    // Ends once no cage point moved by a hundred-thousandth of the layout's edge length, 0.00002
    // for an edge of 2, or when the rounds are used up.
    if (moved < work.edge_length * 1e-5 || result.rounds >= options.rounds) break;
  }
  // Catches a stop that came during the last solve, before the measurement starts.
  if (options.stop.stop_requested()) {
    stopped_reason(result.reason);
    return result;
  }
  // X began as a copy of the validated cage's points and keeps their order, so the faces already
  // in the result still name the right corners.
  result.cage.points = work.X;
  measure(work, result, options);
  return result;
}

}  // namespace kelvo::mesh
