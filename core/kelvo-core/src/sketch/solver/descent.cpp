/*
 * Shared machinery of the descent methods, and the driver that tries them in turn. A run such as
 * run_dog_leg steps a Walk through trial, gain, then accept or reject, and passes F after an
 * accepted step to ProgressWatch. Its final residuals go through judge, and solve_problem ranks
 * the runs by that status. The problem's own values are the shared state: trial points are written
 * straight into them.
 */
#include "descent.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "tolerances.hpp"

namespace kelvo::sketch::gcs::detail {

Status judge(const Problem& problem, const Vector& residuals, double scale) {
  if (!residuals.allFinite()) return Status::invalid;
  if (problem.worst_ratio(residuals, scale, tolerance::kSolved) <= 1.0) return Status::success;
  if (problem.worst_ratio(residuals, scale, tolerance::kConverged) <= 1.0) return Status::converged;
  return Status::failed;
}

Vector normalise_rows(SparseMatrix& jacobian_t) {
  Vector lengths(jacobian_t.cols());
  for (Index j = 0; j < jacobian_t.cols(); ++j) {
    // Column j holds row j of J. A zero column stays as it is, and its length 0 tells
    // gauss_newton_step not to divide by it.
    const double length = jacobian_t.col(j).norm();
    lengths[j] = length;
    if (length > 0.0) jacobian_t.col(j) /= length;
  }
  return lengths;
}

int iteration_limit(Index unknowns) {
  return static_cast<int>(std::max<Index>(100, 10 * unknowns));
}

namespace {

constexpr int kStallWindow = 10;
constexpr double kStallDrop = 1e-6;

}  // namespace

Walk::Walk(const Problem& problem) : problem_(problem), x_(problem.values()) {
  finite_ = problem.evaluate(r_, jt_);
  f_ = 0.5 * r_.squaredNorm();
}

double Walk::trial(const Vector& h) {
  h_ = h;
  // The problem is left at x + h, so accept or reject must follow: accept has only the walk's own
  // state to update, while reject must write x back.
  problem_.assign(x_ + h);
  f_trial_ = problem_.evaluate(r_trial_, jt_trial_) ? 0.5 * r_trial_.squaredNorm()
                                                    : std::numeric_limits<double>::infinity();
  return f_trial_;
}

double Walk::gain(double predicted) const {
  // The -1 fails run_dog_leg's gain > 0 test and also halves its radius.
  if (!std::isfinite(f_trial_) || !(predicted > 0.0)) return -1.0;
  return (f_ - f_trial_) / predicted;
}

void Walk::accept() {
  x_ += h_;
  std::swap(r_, r_trial_);
  std::swap(jt_, jt_trial_);
  f_ = f_trial_;
}

void Walk::reject() { problem_.assign(x_); }

bool at_least_squares_point(const Vector& g, const Vector& r) {
  return g.lpNorm<Eigen::Infinity>() <= tolerance::kStationary * r.norm();
}

bool ProgressWatch::stalled(double f) {
  // Compares on calls 1, 11, 21 and so on; the first only sets the reference, as accepted_ is then
  // 1.
  if (accepted_++ % kStallWindow != 0) return false;
  const bool stalled = accepted_ > 1 && f > reference_ * (1.0 - kStallDrop);
  reference_ = f;
  return stalled;
}

Status solve_problem(const Problem& problem, Algorithm first, Fallback fallback, double scale) {
  std::array<Algorithm, 3> order = {Algorithm::dog_leg, Algorithm::levenberg_marquardt,
                                    Algorithm::bfgs};
  // The chosen method first, the others after it in their usual order.
  std::rotate(order.begin(), std::find(order.begin(), order.end(), first),
              std::find(order.begin(), order.end(), first) + 1);
  const Vector start = problem.values();
  // The worst status, so a run that ends converged or failed replaces it.
  Status best = Status::invalid;
  double best_size = std::numeric_limits<double>::infinity();
  Vector best_values = start;
  Vector residuals;
  SparseMatrix jacobian_t;
  const std::size_t tries = fallback == Fallback::others ? order.size() : 1;
  for (std::size_t k = 0; k < tries; ++k) {
    if (k > 0) problem.assign(start);
    RunResult run;
    switch (order[k]) {
      case Algorithm::dog_leg: run = run_dog_leg(problem, scale); break;
      case Algorithm::levenberg_marquardt: run = run_levenberg_marquardt(problem, scale); break;
      case Algorithm::bfgs: run = run_bfgs(problem, scale); break;
    }
    const Status status = run.status;
    if (status == Status::success) return status;
    if (status == Status::invalid) continue;
    const double size = problem.evaluate(residuals, jacobian_t)
                            ? residuals.squaredNorm()
                            : std::numeric_limits<double>::infinity();
    // Relies on the numbering of Status, lower being better: converged (1) beats failed (2)
    // whatever their sizes, and size only settles a tie.
    if (static_cast<int>(status) < static_cast<int>(best) || (status == best && size < best_size)) {
      best = status;
      best_size = size;
      best_values = problem.values();
    }
    if (run.least_squares_point) break;
  }
  // The last run need not be the best one; if all were invalid, this restores the start.
  problem.assign(best_values);
  return best;
}

}  // namespace kelvo::sketch::gcs::detail
