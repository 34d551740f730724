#include "sketch/solve_report.hpp"

#include <algorithm>
#include <cmath>

#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "kelvo/entity_id.hpp"
#include "signed_zero.hpp"
#include "solver.hpp"

namespace kelvo::sketch {
namespace {

double line_bearing(const SketchCurve& line) {
  const Vec2 a = curve_end_point(line, PointSelector::start);
  const Vec2 b = curve_end_point(line, PointSelector::end);
  return std::atan2(b.y - a.y, b.x - a.x);
}

std::optional<double> measure_dimension(const Sketch& sketch, const SketchConstraint& constraint) {
  const auto point = [&](std::size_t i) {
    const PointRef& ref = constraint.points[i];
    return curve_end_point(*sketch.find_curve(ref.curve), ref.which);
  };
  const auto curve = [&](std::size_t i) -> const SketchCurve& { return *sketch.find_curve(constraint.curves[i]); };
  const std::size_t points = constraint.points.size();
  const std::size_t curves = constraint.curves.size();
  switch (constraint.kind) {
    case ConstraintKind::distance: {
      if (points < 2) return std::nullopt;
      const Vec2 a = point(0);
      const Vec2 b = point(1);
      return std::hypot(b.x - a.x, b.y - a.y);
    }
    case ConstraintKind::radius:
      if (curves < 1) return std::nullopt;
      return curve_radius(curve(0));
    case ConstraintKind::diameter:
      if (curves < 1) return std::nullopt;
      if (points == 0) return 2 * curve_radius(curve(0));
      return 2 * tools::distance_to_line(point(0), curve_end_point(curve(0), PointSelector::start),
                                         curve_end_point(curve(0), PointSelector::end));
    case ConstraintKind::minor_radius:
    case ConstraintKind::major_radius: {
      if (curves < 1) return std::nullopt;
      if (curve(0).kind != CurveKind::ellipse) return 0.0;
      const EllipseParams ellipse = ellipse_params(curve(0));
      return constraint.kind == ConstraintKind::minor_radius ? ellipse.minor : ellipse.major;
    }
    case ConstraintKind::angle: {
      if (curves < 1) return std::nullopt;
      const double angle = curves == 1 ? line_bearing(curve(0)) : line_bearing(curve(1)) - line_bearing(curve(0));
      return tools::angle_into_half_turns(angle);
    }
    case ConstraintKind::lock_x:
    case ConstraintKind::lock_y:
      if (points < 1) return std::nullopt;
      return constraint.kind == ConstraintKind::lock_x ? point(0).x : point(0).y;
    case ConstraintKind::offset: {
      if (curves < 2) return std::nullopt;
      const SketchCurve& source = curve(0);
      const SketchCurve& copy = curve(1);
      if (source.kind != CurveKind::line) return positive_zero(curve_radius(source) - curve_radius(copy));
      const Vec2 a = curve_end_point(source, PointSelector::start);
      const Vec2 b = curve_end_point(source, PointSelector::end);
      const Vec2 c = curve_end_point(copy, PointSelector::start);
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      const double length = std::hypot(dx, dy);
      if (!(length > 0.0)) return 0.0;
      return positive_zero(((c.y - a.y) * dx - (c.x - a.x) * dy) / length);
    }
    default: return std::nullopt;
  }
}

std::string join_list(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string solved_sentence(const Sketch& sketch, const SolveReport& report) {
  std::string text = report.dof == 0  ? "Solved and fully constrained"
                     : report.dof < 0 ? "Solved"
                                      : "Solved, with " + std::to_string(report.dof) + " degree(s) of freedom left";
  if (report.redundant.empty()) return text + (report.dof < 1 ? "." : ". The sketch is not yet fully constrained.");
  return text + "; " + constraint_list_text(sketch, report.redundant) +
         (report.redundant.size() == 1 ? " adds nothing and can be removed." : " add nothing and can be removed.");
}

std::string conflict_sentence(const Sketch& sketch, const SolveReport& report, const std::vector<std::uint64_t>& E,
                              const std::vector<std::uint64_t>& R) {
  const std::vector<std::uint64_t>& C = report.conflicting;
  std::string text = "The constraints conflict and cannot all be satisfied. ";
  if (E.empty() && !R.empty()) {
    text += R.size() == 1 ? "The one just added or changed (" + constraint_list_text(sketch, R) +
                                ") is not part of it; the sketch already held this conflict: "
                          : "The ones just added or changed (" + constraint_list_text(sketch, R) +
                                ") are not part of it; the sketch already held this conflict: ";
  }
  const std::size_t K = static_cast<std::size_t>(
      std::count_if(C.begin(), C.end(), [&E](std::uint64_t number) { return !lists_number(E, number); }));
  if (E.size() == 1 && K == 0) {
    text += "The one just added or changed (" + constraint_list_text(sketch, E) +
            ") cannot be satisfied by the geometry as it stands; remove it, ";
  } else if (E.empty()) {
    text += C.size() == 1
                ? constraint_list_text(sketch, C) + " cannot be satisfied by the geometry as it stands; remove it, "
                : std::to_string(C.size()) + " of them are linked in one contradiction; remove one of those listed, ";
  } else {
    text += E.size() == 1 ? "The one just added or changed (" + constraint_list_text(sketch, E) + ") conflicts with "
                          : "The ones just added or changed (" + constraint_list_text(sketch, E) + ") conflict with ";
    text += K == 0 ? "each other; " : K == 1 ? "1 it is linked to; " : std::to_string(K) + " it is linked to; ";
    text += E.size() == 1 ? "remove it, " : "remove one of them, ";
  }
  return text + "or make a dimension among them driven (a reference readout).";
}

}  // namespace

std::string status_name(int status) {
  switch (status) {
    case 0: return "success";
    case 1: return "converged";
    case 3: return "noSolver";
    default: return "failed";
  }
}

std::optional<double> measure(const Sketch& sketch, const SketchConstraint& constraint) {
  if (!is_dimensional_constraint(constraint.kind)) return std::nullopt;
  for (std::uint64_t curve : constraint_curves(constraint)) {
    if (sketch.find_curve(curve) == nullptr) return std::nullopt;
  }
  const std::optional<double> value = measure_dimension(sketch, constraint);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

bool Sketch::set_measured_value(std::uint64_t number, double value) {
  for (SketchConstraint& constraint : constraints) {
    if (constraint.number != number) continue;
    if (!is_dimensional_constraint(constraint.kind) || constraint.driving) return false;
    constraint.value = value;
    return true;
  }
  return false;
}

std::string describe_solve(const Sketch& sketch, const SolveReport& report,
                           const std::vector<std::uint64_t>& recent_in_conflict,
                           const std::vector<std::uint64_t>& recent) {
  if (!report.conflicting.empty()) return conflict_sentence(sketch, report, recent_in_conflict, recent);
  if (status_name(report.status) == "failed") {
    return "The solver could not satisfy these constraints. Try removing the most recent one, or drag the geometry "
           "closer to the shape you want before solving again.";
  }
  return solved_sentence(sketch, report);
}

std::string constraint_list_text(const Sketch& sketch, const std::vector<std::uint64_t>& constraints) {
  std::vector<std::string> ids;
  ids.reserve(constraints.size());
  for (std::uint64_t number : constraints) {
    ids.push_back(
        doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::sketch_constraint, sketch.number, number)));
  }
  return join_list(ids);
}

}  // namespace kelvo::sketch
