/*
 * Feeds proposed constraints to Sketch::validate and checks the answer in full: code, message id,
 * arguments, sentence and hint. A table supplies one record per row with the refusal it must get,
 * or an empty id when it must be accepted, and a single loop applies the same checks to all rows.
 * Two further tests cover hints whose wording depends on the arguments, and records whose enum
 * values lie outside the known range, which throw instead of returning a refusal. The operands
 * name curves of the shared fixture by number, so the expected ids depend on the order in which
 * the fixture adds them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "constraint_fixture.hpp"
#include "kelvo/messages.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"
#include "sketch_fixture.hpp"

namespace kelvo::sketch {
namespace {

using K = ConstraintKind;
using namespace test;

// NaN makes every ordered comparison false, so a test such as value <= 0 would let it pass. The
// rows using it expect the finite-value refusal for driving and driven dimensions alike, except
// for the driving major radius, which is refused before its value matters.
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();
// Infinity is greater than zero, so a sign check cannot catch it. It is tried on lockY and on an
// angle, and neither can rely on a sign rule: the rows accept a negative lockX and a negative
// angle.
const double kInfinite = std::numeric_limits<double>::infinity();

// Rows fill this aggregate by position, so the order of the fields is part of the table's format.
// A new field belongs at the end with a default value, or every row has to change.
struct RuleCase {
  // Printed with each failed check, since all rows share the same lines of test code and a line
  // number alone would not tell which row failed.
  const char* what;
  // The order of operands carries meaning. In an offset the second curve is the copy: with {kLine,
  // kOtherLine} the copy is cu:4.2, so a point at the start of kOtherLine is accepted and one at
  // the start of kLine is refused.
  SketchConstraint constraint;
  // Compared as a whole, including a trailing _2, which separates two sentences for related
  // faults. A spline named as a curve operand of an offset gives constraint_cannot_name_spline,
  // while a spline's end named as its point gives constraint_cannot_name_spline_2. It must not be
  // null, because the loop builds a std::string from it.
  const char* id;  // empty: accepted
  // Matched exactly, so a missing or an extra argument fails the row. Operands are reported in the
  // order given, not sorted: a tangent of {kOtherEllipse, kEllipse} expects first cu:4.10 and
  // second cu:4.5. Accepted rows leave this as {}, which the loop does not look at.
  json args;
  // Rows give the full sentence where its wording is worth pinning. Counts choose singular or
  // plural on their own: two expected points and no curves read "2 points and 0 curves", while one
  // expected curve reads "1 curve".
  const char* message = "";  // checked when not empty
};

// A bare {} in a row would produce a null json, which is not equal to the empty object that a
// refusal without arguments yields. Refusal rows without arguments therefore have to use this
// function.
json no_args() { return json::object(); }

// Serves the kinds that allow more than one operand form: tangent, symmetric, diameter and angle.
// Their sentences spell out the allowed forms in words, so only the counts that were given are
// passed. The general sentence also needs expectedPoints and expectedCurves, and its rows write
// all the arguments out.
json counts(std::uint64_t points, std::uint64_t curves) { return {{"points", points}, {"curves", curves}}; }

// The table covers every refusal the rules can give, each with the arguments its sentence takes,
// and the cases where the order of the stages decides which refusal comes first.
std::vector<RuleCase> rule_cases() {
  // The defaults are repeated because a wrapper cannot pass on the default arguments of the
  // function it calls. A row without a value is therefore a driving constraint of value 0. That
  // suits geometric kinds, but a driving distance, for example, would then be refused as not
  // greater than zero, so rows that aim at another rule on a dimension give a usable value, such
  // as 4 for a diameter.
  const auto c = [](K kind, std::vector<PointRef> points, std::vector<std::uint64_t> curves, double value = 0.0,
                    bool driving = true) {
    // The value is passed on without conversion, so an angle row has to give radians: -30 /
    // 57.29577951308232 is about -0.5236. The unit argument of an angle's refusal nevertheless
    // says degrees.
    return make_constraint(kind, std::move(points), std::move(curves), value, driving);
  };
  // Rows with two faults fix the order of the checks. Points are judged one after the other: a
  // circle's end followed by curve 99 reports the circle, and the reverse order reports the
  // unknown curve. A line's center is reported before an unknown curve operand. A degree-1
  // spline's end named twice is reported for its degree, not for the repetition. A driving major
  // radius with NaN is reported as a readout, not as a bad value. Moving a check inside validate
  // can change these answers even if each rule stays the same.
  return {
      // How many operands.
      {"coincident with one point",
       c(K::coincident, {start_of(kPoint)}, {}),
       "sketch.constraint.constraint_takes_point_s_curve_s",
       {{"kind", "coincident"}, {"expectedPoints", 2}, {"expectedCurves", 0}, {"points", 1}, {"curves", 0}},
       "A coincident constraint takes 2 points and 0 curves, but was given 1 and 0."},
      {"horizontal naming two lines",
       c(K::horizontal, {}, {kLine, kOtherLine}),
       "sketch.constraint.constraint_takes_point_s_curve_s",
       {{"kind", "horizontal"}, {"expectedPoints", 0}, {"expectedCurves", 1}, {"points", 0}, {"curves", 2}},
       "A horizontal constraint takes 0 points and 1 curve, but was given 0 and 2."},
      {"offset with three points falls to the general rule",
       c(K::offset, {start_of(kOtherLine), end_of(kOtherLine), start_of(kLine)}, {kLine, kOtherLine}, 2),
       "sketch.constraint.constraint_takes_point_s_curve_s",
       {{"kind", "offset"}, {"expectedPoints", 0}, {"expectedCurves", 2}, {"points", 3}, {"curves", 2}}},
      {"offset with one point of the copy", c(K::offset, {end_of(kOtherLine)}, {kLine, kOtherLine}, 2), "", {}},
      {"tangent with a point and a curve", c(K::tangent, {end_of(kLine)}, {kArc}),
       "sketch.constraint.tangent_constraint_takes_either_two_curves", counts(1, 1),
       "A tangent constraint takes either two curves or two of their points, but was given 1 point and 1 curve."},
      {"symmetric with one point and a line", c(K::symmetric, {start_of(kPoint)}, {kLine}),
       "sketch.constraint.symmetric_constraint_takes_two_points_line", counts(1, 1)},
      {"diameter with two points", c(K::diameter, {start_of(kPoint), start_of(kLine)}, {}, 4),
       "sketch.constraint.diameter_constraint_takes_either_curve_point", counts(2, 0),
       "A diameter constraint takes either one curve or a point and a centerline, but was given 2 points and 0 "
       "curves."},
      {"angle with a point", c(K::angle, {start_of(kPoint)}, {kLine}, 1),
       "sketch.constraint.angle_constraint_takes_either_line_two", counts(1, 1)},

      // Points, one after the other.
      {"a line's center",
       c(K::coincident, {center_of(kLine), start_of(kPoint)}, {}),
       "sketch.constraint.curve_has_no_point",
       {{"curveKind", "line"}, {"point", "center"}, {"curve", "cu:4.1"}, {"kind", "coincident"}},
       "A line has no center point, so cu:4.1 cannot be used that way in a coincident constraint."},
      {"a standalone point's end",
       c(K::lock_x, {end_of(kPoint)}, {}, 3),
       "sketch.constraint.curve_has_no_point",
       {{"curveKind", "point"}, {"point", "end"}, {"curve", "cu:4.0"}, {"kind", "lockX"}}},
      {"an arc's center", c(K::coincident, {center_of(kArc), start_of(kPoint)}, {}), "", {}},
      {"any point of a closed spline",
       c(K::coincident, {start_of(kClosedSpline), start_of(kPoint)}, {}),
       "sketch.constraint.closed_spline_has_no_point",
       {{"curveKind", "closedSpline"}, {"point", "start"}, {"curve", "cu:4.7"}, {"kind", "coincident"}},
       "A closed spline has no start point, so cu:4.7 cannot be used that way in a coincident constraint."},
      {"a circle's end before a deleted curve",
       c(K::coincident, {end_of(kCircle), start_of(99)}, {}),
       "sketch.constraint.curve_has_no_point",
       {{"curveKind", "circle"}, {"point", "end"}, {"curve", "cu:4.3"}, {"kind", "coincident"}}},
      {"a deleted curve's point",
       c(K::coincident, {start_of(99), end_of(kCircle)}, {}),
       "sketch.constraint.unknown_curve",
       {{"curve", "cu:4.99"}},
       "This sketch has no curve cu:4.99."},
      {"a bad selector before an unknown curve operand",
       c(K::point_on_line, {center_of(kLine)}, {99}),
       "sketch.constraint.curve_has_no_point",
       {{"curveKind", "line"}, {"point", "center"}, {"curve", "cu:4.1"}, {"kind", "pointOnLine"}}},
      {"an unknown curve operand",
       c(K::point_on_line, {start_of(kPoint)}, {99}),
       "sketch.constraint.unknown_curve",
       {{"curve", "cu:4.99"}}},

      // Splines as operands.
      {"horizontal on a spline",
       c(K::horizontal, {}, {kCubic}),
       "sketch.constraint.constraint_cannot_name_spline",
       {{"kind", "horizontal"}, {"curve", "cu:4.6"}},
       "A horizontal constraint cannot name cu:4.6, which is a spline."},
      {"offset held at a spline's end",
       c(K::offset, {end_of(kCubic)}, {kLine, kOtherLine}, 2),
       "sketch.constraint.constraint_cannot_name_spline_2",
       {{"kind", "offset"}, {"curve", "cu:4.6"}}},
      {"offset from a spline",
       c(K::offset, {}, {kCubic, kLine}, 2),
       "sketch.constraint.constraint_cannot_name_spline",
       {{"kind", "offset"}, {"curve", "cu:4.6"}}},
      {"a spline's end on a line's start", c(K::coincident, {end_of(kCubic), start_of(kLine)}, {}), "", {}},
      {"a point on a spline", c(K::point_on_spline, {start_of(kPoint)}, {kCubic}), "", {}},

      // Curve kinds.
      {"vertical on a circle",
       c(K::vertical, {}, {kCircle}),
       "sketch.constraint.constraint_applies_lines",
       {{"kind", "vertical"}, {"curve", "cu:4.3"}, {"curveKind", "circle"}},
       "A vertical constraint applies to lines, but cu:4.3 is a circle."},
      {"symmetric across an arc",
       c(K::symmetric, {start_of(kPoint), start_of(kLine)}, {kArc}),
       "sketch.constraint.constraint_applies_lines",
       {{"kind", "symmetric"}, {"curve", "cu:4.4"}, {"curveKind", "arc"}}},
      {"symmetric through a third point",
       c(K::symmetric, {start_of(kPoint), end_of(kArc), start_of(kLine)}, {}),
       "",
       {}},
      {"equal radius of a circle and a line",
       c(K::equal_radius, {}, {kCircle, kLine}),
       "sketch.constraint.constraint_applies_circles_arcs",
       {{"kind", "equalRadius"}, {"curve", "cu:4.1"}, {"curveKind", "line"}},
       "A equalRadius constraint applies to circles and arcs, but cu:4.1 is a line."},
      {"minor radius of a circle",
       c(K::minor_radius, {}, {kCircle}, 1),
       "sketch.constraint.constraint_applies_ellipses",
       {{"kind", "minorRadius"}, {"curve", "cu:4.3"}, {"curveKind", "circle"}}},
      {"a point on a line as if a spline",
       c(K::point_on_spline, {start_of(kPoint)}, {kLine}),
       "sketch.constraint.pointonspline_constraint_applies_splines",
       {{"curve", "cu:4.1"}, {"curveKind", "line"}}},
      {"a point on a closed spline",
       c(K::point_on_spline, {start_of(kPoint)}, {kClosedSpline}),
       "sketch.constraint.pointonspline_constraint_cannot_name_periodic_spline",
       {{"curve", "cu:4.7"}}},
      {"a spline's end on itself",
       c(K::point_on_spline, {end_of(kCubic)}, {kCubic}),
       "sketch.constraint.pointonspline_constraint_cannot_put_spline_endpoint",
       {{"curve", "cu:4.6"}},
       "A pointOnSpline constraint cannot put a spline's own endpoint on itself: cu:4.6 is named twice."},
      {"concentric with a line",
       c(K::concentric, {}, {kCircle, kLine}),
       "sketch.constraint.concentric_constraint_applies_circles_arcs_ellipses",
       {{"curve", "cu:4.1"}, {"curveKind", "line"}}},
      {"concentric with itself", c(K::concentric, {}, {kCircle, kCircle}),
       "sketch.constraint.curve_already_concentric_itself", no_args(), "A curve is already concentric with itself."},
      {"an arc concentric with an ellipse", c(K::concentric, {}, {kArc, kEllipse}), "", {}},

      // Diameter, in both forms.
      {"diameter of a line",
       c(K::diameter, {}, {kLine}, 4),
       "sketch.constraint.diameter_constraint_applies_circles_arcs",
       {{"curve", "cu:4.1"}, {"curveKind", "line"}}},
      {"diameter across a circle as the axis",
       c(K::diameter, {start_of(kPoint)}, {kCircle}, 4),
       "sketch.constraint.diameter_measured_across_axis_needs_centerline_2",
       {{"curve", "cu:4.3"}, {"curveKind", "circle"}}},
      {"diameter across an ordinary line",
       c(K::diameter, {start_of(kPoint)}, {kLine}, 4),
       "sketch.constraint.diameter_measured_across_axis_needs_centerline",
       {{"curve", "cu:4.1"}},
       "A diameter measured across an axis needs a centerline, and cu:4.1 is an ordinary line."},
      {"diameter of a centerline's own start",
       c(K::diameter, {start_of(kCenterline)}, {kCenterline}, 4),
       "sketch.constraint.centerline_points_lie_cannot_dimensioned_across",
       {{"curve", "cu:4.8"}}},
      {"diameter across a centerline", c(K::diameter, {start_of(kPoint)}, {kCenterline}, 4), "", {}},

      // Tangent.
      {"tangent at both ends of one arc", c(K::tangent, {start_of(kArc), end_of(kArc)}, {}),
       "sketch.constraint.curve_cannot_tangent_itself", no_args()},
      {"tangent at a line's end and a circle's center",
       c(K::tangent, {end_of(kLine), center_of(kCircle)}, {}),
       "sketch.constraint.no_endpoints_cannot_take_tangency_point",
       {{"curveKind", "circle"}, {"curve", "cu:4.3"}},
       "A circle has no endpoints, so cu:4.3 cannot take a tangency at a point."},
      {"tangent at an ellipse's center",
       c(K::tangent, {center_of(kEllipse), end_of(kLine)}, {}),
       "sketch.constraint.no_endpoints_cannot_take_tangency_point",
       {{"curveKind", "ellipse"}, {"curve", "cu:4.5"}}},
      {"tangent at two line ends",
       c(K::tangent, {end_of(kLine), start_of(kOtherLine)}, {}),
       "sketch.constraint.tangency_needs_least_circle_arc_ellipse",
       {{"first", "cu:4.1"}, {"second", "cu:4.2"}},
       "Tangency needs at least one circle, arc, ellipse or spline; cu:4.1 and cu:4.2 are both lines."},
      {"an ellipse tangent to a line", c(K::tangent, {}, {kEllipse, kLine}), "", {}},
      {"an ellipse tangent to a circle",
       c(K::tangent, {}, {kEllipse, kCircle}),
       "sketch.constraint.ellipse_only_tangent_straight_line",
       {{"first", "cu:4.5"}, {"firstKind", "ellipse"}, {"second", "cu:4.3"}, {"secondKind", "circle"}},
       "An ellipse can only be tangent to a straight line, but cu:4.5 is an ellipse and cu:4.3 is a circle."},
      {"two ellipses tangent",
       c(K::tangent, {}, {kOtherEllipse, kEllipse}),
       "sketch.constraint.ellipse_only_tangent_straight_line",
       {{"first", "cu:4.10"}, {"firstKind", "ellipse"}, {"second", "cu:4.5"}, {"secondKind", "ellipse"}}},
      {"a line tangent to an arc", c(K::tangent, {}, {kLine, kArc}), "", {}},
      {"an arc's end tangent to a line's start", c(K::tangent, {end_of(kArc), start_of(kLine)}, {}), "", {}},
      {"a spline's end tangent to a line's start", c(K::tangent, {end_of(kCubic), start_of(kLine)}, {}), "", {}},
      // A standalone point and an arc's centre have no direction for the solver to match.
      {"a standalone point tangent to a circle",
       c(K::tangent, {}, {kPoint, kCircle}),
       "sketch.constraint.tangency_point_has_no_direction",
       {{"first", "cu:4.0"}, {"second", "cu:4.3"}},
       "Tangency needs two curves, at least one of them a circle, arc, ellipse or spline; cu:4.0 and cu:4.3 include a "
       "standalone point, which has no direction."},
      {"tangent at a standalone point and an arc's end",
       c(K::tangent, {end_of(kArc), start_of(kPoint)}, {}),
       "sketch.constraint.tangency_point_has_no_direction",
       {{"first", "cu:4.4"}, {"second", "cu:4.0"}}},
      {"tangent at an arc's center",
       c(K::tangent, {end_of(kLine), center_of(kArc)}, {}),
       "sketch.constraint.tangency_point_property_curve_end_center",
       {{"curve", "cu:4.4"}},
       "A tangency at a point is a property of a curve at an end, so cu:4.4's center cannot be an operand of a "
       "tangent constraint."},

      // Offset.
      {"offset of an ellipse",
       c(K::offset, {}, {kEllipse, kOtherEllipse}, 2),
       "sketch.constraint.offset_constraint_applies_lines_circles_arcs",
       {{"curve", "cu:4.5"}, {"curveKind", "ellipse"}}},
      {"offset of a line to an arc",
       c(K::offset, {}, {kLine, kArc}, 2),
       "sketch.constraint.offset_constraint_relates_two_curves_same",
       {{"first", "cu:4.1"}, {"firstKind", "line"}, {"second", "cu:4.4"}, {"secondKind", "arc"}},
       "An offset constraint relates two curves of the same kind, but cu:4.1 is a line and cu:4.4 is an arc."},
      {"offset of a line to itself", c(K::offset, {}, {kLine, kLine}, 2), "sketch.constraint.curve_cannot_offset",
       no_args()},
      {"a driving offset below the smallest feature", c(K::offset, {}, {kLine, kOtherLine}, 5e-7),
       "sketch.constraint.offset_constraint_needs_distance_direction_other", no_args()},
      {"a driving offset of the smallest feature, to the right", c(K::offset, {}, {kLine, kOtherLine}, -1e-6), "", {}},
      {"a driven offset of 0", c(K::offset, {}, {kLine, kOtherLine}, 0, false), "", {}},
      {"a driving offset that is not a number",
       c(K::offset, {}, {kArc, kOtherArc}, kNotANumber),
       "sketch.constraint.dimension_needs_finite_value",
       {{"kind", "offset"}, {"unit", "millimetres"}}},
      {"offset sliding at both copy ends",
       c(K::offset, {start_of(kOtherLine), end_of(kOtherLine)}, {kLine, kOtherLine}, 2),
       "",
       {}},
      {"offset naming one copy end twice",
       c(K::offset, {start_of(kOtherLine), start_of(kOtherLine)}, {kLine, kOtherLine}, 2),
       "sketch.constraint.offset_points_name_copy_ends",
       {{"copy", "cu:4.2"}},
       "An offset constraint's points must be the start or the end of the copy, cu:4.2, each named at most once."},
      {"offset naming the source's start",
       c(K::offset, {start_of(kLine)}, {kLine, kOtherLine}, 2),
       "sketch.constraint.offset_points_name_copy_ends",
       {{"copy", "cu:4.2"}}},
      {"offset naming a circle copy's center",
       c(K::offset, {center_of(kOtherCircle)}, {kCircle, kOtherCircle}, 1),
       "sketch.constraint.offset_points_name_copy_ends",
       {{"copy", "cu:4.12"}}},
      {"offset naming an arc copy's center",
       c(K::offset, {center_of(kOtherArc)}, {kArc, kOtherArc}, 1),
       "sketch.constraint.offset_points_name_copy_ends",
       {{"copy", "cu:4.9"}}},

      // Curvature.
      {"curvature of a line and an arc",
       c(K::curvature, {end_of(kLine), start_of(kArc)}, {}),
       "sketch.constraint.curvature_constraint_needs_spline_least_one",
       {{"first", "cu:4.1"}, {"firstKind", "line"}, {"second", "cu:4.4"}, {"secondKind", "arc"}, {"pair", "other"}},
       "A curvature constraint needs a spline on at least one side; cu:4.1 is a line and cu:4.4 is an arc."},
      {"curvature of two arcs",
       c(K::curvature, {end_of(kArc), start_of(kOtherArc)}, {}),
       "sketch.constraint.curvature_constraint_needs_spline_least_one",
       {{"first", "cu:4.4"}, {"firstKind", "arc"}, {"second", "cu:4.9"}, {"secondKind", "arc"}, {"pair", "arcs"}}},
      {"curvature of a line and a cubic", c(K::curvature, {end_of(kLine), start_of(kCubic)}, {}), "", {}},
      {"curvature of a cubic's two ends", c(K::curvature, {start_of(kCubic), end_of(kCubic)}, {}), "", {}},
      {"curvature naming one end twice", c(K::curvature, {end_of(kCubic), end_of(kCubic)}, {}),
       "sketch.constraint.curvature_constraint_cannot_name_same_end", no_args()},
      {"curvature of a degree-1 spline",
       c(K::curvature, {end_of(kCubic), start_of(kStraightSpline)}, {}),
       "sketch.constraint.degree_1_spline_straight_end_curvature",
       {{"curve", "cu:4.11"}}},
      {"curvature of a degree-1 spline's end twice",
       c(K::curvature, {end_of(kStraightSpline), end_of(kStraightSpline)}, {}),
       "sketch.constraint.degree_1_spline_straight_end_curvature",
       {{"curve", "cu:4.11"}}},
      {"curvature at an arc's center",
       c(K::curvature, {center_of(kArc), start_of(kCubic)}, {}),
       "sketch.constraint.curvature_continuity_property_curve_end_center",
       {{"curve", "cu:4.4"}},
       "Curvature continuity is a property of a curve at an end, so cu:4.4's center cannot be an operand of a "
       "curvature constraint."},
      {"curvature at a standalone point",
       c(K::curvature, {start_of(kCubic), start_of(kPoint)}, {}),
       "sketch.constraint.point_no_curvature_cannot_take_curvature",
       {{"curve", "cu:4.0"}}},

      // A thing related to itself, and points on their own line.
      {"a line's start coincident with itself", c(K::coincident, {start_of(kLine), start_of(kLine)}, {}),
       "sketch.constraint.point_cannot_made_coincident_itself", no_args()},
      {"a line's start coincident with its end", c(K::coincident, {start_of(kLine), end_of(kLine)}, {}), "", {}},
      {"a line collinear with itself",
       c(K::collinear, {}, {kLine, kLine}),
       "sketch.constraint.line_cannot_collinear_angle_itself",
       {{"relation", "collinear"}},
       "A line cannot be collinear with itself."},
      {"a line at an angle to itself",
       c(K::angle, {}, {kLine, kLine}, 1),
       "sketch.constraint.line_cannot_collinear_angle_itself",
       {{"relation", "angle"}},
       "A line cannot be at an angle to itself."},
      {"a line's bearing", c(K::angle, {}, {kLine}, 1), "", {}},
      {"a point symmetric with itself", c(K::symmetric, {start_of(kPoint), start_of(kPoint)}, {kLine}),
       "sketch.constraint.point_already_symmetric_itself", no_args()},
      {"mirroring through one of the pair", c(K::symmetric, {start_of(kPoint), end_of(kArc), end_of(kArc)}, {}),
       "sketch.constraint.point_two_others_mirror_through_cannot", no_args()},
      {"a line's start as its midpoint", c(K::midpoint, {start_of(kLine)}, {kLine}),
       "sketch.constraint.line_start_end_cannot_midpoint", no_args()},
      {"a driving major radius, whatever its value", c(K::major_radius, {}, {kEllipse}, kNotANumber),
       "sketch.constraint.ellipse_major_radius_measured_driven", no_args()},
      {"a driven major radius", c(K::major_radius, {}, {kEllipse}, 3, false), "", {}},

      // Values.
      {"a driving distance of 0",
       c(K::distance, {start_of(kPoint), start_of(kLine)}, {}, 0),
       "sketch.constraint.dimension_must_greater_zero",
       {{"kind", "distance"}, {"value", "0"}},
       "A distance dimension must be greater than zero, not 0."},
      {"a driving radius of -2.5",
       c(K::radius, {}, {kCircle}, -2.5),
       "sketch.constraint.dimension_must_greater_zero",
       {{"kind", "radius"}, {"value", "-2.5"}}},
      {"a driven distance of 0", c(K::distance, {start_of(kPoint), start_of(kLine)}, {}, 0, false), "", {}},
      {"a driving angle of 0", c(K::angle, {}, {kLine, kOtherLine}, 0), "", {}},
      {"a driving angle of -30 degrees", c(K::angle, {}, {kLine, kOtherLine}, -30 / 57.29577951308232), "", {}},
      {"a negative lockX", c(K::lock_x, {start_of(kPoint)}, {}, -5), "", {}},
      {"an angle that is not a number",
       c(K::angle, {}, {kLine, kOtherLine}, kNotANumber),
       "sketch.constraint.dimension_needs_finite_value",
       {{"kind", "angle"}, {"unit", "degrees"}},
       "A angle dimension needs a finite value."},
      {"an infinite lockY",
       c(K::lock_y, {start_of(kPoint)}, {}, kInfinite),
       "sketch.constraint.dimension_needs_finite_value",
       {{"kind", "lockY"}, {"unit", "millimetres"}}},
      {"a driven distance that is not a number",
       c(K::distance, {start_of(kPoint), start_of(kLine)}, {}, kNotANumber, false),
       "sketch.constraint.dimension_needs_finite_value",
       {{"kind", "distance"}, {"unit", "millimetres"}}},
      {"a driven parallel",
       c(K::parallel, {}, {kLine, kOtherLine}, 0, false),
       "sketch.constraint.only_dimension_driven_reference_constraint_geometric",
       {{"kind", "parallel"}},
       "Only a dimension can be a driven (reference) constraint; parallel is geometric."},
      {"a driven curvature",
       c(K::curvature, {end_of(kLine), start_of(kCubic)}, {}, 0, false),
       "sketch.constraint.only_dimension_driven_reference_constraint_geometric",
       {{"kind", "curvature"}}},
  };
}

TEST(ConstraintRules, FirstRuleBrokenIsTheAnswer) {
  // One const sketch serves all rows, because validate only judges a proposed record and adds
  // nothing. The sketch's own number is 4 and its curves run from 0 to 12, so ids read cu:4.0 to
  // cu:4.12, and 99 is a curve it does not hold.
  const Sketch sketch = sketch_of_every_kind();
  for (const RuleCase& c : rule_cases()) {
    // The record goes in without a number and is never stored, so rows cannot influence each other
    // and may stand in any order.
    const SketchError answer = sketch.validate(c.constraint);
    // Accepted rows often sit right beside a limit. A driving offset of 5e-7 is refused while
    // -1e-6 passes, which shows that the size is judged without its sign. A distance of 0 is
    // refused when driving and accepted when driven.
    if (std::string(c.id).empty()) {
      EXPECT_TRUE(answer.code.empty()) << c.what << ": " << answer.message;
      // An accepted answer has no id, arguments or hint to compare, so the remaining checks must
      // be skipped.
      continue;
    }
    // A missing curve has a code of its own, whether it is named through a point or as a curve
    // operand: start_of(99) and a plain 99 both give UNKNOWN_ENTITY. Every other refusal in the
    // table is INVALID_CONSTRAINT.
    const bool unknown = std::string(c.id) == "sketch.constraint.unknown_curve";
    EXPECT_EQ(answer.code, unknown ? "UNKNOWN_ENTITY" : "INVALID_CONSTRAINT") << c.what;
    EXPECT_EQ(answer.messageId, c.id) << c.what << ": " << answer.message;
    // The json comparison treats 2 as equal whether it is stored signed or unsigned, which lets
    // rows use plain int literals. The type itself is checked at the end of the loop.
    EXPECT_EQ(message_arguments_json(answer.messageArgs), c.args) << c.what;
    // Looks at the first character only; the default "" begins with the terminator, so rows
    // without a sentence skip the comparison. The pointer must not be null.
    if (*c.message != '\0') {
      EXPECT_EQ(answer.message, c.message) << c.what;
    }
    // Hint ids follow from message ids by one rule: sketch.constraint.unknown_curve must come with
    // sketch.constraint.unknown_curve.hint, and an id ending in _2 gets .hint after the _2. A new
    // refusal has to keep to this pattern to pass.
    EXPECT_EQ(std::string(answer.hintId), std::string(answer.messageId) + ".hint") << c.what;
    // Every argument reached its template, in the message and in the hint.
    EXPECT_EQ(answer.message.find('{'), std::string::npos) << c.what << ": " << answer.message;
    // The search covers the whole text, so neither a message nor a hint may contain an opening
    // brace as ordinary wording.
    EXPECT_EQ(answer.hint.find('{'), std::string::npos) << c.what << ": " << answer.hint;
    // A named variable is needed because items() refers to the json it is called on. Called on the
    // temporary directly in the loop header, it could outlive that object, since before C++23 such
    // a temporary is destroyed before the loop body runs.
    const json written = message_arguments_json(answer.messageArgs);
    for (const auto& [name, value] : written.items()) {
      // Arguments are either words or counts. A measured value therefore travels as text, as in
      // {"value", "-2.5"} for a radius of -2.5, while counts such as points are unsigned numbers.
      // A signed or floating-point json number fails here even where it compares equal to the
      // expected one.
      EXPECT_TRUE(value.is_string() || value.is_number_unsigned()) << c.what << ": " << name;
    }
  }
}

// The table only checks that a hint has the right id and no open placeholder. Here the text itself
// is compared, for refusals whose advice differs from case to case.
TEST(ConstraintRules, HintsChooseTheirWordingFromTheArguments) {
  const Sketch sketch = sketch_of_every_kind();
  // Two arcs give the argument pair the value "arcs", which selects this advice; a line and an arc
  // give "other" under the same message id.
  EXPECT_EQ(sketch.validate(make_constraint(K::curvature, {end_of(kArc), start_of(kOtherArc)}, {})).hint,
            "Two arcs share a curvature exactly when they share a radius — use equalRadius with tangent.");
  // The unit in the hint follows the kind of dimension: an angle is told degrees, although the
  // record holds radians.
  EXPECT_EQ(sketch.validate(make_constraint(K::angle, {}, {kLine, kOtherLine}, kInfinite)).hint,
            "Send a number in degrees.");
  // The value is -1 and yet the hint talks about zero, so the advice goes with the distance kind
  // and not with the exact value that was refused.
  EXPECT_EQ(sketch.validate(make_constraint(K::distance, {start_of(kPoint), end_of(kLine)}, {}, -1)).hint,
            "A distance of zero is a coincident constraint — use that instead, so the sketch says what it means.");
  // Zero is refused here as well, but a size has no coincident constraint to fall back on, so the
  // advice differs from that for a distance.
  EXPECT_EQ(sketch.validate(make_constraint(K::minor_radius, {}, {kEllipse}, 0)).hint,
            "Give the curve a positive size in millimetres.");
}

// An enum value that no wire name stands for is reported by an exception, not by a SketchError, so
// callers cannot handle it like an ordinary refusal.
TEST(ConstraintRules, AKindOrSelectorOutsideTheWireWordsIsAProgrammingError) {
  const Sketch sketch = sketch_of_every_kind();
  // The record starts out as a valid coincident constraint and only its kind is changed, so
  // nothing else in it can cause the exception.
  SketchConstraint bad_kind = make_constraint(K::coincident, {start_of(kPoint), start_of(kLine)}, {});
  bad_kind.kind = static_cast<ConstraintKind>(26);
  // The whole text is compared, including both numbers, so adding a kind to the enum means
  // updating this test: 26 may then be a valid value and the stated count changes.
  EXPECT_EQ(thrown_by<std::invalid_argument>([&] { (void)sketch.validate(bad_kind); }),
            "kelvo::sketch::Sketch::validate: constraint kind 26 is not one of the 26 kinds; build the record from a "
            "kind's wire name.");
  // The bad selector sits in the second point, behind a valid one, so the check has to reach every
  // point and not just the first. It is written out as a PointRef because the fixture's helpers
  // only produce valid selectors.
  const SketchConstraint bad_point =
      make_constraint(K::coincident, {start_of(kPoint), {kLine, static_cast<PointSelector>(-1)}}, {});
  // Calling rfind with position 0 can only match at the very start, so a result of 0 means the
  // text begins with this prefix. The wording after the selector number is left open.
  EXPECT_EQ(thrown_by<std::invalid_argument>([&] {
              (void)sketch.validate(bad_point);
            }).rfind("kelvo::sketch::Sketch::validate: point selector -1", 0),
            0u);
}

}  // namespace
}  // namespace kelvo::sketch
