#pragma once
// The methods that drive a problem's residuals to zero. Each works in place on the caller's
// numbers and leaves them at the best point it reached.
#include "problem.hpp"
#include "sketch/solver/system.hpp"

namespace kelvo::sketch::gcs::detail {

// How far the residuals are from zero, by the tolerances of tolerances.hpp.
Status judge(const Problem& problem, const Vector& residuals, double scale);

// `first`, then (when allowed) the other methods from the same start until one reaches success;
// the values of the best run are left in place.
Status solve_problem(const Problem& problem, Algorithm first, Fallback fallback, double scale);

struct RunResult {
  Status status = Status::invalid;
  // Stopped where F no longer falls in any direction although the rows do not hold: another
  // method from the same start would end there too.
  bool least_squares_point = false;
};

RunResult run_dog_leg(const Problem& problem, double scale);
RunResult run_levenberg_marquardt(const Problem& problem, double scale);
RunResult run_bfgs(const Problem& problem, double scale);

// Whether g = J^T r says the run stands at a least-squares point.
bool at_least_squares_point(const Vector& g, const Vector& r);

// Scales each column of the transposed Jacobian (each row of J) to unit length; returns the
// lengths, 0 for a row with no gradient.
Vector normalise_rows(SparseMatrix& jacobian_t);

// The most iterations one run may take on a problem of this many unknowns.
int iteration_limit(Index unknowns);

// Where a run stands, and the one trial point it is weighing: the residuals and the transposed
// Jacobian of both, so that a step taken needs no second evaluation.
class Walk {
public:
  // Starts at the problem's current values; finite() says whether they could be evaluated.
  explicit Walk(const Problem& problem);

  bool finite() const { return finite_; }
  const Vector& x() const { return x_; }
  const Vector& r() const { return r_; }
  const SparseMatrix& jt() const { return jt_; }
  double f() const { return f_; }
  Vector gradient() const { return jt_ * r_; }

  // Evaluates x + h and returns F there, infinite when anything is not finite.
  double trial(const Vector& h);
  // (F - F(trial)) / predicted, or -1 when the trial was not finite or predicted no drop.
  double gain(double predicted) const;
  // Moves to the trial point, or puts the problem's values back where the walk stands.
  void accept();
  void reject();

private:
  const Problem& problem_;
  bool finite_ = false;
  Vector x_, r_;
  SparseMatrix jt_;
  double f_ = 0.0;
  Vector h_, r_trial_;
  SparseMatrix jt_trial_;
  double f_trial_ = 0.0;
};

// Tells a run that has stopped getting anywhere: over every few accepted steps F must fall by a
// small fraction of itself. A consistent sketch falls far faster; a conflicting one creeps
// towards its least-squares point and would otherwise spend its whole iteration limit there.
class ProgressWatch {
public:
  // Call after each accepted step with the new F; true when the run should stop.
  bool stalled(double f);

private:
  int accepted_ = 0;
  double reference_ = 0.0;
};

}  // namespace kelvo::sketch::gcs::detail
