// Least-squares boundary curves and bicubic patches over limit samples.
#include "mesh/patch_fit.hpp"

#include <algorithm>
#include <cmath>

#include "patch_fit_rows.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

// The full clamped knot vector: the first and the last value four times.
std::vector<double> clamped_knots(const std::vector<double>& knots) {
  // Three more copies go on each end, so m knots become m + 6 and carry m + 2 cubic basis
  // functions: 0, 0.5, 1 becomes 0, 0, 0, 0, 0.5, 1, 1, 1, 1.
  std::vector<double> full;
  full.reserve(knots.size() + 6);
  full.insert(full.end(), 3, knots.front());
  full.insert(full.end(), knots.begin(), knots.end());
  full.insert(full.end(), 3, knots.back());
  return full;
}

// Only the four poles from the span onward have a basis function that is not zero at t, so `poles`
// must hold two more entries than `knots`.
Vec3 curve_derivative(const std::vector<Vec3>& poles, const std::vector<double>& knots, double t) {
  const CubicBasis basis = cubic_basis(knots, t);
  Vec3 d;
  for (int k = 0; k < 4; ++k) d = add3(d, scale3(poles[basis.span + k], basis.derivative[k]));
  return d;
}

// The rows one side asks of the patch; see fit_patch.
void side_rows(const SampleGrid& grid, const std::vector<double>& knots, int side, const std::vector<Vec3>& curve,
               const std::vector<LimitNormal>& normals, double weight, const std::vector<Vec3>& ring,
               std::vector<TangentRow>& rows) {
  const std::uint64_t N = grid.intervals;
  const std::uint64_t m = knots.size();
  // Poles along one side of the patch: indices 0 and m + 1 lie on the ring, 1 to m are interior.
  const std::uint64_t d = m + 2;
  const double Nd = static_cast<double>(N);
  // Sigma times (inner pole minus outer pole) is the patch's derivative across the side, in the
  // direction of growing u or v, hence the minus at the far sides. Knots 0, 0.5, 1 give 6 and -6.
  const double sigma = side == 0 || side == 3 ? 3.0 / knots[1] : -3.0 / (1.0 - knots[m - 2]);
  const auto sample_at = [&](std::uint64_t j, std::uint64_t inwards) -> const Vec3& {
    // Sides 0 and 2 run along the first index, at the low and high end of the second; sides 3 and
    // 1 run along the second index, at the low and high end of the first.
    switch (side) {
      case 0: return grid.at(j, inwards);
      case 1: return grid.at(N - inwards, j);
      case 2: return grid.at(j, N - inwards);
      default: return grid.at(inwards, j);
    }
  };
  // The (inner, outer) pole pair k of a sample whose basis starts at `span`.
  const auto pair_at = [&](std::uint64_t along) -> std::array<std::uint64_t, 4> {
    // Each result is the inner row and column, then the outer row and column. The numbering of
    // sides must match the one in sample_at and in fit_patch's ring.
    switch (side) {
      case 0: return {along, 1, along, 0};
      case 1: return {d - 2, along, d - 1, along};
      case 2: return {along, d - 2, along, d - 1};
      default: return {1, along, 0, along};
    }
  };
  for (std::uint64_t span = 0; span + 1 < m; ++span) {
    std::vector<std::uint64_t> inside;
    for (std::uint64_t j = 1; j < N; ++j) {
      const double t = static_cast<double>(j) / Nd;
      // A sample on a knot belongs to the span that ends there, and the small tolerance keeps
      // rounding from moving it. With knots 0, 0.5, 1 and 8 intervals, samples 1 to 4 fall in the
      // first span and 5 to 7 in the second.
      if (knots[span] + 1e-12 < t && t <= knots[span + 1] + 1e-12) inside.push_back(j);
    }
    const std::uint64_t c = inside.size();
    // Rounds a quarter of the count up, so a span gives at most four rows: 7 samples give step 2
    // and use the 2nd, 4th and 6th. An empty span gives step 0, which the loop must refuse or it
    // would never advance.
    const std::uint64_t step = (c + 3) / 4;
    for (std::uint64_t position = step; step > 0 && position <= c; position += step) {
      const std::uint64_t j = inside[position - 1];
      const LimitNormal& record = normals[j];
      if (!record.exists) continue;
      const double t = static_cast<double>(j) / Nd;
      const Vec3 n{record.x, record.y, record.z};
      const Vec3 T = unit_vector_or_zero(curve_derivative(curve, knots, t));
      // The part of the normal along the curve is taken out, because the side's own poles already
      // fix the derivative in that direction. What is left constrains only the slope across the
      // side.
      const Vec3 across = unit_vector_or_zero(sub3(n, scale3(T, dot3(n, T))));
      // Nothing is left when the normal runs along the curve or has no length, so such a sample
      // asks for nothing.
      if (!(length3(across) > 0.0)) continue;
      // The gap to the next sample inwards, times the number of intervals, estimates the length of
      // the derivative across the side. Dividing by it makes the row weigh direction rather than
      // size, and a gap near zero is skipped before it can divide.
      const double h = length3(sub3(sample_at(j, 0), sample_at(j, 1)));
      if (!(h * Nd > 1e-12)) continue;
      const CubicBasis basis = cubic_basis(knots, t);
      TangentRow row;
      for (std::uint64_t k = 0; k < 4; ++k) {
        const double coefficient = weight / (h * Nd) * sigma * basis.value[k];
        const Vec3 c3 = scale3(across, coefficient);
        const std::array<std::uint64_t, 4> poles = pair_at(basis.span + k);
        const std::uint64_t ir = poles[0], ic = poles[1], orow = poles[2], ocol = poles[3];
        // The row asks that the derivative across the side have no component along `across`. The
        // outer poles are known, so their share goes to the target.
        row.target += dot3(c3, ring[orow * d + ocol]);
        // Near a corner the inner pole can lie on a neighbouring side. It is then fixed as well,
        // and its share moves to the target. Entries count interior poles from 0, one less than
        // their index in the full net.
        if (ir >= 1 && ir <= m && ic >= 1 && ic <= m) {
          row.entries.push_back({ir - 1, ic - 1, c3});
        } else {
          row.target -= dot3(c3, ring[ir * d + ic]);
        }
      }
      if (!row.entries.empty()) rows.push_back(std::move(row));
    }
  }
}

}  // namespace

std::vector<TangentRow> patch_tangent_rows(const SampleGrid& grid, const std::vector<double>& knots,
                                           const std::array<const std::vector<Vec3>*, 4>& sides,
                                           const std::array<const std::vector<LimitNormal>*, 4>& side_normals,
                                           double weight, const std::vector<Vec3>& ring) {
  std::vector<TangentRow> rows;
  for (int side = 0; side < 4; ++side) {
    const std::vector<LimitNormal>& normals = *side_normals[side];
    // A side whose normals do not match the samples one to one adds no rows, so an empty list
    // leaves its slope free.
    if (normals.size() != grid.intervals + 1) continue;
    side_rows(grid, knots, side, *sides[side], normals, weight, ring, rows);
  }
  return rows;
}

// Finds the span that holds t and raises the basis from degree 0 to 3 in a small triangular table.
// The four values belong to poles span to span + 3. Needs at least two knots, rising from 0 to 1.
CubicBasis cubic_basis(const std::vector<double>& knots, double t) {
  t = std::clamp(t, 0.0, 1.0);
  const std::uint64_t m = knots.size();
  CubicBasis basis;
  std::uint64_t a = 0;
  while (a + 2 < m && knots[a + 1] <= t) ++a;
  // With knots 0, 0.5, 1, a t of 0.5 starts span 1. A t of 1 stays in span 1 too, because the
  // search stops at the last span.
  basis.span = a;
  const std::vector<double> U = clamped_knots(knots);
  const std::uint64_t i = a + 3;  // U[i] <= t < U[i + 1]
  // N[d][j] is N_{i-d+j, d}.
  double N[4][4] = {};
  N[0][0] = 1.0;
  for (std::uint64_t degree = 1; degree <= 3; ++degree) {
    for (std::uint64_t j = 0; j <= degree; ++j) {
      const std::uint64_t k = i - degree + j;
      double value = 0.0;
      if (j > 0) {
        const double span = U[k + degree] - U[k];
        // Each function blends two of the degree below. Repeated knots at the ends make some spans
        // zero, and those terms count as 0 instead of dividing by it.
        if (span > 0.0) value += (t - U[k]) / span * N[degree - 1][j - 1];
      }
      if (j < degree) {
        const double span = U[k + degree + 1] - U[k + 1];
        if (span > 0.0) value += (U[k + degree + 1] - t) / span * N[degree - 1][j];
      }
      N[degree][j] = value;
    }
  }
  for (std::uint64_t j = 0; j < 4; ++j) {
    const std::uint64_t k = i - 3 + j;
    basis.value[j] = N[3][j];
    // The derivative of a cubic basis function is 3 times the difference of two quadratic ones,
    // each over its knot span. With knots 0 and 1, t = 0 gives values 1, 0, 0, 0 and derivatives
    // -3, 3, 0, 0.
    double derivative = 0.0;
    if (j > 0) {
      const double span = U[k + 3] - U[k];
      if (span > 0.0) derivative += 3.0 * N[2][j - 1] / span;
    }
    if (j < 3) {
      const double span = U[k + 4] - U[k + 1];
      if (span > 0.0) derivative -= 3.0 * N[2][j] / span;
    }
    basis.derivative[j] = derivative;
  }
  return basis;
}

// Sums each row of poles over v first, once with the values and once with the derivatives, then
// combines the rows over u. One pass over 16 poles gives the point and both first derivatives.
PatchPoint patch_derivatives(const FittedPatch& patch, double u, double v) {
  const CubicBasis bu = cubic_basis(patch.knots, u);
  const CubicBasis bv = cubic_basis(patch.knots, v);
  PatchPoint point;
  for (std::uint64_t k = 0; k < 4; ++k) {
    Vec3 row;
    Vec3 row_dv;
    for (std::uint64_t l = 0; l < 4; ++l) {
      const Vec3& p = patch.pole(bu.span + k, bv.span + l);
      row = add3(row, scale3(p, bv.value[l]));
      row_dv = add3(row_dv, scale3(p, bv.derivative[l]));
    }
    point.s = add3(point.s, scale3(row, bu.value[k]));
    point.su = add3(point.su, scale3(row, bu.derivative[k]));
    point.sv = add3(point.sv, scale3(row_dv, bu.value[k]));
  }
  return point;
}

// Walks from the given parameters towards the closest point by Gauss-Newton steps. The search is
// local, so u and v should start near the answer; the result is the distance to a real point of
// the patch and so never less than the true minimum.
double patch_distance(const FittedPatch& patch, const Vec3& point, double u, double v) {
  double best = length3(sub3(patch_derivatives(patch, u, v).s, point));
  for (int step = 0; step < 8; ++step) {
    const PatchPoint at = patch_derivatives(patch, u, v);
    const Vec3 r = sub3(at.s, point);
    const double g11 = dot3(at.su, at.su);
    const double g12 = dot3(at.su, at.sv);
    const double g22 = dot3(at.sv, at.sv);
    const double det = g11 * g22 - g12 * g12;
    // The two derivatives are parallel or vanish here, so the step has no single solution; the
    // best distance so far stands.
    if (!(det > 1e-300)) break;
    // Solves the 2 by 2 normal equations by Cramer's rule, for the step that best cancels the
    // residual r on the tangent plane.
    const double du = (g12 * dot3(at.sv, r) - g22 * dot3(at.su, r)) / det;
    const double dv = (g12 * dot3(at.su, r) - g11 * dot3(at.sv, r)) / det;
    // The surface ends at 0 and 1, so a step past an edge is held on it.
    u = std::clamp(u + du, 0.0, 1.0);
    v = std::clamp(v + dv, 0.0, 1.0);
    // A step can overshoot and land further away, so the smallest distance is kept, not the last.
    best = std::min(best, length3(sub3(patch_derivatives(patch, u, v).s, point)));
    if (std::abs(du) + std::abs(dv) < 1e-15) break;
  }
  return best;
}

// Gaussian elimination on an n by n matrix stored row by row. Both arguments are overwritten: on
// success b holds the solution, on failure both are left partly reduced, so a caller that needs
// its matrix again must pass a copy.
bool solve_linear_system(std::vector<double>& a, std::vector<double>& b, std::size_t n) {
  for (std::size_t column = 0; column < n; ++column) {
    std::size_t pivot = column;
    double largest = std::abs(a[column * n + column]);
    // Takes the largest entry left in the column as the pivot, which keeps the factors at or below
    // 1 in size and the rounding small.
    for (std::size_t row = column + 1; row < n; ++row) {
      if (std::abs(a[row * n + column]) > largest) {
        largest = std::abs(a[row * n + column]);
        pivot = row;
      }
    }
    // The negated test also refuses a pivot that is not a number.
    if (!(largest > 1e-300)) return false;
    if (pivot != column) {
      for (std::size_t k = 0; k < n; ++k) std::swap(a[pivot * n + k], a[column * n + k]);
      std::swap(b[pivot], b[column]);
    }
    const double diagonal = a[column * n + column];
    for (std::size_t row = column + 1; row < n; ++row) {
      const double factor = a[row * n + column] / diagonal;
      if (factor == 0.0) continue;
      for (std::size_t k = column; k < n; ++k) a[row * n + k] -= factor * a[column * n + k];
      b[row] -= factor * b[column];
    }
  }
  // Tests before it decrements, so the unsigned index runs from n - 1 down to 0 without wrapping.
  // Each row needs the solutions of the rows below it, already stored in b.
  for (std::size_t row = n; row-- > 0;) {
    double sum = b[row];
    for (std::size_t k = row + 1; k < n; ++k) sum -= a[row * n + k] * b[k];
    b[row] = sum / a[row * n + row];
  }
  return true;
}

std::array<Vec3, 2> tangent_plane_axes(const Vec3& n) {
  const double a = std::abs(n.x), b = std::abs(n.y), c = std::abs(n.z);
  // Crossing with the axis the normal leans on least keeps the product well away from zero. For
  // (0, 0, 1) the tie goes to x, and the axes come out as (0, 1, 0) and (-1, 0, 0).
  const Vec3 e = a <= b && a <= c ? Vec3{1.0, 0.0, 0.0} : b <= c ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0};
  const Vec3 t1 = unit_vector_or_zero(cross3(n, e));
  return {t1, cross3(n, t1)};
}

// Least-squares cubic through evenly spaced samples, with both ends held exactly. All three
// coordinates share one system, because a pole kept in a tilted plane ties them together. Needs at
// least two samples, as the parameter is divided by their number less one.
std::vector<Vec3> fit_edge_curve(const std::vector<Vec3>& samples, const std::vector<double>& knots,
                                 const LimitNormal& start, const LimitNormal& end) {
  const std::uint64_t m = knots.size();
  const std::uint64_t N = samples.size() - 1;
  std::vector<Vec3> poles(m + 2);
  // A clamped curve starts and ends on its outer poles, so these are set, not solved for.
  poles.front() = samples.front();
  poles.back() = samples.back();
  // Each interior pole: a base plus free scalars along fixed directions.
  struct Free {
    Vec3 base;
    std::vector<Vec3> directions;
    std::uint64_t first = 0;  // its first variable
  };
  std::vector<Free> free(m + 2);
  std::uint64_t count = 0;
  for (std::uint64_t i = 1; i <= m; ++i) {
    Free& pole = free[i];
    // The end tangent runs from the end pole to the next one. Keeping that next pole in the plane
    // through the end sample, square to the normal, makes the curve leave within the surface's
    // tangent plane; it then has two unknowns, not three.
    if (i == 1 && start.exists) {
      const std::array<Vec3, 2> axes = tangent_plane_axes({start.x, start.y, start.z});
      pole.base = samples.front();
      pole.directions = {axes[0], axes[1]};
    } else if (i == m && end.exists) {
      const std::array<Vec3, 2> axes = tangent_plane_axes({end.x, end.y, end.z});
      pole.base = samples.back();
      pole.directions = {axes[0], axes[1]};
    } else {
      pole.directions = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    }
    // Variables are numbered in pole order: with three knots and a normal at both ends the poles
    // take 2, 3 and 2, so they start at 0, 2 and 5, seven in all.
    pole.first = count;
    count += pole.directions.size();
  }
  std::vector<double> A(count * count, 0.0);
  std::vector<double> b(count, 0.0);
  std::vector<double> row(count);
  for (std::uint64_t j = 0; j <= N; ++j) {
    const CubicBasis basis = cubic_basis(knots, static_cast<double>(j) / static_cast<double>(N));
    Vec3 target = samples[j];
    for (std::uint64_t k = 0; k < 4; ++k) {
      const std::uint64_t p = basis.span + k;
      // The end poles and the bases are known, so their share is taken off the sample and only the
      // free scalars remain.
      const Vec3 fixed = p == 0 || p == m + 1 ? poles[p] : free[p].base;
      target = sub3(target, scale3(fixed, basis.value[k]));
    }
    for (int axis = 0; axis < 3; ++axis) {
      std::fill(row.begin(), row.end(), 0.0);
      for (std::uint64_t k = 0; k < 4; ++k) {
        const std::uint64_t p = basis.span + k;
        if (p == 0 || p == m + 1) continue;
        for (std::size_t v = 0; v < free[p].directions.size(); ++v) {
          row[free[p].first + v] += basis.value[k] * free[p].directions[v][axis];
        }
      }
      // Adds this equation to the normal equations A x = b. Unknowns the sample does not touch add
      // zero, so their rows are skipped.
      for (std::uint64_t r = 0; r < count; ++r) {
        if (row[r] == 0.0) continue;
        b[r] += row[r] * target[axis];
        for (std::uint64_t c = 0; c < count; ++c) A[r * count + c] += row[r] * row[c];
      }
    }
  }
  // An empty result means the samples did not settle every unknown, for instance when there are
  // fewer equations than variables. Callers have to check for it.
  if (!solve_linear_system(A, b, count)) return {};
  for (std::uint64_t i = 1; i <= m; ++i) {
    Vec3 pole = free[i].base;
    for (std::size_t v = 0; v < free[i].directions.size(); ++v) {
      pole = add3(pole, scale3(free[i].directions[v], b[free[i].first + v]));
    }
    poles[i] = pole;
  }
  return poles;
}

// Fits the interior poles to the samples with the boundary held fixed, then corrects them for the
// tangent rows. Since the samples form a grid, the plain fit needs only an m by m inverse used
// along each direction: with 10 knots that is 10 by 10 instead of 100 by 100.
PatchFit fit_patch(const SampleGrid& grid, const std::vector<double>& knots,
                   const std::array<const std::vector<Vec3>*, 4>& sides,
                   const std::array<const std::vector<LimitNormal>*, 4>& side_normals, double weight) {
  const std::uint64_t N = grid.intervals;
  const std::uint64_t S = N + 1;
  const std::uint64_t m = knots.size();
  const std::uint64_t d = m + 2;
  PatchFit fit;
  fit.patch.knots = knots;
  std::vector<Vec3>& P = fit.patch.poles;
  P.assign(d * d, Vec3{});
  for (std::uint64_t i = 0; i < d; ++i) {
    // Each side curve must have m + 2 poles. The corners are written by two sides, so curves that
    // meet must share their end pole.
    P[i * d + 0] = (*sides[0])[i];
    P[i * d + d - 1] = (*sides[2])[i];
    P[0 * d + i] = (*sides[3])[i];
    P[(d - 1) * d + i] = (*sides[1])[i];
  }

  // The separable plain fit: G = Bint^T Bint, Pi = G^-1 Bint^T, X0 = Pi R Pi^T per coordinate.
  std::vector<double> B(S * d, 0.0);
  for (std::uint64_t s = 0; s < S; ++s) {
    const CubicBasis basis = cubic_basis(knots, static_cast<double>(s) / static_cast<double>(N));
    for (std::uint64_t k = 0; k < 4; ++k) B[s * d + basis.span + k] = basis.value[k];
  }
  std::vector<double> G(m * m, 0.0);
  for (std::uint64_t s = 0; s < S; ++s) {
    for (std::uint64_t r = 0; r < m; ++r) {
      // The shift by one skips the first basis function, which belongs to the ring; G covers the m
      // interior ones alone.
      const double br = B[s * d + r + 1];
      if (br == 0.0) continue;
      for (std::uint64_t c = 0; c < m; ++c) G[r * m + c] += br * B[s * d + c + 1];
    }
  }
  std::vector<double> Ginv(m * m, 0.0);
  for (std::uint64_t column = 0; column < m; ++column) {
    // The solver destroys its matrix, so every column of the inverse starts from a fresh copy.
    std::vector<double> a = G;
    std::vector<double> e(m, 0.0);
    e[column] = 1.0;
    // Too few samples for the knots end here, with the ring filled in, the interior poles still
    // zero and the fit not marked as solved.
    if (!solve_linear_system(a, e, m)) return fit;
    for (std::uint64_t r = 0; r < m; ++r) Ginv[r * m + column] = e[r];
  }
  std::vector<double> Pi(m * S, 0.0);
  for (std::uint64_t r = 0; r < m; ++r) {
    for (std::uint64_t s = 0; s < S; ++s) {
      double sum = 0.0;
      for (std::uint64_t k = 0; k < m; ++k) sum += Ginv[r * m + k] * B[s * d + k + 1];
      Pi[r * S + s] = sum;
    }
  }
  // X0 for each coordinate, m x m row by row.
  std::array<std::vector<double>, 3> X;
  std::vector<double> ring(d * d);
  std::vector<double> ringB(d * S);  // Pb B^T
  std::vector<double> R(S * S);
  std::vector<double> PiR(m * S);
  for (int axis = 0; axis < 3; ++axis) {
    for (std::uint64_t i = 0; i < d; ++i) {
      for (std::uint64_t j = 0; j < d; ++j) {
        const bool on_ring = i == 0 || j == 0 || i == d - 1 || j == d - 1;
        // Interior poles count as zero, so the product below is what the boundary alone adds to
        // each sample.
        ring[i * d + j] = on_ring ? P[i * d + j][axis] : 0.0;
      }
    }
    for (std::uint64_t i = 0; i < d; ++i) {
      for (std::uint64_t s = 0; s < S; ++s) {
        double sum = 0.0;
        for (std::uint64_t k = 0; k < d; ++k) sum += ring[i * d + k] * B[s * d + k];
        ringB[i * S + s] = sum;
      }
    }
    for (std::uint64_t s = 0; s < S; ++s) {
      for (std::uint64_t t = 0; t < S; ++t) {
        double sum = 0.0;
        for (std::uint64_t k = 0; k < d; ++k) sum += B[s * d + k] * ringB[k * S + t];
        // The interior poles only have to explain what the boundary leaves over.
        R[s * S + t] = grid.points[s * S + t][axis] - sum;
      }
    }
    for (std::uint64_t r = 0; r < m; ++r) {
      for (std::uint64_t t = 0; t < S; ++t) {
        double sum = 0.0;
        for (std::uint64_t s = 0; s < S; ++s) sum += Pi[r * S + s] * R[s * S + t];
        PiR[r * S + t] = sum;
      }
    }
    X[axis].assign(m * m, 0.0);
    for (std::uint64_t r = 0; r < m; ++r) {
      for (std::uint64_t c = 0; c < m; ++c) {
        double sum = 0.0;
        // Pi is applied a second time, now along the other direction, which completes the fit for
        // this coordinate.
        for (std::uint64_t t = 0; t < S; ++t) sum += PiR[r * S + t] * Pi[c * S + t];
        X[axis][r * m + c] = sum;
      }
    }
  }

  // Tangent rows, then the small Woodbury system (I + C G^-1 C^T) lambda = r - C X0.
  const std::vector<TangentRow> rows = patch_tangent_rows(grid, knots, sides, side_normals, weight, P);
  const std::size_t count = rows.size();
  if (count > 0) {
    std::vector<double> K(count * count, 0.0);
    std::vector<double> rhs(count, 0.0);
    for (std::size_t r = 0; r < count; ++r) {
      double applied = 0.0;
      for (const TangentRow::Entry& e : rows[r].entries) {
        applied += e.coefficient.x * X[0][e.row * m + e.column] + e.coefficient.y * X[1][e.row * m + e.column] +
                   e.coefficient.z * X[2][e.row * m + e.column];
      }
      // How far the plain fit misses the row's target.
      rhs[r] = rows[r].target - applied;
      for (std::size_t s = 0; s < count; ++s) {
        // The 1 on the diagonal is the row's own unit weight; it makes the rows a pull in the
        // least-squares sense, not an exact demand.
        double sum = r == s ? 1.0 : 0.0;
        for (const TangentRow::Entry& e : rows[r].entries) {
          for (const TangentRow::Entry& f : rows[s].entries) {
            // The inverse of the full system splits into one factor for rows and one for columns,
            // so an entry of it is a product of two entries of Ginv. The plain fit treats
            // coordinates separately, which leaves the dot product to join them.
            sum += dot3(e.coefficient, f.coefficient) * Ginv[e.row * m + f.row] * Ginv[e.column * m + f.column];
          }
        }
        K[r * count + s] = sum;
      }
    }
    // A singular correction leaves the plain fit in place.
    if (solve_linear_system(K, rhs, count)) {
      // Here rhs holds the solved multipliers. Each spreads its row's coefficients over all
      // interior poles through the same split inverse, and the sum moves the plain fit to the
      // minimum of samples and tangent rows together.
      for (std::size_t r = 0; r < count; ++r) {
        for (const TangentRow::Entry& e : rows[r].entries) {
          for (std::uint64_t i = 0; i < m; ++i) {
            const double left = rhs[r] * Ginv[i * m + e.row];
            if (left == 0.0) continue;
            for (std::uint64_t j = 0; j < m; ++j) {
              const double w = left * Ginv[e.column * m + j];
              X[0][i * m + j] += w * e.coefficient.x;
              X[1][i * m + j] += w * e.coefficient.y;
              X[2][i * m + j] += w * e.coefficient.z;
            }
          }
        }
      }
    }
  }
  for (std::uint64_t r = 0; r < m; ++r) {
    for (std::uint64_t c = 0; c < m; ++c) {
      // Interior results go back one row and one column in, so the ring keeps the side curves
      // exactly.
      P[(r + 1) * d + c + 1] = {X[0][r * m + c], X[1][r * m + c], X[2][r * m + c]};
    }
  }
  fit.solved = true;
  return fit;
}

}  // namespace kelvo::mesh
