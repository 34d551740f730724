#pragma once
// The one way a sketch is solved, and what a solve hands back to the sketch commands: how it ended,
// the degrees of freedom left, which curves can no longer move, which constraints conflict or add
// nothing, what every driven (reference) dimension measures now, and one sentence that says all
// this to a person.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

struct Measurement {
  std::uint64_t constraint = 0;
  double value = 0.0;  // millimetres, radians for an angle

  bool operator==(const Measurement&) const = default;
};

struct SolveReport {
  int status = 3;  // 0 success, 1 converged, 2 failed, 3 noSolver (not solved yet)
  int dof = -1;    // -1 when unknown
  std::vector<std::uint64_t> fully_constrained;
  std::vector<std::uint64_t> conflicting;  // the ones just added or changed first; empty after a success
  std::vector<std::uint64_t> redundant;    // ascending after a success
  std::vector<Measurement> measurements;   // driven dimensions, in sketch order
  std::string message;
};

// Solves the sketch in place after an edit, naming the constraints just added or changed (the
// strategy is solve_driver.hpp's). Changes the geometry only on success; always refreshes the driven
// dimensions' measurements and the recorded solve results.
SolveReport solve_sketch(Sketch& sketch, const std::vector<std::uint64_t>& changed);

// "success", "converged", "noSolver", and "failed" for anything else.
std::string status_name(int status);

// The current value of a dimension; none for any other kind, when a curve it names is missing, or
// when the geometry gives no finite value.
std::optional<double> measure(const Sketch& sketch, const SketchConstraint& constraint);

// The message: `recent_in_conflict` are the report's conflicting entries among `recent`, in the
// conflicting list's order.
std::string describe_solve(const Sketch& sketch, const SolveReport& report,
                           const std::vector<std::uint64_t>& recent_in_conflict,
                           const std::vector<std::uint64_t>& recent);

// "cn:1.2, cn:1.4 and cn:1.7"; empty for an empty list.
std::string constraint_list_text(const Sketch& sketch, const std::vector<std::uint64_t>& constraints);

}  // namespace kelvo::sketch
