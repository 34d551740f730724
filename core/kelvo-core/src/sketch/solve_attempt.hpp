#pragma once
// One trial solve of a chosen part of a sketch: build the solver problem, diagnose it, solve it,
// and judge the answer. A solution the solver accepts can still be unusable: a curve that
// collapsed to nothing, or a point that slid off the end of its spline. An attempt never changes
// the sketch it reads; it hands back the solved numbers for the caller to write.
#include <cstdint>
#include <optional>
#include <vector>

#include "sketch/sketch.hpp"
#include "solver.hpp"

namespace kelvo::sketch {

struct DiagnosisResult {
  int dof = -1;                                 // -1 when the solver made no diagnosis
  std::vector<std::uint64_t> fully_constrained;  // curves none of whose numbers can move, in sketch order
  std::vector<std::uint64_t> conflicting;        // constraint numbers
  std::vector<std::uint64_t> redundant;          // constraint numbers
};

struct SolveAttempt {
  bool solved = false;
  int status = 2;  // 0 success, 1 converged, 2 failed, 3 solution invalid
  bool clean = false;
  std::vector<double> solution;  // the whole parameter block, filled only when solved
  int dof = -1;
  std::vector<std::uint64_t> fully_constrained;
  std::vector<std::uint64_t> conflicting;
  std::vector<std::uint64_t> redundant;
  std::vector<std::uint64_t> degenerate;  // collapsed curves and splines left by their point
};

// Below this size a curve has collapsed.
inline constexpr double kCollapsedSize = 1e-6;

// A measure of how much of a curve there is: a line's length, a circle's radius, the lesser of an
// arc's radius and length, an ellipse's minor radius; points and splines never collapse
// (infinity).
double curve_size(CurveKind kind, const std::vector<double>& params);
std::vector<double> curve_sizes(const Sketch& sketch);

// On a System setup_system prepared and nothing has solved yet.
DiagnosisResult diagnose_system(gcs::System& system, const Sketch& sketch, const SolverModel& model);

// `reference_sizes` are the curves' sizes before the first attempt: a curve already collapsed
// then is never blamed.
SolveAttempt solve_attempt(const Sketch& sketch, const ConstraintNumbers& excluded,
                           const std::vector<double>& reference_sizes, const CurveNumbers& frozen,
                           const std::optional<CurveNumbers>& within);

// Splines whose point-on-spline parameter left the knot range in the solved model.
std::vector<std::uint64_t> splines_off_range(const Sketch& sketch, const SolverModel& model,
                                             const ConstraintNumbers& excluded,
                                             const std::optional<CurveNumbers>& within);

// A diagnosis names one constraint of each redundant group; setting those aside and diagnosing
// again finds the rest. Completes `redundant` in place and sorts it.
void close_redundancy(const Sketch& sketch, std::vector<std::uint64_t>& redundant);

}  // namespace kelvo::sketch
