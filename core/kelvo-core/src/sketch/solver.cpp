#include "solver.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "curvature_constraint.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kTangentJointGap = 1e-7;

bool solver_curve_kind(CurveKind kind) { return kind >= CurveKind::point && kind <= CurveKind::spline; }

gcs::Point solver_point_at(double* xy) { return {xy, xy + 1}; }

gcs::BSpline mirror_spline(const SketchCurve& curve, double* first) {
  gcs::BSpline spline;
  const std::size_t n = spline_pole_count(curve);
  const std::size_t k = spline_knot_count(curve);
  spline.poles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) spline.poles.push_back(solver_point_at(first + 2 * i));
  for (std::size_t i = 0; i < n; ++i) spline.weights.push_back(first + 2 * n + i);
  for (std::size_t i = 0; i < k; ++i) spline.knots.push_back(first + 3 * n + i);
  spline.start = solver_point_at(first + 3 * n + k);
  spline.end = solver_point_at(first + 3 * n + k + 2);
  if (curve.spline) {
    spline.mult.assign(curve.spline->multiplicities.begin(), curve.spline->multiplicities.end());
    spline.degree = curve.spline->degree;
    spline.periodic = curve.spline->periodic;
  }
  return spline;
}

bool names_only(const SketchConstraint& constraint, const CurveNumbers& within) {
  for (std::uint64_t curve : constraint_curves(constraint)) {
    if (!within.contains(curve)) return false;
  }
  return true;
}

bool selects_end(const SketchConstraint& constraint, PointSelector which) {
  return std::any_of(constraint.points.begin(), constraint.points.end(),
                     [which](const PointRef& point) { return point.which == which; });
}

bool ends_only(const PointRef& point) {
  return point.which == PointSelector::start || point.which == PointSelector::end;
}

void add_spline_rules(gcs::System& system, SolverModel& model) {
  for (const gcs::BSpline& spline : model.splines) {
    for (double* weight : spline.weights) system.add_equal(weight, model.constant(*weight), 0, gcs::Scale::angle);
    for (double* knot : spline.knots) system.add_equal(knot, model.constant(*knot), 0, gcs::Scale::angle);
    if (!spline.periodic && !spline.poles.empty()) {
      system.add_equal(spline.start.x, spline.poles.front().x, 0);
      system.add_equal(spline.start.y, spline.poles.front().y, 0);
      system.add_equal(spline.end.x, spline.poles.back().x, 0);
      system.add_equal(spline.end.y, spline.poles.back().y, 0);
    } else {
      for (double* end : {spline.start.x, spline.start.y, spline.end.x, spline.end.y}) {
        system.add_equal(end, model.constant(*end), 0);
      }
    }
  }
}

void add_tangent_constraint(gcs::System& system, SolverModel& model, const Sketch& sketch,
                            const SketchConstraint& constraint, gcs::Tag tag) {
  std::optional<std::pair<PointRef, PointRef>> joint;
  if (constraint.points.size() >= 2) {
    joint = std::pair(constraint.points[0], constraint.points[1]);
  } else if (constraint.curves.size() >= 2) {
    joint = find_tangent_joint(sketch, constraint.curves[0], constraint.curves[1]);
  }
  if (joint) {
    const std::optional<gcs::Curve> a = model.curve_of(joint->first);
    const std::optional<gcs::Curve> b = model.curve_of(joint->second);
    if (!a || !b) return;
    // The vertex must lie on a curve whose direction is known there; a spline's is known at its
    // end only, so the spline's end wins over the other curve's point.
    const bool second_vertex = b->kind() == gcs::Curve::Kind::spline_end && a->kind() != gcs::Curve::Kind::spline_end;
    const gcs::Point vertex = model.point_of(second_vertex ? joint->second : joint->first);
    const double theta = gcs::angle_via_point(*a, *b, vertex);
    // Keep whichever the join is nearer to now: the two directions alike, or opposed.
    double* target = model.constant(std::abs(theta) <= std::numbers::pi / 2 ? 0.0 : std::numbers::pi);
    system.add_angle_via_point(*a, *b, vertex, target, tag);
    return;
  }
  if (constraint.curves.size() < 2) return;
  const std::uint64_t c0 = constraint.curves[0];
  const std::uint64_t c1 = constraint.curves[1];
  const CurveKind k0 = model.curve_map.at(c0).kind;
  const CurveKind k1 = model.curve_map.at(c1).kind;
  const auto round = [](CurveKind kind) { return kind == CurveKind::circle || kind == CurveKind::arc; };
  if (k0 == CurveKind::line || k1 == CurveKind::line) {
    const std::uint64_t line = k0 == CurveKind::line ? c0 : c1;
    const std::uint64_t other = k0 == CurveKind::line ? c1 : c0;
    const CurveKind other_kind = k0 == CurveKind::line ? k1 : k0;
    if (other_kind == CurveKind::ellipse) system.add_tangent(model.line_of(line), model.ellipse_of(other), tag);
    if (round(other_kind)) system.add_tangent(model.line_of(line), model.round_of(other), tag);
    return;
  }
  // A spline, a point or an ellipse paired with anything but a line has no tangency the solver
  // can state; validation refuses such pairs, and nothing is added should one get here.
  if (round(k0) && round(k1)) system.add_tangent(model.round_of(c0), model.round_of(c1), tag);
}

void add_offset_constraint(gcs::System& system, SolverModel& model, const SketchConstraint& constraint, gcs::Tag tag) {
  if (constraint.curves.size() < 2) return;
  const std::uint64_t c0 = constraint.curves[0];
  const std::uint64_t c1 = constraint.curves[1];
  const CurveKind k0 = model.curve_map.at(c0).kind;
  const CurveKind k1 = model.curve_map.at(c1).kind;
  if (k0 != CurveKind::line) {
    const gcs::Circle source = model.round_of(c0);
    const gcs::Circle copy = model.round_of(c1);
    system.add_coincident(source.center, copy.center, tag);
    // b - a - k with a the copy's radius: the source's less the copy's is the value, so a
    // positive offset puts the copy inside.
    system.add_difference(copy.rad, source.rad, model.constant(constraint.value), tag);
    if (k0 == CurveKind::arc && k1 == CurveKind::arc) {
      const gcs::Arc& a0 = model.arc_of(c0);
      const gcs::Arc& a1 = model.arc_of(c1);
      if (!selects_end(constraint, PointSelector::start)) {
        system.add_equal(a0.start_angle, a1.start_angle, tag, gcs::Scale::angle);
      }
      if (!selects_end(constraint, PointSelector::end)) {
        system.add_equal(a0.end_angle, a1.end_angle, tag, gcs::Scale::angle);
      }
    }
    return;
  }
  if (k1 != CurveKind::line) return;
  const gcs::Line& source = model.line_of(c0);
  const gcs::Line& copy = model.line_of(c1);
  double* d = model.constant(std::abs(constraint.value));
  const auto perpendicular = [&](gcs::Point from, gcs::Point to) {
    system.add_perpendicular(source.p1, source.p2, from, to, tag);
  };
  if (constraint.points.empty()) {
    perpendicular(source.p1, copy.p1);
    perpendicular(source.p2, copy.p2);
    system.add_distance(source.p1, copy.p1, d, tag);
    system.add_distance(source.p2, copy.p2, d, tag);
    return;
  }
  // An end the operands name is left free to slide along the offset line.
  if (selects_end(constraint, PointSelector::start)) {
    system.add_point_line_distance(copy.p1, source, d, tag);
  } else {
    perpendicular(source.p1, copy.p1);
    system.add_distance(source.p1, copy.p1, d, tag);
  }
  if (selects_end(constraint, PointSelector::end)) {
    system.add_point_line_distance(copy.p2, source, d, tag);
  } else {
    perpendicular(source.p2, copy.p2);
    system.add_distance(source.p2, copy.p2, d, tag);
  }
}

void add_curvature_constraint(gcs::System& system, SolverModel& model, const Sketch& sketch,
                              const SketchConstraint& constraint, gcs::Tag tag) {
  if (constraint.points.size() < 2) return;
  std::vector<double*> params;
  const std::optional<CurvatureEnd> first = curvature_end(sketch, model, constraint.points[0], params);
  const std::optional<CurvatureEnd> second = curvature_end(sketch, model, constraint.points[1], params);
  // An end that cannot be described (a closed spline has none) leaves the join unconstrained
  // rather than constrained by a wrong formula.
  if (!first || !second || params.empty()) return;
  system.add(std::make_unique<ConstraintG2Curvature>(*first, *second, std::move(params), tag));
}

}  // namespace

const gcs::Line& SolverModel::line_of(std::uint64_t curve) const { return lines.at(curve_map.at(curve).index); }
const gcs::Circle& SolverModel::circle_of(std::uint64_t curve) const { return circles.at(curve_map.at(curve).index); }
const gcs::Arc& SolverModel::arc_of(std::uint64_t curve) const { return arcs.at(curve_map.at(curve).index); }
const gcs::Ellipse& SolverModel::ellipse_of(std::uint64_t curve) const {
  return ellipses.at(curve_map.at(curve).index);
}
const gcs::BSpline& SolverModel::spline_of(std::uint64_t curve) const { return splines.at(curve_map.at(curve).index); }

gcs::Circle SolverModel::round_of(std::uint64_t curve) const {
  const CurveSlot& slot = curve_map.at(curve);
  if (slot.kind == CurveKind::arc) return arcs.at(slot.index);
  if (slot.kind == CurveKind::circle) return circles.at(slot.index);
  throw std::out_of_range("kelvo::sketch::SolverModel::round_of: the curve is neither a circle nor an arc");
}

std::optional<gcs::Curve> SolverModel::curve_of(const PointRef& operand) const {
  const CurveSlot& slot = curve_map.at(operand.curve);
  switch (slot.kind) {
    case CurveKind::line: return gcs::Curve(lines.at(slot.index));
    case CurveKind::circle: return gcs::Curve(circles.at(slot.index));
    case CurveKind::arc: return gcs::Curve(arcs.at(slot.index));
    case CurveKind::spline: {
      const gcs::BSpline& spline = splines.at(slot.index);
      if (spline.periodic || spline.poles.size() < 2) return std::nullopt;
      return gcs::Curve(spline, operand.which == PointSelector::start ? gcs::End::start : gcs::End::end);
    }
    default: return std::nullopt;
  }
}

gcs::Point SolverModel::point_of(const PointRef& operand) const {
  const CurveSlot& slot = curve_map.at(operand.curve);
  const PointSelector which = operand.which;
  switch (slot.kind) {
    case CurveKind::point: return points.at(slot.index);
    case CurveKind::line: {
      const gcs::Line& line = lines.at(slot.index);
      return which == PointSelector::start ? line.p1 : line.p2;
    }
    case CurveKind::circle: return circles.at(slot.index).center;
    case CurveKind::arc: {
      const gcs::Arc& arc = arcs.at(slot.index);
      return which == PointSelector::start ? arc.start : which == PointSelector::end ? arc.end : arc.center;
    }
    case CurveKind::ellipse: return ellipses.at(slot.index).center;
    case CurveKind::spline: {
      const gcs::BSpline& spline = splines.at(slot.index);
      return which == PointSelector::end ? spline.end : spline.start;
    }
  }
  throw std::out_of_range("kelvo::sketch::SolverModel::point_of: the curve has no solver object");
}

double* SolverModel::constant(double value) {
  constants.push_back(value);
  return &constants.back();
}

std::pair<std::size_t, std::size_t> SolverModel::curve_range(std::size_t i) const {
  return {i == 0 ? 0 : curve_ends.at(i - 1), curve_ends.at(i)};
}

SolverModel build_solver_model(const Sketch& sketch) {
  SolverModel model;
  model.params = ParamBlock(sketch.parameter_count());
  const std::size_t count = sketch.curves.size();
  model.curve_ends.reserve(count);
  model.points.reserve(count);
  model.lines.reserve(count);
  model.circles.reserve(count);
  model.arcs.reserve(count);
  model.ellipses.reserve(count);
  model.splines.reserve(count);
  model.curve_map.reserve(count);
  for (const SketchCurve& curve : sketch.curves) {
    if (solver_curve_kind(curve.kind) && !curve.params.empty()) {
      double* first = nullptr;
      for (double value : curve.params) {
        double* slot = model.params.add(value);
        if (first == nullptr) first = slot;
      }
      const std::size_t need = curve.kind == CurveKind::point     ? 2
                               : curve.kind == CurveKind::line    ? 4
                               : curve.kind == CurveKind::circle  ? 3
                               : curve.kind == CurveKind::arc     ? 9
                               : curve.kind == CurveKind::ellipse ? 5
                                                                  : 0;
      const bool short_spline = curve.kind == CurveKind::spline && (!curve.spline || spline_pole_count(curve) == 0);
      if (curve.params.size() < need || short_spline) {
        throw std::invalid_argument("kelvo::sketch::build_solver_model: curve " + std::to_string(curve.number) +
                                    " holds fewer parameters than its kind needs; build curves with the sketch's "
                                    "adders.");
      }
      CurveSlot slot{curve.kind, 0};
      switch (curve.kind) {
        case CurveKind::point:
          slot.index = model.points.size();
          model.points.push_back(solver_point_at(first));
          break;
        case CurveKind::line:
          slot.index = model.lines.size();
          model.lines.push_back({solver_point_at(first), solver_point_at(first + 2)});
          break;
        case CurveKind::circle:
          slot.index = model.circles.size();
          model.circles.push_back({solver_point_at(first), first + 2});
          break;
        case CurveKind::arc: {
          slot.index = model.arcs.size();
          gcs::Arc arc;
          arc.center = solver_point_at(first);
          arc.rad = first + 2;
          arc.start_angle = first + 3;
          arc.end_angle = first + 4;
          arc.start = solver_point_at(first + 5);
          arc.end = solver_point_at(first + 7);
          model.arcs.push_back(arc);
          break;
        }
        case CurveKind::ellipse:
          slot.index = model.ellipses.size();
          model.ellipses.push_back({solver_point_at(first), solver_point_at(first + 2), first + 4});
          break;
        case CurveKind::spline:
          slot.index = model.splines.size();
          model.splines.push_back(mirror_spline(curve, first));
          break;
      }
      model.curve_map[curve.number] = slot;
    }
    model.curve_ends.push_back(model.params.size());
  }
  const std::vector<double> initial = sketch.auxiliary_parameters();
  std::size_t next = 0;
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (!needs_auxiliary_parameter(constraint.kind)) continue;
    model.auxiliary.push_back({constraint.number, model.params.add(initial.at(next++))});
  }
  return model;
}

std::vector<std::uint64_t> constraint_curves(const SketchConstraint& constraint) {
  std::vector<std::uint64_t> curves;
  const auto add = [&curves](std::uint64_t curve) {
    if (!lists_number(curves, curve)) curves.push_back(curve);
  };
  for (const PointRef& point : constraint.points) add(point.curve);
  for (std::uint64_t curve : constraint.curves) add(curve);
  return curves;
}

void setup_system(gcs::System& system, SolverModel& model, const Sketch& sketch, const ConstraintNumbers& excluded,
                  const CurveNumbers& frozen, const std::optional<CurveNumbers>& within) {
  for (const gcs::Arc& arc : model.arcs) system.add_arc_rules(arc, 0);
  add_spline_rules(system, model);
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (!constraint.driving || excluded.contains(constraint.number)) continue;
    if (within && !names_only(constraint, *within)) continue;
    solve(system, model, sketch, constraint);
  }
  std::vector<bool> fixed(model.params.size(), false);
  for (std::size_t i = 0; i < sketch.curves.size(); ++i) {
    const SketchCurve& curve = sketch.curves[i];
    const bool held =
        !curve.projected_from.empty() || frozen.contains(curve.number) || (within && !within->contains(curve.number));
    if (!held) continue;
    const auto [begin, end] = model.curve_range(i);
    std::fill(fixed.begin() + static_cast<std::ptrdiff_t>(begin), fixed.begin() + static_cast<std::ptrdiff_t>(end),
              true);
  }
  std::vector<double*> unknowns;
  std::vector<double*> all = model.params.pointers();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!fixed[i]) unknowns.push_back(all[i]);
  }
  system.declare_unknowns(std::move(unknowns));
  system.init_solution();
}

void solve(gcs::System& system, SolverModel& model, const Sketch& sketch, const SketchConstraint& constraint) {
  using Kind = ConstraintKind;
  const gcs::Tag tag = constraint_tag(constraint.number);
  const auto& pts = constraint.points;
  const auto& crv = constraint.curves;
  const auto P = [&](std::size_t i) { return model.point_of(pts.at(i)); };
  const auto L = [&](std::size_t i) -> const gcs::Line& { return model.line_of(crv.at(i)); };
  const auto kind_of = [&](std::size_t i) { return model.curve_map.at(crv.at(i)).kind; };
  const double v = constraint.value;
  switch (constraint.kind) {
    case Kind::coincident: system.add_coincident(P(0), P(1), tag); break;
    case Kind::horizontal: system.add_horizontal(L(0), tag); break;
    case Kind::vertical: system.add_vertical(L(0), tag); break;
    case Kind::parallel: system.add_parallel(L(0), L(1), tag); break;
    case Kind::perpendicular: system.add_perpendicular(L(0), L(1), tag); break;
    case Kind::tangent: add_tangent_constraint(system, model, sketch, constraint, tag); break;
    case Kind::equal_length: system.add_equal_length(L(0), L(1), tag); break;
    case Kind::equal_radius: {
      // An arc passes as its circle; which of the two goes first follows the arc.
      const bool arc0 = kind_of(0) == CurveKind::arc;
      const bool arc1 = kind_of(1) == CurveKind::arc;
      const std::uint64_t first = arc0 && !arc1 ? crv.at(1) : crv.at(0);
      const std::uint64_t second = arc0 && !arc1 ? crv.at(0) : crv.at(1);
      system.add_equal_radius(model.round_of(first), model.round_of(second), tag);
      break;
    }
    case Kind::point_on_line: system.add_point_on_line(P(0), L(0), tag); break;
    case Kind::point_on_circle: system.add_point_on_circle(P(0), model.round_of(crv.at(0)), tag); break;
    case Kind::point_on_ellipse: system.add_point_on_ellipse(P(0), model.ellipse_of(crv.at(0)), tag); break;
    case Kind::point_on_spline: {
      const auto slot = std::find_if(model.auxiliary.begin(), model.auxiliary.end(),
                                     [&](const AuxiliarySlot& aux) { return aux.constraint == constraint.number; });
      if (slot == model.auxiliary.end() || slot->param == nullptr) {
        throw std::logic_error(
            "kelvo::sketch::solve: a pointOnSpline constraint reached the bridge with no auxiliary parameter reserved "
            "for it. `Sketch::auxiliary_parameters` and the bridge's own loop must filter on "
            "`needs_auxiliary_parameter` identically.");
      }
      system.add_point_on_spline(P(0), model.spline_of(crv.at(0)), slot->param, tag);
      break;
    }
    case Kind::concentric:
      system.add_coincident(model.point_of({crv.at(0), PointSelector::center}),
                            model.point_of({crv.at(1), PointSelector::center}), tag);
      break;
    case Kind::collinear:
      system.add_point_on_line(L(1).p1, L(0), tag);
      system.add_point_on_line(L(1).p2, L(0), tag);
      break;
    case Kind::symmetric:
      if (pts.size() >= 3) {
        system.add_symmetric(P(0), P(1), P(2), tag);
      } else {
        system.add_symmetric(P(0), P(1), L(0), tag);
      }
      break;
    case Kind::midpoint: system.add_symmetric(L(0).p1, L(0).p2, P(0), tag); break;
    case Kind::distance: system.add_distance(P(0), P(1), model.constant(v), tag); break;
    case Kind::radius: system.add_equal(model.round_of(crv.at(0)).rad, model.constant(v), tag); break;
    case Kind::diameter:
      if (!pts.empty()) {
        system.add_point_line_distance(P(0), L(0), model.constant(v / 2), tag);
      } else {
        system.add_equal(model.round_of(crv.at(0)).rad, model.constant(v / 2), tag);
      }
      break;
    case Kind::minor_radius: system.add_equal(model.ellipse_of(crv.at(0)).radmin, model.constant(v), tag); break;
    case Kind::major_radius: break;  // driven only
    case Kind::angle:
      if (crv.size() == 1) {
        system.add_point_point_angle(L(0).p1, L(0).p2, model.constant(v), tag);
      } else {
        system.add_line_line_angle(L(0), L(1), model.constant(v), tag);
      }
      break;
    case Kind::lock_x: system.add_coordinate_x(P(0), model.constant(v), tag); break;
    case Kind::lock_y: system.add_coordinate_y(P(0), model.constant(v), tag); break;
    case Kind::offset: add_offset_constraint(system, model, constraint, tag); break;
    case Kind::curvature: add_curvature_constraint(system, model, sketch, constraint, tag); break;
  }
}

std::optional<std::pair<PointRef, PointRef>> find_tangent_joint(const Sketch& sketch, std::uint64_t a,
                                                                std::uint64_t b) {
  const SketchCurve* first = sketch.find_curve(a);
  const SketchCurve* second = sketch.find_curve(b);
  const auto joinable = [](const SketchCurve* curve) {
    return curve != nullptr &&
           (curve->kind == CurveKind::line || curve->kind == CurveKind::arc || curve->kind == CurveKind::spline);
  };
  if (!joinable(first) || !joinable(second)) return std::nullopt;
  for (const SketchConstraint& constraint : sketch.constraints) {
    if (constraint.kind != ConstraintKind::coincident || constraint.points.size() != 2) continue;
    const PointRef& p = constraint.points[0];
    const PointRef& q = constraint.points[1];
    if (!ends_only(p) || !ends_only(q)) continue;
    if (p.curve == a && q.curve == b) return std::pair(p, q);
    if (p.curve == b && q.curve == a) return std::pair(q, p);
  }
  for (PointSelector at_a : {PointSelector::start, PointSelector::end}) {
    for (PointSelector at_b : {PointSelector::start, PointSelector::end}) {
      const Vec2 pa = curve_end_point(*first, at_a);
      const Vec2 pb = curve_end_point(*second, at_b);
      if (std::hypot(pb.x - pa.x, pb.y - pa.y) <= kTangentJointGap) {
        return std::pair(PointRef{a, at_a}, PointRef{b, at_b});
      }
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::sketch
