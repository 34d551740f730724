// The limit surface of a cage fitted with bicubic patches, pass by pass up a graded knot ladder.
#include "mesh/limit_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "mesh/stopping.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

// Every corner of every face of `level` written into its base quad's grid at its (u, v).
template <class Write>
void walk_level_corners(const SubdivLevel& level, std::uint64_t n, Write&& write) {
  // The level must hold quads only, and n must be 2 to the level's power for the corners to fall
  // on grid points. With n = 8 the corner (0.25, 0.5) gives i = 2, j = 4 and cell 2 * 9 + 4 = 22.
  const SubdivMesh& mesh = level.mesh;
  const double scale = static_cast<double>(n);
  for (std::uint64_t f = 0; f < mesh.face_count(); ++f) {
    const PatchParam& p = level.params[f];
    const Vec2 corners[4] = {{p.origin_u, p.origin_v},
                             {p.origin_u + p.axis_u.x, p.origin_v + p.axis_u.y},
                             {p.origin_u + p.axis_u.x + p.axis_v.x, p.origin_v + p.axis_u.y + p.axis_v.y},
                             {p.origin_u + p.axis_v.x, p.origin_v + p.axis_v.y}};
    for (std::uint64_t k = 0; k < 4; ++k) {
      const auto i = static_cast<std::uint64_t>(std::llround(corners[k].x * scale));
      const auto j = static_cast<std::uint64_t>(std::llround(corners[k].y * scale));
      write(p.base_face, i * (n + 1) + j, mesh.corner_points[mesh.face_offsets[f] + k]);
    }
  }
}

// The side of base quad `face` that edge `edge` is (0 ... 3).
std::uint64_t side_of(const SubdivMesh& base, std::uint64_t face, std::uint64_t edge) {
  // An edge that is not on the face also yields 0, so callers take the face from edge_faces of
  // that same edge.
  const std::uint64_t offset = base.face_offsets[face];
  for (std::uint64_t k = 0; k < 4; ++k) {
    if (base.corner_edges[offset + k] == edge) return k;
  }
  return 0;
}

// The grid cell of sample j along side s, running from corner s to corner s + 1.
std::uint64_t side_cell(std::uint64_t side, std::uint64_t j, std::uint64_t n) {
  // Cells are numbered i * (n + 1) + j with i along u and j along v, as walk_level_corners writes
  // them. For n = 4 and j = 1 the four sides give cells 5, 21, 19 and 3.
  const std::uint64_t row = n + 1;
  switch (side) {
    case 0: return j * row;
    case 1: return n * row + j;
    case 2: return (n - j) * row + n;
    default: return (n - j);
  }
}

// The parameters on a patch of the point t along its side s.
Vec2 side_parameters(std::uint64_t side, double tau) {
  // The continuous twin of side_cell: tau = j / n lands on the same point as that cell, so the two
  // switches have to change together.
  switch (side) {
    case 0: return {tau, 0.0};
    case 1: return {1.0, tau};
    case 2: return {1.0 - tau, 1.0};
    default: return {0.0, 1.0 - tau};
  }
}

bool finite_poles(const FittedPatch& patch) {
  return std::all_of(patch.poles.begin(), patch.poles.end(), [](const Vec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  });
}

// The knots and level already stored are kept, so the caller can still see which pass failed. The
// NaN measures fail any tolerance comparison.
SurfaceFit singular_fit(SurfaceFit fit) {
  fit.singular = true;
  fit.patches.clear();
  fit.deviation = std::numeric_limits<double>::quiet_NaN();
  fit.seam_angle = std::numeric_limits<double>::quiet_NaN();
  return fit;
}

double measured_deviation(const std::vector<FittedPatch>& patches, const std::vector<SampleGrid>& fine) {
  double deviation = 0.0;
  for (std::size_t f = 0; f < patches.size(); ++f) {
    const std::uint64_t N = fine[f].intervals;
    const double Nd = static_cast<double>(N);
    for (std::uint64_t i = 0; i <= N; ++i) {
      for (std::uint64_t j = 0; j <= N; ++j) {
        const double u = static_cast<double>(i) / Nd;
        const double v = static_cast<double>(j) / Nd;
        const Vec3& target = fine[f].at(i, j);
        double distance = length3(sub3(patch_derivatives(patches[f], u, v).s, target));
        // Returned at once, because NaN > deviation is false and the sample would otherwise drop
        // out of the maximum unnoticed.
        if (std::isnan(distance)) return distance;
        // The nearest point can only be nearer: only a sample past the running maximum is searched.
        if (distance > deviation) deviation = std::max(deviation, patch_distance(patches[f], target, u, v));
      }
    }
  }
  return deviation;
}

double measured_seam_angle(const SubdivMesh& base, const std::vector<FittedPatch>& patches, std::uint64_t N) {
  double largest = 0.0;
  const double Nd = static_cast<double>(N);
  for (std::uint64_t e = 0; e < base.edges.size(); ++e) {
    // Only edges meant to be smooth count: a rim edge has no second face to compare, and across an
    // infinitely sharp edge the normals may differ freely.
    if (base.on_rim(e) || std::isinf(base.edge_sharpness[e])) continue;
    const std::uint64_t faces[2] = {base.edge_faces[e].first, base.edge_faces[e].second};
    std::uint64_t sides[2];
    bool forward[2];
    for (int k = 0; k < 2; ++k) {
      sides[k] = side_of(base, faces[k], e);
      // A side runs the edge forward when its first corner is the edge's from point. On a backward
      // side t is flipped so that both faces are read at the same point: t = 0.25 on side 2
      // becomes tau = 0.75, which is (0.25, 1).
      forward[k] = base.corner_points[base.face_offsets[faces[k]] + sides[k]] == base.edges[e].from;
    }
    for (std::uint64_t l = 0; l <= N; ++l) {
      const double t = static_cast<double>(l) / Nd;
      Vec3 normals[2];
      for (int k = 0; k < 2; ++k) {
        const Vec2 uv = side_parameters(sides[k], forward[k] ? t : 1.0 - t);
        const PatchPoint at = patch_derivatives(patches[faces[k]], uv.x, uv.y);
        normals[k] = unit_vector_or_zero(cross3(at.su, at.sv));
      }
      // The arctangent stays accurate for nearly equal normals, where an arccosine of a dot
      // product close to 1 loses digits.
      const double angle =
          std::atan2(length3(cross3(normals[0], normals[1])), dot3(normals[0], normals[1])) * 180.0 / std::numbers::pi;
      if (std::isnan(angle)) return angle;
      largest = std::max(largest, angle);
    }
  }
  return largest;
}

template <class T>
std::vector<T> reversed_list(std::vector<T> list) {
  std::reverse(list.begin(), list.end());
  return list;
}

}  // namespace

// Uniform ladders double their spans each pass: pass 2 gives 0, 0.25, 0.5, 0.75, 1. Graded ladders
// have 2 * pass spans from pass 1 on, halving towards both ends: pass 3 gives 0, 1/8, 1/4, 1/2,
// 3/4, 7/8, 1. Both are symmetric about 0.5, which fit_patches relies on when it reverses edge
// curves.
std::vector<double> knot_ladder(std::uint64_t pass, bool graded) {
  if (!graded) {
    const std::uint64_t spans = std::uint64_t{1} << pass;
    std::vector<double> knots(spans + 1);
    for (std::uint64_t i = 0; i <= spans; ++i) knots[i] = static_cast<double>(i) / static_cast<double>(spans);
    knots.back() = 1.0;
    return knots;
  }
  if (pass == 0) return {0.0, 1.0};
  std::vector<double> knots{0.0};
  for (std::uint64_t k = pass; k >= 1; --k) knots.push_back(std::exp2(-static_cast<double>(k)));
  for (std::uint64_t k = 2; k <= pass; ++k) knots.push_back(1.0 - std::exp2(-static_cast<double>(k)));
  knots.push_back(1.0);
  return knots;
}

// Finds the lowest level, at least 3, that puts four sample intervals into the shortest span. A
// shortest span of 1/8 needs 32 intervals, hence level 5. The bound sits just under 4 so that
// rounding in a knot difference does not cost another doubling.
std::uint64_t sampling_level(const std::vector<double>& knots, std::uint64_t crease_levels) {
  double h = 1.0;
  for (std::size_t i = 1; i < knots.size(); ++i) h = std::min(h, knots[i] - knots[i - 1]);
  std::uint64_t c = 3;
  double b = 8.0;
  while (b * h < 3.999999999) {
    b *= 2.0;
    ++c;
  }
  return std::max(c, crease_levels);
}

std::vector<SampleGrid> limit_sample_grids(LimitSurface& surface, std::uint64_t level) {
  const SubdivLevel& at = surface.level(level);
  const std::uint64_t n = std::uint64_t{1} << level;
  std::vector<SampleGrid> grids(surface.base.face_count());
  for (SampleGrid& grid : grids) {
    grid.intervals = n;
    grid.points.assign((n + 1) * (n + 1), Vec3{});
  }
  walk_level_corners(at, n, [&](std::uint64_t face, std::uint64_t cell, std::uint64_t point) {
    grids[face].points[cell] = at.limit[point];
  });
  return grids;
}

// The cells match those of limit_sample_grids at the same level, so one cell index finds both a
// point's position and its number in the refined mesh. A cell no corner reaches keeps kNoIndex.
std::vector<std::vector<std::uint64_t>> limit_vertex_grids(LimitSurface& surface, std::uint64_t level) {
  const SubdivLevel& at = surface.level(level);
  const std::uint64_t n = std::uint64_t{1} << level;
  std::vector<std::vector<std::uint64_t>> grids(surface.base.face_count(),
                                                std::vector<std::uint64_t>((n + 1) * (n + 1), kNoIndex));
  walk_level_corners(at, n, [&](std::uint64_t face, std::uint64_t cell, std::uint64_t point) {
    grids[face][cell] = point;
  });
  return grids;
}

// Splits each quad along corners 0 and 2 and sums the signed tetrahedra from the origin to both
// triangles. The result is the enclosed volume only for a closed mesh with consistent winding;
// inward winding turns it negative.
double refined_mesh_volume(const SubdivLevel& level) {
  const SubdivMesh& mesh = level.mesh;
  double sum = 0.0;
  for (std::uint64_t f = 0; f < mesh.face_count(); ++f) {
    const std::uint64_t* c = &mesh.corner_points[mesh.face_offsets[f]];
    const Vec3& p0 = level.limit[c[0]];
    const Vec3& p1 = level.limit[c[1]];
    const Vec3& p2 = level.limit[c[2]];
    const Vec3& p3 = level.limit[c[3]];
    sum += dot3(p0, cross3(p1, p2)) + dot3(p0, cross3(p2, p3));
  }
  return sum / 6.0;
}

namespace {

// A fit broken off: refused, with nothing else set.
SurfaceFit stopped_fit() {
  SurfaceFit stopped;
  stopped_reason(stopped.refusal);
  return stopped;
}

}  // namespace

// Each edge curve is fitted once and shared by the patches beside it, so neighbours are given the
// same boundary. The result is either refused, with a reason in refusal, or singular, without
// patches, or complete, with both measures set.
SurfaceFit fit_patches(LimitSurface& surface, const std::vector<double>& knots, double normal_weight,
                       const std::stop_token& stop) {
  SurfaceFit fit;
  fit.knots = knots;
  const std::uint64_t L = sampling_level(knots, surface.crease_levels);
  fit.level = L;
  surface.level(L + 1);
  const std::vector<SampleGrid> grids = limit_sample_grids(surface, L);
  const std::vector<std::vector<std::uint64_t>> vertices = limit_vertex_grids(surface, L);
  const SubdivLevel& at = surface.level(L);
  const SubdivMesh& base = surface.base;
  const std::uint64_t n = std::uint64_t{1} << L;

  const std::uint64_t E = base.edges.size();
  std::vector<std::vector<Vec3>> curves(E);
  std::vector<std::vector<LimitNormal>> normals(E);
  PointFan scratch;
  for (std::uint64_t e = 0; e < E; ++e) {
    if (stop.stop_requested()) return stopped_fit();
    const std::uint64_t face = base.edge_faces[e].first;
    const std::uint64_t side = side_of(base, face, e);
    const bool forward = base.corner_points[base.face_offsets[face] + side] == base.edges[e].from;
    std::vector<Vec3> samples(n + 1);
    std::vector<std::uint64_t> points(n + 1);
    for (std::uint64_t j = 0; j <= n; ++j) {
      const std::uint64_t cell = side_cell(side, forward ? j : n - j, n);
      samples[j] = grids[face].points[cell];
      points[j] = vertices[face][cell];
    }
    const bool sharp = base.on_rim(e) || std::isinf(base.edge_sharpness[e]);
    LimitNormal start;
    LimitNormal end;
    if (!sharp) {
      normals[e].resize(n + 1);
      // Only inner samples are computed; entries 0 and n stay default, and the end normals passed
      // to the fit come from the base points. A sharp edge keeps an empty list and default end
      // normals.
      for (std::uint64_t j = 1; j < n; ++j) normals[e][j] = limit_normal(at, at.topology, points[j], scratch);
      start = surface.base_normals[base.edges[e].from];
      end = surface.base_normals[base.edges[e].to];
    }
    curves[e] = fit_edge_curve(samples, knots, start, end);
    if (curves[e].empty()) return singular_fit(std::move(fit));
  }

  fit.patches.reserve(base.face_count());
  for (std::uint64_t f = 0; f < base.face_count(); ++f) {
    if (stop.stop_requested()) return stopped_fit();
    const std::uint64_t offset = base.face_offsets[f];
    const std::uint64_t* corner = &base.corner_points[offset];
    // Side k's start corner: sides 0 and 3 start at corner 0, side 1 at corner 1, side 2 at corner 3.
    const std::uint64_t starts[4] = {corner[0], corner[1], corner[3], corner[0]};
    // These hold the reversed copies that curve_of and normals_of may point to, so they have to
    // outlive the fit_patch call.
    std::array<std::vector<Vec3>, 4> side_curves;
    std::array<std::vector<LimitNormal>, 4> side_normals;
    std::array<const std::vector<Vec3>*, 4> curve_of{};
    std::array<const std::vector<LimitNormal>*, 4> normals_of{};
    // Here sides 0 and 2 run with growing u and sides 1 and 3 with growing v, unlike side_cell,
    // which goes round the quad.
    for (std::uint64_t k = 0; k < 4; ++k) {
      const std::uint64_t e = base.corner_edges[offset + k];
      if (base.edges[e].from == starts[k]) {
        curve_of[k] = &curves[e];
        normals_of[k] = &normals[e];
      } else {
        side_curves[k] = reversed_list(curves[e]);
        side_normals[k] = reversed_list(normals[e]);
        curve_of[k] = &side_curves[k];
        normals_of[k] = &side_normals[k];
      }
    }
    PatchFit patch = fit_patch(grids[f], knots, curve_of, normals_of, normal_weight);
    if (!patch.solved || !finite_poles(patch.patch)) return singular_fit(std::move(fit));
    fit.patches.push_back(std::move(patch.patch));
  }

  // Measuring one level finer tests the patches between the samples they were fitted to: with n =
  // 8, 289 points per face against 81.
  fit.deviation = measured_deviation(fit.patches, limit_sample_grids(surface, L + 1));
  fit.seam_angle = measured_seam_angle(base, fit.patches, 2 * n);
  return fit;
}

// Passes go on until both tolerances are met or the next pass would exceed a limit; the last fit
// is returned and met tells which. A refused or singular pass ends the work at once.
SurfaceFit fit_cage_surface(const WorkingCage& cage, const SurfaceFitOptions& options) {
  LimitSurface surface = build_limit_surface(cage, options.sample_budget);
  if (!surface.failure.empty()) {
    SurfaceFit refused;
    refused.refusal = std::move(surface.failure);
    return refused;
  }
  const std::uint64_t faces = surface.base.face_count();
  const bool graded = options.graded_knots != 0;
  SurfaceFit fit;
  for (std::uint64_t pass = 0;; ++pass) {
    fit = fit_patches(surface, knot_ladder(pass, graded), options.normal_weight, options.stop);
    if (!fit.refusal.empty()) return fit;
    fit.faces = faces;
    fit.closed = surface.closed;
    if (fit.singular) return fit;
    // A NaN measure fails its comparison.
    fit.met = options.tolerance >= fit.deviation && options.angular_tolerance >= fit.seam_angle;
    if (fit.met) break;
    const std::vector<double> next = knot_ladder(pass + 1, graded);
    // One level is added because fit_patches also samples the level above the one it fits.
    const std::uint64_t next_level = sampling_level(next, surface.crease_levels) + 1;
    if (next_level >= 30 || next.size() - 1 > options.max_spans) break;
    // Reckoned in double, so no product wraps past the budget.
    const double side = std::exp2(static_cast<double>(next_level)) + 1.0;
    if (static_cast<double>(faces) * side * side > static_cast<double>(options.sample_budget)) break;
  }
  if (fit.closed) {
    const double coarse = refined_mesh_volume(surface.level(fit.level));
    const double fine = refined_mesh_volume(surface.level(fit.level + 1));
    // The volume error of the refined mesh falls to about a quarter per level, so this combination
    // cancels its leading term: 0.96 and 0.99 give (3.96 - 0.96) / 3 = 1.
    fit.limit_volume = (4.0 * fine - coarse) / 3.0;
  }
  return fit;
}

}  // namespace kelvo::mesh
