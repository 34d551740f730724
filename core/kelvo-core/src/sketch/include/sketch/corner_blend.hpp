#pragma once
// Rounding the corner between two lines or arcs with a tangent arc (fillet) or cutting it off with
// a line at a setback along each curve (chamfer). The two pick points are the whole choice: they
// select the corner and which piece of each curve survives. Each operand keeps its number and
// the constraints not on its moved end; one end of each moves, and one new curve joins them.
// SketchCurve::trim_to_tangent and SketchCurve::trim_to_setback (sketch.hpp) are defined beside
// these.
#include <cstdint>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

enum class CornerStatus : std::int32_t {
  planned = 0,
  off_curve = 1,        // a pick point does not lie alongside its curve
  nothing_to_meet = 2,  // fillet: no centre exists; chamfer: the curves have no corner
  does_not_fit = 3,
};

// How one operand is cut back.
struct CornerTrim {
  double param = 0.0;          // at its new end
  bool at_end = false;         // the end point moves; otherwise the start point
  double travel = 0.0;         // mm along the operand from the pick to the new end (fillet) or the corner (chamfer)
  std::vector<double> params;  // the operand's whole new list
  Vec2 point;                  // the new end
};

// What a fillet and a chamfer both say about their two operands.
struct CornerOperands {
  bool first_at_end = false;
  bool second_at_end = false;
  std::vector<double> first_params;
  std::vector<double> second_params;
  Vec2 first_new_end;  // the tangent point of a fillet, the setback point of a chamfer
  Vec2 second_new_end;
  Vec2 first_pick;  // the picks moved onto their curves
  Vec2 second_pick;
  std::uint32_t refused_operand = 0;  // 0 or 1: the operand an off-curve refusal names
};

struct FilletPlan : CornerOperands {
  Vec2 centre;
  double radius = 0.0;
  double start_angle = 0.0;  // counter-clockwise, end above start
  double end_angle = 0.0;
  bool starts_at_first = false;  // the arc starts at the first operand's tangent point
};

struct ChamferPlan : CornerOperands {
  Vec2 corner;  // where the two curves, extended, meet
};

// Of the tangent arcs of radius r between the two curves, the one that leaves the least travel
// from the picks to the tangent points. A radius that is not finite, below the smallest feature or
// beyond the modelling limit fits nowhere.
CornerStatus plan_fillet(const Sketch& sketch, std::uint64_t first, std::uint64_t second, Vec2 first_pick,
                         Vec2 second_pick, double radius, FilletPlan& plan);
// Setbacks are measured along each curve from the corner where the curves, extended, meet.
CornerStatus plan_chamfer(const Sketch& sketch, std::uint64_t first, std::uint64_t second, Vec2 first_pick,
                          Vec2 second_pick, double first_setback, double second_setback, ChamferPlan& plan);

struct RejoinedConstraints {
  std::vector<std::uint64_t> removed;  // every constraint that was on a moved end
  std::vector<std::uint64_t> added;    // the new ones the sketch accepted
};
// After the new corner curve was added: drops every constraint on the two moved ends and ties the
// new curve to them (coincident, and for a fillet tangent as well). The near end of the new curve
// is its start when starts_at_first.
RejoinedConstraints rejoin_corner_constraints(Sketch& sketch, PointRef first_end, PointRef second_end,
                                              std::uint64_t new_curve, bool starts_at_first, bool fillet);
// Adds one driving constraint on two points; one the sketch refuses is dropped without a report.
void add_rejoin_constraint(Sketch& sketch, ConstraintKind kind, PointRef a, PointRef b,
                           std::vector<std::uint64_t>& added);

}  // namespace kelvo::sketch
