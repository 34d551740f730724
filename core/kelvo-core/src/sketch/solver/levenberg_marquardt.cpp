// Levenberg-Marquardt on F = |r|^2 / 2, damped with Nielsen's rule. A sketch usually has fewer
// rows than unknowns, so the step is taken through the rows' Gram matrix:
// h = -J^T (J J^T + mu I)^-1 r, which equals -(J^T J + mu I)^-1 J^T r.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <Eigen/Cholesky>
#include <Eigen/SparseCholesky>

#include "sketch/solver/descent.hpp"
#include "sketch/solver/tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

namespace {

constexpr Index kDenseGramLimit = 64;

// Solves (J J^T + mu I) y = r, dense for a few rows and sparse beyond.
class GramSolver {
public:
  explicit GramSolver(Index rows) : dense_(rows <= kDenseGramLimit) {}

  bool solve(const SparseMatrix& jt, double mu, const Vector& r, Vector& y) {
    if (dense_) {
      const Eigen::MatrixXd j = Eigen::MatrixXd(jt).transpose();
      Eigen::MatrixXd gram = j * j.transpose();
      gram.diagonal().array() += mu;
      dense_solver_.compute(gram);
      if (dense_solver_.info() != Eigen::Success) return false;
      y = dense_solver_.solve(r);
    } else {
      SparseMatrix identity(jt.cols(), jt.cols());
      identity.setIdentity();
      const SparseMatrix gram = SparseMatrix(jt.transpose() * jt) + mu * identity;
      sparse_solver_.compute(gram);
      if (sparse_solver_.info() != Eigen::Success) return false;
      y = sparse_solver_.solve(r);
    }
    return y.allFinite();
  }

private:
  bool dense_;
  Eigen::LDLT<Eigen::MatrixXd> dense_solver_;
  Eigen::SimplicialLDLT<SparseMatrix> sparse_solver_;
};

}  // namespace

RunResult run_levenberg_marquardt(const Problem& problem, double scale) {
  Vector x = problem.values();
  Vector r;
  SparseMatrix jt;
  if (!problem.evaluate(r, jt)) return {};
  double f = 0.5 * r.squaredNorm();

  double largest = 0.0;
  for (Index j = 0; j < jt.cols(); ++j) largest = std::max(largest, jt.col(j).squaredNorm());
  double mu = 1e-3 * (largest > 0.0 ? largest : 1.0);
  double growth = 2.0;
  GramSolver gram(problem.rows());
  Vector y;
  Vector r_trial;
  SparseMatrix jt_trial;
  ProgressWatch watch;
  bool least_squares_point = false;

  const int limit = iteration_limit(problem.unknowns());
  for (int iteration = 0; iteration < limit; ++iteration) {
    if (problem.worst_ratio(r, scale, tolerance::kSolved) <= 1.0) break;
    const Vector g = jt * r;
    if (at_least_squares_point(g, r)) {
      least_squares_point = true;
      break;
    }
    if (!gram.solve(jt, mu, r, y)) break;
    const Vector h = -(jt * y);
    const double floor = tolerance::kStep * (x.norm() + tolerance::kStep);
    if (h.norm() <= floor) break;

    const double predicted = 0.5 * h.dot(mu * h - g);
    problem.assign(x + h);
    const bool finite = problem.evaluate(r_trial, jt_trial);
    const double f_trial = finite ? 0.5 * r_trial.squaredNorm() : std::numeric_limits<double>::infinity();
    const double gain = finite && predicted > 0.0 ? (f - f_trial) / predicted : -1.0;
    if (gain > 0.0) {
      x += h;
      std::swap(r, r_trial);
      std::swap(jt, jt_trial);
      f = f_trial;
      mu *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * gain - 1.0, 3));
      growth = 2.0;
      if (watch.stalled(f)) break;
    } else {
      problem.assign(x);
      mu *= growth;
      growth *= 2.0;
      if (!std::isfinite(mu)) break;
    }
  }
  return {judge(problem, r, scale), least_squares_point};
}

}  // namespace kelvo::sketch::gcs::detail
