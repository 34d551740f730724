/*
 * Solves a sketch after some constraints changed and, when that fails, works out which constraints
 * to blame. The changed constraints are first left out to get a base solution, then brought back
 * together or one by one, so that a failure points at the constraint that caused it; a solve of
 * the whole sketch is the fallback. Collapsed curves get a recovery search that lifts one
 * constraint at a time and puts it back. The trials work on the sketch unchanged or on copies, and
 * solve_sketch writes to the caller's sketch only once it has an answer or has given up.
 */
#include "solve_driver.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "param_block.hpp"
#include "solve_attempt.hpp"
#include "sketch/curve_views.hpp"

namespace kelvo::sketch {
namespace {

// Searches from the back, so the later of two constraints sharing a number wins. The pointer leads
// into the sketch's own list and lasts only as long as that list is unchanged.
const SketchConstraint* last_numbered(const Sketch& sketch, std::uint64_t number) {
  for (auto it = sketch.constraints.rbegin(); it != sketch.constraints.rend(); ++it) {
    if (it->number == number) return &*it;
  }
  return nullptr;
}

bool is_driving(const Sketch& sketch, std::uint64_t number) {
  const SketchConstraint* constraint = last_numbered(sketch, number);
  return constraint != nullptr && constraint->driving;
}

// Follows links to the curve that links to itself, pointing each visited curve at its grandparent
// on the way so later lookups are shorter. A number missing from the map makes at throw, so
// callers check for it first.
std::uint64_t component_root(std::unordered_map<std::uint64_t, std::uint64_t>& link, std::uint64_t x) {
  while (link.at(x) != x) {
    link[x] = link.at(link.at(x));
    x = link.at(x);
  }
  return x;
}

// The group of the first curve a constraint names, when it has one.
std::optional<CurveNumbers> group_of(const SketchConstraint& constraint,
                                     const std::unordered_map<std::uint64_t, std::uint64_t>& components,
                                     const std::unordered_map<std::uint64_t, CurveNumbers>& groups,
                                     std::uint64_t* root = nullptr) {
  const std::vector<std::uint64_t> curves = constraint_curves(constraint);
  if (curves.empty()) return std::nullopt;
  const auto representative = components.find(curves.front());
  if (representative == components.end()) return std::nullopt;
  const auto group = groups.find(representative->second);
  if (group == groups.end() || group->second.empty()) return std::nullopt;
  if (root != nullptr) *root = representative->second;
  return group->second;
}

// Numbers the solver cannot take: a sketch holding one is not solved at all.
bool holds_non_finite_numbers(const Sketch& sketch) {
  for (const SketchCurve& curve : sketch.curves) {
    for (double value : curve.params) {
      if (!std::isfinite(value)) return true;
    }
  }
  return std::any_of(sketch.constraints.begin(), sketch.constraints.end(), [](const SketchConstraint& constraint) {
    // Only driving values count here; the value of a measured constraint is an output of the
    // solve.
    return constraint.driving && !std::isfinite(constraint.value);
  });
}

struct Answer {
  std::vector<double> solution;
  int status = 0;
};

// Measures the sketch as it stands, so an accepted solution must be written first. Values are
// collected in one pass and stored in a second, so the sketch is not modified while its
// constraints are being walked.
void take_measurements(Sketch& sketch, SolveReport& report) {
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (constraint.driving) continue;
    if (const std::optional<double> value = measure(sketch, constraint)) {
      report.measurements.push_back({constraint.number, *value});
    }
  }
  for (const Measurement& measurement : report.measurements) {
    sketch.set_measured_value(measurement.constraint, measurement.value);
  }
}

// The recent constraints brought back together, each operand held that its own constraint would
// hold, inside the groups they touch. Nothing when some curve would be both held for one of them
// and moved for another: one at a time, the later constraint could then move what the earlier
// one held, and together they would not.
std::optional<SolveAttempt> batch_attempt(const Sketch& working, const std::vector<std::uint64_t>& recent,
                                          const std::vector<double>& sizes,
                                          const std::unordered_map<std::uint64_t, std::uint64_t>& components,
                                          const std::unordered_map<std::uint64_t, CurveNumbers>& groups) {
  CurveNumbers held;
  CurveNumbers moving;
  std::optional<CurveNumbers> within = CurveNumbers{};
  for (std::uint64_t w : recent) {
    const SketchConstraint* added = last_numbered(working, w);
    if (added == nullptr) return std::nullopt;
    const std::vector<std::uint64_t> frozen = frozen_operands(*added);
    held.insert(frozen.begin(), frozen.end());
    for (std::uint64_t curve : constraint_curves(*added)) {
      if (!lists_number(frozen, curve)) moving.insert(curve);
    }
    const std::optional<CurveNumbers> group = group_of(*added, components, groups);
    // One constraint without a group lifts the limit for the whole batch. Once reset, it stays
    // lifted, because the other branch only adds to a limit that still exists.
    if (!group) {
      within.reset();
    } else if (within) {
      within->insert(group->begin(), group->end());
    }
  }
  // For example, if one constraint holds curve 1 and moves 2 while another holds 2 and moves 3,
  // curve 2 is in both sets and the batch is refused.
  if (std::any_of(moving.begin(), moving.end(), [&](std::uint64_t curve) { return held.contains(curve); })) {
    return std::nullopt;
  }
  return solve_attempt(working, {}, sizes, held, within);
}

// The recent constraints brought back one at a time from the base solution in `working`, each held
// still but for its moving operand when that solves, else free, inside its group. Nothing when one
// does not go in: `conflict` then names it first.
std::optional<Answer> one_at_a_time(const Sketch& sketch, Sketch working, Answer progress,
                                    const std::vector<std::uint64_t>& recent, const std::vector<double>& sizes,
                                    const std::unordered_map<std::uint64_t, std::uint64_t>& components,
                                    const std::unordered_map<std::uint64_t, CurveNumbers>& groups,
                                    std::vector<std::uint64_t>& conflict) {
  // Starts with all recent constraints left out and lets one more in each round, so a round solves
  // with those already accepted plus the current one, never with those still to come.
  ConstraintNumbers excluded(recent.begin(), recent.end());
  for (std::uint64_t w : recent) {
    excluded.erase(w);
    const SketchConstraint* added = last_numbered(working, w);
    std::optional<CurveNumbers> within;
    std::vector<std::uint64_t> frozen;
    if (added != nullptr) {
      within = group_of(*added, components, groups);
      frozen = frozen_operands(*added);
    }
    const auto accept = [&](const SolveAttempt& attempt) {
      progress.solution = attempt.solution;
      // Keeps the worse status, so a single step that merely converged (1) marks the whole answer
      // as converged even if later steps report 0.
      progress.status = std::max(progress.status, attempt.status);
      write_solution(working, progress.solution);
    };
    if (!frozen.empty()) {
      const SolveAttempt held =
          solve_attempt(working, excluded, sizes, CurveNumbers(frozen.begin(), frozen.end()), within);
      // The held attempt must reach full success. One that only converged is dropped in favour of
      // the free attempt below, which may be accepted with status 1.
      if (held.status == 0 && held.clean) {
        accept(held);
        continue;
      }
    }
    const SolveAttempt moved = solve_attempt(working, excluded, sizes, {}, within);
    if (moved.clean) {
      accept(moved);
      continue;
    }
    std::vector<std::uint64_t> culprits = moved.conflicting;
    // A solve that succeeded but collapsed a curve may name no conflicting constraints, so the
    // culprits are sought by lifting constraints. Only the culprits are used here; a solution the
    // recovery finds is ignored.
    if (moved.solved && !moved.degenerate.empty()) {
      const CollapseRecovery recovery = recover_from_collapse(working, moved.degenerate, sizes, excluded);
      culprits.insert(culprits.end(), recovery.culprits.begin(), recovery.culprits.end());
    }
    conflict = order_conflict(sketch, {w}, culprits);
    return std::nullopt;
  }
  return progress;
}

}  // namespace

// Maps each curve to a representative of its group, where driving constraints join curves directly
// or through others. Measured constraints join nothing, since they move no geometry. A curve
// without such constraints is its own representative.
std::unordered_map<std::uint64_t, std::uint64_t> coupled_components(const Sketch& sketch) {
  std::unordered_map<std::uint64_t, std::uint64_t> link;
  link.reserve(sketch.curves.size());
  for (const SketchCurve& curve : sketch.curves) link[curve.number] = curve.number;
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (!constraint.driving) continue;
    const std::vector<std::uint64_t> curves = constraint_curves(constraint);
    if (curves.size() < 2 || !link.contains(curves.front())) continue;
    for (std::size_t i = 1; i < curves.size(); ++i) {
      if (!link.contains(curves[i])) continue;
      // Looked up anew for each curve and joined root to root. With constraints on curves 1, 2 and
      // then 2, 3, curve 2 is linked to 1, then 3 is linked to 2's root, so all three end at 1.
      const std::uint64_t to = component_root(link, curves.front());
      link[component_root(link, curves[i])] = to;
    }
  }
  std::unordered_map<std::uint64_t, std::uint64_t> result;
  result.reserve(link.size());
  for (const SketchCurve& curve : sketch.curves) result[curve.number] = component_root(link, curve.number);
  return result;
}

std::unordered_map<std::uint64_t, CurveNumbers> components_by_root(
    const std::unordered_map<std::uint64_t, std::uint64_t>& components) {
  std::unordered_map<std::uint64_t, CurveNumbers> groups;
  for (const auto& [curve, root] : components) groups[root].insert(curve);
  return groups;
}

// Picks the one curve that should give way to a new constraint and returns the others: the last
// point's curve, or the last curve when there are no points. Points on curves 4 and 7, in that
// order, freeze 4 and leave 7 to move. A constraint within a single curve freezes nothing.
std::vector<std::uint64_t> frozen_operands(const SketchConstraint& constraint) {
  std::optional<std::uint64_t> moving;
  const std::size_t n = constraint.points.size();
  if (n > 0) {
    // A symmetric constraint moves its second point's curve rather than the last one's. With three
    // points the index is min(2, 1) = 1; with a single point it falls to 0.
    const std::size_t at = constraint.kind == ConstraintKind::symmetric ? std::min<std::size_t>(n - 1, 1) : n - 1;
    moving = constraint.points[at].curve;
  } else if (!constraint.curves.empty()) {
    moving = constraint.curves.back();
  }
  std::vector<std::uint64_t> frozen = constraint_curves(constraint);
  if (moving) std::erase(frozen, *moving);
  return frozen;
}

// Returns a copy whose collapsed curves are slightly enlarged, to give the solver a different
// start. The copy need not satisfy the constraints; it is only a starting point.
Sketch nudged_copy(const Sketch& sketch, const std::vector<std::uint64_t>& degenerate,
                   const std::vector<double>& reference_sizes) {
  Sketch copy = sketch;
  for (std::size_t i = 0; i < sketch.curves.size(); ++i) {
    const SketchCurve& curve = sketch.curves[i];
    if (!lists_number(degenerate, curve.number)) continue;
    // Point and spline sizes are infinite and would make delta infinite, so they count as zero.
    const double size = i < reference_sizes.size() && std::isfinite(reference_sizes[i]) ? reference_sizes[i] : 0.0;
    // A thousandth of the old size, but at least 0.001: size 50 gives 0.05, size 0.2 gives 0.001.
    const double delta = std::max(0.001 * size, 0.001);
    std::vector<double> params = curve.params;
    switch (curve.kind) {
      case CurveKind::line: {
        if (params.size() < 4) continue;
        const LineView line{params};
        line.set_point(true, {line.end().x + delta, line.end().y + delta});
        break;
      }
      case CurveKind::circle:
      case CurveKind::arc:
        if (params.size() < 3) continue;
        CircleView{params}.radius() += delta;
        break;
      case CurveKind::ellipse:
        if (params.size() < 5) continue;
        EllipseView{params}.minor_radius() += delta;
        break;
      // This continue belongs to the loop, so kinds without a nudge, like curves with too few
      // numbers, skip the write below and keep their values.
      default: continue;
    }
    copy.set_curve_params(curve.number, std::move(params));
  }
  return copy;
}

// Tests each driving constraint that touches a collapsed curve: solve without it, then solve with
// it again from that result. If both are clean, the sketch has a good solution that the first
// start missed, and the search ends there. If only the first is clean, the constraint is a
// culprit. A candidate can cost three solves, each over the whole sketch.
CollapseRecovery recover_from_collapse(const Sketch& sketch, const std::vector<std::uint64_t>& degenerate,
                                       const std::vector<double>& reference_sizes, const ConstraintNumbers& excluded) {
  CollapseRecovery recovery;
  std::vector<std::uint64_t> candidates;
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (!constraint.driving || excluded.contains(constraint.number)) continue;
    const std::vector<std::uint64_t> curves = constraint_curves(constraint);
    if (std::any_of(curves.begin(), curves.end(),
                    [&](std::uint64_t curve) { return lists_number(degenerate, curve); })) {
      candidates.push_back(constraint.number);
    }
  }
  const Sketch nudged = nudged_copy(sketch, degenerate, reference_sizes);
  for (std::uint64_t candidate : candidates) {
    ConstraintNumbers without = excluded;
    without.insert(candidate);
    // The nudged start is tried only when the sketch's own start gives no clean solution without
    // the candidate.
    for (const Sketch* start : {&sketch, &nudged}) {
      const SolveAttempt aside = solve_attempt(*start, without, reference_sizes, {}, std::nullopt);
      if (!aside.clean) continue;
      const SolveAttempt back =
          solve_attempt(copy_with_solution(sketch, aside.solution), excluded, reference_sizes, {}, std::nullopt);
      if (back.clean) {
        recovery.solution = back.solution;
        recovery.status = back.status;
        return recovery;
      }
      recovery.culprits.push_back(candidate);
      // Leaves the starts, not the candidates, so a constraint is listed as a culprit at most
      // once.
      break;
    }
  }
  // Nothing could be singled out, so all candidates are suspects.
  if (recovery.culprits.empty()) recovery.culprits = candidates;
  return recovery;
}

// Lists those in first, then the dimensions among the others, then the rest, dropping duplicates
// and numbers that are missing or not driving. With first {9} and others {3, 5, 9}, where only 5
// is a dimension, the result is 9, 5, 3.
std::vector<std::uint64_t> order_conflict(const Sketch& sketch, const std::vector<std::uint64_t>& first,
                                          const std::vector<std::uint64_t>& others) {
  std::vector<std::uint64_t> ordered;
  const auto take = [&](std::uint64_t number, bool dimensions_only) {
    const SketchConstraint* constraint = last_numbered(sketch, number);
    if (constraint == nullptr || !constraint->driving || lists_number(ordered, number)) return;
    if (dimensions_only && !is_dimensional_constraint(constraint->kind)) return;
    ordered.push_back(number);
  };
  for (std::uint64_t number : first) take(number, false);
  for (std::uint64_t number : others) take(number, true);
  for (std::uint64_t number : others) take(number, false);
  return ordered;
}

// Narrows a conflict by solving only the groups that the recent constraints belong to. A group
// that fails alone yields the answer; otherwise constraints wholly inside groups that solved are
// cleared of blame. The given conflict comes back unchanged when a recent constraint has no group
// or when nothing would remain.
std::vector<std::uint64_t> localise_conflict(const Sketch& sketch, const std::vector<std::uint64_t>& recent,
                                             const std::vector<std::uint64_t>& conflict,
                                             const std::vector<double>& reference_sizes) {
  const auto components = coupled_components(sketch);
  const auto groups = components_by_root(components);
  std::set<std::uint64_t> solvable;
  std::set<std::uint64_t> tried;
  std::vector<std::uint64_t> failing;
  std::vector<std::uint64_t> found;
  for (std::uint64_t w : recent) {
    const SketchConstraint* constraint = last_numbered(sketch, w);
    if (constraint == nullptr) continue;
    std::uint64_t root = 0;
    const std::optional<CurveNumbers> group = group_of(*constraint, components, groups, &root);
    if (!group) return conflict;
    // Each group is solved once, by the first recent constraint that belongs to it. Later ones
    // reuse the outcome: they are listed as failing if the group failed and skipped if it solved.
    if (tried.insert(root).second) {
      const SolveAttempt attempt = solve_attempt(sketch, {}, reference_sizes, {}, *group);
      if (attempt.clean) {
        solvable.insert(root);
        continue;
      }
      failing.push_back(w);
      found.insert(found.end(), attempt.conflicting.begin(), attempt.conflicting.end());
      if (attempt.solved && !attempt.degenerate.empty()) {
        const CollapseRecovery recovery = recover_from_collapse(sketch, attempt.degenerate, reference_sizes, {});
        found.insert(found.end(), recovery.culprits.begin(), recovery.culprits.end());
      }
    } else if (!solvable.contains(root)) {
      failing.push_back(w);
    }
  }
  if (!failing.empty()) return order_conflict(sketch, failing, found);
  // No new constraint fails in its own group: the conflict lies elsewhere, so keep what does not
  // lie wholly inside a group that solved.
  std::vector<std::uint64_t> kept;
  for (std::uint64_t number : conflict) {
    const SketchConstraint* constraint = last_numbered(sketch, number);
    const std::vector<std::uint64_t> curves =
        constraint != nullptr ? constraint_curves(*constraint) : std::vector<std::uint64_t>{};
    const bool inside_solvable =
        !curves.empty() && std::any_of(solvable.begin(), solvable.end(), [&](std::uint64_t root) {
          const CurveNumbers& members = groups.at(root);
          return std::all_of(curves.begin(), curves.end(),
                             [&](std::uint64_t curve) { return members.contains(curve); });
        });
    // A constraint that spans two groups, or names no curves, cannot be cleared this way and
    // stays.
    if (!inside_solvable) kept.push_back(number);
  }
  if (kept.empty()) return conflict;
  return order_conflict(sketch, {}, kept);
}

Sketch copy_with_solution(const Sketch& sketch, const std::vector<double>& solution) {
  Sketch copy = sketch;
  write_solution(copy, solution);
  return copy;
}

// Refills a block in the order of the solution, which must therefore be the whole parameter block
// of a model built from the same curves, not a part of it.
void write_solution(Sketch& sketch, const std::vector<double>& solution) {
  ParamBlock block(solution.size());
  for (double value : solution) block.add(value);
  sketch.write_back(block);
}

SolveReport solve_sketch(Sketch& sketch, const std::vector<std::uint64_t>& changed) {
  SolveReport report;
  if (sketch.curves.empty()) {
    report.status = 0;
    report.dof = 0;
    report.message = "Nothing to solve — this sketch has no geometry yet.";
    sketch.record_solve(0, {});
    sketch.record_conflicts({});
    return report;
  }
  std::vector<std::uint64_t> recent;
  for (std::uint64_t number : changed) {
    // Numbers of deleted or measured constraints drop out here, and repeats are merged. If nothing
    // remains, the sketch goes straight to the full solve.
    if (is_driving(sketch, number) && !lists_number(recent, number)) recent.push_back(number);
  }
  std::optional<Answer> answer;
  std::vector<std::uint64_t> conflict;
  SolveAttempt full;
  // With a non-finite number no attempt runs: the report then takes the defaults of full, so
  // status 2, dof -1 and no conflicts.
  if (!holds_non_finite_numbers(sketch)) {
    const std::vector<double> sizes = curve_sizes(sketch);
    bool incremental_ran = false;
    if (!recent.empty()) {
      const SolveAttempt base =
          solve_attempt(sketch, ConstraintNumbers(recent.begin(), recent.end()), sizes, {}, std::nullopt);
      // If the sketch is not clean even without the recent constraints, bringing them back cannot
      // tell which one is at fault, so the full solve takes over.
      if (base.clean) {
        incremental_ran = true;
        Sketch working = copy_with_solution(sketch, base.solution);
        Answer progress{base.solution, base.status};
        const auto components = coupled_components(sketch);
        const auto groups = components_by_root(components);
        // A batch is tried whole first: an attempt per constraint costs a solve of the whole model
        // each, and most batches solve together exactly as they would one by one.
        if (recent.size() > 1) {
          const std::optional<SolveAttempt> together = batch_attempt(working, recent, sizes, components, groups);
          if (together && together->status == 0 && together->clean) {
            // The batch itself reached 0, so the base's status decides: a base that only converged
            // still reports 1.
            answer = Answer{together->solution, progress.status};
          }
        }
        if (!answer) {
          answer = one_at_a_time(sketch, std::move(working), std::move(progress), recent, sizes, components, groups,
                                 conflict);
        }
      }
    }
    if (!answer) {
      // Starts from the sketch's original numbers, not from the base solution, so it may still
      // succeed where the steps failed.
      full = solve_attempt(sketch, {}, sizes, {}, std::nullopt);
      if (full.clean) {
        answer = Answer{full.solution, full.status};
        // one_at_a_time may have named a conflict before this solve succeeded.
        conflict.clear();
      } else if (!incremental_ran) {
        // Solved but not clean means at least one curve or spline is degenerate, so a collapse has
        // to be explained rather than a contradiction.
        if (full.solved) {
          const CollapseRecovery recovery = recover_from_collapse(sketch, full.degenerate, sizes, {});
          if (recovery.solution) {
            answer = Answer{*recovery.solution, recovery.status};
          } else {
            std::vector<std::uint64_t> recent_culprits;
            for (std::uint64_t culprit : recovery.culprits) {
              if (lists_number(recent, culprit)) recent_culprits.push_back(culprit);
            }
            // Recent constraints go first only if the recovery blamed them; in the contradiction
            // case below, they all lead.
            conflict = order_conflict(sketch, recent_culprits, recovery.culprits);
          }
        } else {
          conflict = order_conflict(sketch, recent, full.conflicting);
        }
        if (!answer && !recent.empty() && !conflict.empty()) {
          conflict = localise_conflict(sketch, recent, conflict, sizes);
        }
      }
    }
  }
  if (answer) {
    write_solution(sketch, answer->solution);
    // The accepted numbers are diagnosed afresh with all constraints and no limits, because the
    // attempt behind them may have frozen curves or covered only some groups.
    SolverModel model = build_solver_model(sketch);
    gcs::System system;
    setup_system(system, model, sketch, {}, {}, std::nullopt);
    DiagnosisResult diagnosis = diagnose_system(system, sketch, model);
    report.status = answer->status == 1 ? 1 : 0;
    report.dof = diagnosis.dof;
    report.fully_constrained = std::move(diagnosis.fully_constrained);
    report.redundant = std::move(diagnosis.redundant);
    // Only an accepted answer gets the completed list; the failure branch reports the redundancy
    // as its diagnosis gave it.
    close_redundancy(sketch, report.redundant);
  } else {
    report.status = 2;
    report.dof = full.dof;
    report.fully_constrained = full.fully_constrained;
    report.redundant = full.redundant;
    report.conflicting = conflict;
  }
  // Runs after a failure too, where it measures the geometry as it was before the solve.
  take_measurements(sketch, report);
  if (report.status == 0 || report.status == 1) {
    sketch.record_solve(report.dof, report.fully_constrained);
  } else {
    sketch.forget_solve();
  }
  sketch.record_conflicts(report.conflicting);
  std::vector<std::uint64_t> recent_in_conflict;
  for (std::uint64_t number : report.conflicting) {
    if (lists_number(recent, number)) recent_in_conflict.push_back(number);
  }
  // Comes last, since the text is made from the finished report and the sketch with its
  // measurements and conflicts already recorded.
  report.message = describe_solve(sketch, report, recent_in_conflict, recent);
  return report;
}

}  // namespace kelvo::sketch
