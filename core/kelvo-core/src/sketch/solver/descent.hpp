#pragma once
// The methods that drive a problem's residuals to zero. Each works in place on the caller's
// numbers and leaves them at the best point it reached.
#include "sketch/solver/problem.hpp"
#include "sketch/solver/system.hpp"

namespace kelvo::sketch::gcs::detail {

// How far the residuals are from zero, by the tolerances of tolerances.hpp.
Status judge(const Problem& problem, const Vector& residuals, double scale);

// `first`, then (when allowed) the other methods from the same start until one reaches success;
// the values of the best run are left in place.
Status solve_problem(const Problem& problem, Algorithm first, Fallback fallback, double scale);

Status run_dog_leg(const Problem& problem, double scale);
Status run_levenberg_marquardt(const Problem& problem, double scale);
Status run_bfgs(const Problem& problem, double scale);

// Scales each column of the transposed Jacobian (each row of J) to unit length; returns the
// lengths, 0 for a row with no gradient.
Vector normalise_rows(SparseMatrix& jacobian_t);

// The most iterations one run may take on a problem of this many unknowns.
int iteration_limit(Index unknowns);

}  // namespace kelvo::sketch::gcs::detail
