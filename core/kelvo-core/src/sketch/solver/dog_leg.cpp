// Powell's dog-leg on F = |r|^2 / 2. The Gauss-Newton step is the least-norm least-squares
// solution of J h = -r: an under-constrained sketch moves as little as it must, and where rows
// depend on one another and disagree the step heads for the least-squares point, so a conflict is
// found in a few steps rather than crept up on.
#include <Eigen/Cholesky>
#include <algorithm>
#include <cmath>
#include <vector>

#include "descent.hpp"
#include "row_basis.hpp"
#include "tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

namespace {

// The point on the leg from the Cauchy point a to the Gauss-Newton point b at distance `radius`
// from the start, written to avoid cancellation.
Vector dog_leg_blend(const Vector& a, const Vector& b, double radius) {
  const Vector d = b - a;
  const double dd = d.squaredNorm();
  if (dd == 0.0) return a;
  const double c = a.dot(d);
  const double gap = radius * radius - a.squaredNorm();
  const double root = std::sqrt(std::max(0.0, c * c + dd * gap));
  const double beta = c <= 0.0 ? (root - c) / dd : gap / (c + root);
  return a + beta * d;
}

// -J^+ r, from the factorisation of the unit rows. With B the basis rows and D the others, each
// row of D is a combination of rows of B: J_D = C J_B (C taken over the rows as they are, not
// scaled to unit length). The least-squares values u of J_B h minimise |r_B + u|^2 + |r_D + C u|^2,
// that is u = -(I + C^T C)^-1 (r_B + C^T r_D), worked through the small |D| x |D| matrix
// I + C C^T; h is then the least-norm step with J_B h = u.
Vector gauss_newton_step(const RowBasis& basis, const SparseMatrix& unit_rows_t,
                         const Vector& lengths, const Vector& r) {
  const Index m = r.size();
  const std::vector<Index> dependent = basis.dependent();
  Vector u = -r;
  if (!dependent.empty()) {
    const Index k = static_cast<Index>(dependent.size());
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(k, m);
    for (Index d = 0; d < k; ++d) {
      const Index row = dependent[d];
      if (lengths[row] == 0.0) continue;
      const Vector unit = basis.coefficients(Vector(unit_rows_t.col(row)));
      for (Index b = 0; b < m; ++b) {
        if (unit[b] != 0.0 && lengths[b] > 0.0) c(d, b) = lengths[row] * unit[b] / lengths[b];
      }
    }
    Vector r_dependent(k);
    for (Index d = 0; d < k; ++d) r_dependent[d] = r[dependent[d]];
    Vector v = r + c.transpose() * r_dependent;
    for (Index row : dependent) v[row] = 0.0;
    Eigen::MatrixXd small = c * c.transpose();
    small.diagonal().array() += 1.0;
    u = -v + c.transpose() * Eigen::VectorXd(small.ldlt().solve(c * v));
  }
  Vector rhs(m);
  for (Index j = 0; j < m; ++j) rhs[j] = lengths[j] > 0.0 ? u[j] / lengths[j] : 0.0;
  return basis.least_norm_step(rhs);
}

}  // namespace

RunResult run_dog_leg(const Problem& problem, double scale) {
  Walk walk(problem);
  if (!walk.finite()) return {};
  RowBasis basis(RowBasis::Order::any);
  basis.analyze(problem.structure());
  SparseMatrix jt_unit;
  Vector g, gauss_newton;
  double cauchy_length = 0.0;
  double radius = -1.0;
  bool stale = true;
  ProgressWatch watch;
  bool least_squares_point = false;

  const int limit = iteration_limit(problem.unknowns());
  for (int iteration = 0; iteration < limit; ++iteration) {
    if (problem.worst_ratio(walk.r(), scale, tolerance::kSolved) <= 1.0) break;
    if (stale) {
      g = walk.gradient();
      if (at_least_squares_point(g, walk.r())) {
        least_squares_point = true;
        break;
      }
      jt_unit = walk.jt();
      const Vector lengths = normalise_rows(jt_unit);
      basis.factor(jt_unit);
      gauss_newton = gauss_newton_step(basis, jt_unit, lengths, walk.r());
      const double curvature = Vector(walk.jt().transpose() * g).squaredNorm();
      cauchy_length = curvature > 0.0 ? g.squaredNorm() / curvature : 0.0;
      stale = false;
    }
    const double gauss_newton_norm = gauss_newton.norm();
    if (radius < 0.0) radius = std::max(gauss_newton_norm, tolerance::kStep);

    Vector h;
    if (gauss_newton_norm <= radius) {
      h = gauss_newton;
    } else if (cauchy_length * g.norm() >= radius) {
      h = -(radius / g.norm()) * g;
    } else {
      h = dog_leg_blend(-cauchy_length * g, gauss_newton, radius);
    }
    const double step = h.norm();
    const double floor = tolerance::kStep * (walk.x().norm() + tolerance::kStep);
    if (step <= floor) {
      // The Gauss-Newton step itself vanished: the linear model has nothing left to offer.
      least_squares_point = gauss_newton_norm <= floor;
      break;
    }

    const double predicted = -g.dot(h) - 0.5 * Vector(walk.jt().transpose() * h).squaredNorm();
    walk.trial(h);
    const double gain = walk.gain(predicted);
    if (gain > 0.0) {
      walk.accept();
      stale = true;
      if (watch.stalled(walk.f())) break;
    } else {
      walk.reject();
    }
    if (gain > 0.75) {
      radius = std::max(radius, 3.0 * step);
    } else if (gain < 0.25) {
      radius = 0.5 * radius;
      if (radius <= floor) break;
    }
  }
  return {judge(problem, walk.r(), scale), least_squares_point};
}

}  // namespace kelvo::sketch::gcs::detail
