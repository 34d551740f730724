/*
 * Runs one trial solve on a solver model built from the sketch: set up, diagnose, solve, then read
 * the solved numbers out of the model and look for collapsed curves and splines whose point ran
 * off the end. The diagnosis is copied into the attempt before solving, so a failed attempt still
 * carries its degrees of freedom and conflicts. close_redundancy reuses the same setup and
 * diagnosis without solving, to complete a list of redundant constraints.
 */
#include "solve_attempt.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sketch/spline.hpp"
#include "sketch/curve_views.hpp"

namespace kelvo::sketch {
namespace {

void append_tags(const std::vector<gcs::Tag>& tags, std::vector<std::uint64_t>& numbers) {
  for (gcs::Tag tag : tags) {
    // Tags are constraint numbers plus one, so tag 5 means constraint 4. Tags of zero or below
    // name no constraint, and subtracting from them would wrap to a huge unsigned number.
    if (tag > 0) numbers.push_back(tag - 1);
  }
}

const AuxiliarySlot* auxiliary_slot(const SolverModel& model, std::uint64_t constraint) {
  for (const AuxiliarySlot& slot : model.auxiliary) {
    if (slot.constraint == constraint) return &slot;
  }
  return nullptr;
}

}  // namespace

double curve_size(CurveKind kind, const std::vector<double>& params) {
  const PaddedParams padded{params};
  switch (kind) {
    case CurveKind::line: {
      const Vec2 along = LineView{padded}.direction();
      return std::hypot(along.x, along.y);
    }
    case CurveKind::circle: return std::abs(CircleView{padded}.radius());
    case CurveKind::arc: {
      const ArcView arc{padded};
      const double r = std::abs(arc.radius());
      // A tiny sweep collapses an arc however large its radius: radius 10 with a sweep of 1e-8
      // gives a length of 1e-7, under kCollapsedSize. With a sweep above one radian the radius is
      // the smaller of the two.
      return std::min(r, std::abs(arc.end_angle() - arc.start_angle()) * r);
    }
    case CurveKind::ellipse: return std::abs(EllipseView{padded}.minor_radius());
    default: return std::numeric_limits<double>::infinity();
  }
}

std::vector<double> curve_sizes(const Sketch& sketch) {
  std::vector<double> sizes;
  sizes.reserve(sketch.curves.size());
  for (const SketchCurve& curve : sketch.curves) sizes.push_back(curve_size(curve.kind, curve.params));
  return sizes;
}

DiagnosisResult diagnose_system(gcs::System& system, const Sketch& sketch, const SolverModel& model) {
  DiagnosisResult result;
  system.diagnose();
  result.dof = system.has_diagnosis() ? system.dof() : -1;
  const std::vector<double*> movable = system.free_parameters();
  std::vector<const double*> free(movable.begin(), movable.end());
  // Sorted by address, because a curve's numbers fill one contiguous range of the parameter block
  // and the search below relies on that order.
  std::sort(free.begin(), free.end());
  const double* base = model.params.base();
  for (std::size_t i = 0; i < sketch.curves.size(); ++i) {
    const auto [begin, end] = model.curve_range(i);
    const auto first = std::lower_bound(free.begin(), free.end(), base + begin);
    // The first free parameter at or past the curve's begin lies at or past its end, or there is
    // none, so nothing inside the range can move.
    if (first == free.end() || *first >= base + end) result.fully_constrained.push_back(sketch.curves[i].number);
  }
  append_tags(system.conflicting_tags(), result.conflicting);
  append_tags(system.redundant_tags(), result.redundant);
  return result;
}

SolveAttempt solve_attempt(const Sketch& sketch, const ConstraintNumbers& excluded,
                           const std::vector<double>& reference_sizes, const CurveNumbers& frozen,
                           const std::optional<CurveNumbers>& within) {
  SolveAttempt attempt;
  SolverModel model = build_solver_model(sketch);
  gcs::System system;
  setup_system(system, model, sketch, excluded, frozen, within);
  DiagnosisResult diagnosis = diagnose_system(system, sketch, model);
  attempt.dof = diagnosis.dof;
  attempt.fully_constrained = std::move(diagnosis.fully_constrained);
  attempt.conflicting = std::move(diagnosis.conflicting);
  attempt.redundant = std::move(diagnosis.redundant);
  attempt.status = static_cast<int>(system.solve(gcs::Algorithm::dog_leg));
  // Only 0 and 1 leave a usable solution. For other statuses solved and clean stay false, and
  // solution and degenerate stay empty.
  if (attempt.status != 0 && attempt.status != 1) return attempt;
  attempt.solved = true;
  // Must come before the values are read, and before splines_off_range, which reads the solved
  // parameter through the model.
  system.apply_solution();
  attempt.solution = model.params.values();
  for (std::size_t i = 0; i < sketch.curves.size(); ++i) {
    if (i < reference_sizes.size() && reference_sizes[i] < kCollapsedSize) continue;
    const auto [begin, end] = model.curve_range(i);
    const std::vector<double> solved(attempt.solution.begin() + static_cast<std::ptrdiff_t>(begin),
                                     attempt.solution.begin() + static_cast<std::ptrdiff_t>(end));
    if (curve_size(sketch.curves[i].kind, solved) < kCollapsedSize) {
      attempt.degenerate.push_back(sketch.curves[i].number);
    }
  }
  for (std::uint64_t spline : splines_off_range(sketch, model, excluded, within)) {
    if (!lists_number(attempt.degenerate, spline)) attempt.degenerate.push_back(spline);
  }
  attempt.clean = attempt.degenerate.empty();
  return attempt;
}

std::vector<std::uint64_t> splines_off_range(const Sketch& sketch, const SolverModel& model,
                                             const ConstraintNumbers& excluded,
                                             const std::optional<CurveNumbers>& within) {
  std::vector<std::uint64_t> off;
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (constraint.kind != ConstraintKind::point_on_spline || !constraint.driving || constraint.curves.empty() ||
        excluded.contains(constraint.number)) {
      continue;
    }
    // With a limit set, a constraint that touches a curve outside it is not judged.
    if (within && std::any_of(constraint.points.begin(), constraint.points.end(),
                              [&](const PointRef& point) { return !within->contains(point.curve); })) {
      continue;
    }
    if (within && std::any_of(constraint.curves.begin(), constraint.curves.end(),
                              [&](std::uint64_t curve) { return !within->contains(curve); })) {
      continue;
    }
    const AuxiliarySlot* slot = auxiliary_slot(model, constraint.number);
    const SketchCurve* spline = sketch.find_curve(constraint.curves.front());
    if (slot == nullptr || spline == nullptr || !spline->spline || spline->spline->periodic) continue;
    const std::size_t knots = spline_knot_count(*spline);
    if (knots == 0) continue;
    const double k0 = spline_knot(*spline, 0);
    const double kn = spline_knot(*spline, knots - 1);
    // Scales with the knot span but never drops below 1e-9: knots from 0 to 1 allow 1e-9, knots
    // from 0 to 5000 allow 5e-6. This keeps rounding at an end knot from counting as off the
    // spline.
    const double tolerance = std::max(std::abs(kn - k0), 1.0) * 1e-9;
    const double u = *slot->param;
    if ((u < k0 - tolerance || u > kn + tolerance) && !lists_number(off, spline->number))
      off.push_back(spline->number);
  }
  return off;
}

void close_redundancy(const Sketch& sketch, std::vector<std::uint64_t>& redundant) {
  ConstraintNumbers set_aside(redundant.begin(), redundant.end());
  // Each pass must set aside at least one new constraint or the loop ends, and the pass limit is
  // the number of constraints. An empty list returns at once, without a diagnosis.
  for (std::size_t pass = 0; !redundant.empty() && pass < sketch.constraints.size(); ++pass) {
    SolverModel model = build_solver_model(sketch);
    gcs::System system;
    setup_system(system, model, sketch, set_aside, {}, std::nullopt);
    bool added = false;
    for (std::uint64_t number : diagnose_system(system, sketch, model).redundant) {
      if (set_aside.insert(number).second) {
        redundant.push_back(number);
        added = true;
      }
    }
    if (!added) break;
  }
  std::sort(redundant.begin(), redundant.end());
}

}  // namespace kelvo::sketch
