// Limit stencils of a Catmull-Clark cage and the column-scaled conjugate-gradient solver the cage
// fitting runs on them.
#include "mesh/limit_stencils.hpp"

#include <algorithm>
#include <cmath>

#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

// The corner two places after `point` in a quad that has it.
std::uint64_t opposite_corner(const SubdivMesh& mesh, std::uint64_t face, std::uint64_t point) {
  const std::uint64_t base = mesh.face_offsets[face];
  for (std::uint64_t c = 0; c < 4; ++c) {
    if (mesh.corner_points[base + c] == point) return mesh.corner_points[base + (c + 2) % 4];
  }
  return point;
}

// One Catmull-Clark step applied to rows: the refined points' rows, in the order subdivide_step
// numbers them (old points, then edges, then faces).
SparseRows refine_rows(const SubdivMesh& mesh, const CageTopology& topology, const SparseRows& S,
                       RowAccumulator& gather) {
  // Face rows come first because the edge and point rows are built from them, although they are
  // appended last.
  SparseRows faces;
  for (std::uint64_t f = 0; f < mesh.face_count(); ++f) {
    const double w = 1.0 / static_cast<double>(mesh.corner_count(f));
    for (std::uint64_t c = mesh.face_offsets[f]; c < mesh.face_offsets[f + 1]; ++c) {
      gather.add_row(S, mesh.corner_points[c], w);
    }
    gather.flush_row(faces);
  }
  SparseRows edges;
  // An edge point is the mean of its two ends and its two face points, so every edge needs a face
  // on both sides.
  for (std::uint64_t e = 0; e < mesh.edges.size(); ++e) {
    gather.add_row(S, mesh.edges[e].from, 0.25);
    gather.add_row(S, mesh.edges[e].to, 0.25);
    gather.add_row(faces, mesh.edge_faces[e].first, 0.25);
    gather.add_row(faces, mesh.edge_faces[e].second, 0.25);
    gather.flush_row(edges);
  }
  SparseRows refined;
  for (std::uint64_t v = 0; v < mesh.points.size(); ++v) {
    const std::uint64_t k = topology.valence(v);
    // A point without edges stays where it is; its valence of 0 would otherwise become a divisor.
    if (k == 0) {
      gather.add_row(S, v, 1.0);
      gather.flush_row(refined);
      continue;
    }
    const double kd = static_cast<double>(k);
    const std::uint64_t m = topology.point_face_offsets[v + 1] - topology.point_face_offsets[v];
    const double face_weight = 1.0 / (static_cast<double>(m) * kd);
    for (std::uint64_t i = topology.point_face_offsets[v]; i < topology.point_face_offsets[v + 1]; ++i) {
      gather.add_row(faces, topology.point_faces[i], face_weight);
    }
    // With valence k the new point is (F + 2R + (k - 3)P) / k, F being the mean of the face points
    // and R that of the edge midpoints. For k = 4 the face points get 1/16 each, the far ends 1/16
    // each and the point itself 4/16 + 1/4 = 1/2, which adds up to 1.
    const double edge_weight = 1.0 / (kd * kd);
    for (std::uint64_t i = topology.point_edge_offsets[v]; i < topology.point_edge_offsets[v + 1]; ++i) {
      gather.add_row(S, v, edge_weight);
      gather.add_row(S, mesh.far_end(topology.point_edges[i], v), edge_weight);
    }
    gather.add_row(S, v, (kd - 3.0) / kd);
    gather.flush_row(refined);
  }
  refined.append_rows(edges);
  refined.append_rows(faces);
  return refined;
}

}  // namespace

void SparseRows::append_rows(const SparseRows& other) {
  // row_ends starts with a 0 that must not be repeated, and the copied ends move up by the entries
  // already held: after 5 entries, ends 0, 2, 3 append 7 and 8.
  const std::uint64_t before = columns.size();
  columns.insert(columns.end(), other.columns.begin(), other.columns.end());
  values.insert(values.end(), other.values.begin(), other.values.end());
  for (std::size_t r = 1; r < other.row_ends.size(); ++r) row_ends.push_back(before + other.row_ends[r]);
}

RowAccumulator::RowAccumulator(std::uint64_t columns) : values_(columns, 0.0), touched_(columns, 0) {}

// A flag marks a used column, not a nonzero sum, because weights that cancel to 0 would otherwise
// enter the column in the list twice.
void RowAccumulator::add(std::uint32_t column, double weight) {
  if (!touched_[column]) {
    touched_[column] = 1;
    touched_list_.push_back(column);
  }
  values_[column] += weight;
}

void RowAccumulator::add_row(const SparseRows& rows, std::uint64_t row, double weight) {
  for (std::uint64_t at = rows.row_ends[row]; at < rows.row_ends[row + 1]; ++at) {
    add(rows.columns[at], weight * rows.values[at]);
  }
}

// Writes the gathered row with ascending columns, an order solve_sparse_least_squares depends on,
// and empties the accumulator for the next one. Only touched columns are reset, so the cost
// follows the length of the row.
void RowAccumulator::flush_row(SparseRows& rows) {
  std::sort(touched_list_.begin(), touched_list_.end());
  for (const std::uint32_t column : touched_list_) {
    rows.columns.push_back(column);
    rows.values.push_back(values_[column]);
    values_[column] = 0.0;
    touched_[column] = 0;
  }
  touched_list_.clear();
  rows.row_ends.push_back(rows.columns.size());
}

// Carries a weight matrix through the refinement: row i of S expresses point i of W in the
// original cage points. On success the stencils hold the refined mesh, its topology and a limit
// row per refined point; on false they are untouched.
bool build_limit_stencils(const SubdivMesh& cage, std::uint64_t levels, LimitStencils& stencils) {
  for (std::uint64_t e = 0; e < cage.edges.size(); ++e) {
    if (cage.sharp(e)) return false;
  }
  // One subdivision step turns every face into quads, so only an unrefined cage has to be checked
  // for the limit mask's opposite corners.
  if (levels == 0) {
    for (std::uint64_t f = 0; f < cage.face_count(); ++f) {
      if (cage.corner_count(f) != 4) return false;
    }
  }
  const std::uint64_t n = cage.points.size();
  SubdivMesh W = cage;
  CageTopology topology = cage_topology(W);
  SparseRows S;
  S.columns.reserve(n);
  S.values.assign(n, 1.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    S.columns.push_back(static_cast<std::uint32_t>(i));
    S.row_ends.push_back(i + 1);
  }
  RowAccumulator gather(n);
  for (std::uint64_t level = 0; level < levels; ++level) {
    // The rows have to be refined before W and topology move on, since they are read against the
    // mesh of the current level.
    S = refine_rows(W, topology, S, gather);
    W = subdivide_step(W, topology);
    topology = cage_topology(W);
  }

  SparseRows limit;
  for (std::uint64_t v = 0; v < W.points.size(); ++v) {
    const std::uint64_t k = topology.valence(v);
    if (k == 0) {
      gather.add_row(S, v, 1.0);
      gather.flush_row(limit);
      continue;
    }
    const double kd = static_cast<double>(k);
    // The limit mask weighs the point by k², its edge neighbours by 4 and its opposite face
    // corners by 1, all over k(k + 5), so the weights add up to 1. For k = 4 they are 16/36, 4/36
    // and 1/36.
    const double C = 1.0 / (kd * (kd + 5.0));
    gather.add_row(S, v, kd * kd * C);
    for (std::uint64_t i = topology.point_edge_offsets[v]; i < topology.point_edge_offsets[v + 1]; ++i) {
      gather.add_row(S, W.far_end(topology.point_edges[i], v), 4.0 * C);
    }
    for (std::uint64_t i = topology.point_face_offsets[v]; i < topology.point_face_offsets[v + 1]; ++i) {
      gather.add_row(S, opposite_corner(W, topology.point_faces[i], v), C);
    }
    gather.flush_row(limit);
  }
  stencils.cage = std::move(W);
  stencils.topology = std::move(topology);
  stencils.rows = std::move(limit);
  return true;
}

// Minimises |A X - b| for x, y and z at once, as three conjugate-gradient runs sharing each matrix
// product. X brings the starting guess and takes the solution. A returned count equal to
// max_iterations does not tell whether the tolerance was reached.
std::uint64_t solve_sparse_least_squares(const SparseRows& A, const std::vector<Vec3>& b, std::vector<Vec3>& X,
                                         std::uint64_t max_iterations, double tolerance) {
  const std::uint64_t rows = A.row_count();
  const std::size_t n = X.size();
  std::vector<double> scale(n, 0.0);
  for (std::size_t at = 0; at < A.values.size(); ++at) scale[A.columns[at]] += A.values[at] * A.values[at];
  // Scaling each column to length 1 evens out the diagonal of the normal matrix: a column (3, 4)
  // gets 0.2. An empty column gets 1, and its entry of X keeps the starting value.
  for (double& s : scale) s = s > 0.0 ? 1.0 / std::sqrt(s) : 1.0;

  // The columns of A as rows (Aᵀ), so that each row of the normal matrix is gathered at once; with
  // each entry, where it stands in A.
  SparseRows transposed;
  transposed.row_ends.assign(n + 1, 0);
  // Counts land one place late so that the running sum turns them into row starts: columns 0, 2, 2
  // with n = 3 give 0, 1, 0, 2 and then 0, 1, 1, 3.
  for (const std::uint32_t j : A.columns) ++transposed.row_ends[j + 1];
  for (std::size_t j = 0; j < n; ++j) transposed.row_ends[j + 1] += transposed.row_ends[j];
  transposed.columns.resize(A.columns.size());
  transposed.values.resize(A.values.size());
  std::vector<std::uint64_t> in_a(A.columns.size());
  {
    std::vector<std::uint64_t> next(transposed.row_ends.begin(), transposed.row_ends.end() - 1);
    for (std::uint64_t i = 0; i < rows; ++i) {
      for (std::uint64_t at = A.row_ends[i]; at < A.row_ends[i + 1]; ++at) {
        const std::uint64_t to = next[A.columns[at]]++;
        transposed.columns[to] = static_cast<std::uint32_t>(i);
        transposed.values[to] = A.values[at];
        in_a[to] = at;
      }
    }
  }
  // The normal equations of the scaled columns, S Aᵀ A S y = S Aᵀ b, formed once: A has many more
  // rows than columns, so each iteration then reads a matrix a small part of A's size, as a
  // conjugate-gradient solver handed the normal matrix does. Entry (j, k) sums A's rows in their
  // order, the same products as entry (k, j), so the two are equal to the bit: each row is gathered
  // from column j on (A's rows ascend), half the work, and the half below mirrored from it.
  SparseRows upper;
  upper.row_ends.reserve(n + 1);
  std::vector<Vec3> rhs(n);
  {
    RowAccumulator gather(n);
    for (std::size_t j = 0; j < n; ++j) {
      Vec3 sum;
      for (std::uint64_t at = transposed.row_ends[j]; at < transposed.row_ends[j + 1]; ++at) {
        const std::uint64_t i = transposed.columns[at];
        const double w = transposed.values[at];
        for (std::uint64_t from = in_a[at]; from < A.row_ends[i + 1]; ++from) {
          gather.add(A.columns[from], w * A.values[from]);
        }
        sum = add3(sum, scale3(b[i], w));
      }
      gather.flush_row(upper);
      rhs[j] = scale3(sum, scale[j]);
      for (std::uint64_t at = upper.row_ends[j]; at < upper.row_ends[j + 1]; ++at) {
        upper.values[at] *= scale[j] * scale[upper.columns[at]];
      }
    }
  }
  // Row k of the normal matrix: the entries (j, k) of the rows j above it, in their order, then its
  // own from the diagonal on.
  SparseRows normal;
  normal.row_ends.assign(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) {
    // An off-diagonal entry is counted in its own row and in the mirrored one, the diagonal once.
    // Upper rows of 2 and 1 entries, a full 2 by 2 matrix, give the ends 0, 2, 4.
    normal.row_ends[j + 1] += upper.row_ends[j + 1] - upper.row_ends[j];
    for (std::uint64_t at = upper.row_ends[j]; at < upper.row_ends[j + 1]; ++at) {
      if (upper.columns[at] != j) ++normal.row_ends[upper.columns[at] + 1];
    }
  }
  for (std::size_t j = 0; j < n; ++j) normal.row_ends[j + 1] += normal.row_ends[j];
  normal.columns.resize(normal.row_ends[n]);
  normal.values.resize(normal.row_ends[n]);
  {
    std::vector<std::uint64_t> next(normal.row_ends.begin(), normal.row_ends.end() - 1);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::uint64_t at = upper.row_ends[j]; at < upper.row_ends[j + 1]; ++at) {
        const std::uint32_t k = upper.columns[at];
        if (k == j) continue;
        const std::uint64_t to = next[k]++;
        normal.columns[to] = static_cast<std::uint32_t>(j);
        normal.values[to] = upper.values[at];
      }
      // Every row above j has been mirrored into row j by now: its own half follows.
      const std::uint64_t own = upper.row_ends[j + 1] - upper.row_ends[j];
      std::copy(upper.columns.begin() + static_cast<std::ptrdiff_t>(upper.row_ends[j]),
                upper.columns.begin() + static_cast<std::ptrdiff_t>(upper.row_ends[j + 1]),
                normal.columns.begin() + static_cast<std::ptrdiff_t>(next[j]));
      std::copy(upper.values.begin() + static_cast<std::ptrdiff_t>(upper.row_ends[j]),
                upper.values.begin() + static_cast<std::ptrdiff_t>(upper.row_ends[j + 1]),
                normal.values.begin() + static_cast<std::ptrdiff_t>(next[j]));
      next[j] += own;
    }
  }
  // v and out must be different vectors, since out is written while v is still being read.
  const auto times_normal = [&](const std::vector<Vec3>& v, std::vector<Vec3>& out) {
    for (std::size_t j = 0; j < n; ++j) {
      Vec3 sum;
      for (std::uint64_t at = normal.row_ends[j]; at < normal.row_ends[j + 1]; ++at) {
        const Vec3& e = v[normal.columns[at]];
        const double w = normal.values[at];
        sum.x += w * e.x;
        sum.y += w * e.y;
        sum.z += w * e.z;
      }
      out[j] = sum;
    }
  };
  const auto dots = [](const std::vector<Vec3>& u, const std::vector<Vec3>& v) {
    Vec3 sum;
    for (std::size_t j = 0; j < u.size(); ++j) {
      sum.x += u[j].x * v[j].x;
      sum.y += u[j].y * v[j].y;
      sum.z += u[j].z * v[j].z;
    }
    return sum;
  };

  std::vector<Vec3> y(n);
  // The unknown of the scaled system is y = X / scale, undone by the multiplication at the end.
  for (std::size_t j = 0; j < n; ++j) {
    for (int c = 0; c < 3; ++c) y[j][c] = X[j][c] / scale[j];
  }
  // The normal residual S Aᵀ (b - A S y), which the stop reads.
  std::vector<Vec3> z(n);
  times_normal(y, z);
  for (std::size_t j = 0; j < n; ++j) z[j] = sub3(rhs[j], z[j]);
  std::vector<Vec3> p = z;
  std::vector<Vec3> q(n);
  Vec3 gamma = dots(z, z);
  // The stop is relative to the residual of the starting guess, not to b, so a good guess is still
  // asked for the same reduction. A guess with zero residual ends with 0 iterations.
  const Vec3 gamma0 = gamma;
  const double tolerance2 = tolerance * tolerance;
  std::uint64_t iterations = 0;
  for (; iterations < max_iterations; ++iterations) {
    if (gamma.x <= tolerance2 * gamma0.x && gamma.y <= tolerance2 * gamma0.y && gamma.z <= tolerance2 * gamma0.z) {
      break;
    }
    times_normal(p, q);
    const Vec3 pq = dots(p, q);
    Vec3 alpha;
    // A coordinate that has already converged gets a step of 0 instead of 0 / 0 and rests while
    // the others go on.
    for (int c = 0; c < 3; ++c) alpha[c] = pq[c] > 0.0 && gamma[c] > 0.0 ? gamma[c] / pq[c] : 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      for (int c = 0; c < 3; ++c) {
        y[j][c] += alpha[c] * p[j][c];
        z[j][c] -= alpha[c] * q[j][c];
      }
    }
    const Vec3 next = dots(z, z);
    Vec3 beta;
    for (int c = 0; c < 3; ++c) beta[c] = gamma[c] > 0.0 ? next[c] / gamma[c] : 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      for (int c = 0; c < 3; ++c) p[j][c] = z[j][c] + beta[c] * p[j][c];
    }
    gamma = next;
  }
  for (std::size_t j = 0; j < n; ++j) X[j] = scale3(y[j], scale[j]);
  return iterations;
}

std::vector<CornerTriple> triangulate_cage_faces(const SubdivMesh& cage) {
  std::vector<CornerTriple> triangles;
  triangles.reserve(2 * cage.face_count());
  for (std::uint64_t f = 0; f < cage.face_count(); ++f) {
    const std::uint64_t m = cage.corner_count(f);
    if (m < 3) continue;
    const auto corner = [&](std::uint64_t k) {
      return static_cast<std::uint32_t>(cage.corner_points[cage.face_offsets[f] + k]);
    };
    if (m == 4) {
      triangles.push_back({corner(0), corner(1), corner(2)});
      triangles.push_back({corner(0), corner(2), corner(3)});
      continue;
    }
    // A fan round corner 0 gives m - 2 triangles in the face's winding: five corners make (0, 1,
    // 2), (0, 2, 3), (0, 3, 4).
    for (std::uint64_t j = 1; j + 1 < m; ++j) triangles.push_back({corner(0), corner(j), corner(j + 1)});
  }
  return triangles;
}

// Gives the weights of a, b and c for the projection of p onto the triangle's plane, forced to be
// non-negative with sum 1. Outside the triangle this is not the closest point in general.
std::array<double, 3> clamped_barycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 e1 = sub3(b, a);
  const Vec3 e2 = sub3(c, a);
  const Vec3 d = sub3(p, a);
  const double e11 = dot3(e1, e1);
  const double e22 = dot3(e2, e2);
  const double e12 = dot3(e1, e2);
  const double den = e22 * e11 - e12 * e12;
  // den is the squared length of the cross product of e1 and e2, zero for a collapsed triangle;
  // the negated test also sends NaN to corner a.
  if (!(std::abs(den) > 0.0)) return {1.0, 0.0, 0.0};
  const double d1 = dot3(d, e1);
  const double d2 = dot3(d, e2);
  const double u = std::clamp((d1 * e22 - d2 * e12) / den, 0.0, 1.0);
  const double v = std::clamp((d2 * e11 - d1 * e12) / den, 0.0, 1.0);
  const double t = 1.0 - u - v;
  // u + v exceeds 1 here, so the division is defined and moves the point onto edge bc: u = 1.5, v
  // = 0.5 clamp to 1 and 0.5 and end as 0, 2/3, 1/3.
  if (t < 0.0) return {0.0, u / (u + v), v / (u + v)};
  return {t, u, v};
}

// Solves area / count = sqrt(3) / 4 * L² for the edge length L: an area of sqrt(3) in 4 triangles
// gives 1. A zero count or an area that is not positive, NaN included, gives 0.
double equilateral_edge_length(double area, std::uint64_t count) {
  if (count == 0 || !(area > 0.0)) return 0.0;
  return std::sqrt(4.0 * area / (1.7320508075688772 * static_cast<double>(count)));
}

// Half the length of the cross product, so the winding of the corners does not change the result.
double triangle_area(const Vec3& a, const Vec3& b, const Vec3& c) {
  return 0.5 * length3(cross3(sub3(b, a), sub3(c, a)));
}

}  // namespace kelvo::mesh
