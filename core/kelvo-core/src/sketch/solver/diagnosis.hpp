#pragma once
// Diagnosis of one problem at its current values: rank, free unknowns, and which rows depend on
// others, split into those that merely repeat what the rest already say and those that cannot
// hold together with them.
#include <vector>

#include "problem.hpp"

namespace kelvo::sketch::gcs::detail {

struct ProblemDiagnosis {
  bool ok = false;  // false when a residual or gradient was not finite
  Index rank = 0;
  std::vector<bool> free;               // per unknown of the problem
  std::vector<Index> redundant_rows;    // rows set aside that the others already satisfy
  std::vector<Index> conflicting_rows;  // every row of every dependency that cannot hold
};

// Leaves the problem's values as it found them.
ProblemDiagnosis diagnose_problem(const Problem& problem, double scale);

}  // namespace kelvo::sketch::gcs::detail
