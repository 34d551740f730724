// Powell's dog-leg on F = |r|^2 / 2. The Gauss-Newton step is the least-norm step that satisfies
// the linearised independent rows, so an under-constrained sketch moves as little as it must;
// rows that depend on others are left to follow (or, in a conflict, to show up in F).
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sketch/solver/descent.hpp"
#include "sketch/solver/row_basis.hpp"
#include "sketch/solver/tolerances.hpp"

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

}  // namespace

Status run_dog_leg(const Problem& problem, double scale) {
  Vector x = problem.values();
  Vector r;
  SparseMatrix jt;
  if (!problem.evaluate(r, jt)) return Status::invalid;
  double f = 0.5 * r.squaredNorm();

  RowBasis basis(RowBasis::Order::any);
  basis.analyze(problem.structure());
  SparseMatrix jt_unit;
  Vector r_trial;
  SparseMatrix jt_trial;
  Vector g, gauss_newton;
  double cauchy_length = 0.0;
  double radius = -1.0;
  bool stale = true;

  const int limit = iteration_limit(problem.unknowns());
  for (int iteration = 0; iteration < limit; ++iteration) {
    if (problem.worst_ratio(r, scale, tolerance::kSolved) <= 1.0) break;
    if (stale) {
      g = jt * r;
      if (g.lpNorm<Eigen::Infinity>() <= tolerance::kStationary * std::max(1.0, r.norm())) break;
      jt_unit = jt;
      const Vector lengths = normalise_rows(jt_unit);
      basis.factor(jt_unit);
      Vector rhs(r.size());
      for (Index j = 0; j < r.size(); ++j) rhs[j] = lengths[j] > 0.0 ? -r[j] / lengths[j] : 0.0;
      gauss_newton = basis.least_norm_step(rhs);
      const double curvature = Vector(jt.transpose() * g).squaredNorm();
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
    const double floor = tolerance::kStep * (x.norm() + tolerance::kStep);
    if (step <= floor) break;

    const double predicted = -g.dot(h) - 0.5 * Vector(jt.transpose() * h).squaredNorm();
    problem.assign(x + h);
    const bool finite = problem.evaluate(r_trial, jt_trial);
    const double f_trial = finite ? 0.5 * r_trial.squaredNorm() : std::numeric_limits<double>::infinity();
    const double gain = finite && predicted > 0.0 ? (f - f_trial) / predicted : -1.0;
    if (gain > 0.0) {
      x += h;
      std::swap(r, r_trial);
      std::swap(jt, jt_trial);
      f = f_trial;
      stale = true;
    } else {
      problem.assign(x);
    }
    if (gain > 0.75) {
      radius = std::max(radius, 3.0 * step);
    } else if (gain < 0.25) {
      radius = 0.5 * radius;
      if (radius <= floor) break;
    }
  }
  return judge(problem, r, scale);
}

}  // namespace kelvo::sketch::gcs::detail
