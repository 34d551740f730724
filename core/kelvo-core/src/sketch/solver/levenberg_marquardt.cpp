// Levenberg-Marquardt on F = |r|^2 / 2, damped with Nielsen's rule. A sketch usually has fewer
// rows than unknowns, so the step is taken through the rows' Gram matrix:
// h = -J^T (J J^T + mu I)^-1 r, which equals -(J^T J + mu I)^-1 J^T r.
#include <Eigen/Cholesky>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>

#include "descent.hpp"
#include "tolerances.hpp"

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
  Walk walk(problem);
  if (!walk.finite()) return {};
  double largest = 0.0;
  for (Index j = 0; j < walk.jt().cols(); ++j)
    largest = std::max(largest, walk.jt().col(j).squaredNorm());
  double mu = 1e-3 * (largest > 0.0 ? largest : 1.0);
  double growth = 2.0;
  GramSolver gram(problem.rows());
  Vector y;
  ProgressWatch watch;
  bool least_squares_point = false;

  const int limit = iteration_limit(problem.unknowns());
  for (int iteration = 0; iteration < limit; ++iteration) {
    if (problem.worst_ratio(walk.r(), scale, tolerance::kSolved) <= 1.0) break;
    const Vector g = walk.gradient();
    if (at_least_squares_point(g, walk.r())) {
      least_squares_point = true;
      break;
    }
    if (!gram.solve(walk.jt(), mu, walk.r(), y)) break;
    const Vector h = -(walk.jt() * y);
    if (h.norm() <= tolerance::kStep * (walk.x().norm() + tolerance::kStep)) break;

    walk.trial(h);
    const double gain = walk.gain(0.5 * h.dot(mu * h - g));
    if (gain > 0.0) {
      walk.accept();
      mu *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * gain - 1.0, 3));
      growth = 2.0;
      if (watch.stalled(walk.f())) break;
    } else {
      walk.reject();
      mu *= growth;
      growth *= 2.0;
      if (!std::isfinite(mu)) break;
    }
  }
  return {judge(problem, walk.r(), scale), least_squares_point};
}

}  // namespace kelvo::sketch::gcs::detail
