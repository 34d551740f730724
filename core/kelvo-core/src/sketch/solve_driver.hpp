#pragma once
// The one way a sketch is solved. The sketch commands call solve_sketch after an edit, naming the
// constraints just added or changed; it solves the sketch in place when it can, and otherwise
// leaves the geometry as it was and names the constraints that conflict, the new ones first.
//
// The strategy is incremental: solve the sketch as it was before the edit, then bring the new
// constraints back inside the coupled groups of curves they touch, with all the operands of each
// but one held still, so that the rest of the sketch stays where the user left it: all together
// first, then, when that does not solve cleanly, one at a time, each held where possible. Only when
// that fails is the whole sketch solved at once. A solution in which a
// curve collapses is never accepted; the driver then looks for the constraint responsible.
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "sketch/sketch.hpp"
#include "sketch/solve_report.hpp"
#include "solver.hpp"

namespace kelvo::sketch {

// Every curve to the representative of its group: curves a chain of driving constraints joins.
std::unordered_map<std::uint64_t, std::uint64_t> coupled_components(const Sketch& sketch);
std::unordered_map<std::uint64_t, CurveNumbers> components_by_root(
    const std::unordered_map<std::uint64_t, std::uint64_t>& components);

// The curves held still on the first try of a new constraint: every curve it names but the one
// that moves (the last point's, the second point's for symmetric, else the last curve).
std::vector<std::uint64_t> frozen_operands(const SketchConstraint& constraint);

struct CollapseRecovery {
  std::optional<std::vector<double>> solution;
  int status = 2;
  std::vector<std::uint64_t> culprits;
};

// Sets each constraint on a collapsed curve aside in turn (from the sketch as it is and from a
// copy with the collapsed curves given size again), and brings it back from the solution found.
CollapseRecovery recover_from_collapse(const Sketch& sketch, const std::vector<std::uint64_t>& degenerate,
                                       const std::vector<double>& reference_sizes, const ConstraintNumbers& excluded);
Sketch nudged_copy(const Sketch& sketch, const std::vector<std::uint64_t>& degenerate,
                   const std::vector<double>& reference_sizes);

// `first` that name driving constraints, then the driving dimensions among `others`, then the
// rest of `others` that are driving; each once.
std::vector<std::uint64_t> order_conflict(const Sketch& sketch, const std::vector<std::uint64_t>& first,
                                          const std::vector<std::uint64_t>& others);
// Solves each coupled group holding a recent constraint on its own, to tell whether the new
// constraints take part in the conflict at all.
std::vector<std::uint64_t> localise_conflict(const Sketch& sketch, const std::vector<std::uint64_t>& recent,
                                             const std::vector<std::uint64_t>& conflict,
                                             const std::vector<double>& reference_sizes);

Sketch copy_with_solution(const Sketch& sketch, const std::vector<double>& solution);
void write_solution(Sketch& sketch, const std::vector<double>& solution);

}  // namespace kelvo::sketch
