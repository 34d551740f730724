// Whether a constraint names the right operands: how many, that they exist, and that their curves
// are of kinds the constraint can relate. The stages run in a fixed order and the first rule broken
// is the answer, so a client fixing one refusal at a time converges on the same list every time.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "constraint_rules.hpp"

namespace kelvo::sketch {
namespace {

using Kind = ConstraintKind;

// One row of kOperandCounts. check_operand_counts compares both numbers for equality, so they are
// exact counts and not minimums: a row of {1, 1} turns away one point with two curves just as it
// turns away no point at all.
struct OperandCounts {
  std::uint32_t points;
  std::uint32_t curves;
};

// Points and curves per kind, in kind order. Tangent, symmetric, diameter and angle also take a
// second shape, and offset optional points; those are decided before this table is read.
constexpr std::array<OperandCounts, 26> kOperandCounts{{
    {2, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 2},
    {0, 2}, {2, 1}, {1, 1}, {2, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 2}, {1, 0}, {1, 0}, {0, 2}, {2, 0},
}};

// Tail shared by the refusals for kinds that accept two shapes. It has to be a macro because
// adjacent string literals are joined during compilation, which keeps each template a constant. It
// ends the sentence, so it must come last. With one point and three curves it reads "1 point and 3
// curves." The argument names must match those given_counts fills in.
#define KELVO_SKETCH_GIVEN_COUNTS \
  "{points, plural, one {# point} other {# points}} and {curves, plural, one {# curve} other {# curves}}."

constexpr ConstraintRefusal kTangentShape{
    {"sketch.constraint.tangent_constraint_takes_either_two_curves",
     "A tangent constraint takes either two curves or two of their points, but was given " KELVO_SKETCH_GIVEN_COUNTS},
    {"sketch.constraint.tangent_constraint_takes_either_two_curves.hint",
     "Two curves makes them tangent somewhere; two points makes them share a tangent direction where they meet, "
     "which is what a smooth join needs."}};
constexpr ConstraintRefusal kSymmetricShape{
    {"sketch.constraint.symmetric_constraint_takes_two_points_line",
     "A symmetric constraint takes two points and a line, or three points, but was given " KELVO_SKETCH_GIVEN_COUNTS},
    {"sketch.constraint.symmetric_constraint_takes_two_points_line.hint",
     "Two points and a line mirrors them across that line; three points mirrors the first two through the third, "
     "which is what centring a shape needs."}};
constexpr ConstraintRefusal kDiameterShape{
    {"sketch.constraint.diameter_constraint_takes_either_curve_point",
     "A diameter constraint takes either one curve or a point and a centerline, but was "
     "given " KELVO_SKETCH_GIVEN_COUNTS},
    {"sketch.constraint.diameter_constraint_takes_either_curve_point.hint",
     "One circle or arc is dimensioned across itself; a point and a centerline dimension a turned part across its "
     "axis, at twice the point's distance from that axis."}};
constexpr ConstraintRefusal kAngleShape{
    {"sketch.constraint.angle_constraint_takes_either_line_two",
     "An angle constraint takes either one line or two, but was given " KELVO_SKETCH_GIVEN_COUNTS},
    {"sketch.constraint.angle_constraint_takes_either_line_two.hint",
     "One line dimensions its own bearing, measured counter-clockwise from the sketch's X axis; two lines dimension "
     "the turn from the first to the second."}};
// Used by the kinds with a single row in kOperandCounts and by offset when its optional-point
// shapes do not match. It needs five arguments: the two given counts, the kind, and the two
// expected counts read from the row.
constexpr ConstraintRefusal kOperandCount{
    {"sketch.constraint.constraint_takes_point_s_curve_s",
     "A {kind} constraint takes {expectedPoints, plural, one {# point} other {# points}} and {expectedCurves, "
     "plural, one {# curve} other {# curves}}, but was given {points} and {curves}."},
    {"sketch.constraint.constraint_takes_point_s_curve_s.hint",
     "Check the operand list against query.commands' schema for this constraint kind."}};

#undef KELVO_SKETCH_GIVEN_COUNTS

// Second half of both missing-point refusals. It starts with a space because the text before it
// ends in the curve's kind, and both users must supply {curve} and {kind}.
#define KELVO_SKETCH_CANNOT_USE_POINT \
  " has no " KELVO_SKETCH_POINT_WORD " point, so {curve} cannot be used that way in a {kind} constraint."

// The select branch is keyed on the word closedSpline, which check_point_operands passes in place
// of the curve's own kind name. The two spellings have to agree, or the message falls to the other
// branch and prints the raw word.
constexpr ConstraintRefusal kClosedSplinePoint{
    {"sketch.constraint.closed_spline_has_no_point",
     "{curveKind, select, closedSpline {A closed spline} other {{curveKind}}}" KELVO_SKETCH_CANNOT_USE_POINT},
    {"sketch.constraint.closed_spline_has_no_point.hint",
     "A closed spline runs back into itself, so it has no start and no end. Name the whole curve instead, or draw "
     "it open."}};
constexpr ConstraintRefusal kMissingPoint{
    {"sketch.constraint.curve_has_no_point",
     KELVO_SKETCH_CAPITAL_CURVE_KIND("curveKind") KELVO_SKETCH_CANNOT_USE_POINT},
    {"sketch.constraint.curve_has_no_point.hint",
     "A line has start and end; a circle has only a centre; an arc has all three."}};

#undef KELVO_SKETCH_CANNOT_USE_POINT

// Given for a spline's start or end under one of the kinds in refuses_spline_points. The point
// itself exists by then, since check_point_operands has already accepted the selector.
constexpr ConstraintRefusal kSplinePointOperand{
    {"sketch.constraint.constraint_cannot_name_spline_2",
     "A {kind} constraint cannot name {curve}, which is a spline."},
    {"sketch.constraint.constraint_cannot_name_spline_2.hint",
     "A spline is reachable at its start and its end, by every constraint kind that takes a point operand — this "
     "one does not yet, and will when the arithmetic it needs has been measured."}};
// Given for a spline in the curve list of a kind other than pointOnSpline. It is raised one stage
// before the kind rules, so a radius on a spline gets this answer and not kRoundOnly.
constexpr ConstraintRefusal kSplineCurveOperand{
    {"sketch.constraint.constraint_cannot_name_spline", "A {kind} constraint cannot name {curve}, which is a spline."},
    {"sketch.constraint.constraint_cannot_name_spline.hint",
     "Only pointOnSpline takes a spline as a whole curve. For anything else, name its start or end point: every "
     "kind with a point operand accepts one, which is how a spline is joined, dimensioned and placed in a sketch."}};

// Splines have been turned away before this can be raised, so the curve it describes is a
// standalone point, a circle, an arc or an ellipse.
constexpr ConstraintRefusal kLinesOnly{
    {"sketch.constraint.constraint_applies_lines",
     "A {kind} constraint applies to lines, but {curve} is " KELVO_SKETCH_A_CURVE_KIND("curveKind") "."},
    {"sketch.constraint.constraint_applies_lines.hint",
     "Pick a line, or use the constraint meant for that curve kind — tangent and equalRadius cover circles and "
     "arcs."}};
constexpr ConstraintRefusal kRoundOnly{
    {"sketch.constraint.constraint_applies_circles_arcs",
     "A {kind} constraint applies to circles and arcs, but {curve} is " KELVO_SKETCH_A_CURVE_KIND("curveKind") "."},
    {"sketch.constraint.constraint_applies_circles_arcs.hint",
     "Pick a circle or an arc; use distance or equalLength for a line."}};
constexpr ConstraintRefusal kEllipsesOnly{
    {"sketch.constraint.constraint_applies_ellipses",
     "A {kind} constraint applies to ellipses, but {curve} is " KELVO_SKETCH_A_CURVE_KIND("curveKind") "."},
    {"sketch.constraint.constraint_applies_ellipses.hint",
     "Use radius or diameter for a circle or an arc, and pointOnCircle to put a point on one."}};
constexpr ConstraintRefusal kSplinesOnly{
    {"sketch.constraint.pointonspline_constraint_applies_splines",
     "A pointOnSpline constraint applies to splines, but {curve} is " KELVO_SKETCH_A_CURVE_KIND("curveKind") "."},
    {"sketch.constraint.pointonspline_constraint_applies_splines.hint",
     "Use pointOnLine for a line, pointOnCircle for a circle or an arc, and pointOnEllipse for an ellipse."}};
// Concerns the spline named as a curve. A point operand on a periodic spline is answered earlier,
// with kClosedSplinePoint.
constexpr ConstraintRefusal kPeriodicSpline{
    {"sketch.constraint.pointonspline_constraint_cannot_name_periodic_spline",
     "A pointOnSpline constraint cannot name {curve}, which is a periodic spline."},
    {"sketch.constraint.pointonspline_constraint_cannot_name_periodic_spline.hint",
     "Periodic splines are not solvable in this build. Draw the curve with sketch.draw, which only ever mints "
     "clamped splines."}};
constexpr ConstraintRefusal kSplineOwnEnd{
    {"sketch.constraint.pointonspline_constraint_cannot_put_spline_endpoint",
     "A pointOnSpline constraint cannot put a spline's own endpoint on itself: {curve} is named twice."},
    {"sketch.constraint.pointonspline_constraint_cannot_put_spline_endpoint.hint",
     "A clamped spline already starts and ends on itself. Name a point belonging to some other curve."}};
constexpr ConstraintRefusal kConcentricKinds{
    {"sketch.constraint.concentric_constraint_applies_circles_arcs_ellipses",
     "A concentric constraint applies to circles, arcs and ellipses, but {curve} is " KELVO_SKETCH_A_CURVE_KIND(
         "curveKind") "."},
    {"sketch.constraint.concentric_constraint_applies_circles_arcs_ellipses.hint",
     "Only a closed round curve has a centre. To hold two other things together, make a pair of their points "
     "coincident."}};
constexpr ConstraintRefusal kConcentricItself{
    {"sketch.constraint.curve_already_concentric_itself", "A curve is already concentric with itself."},
    {"sketch.constraint.curve_already_concentric_itself.hint", "Name two different curves."}};
// Kept apart from kRoundOnly because a line is a sensible operand for the other form of diameter,
// and the hint has to lead there.
constexpr ConstraintRefusal kDiameterKinds{
    {"sketch.constraint.diameter_constraint_applies_circles_arcs",
     "A diameter constraint applies to circles and arcs, but {curve} is " KELVO_SKETCH_A_CURVE_KIND("curveKind") "."},
    {"sketch.constraint.diameter_constraint_applies_circles_arcs.hint",
     "Pick a circle or an arc; use distance or equalLength for a line. To dimension a turned part across its axis "
     "instead, name a point as well and make the line a centerline with sketch.centerline."}};
constexpr ConstraintRefusal kAxisNotALine{
    {"sketch.constraint.diameter_measured_across_axis_needs_centerline_2",
     "A diameter measured across an axis needs a centerline, but {curve} is " KELVO_SKETCH_A_CURVE_KIND(
         "curveKind") "."},
    {"sketch.constraint.diameter_measured_across_axis_needs_centerline_2.hint",
     "Only a line can be a centerline. To dimension a circle or an arc across itself, name it on its own with no "
     "point operand."}};
// Raised for a line that lacks the centerline flag. It is separate from kAxisNotALine because the
// remedy differs: here the operand can stay and the line needs marking, while there another curve
// has to be picked.
constexpr ConstraintRefusal kAxisNotACenterline{
    {"sketch.constraint.diameter_measured_across_axis_needs_centerline",
     "A diameter measured across an axis needs a centerline, and {curve} is an ordinary line."},
    {"sketch.constraint.diameter_measured_across_axis_needs_centerline.hint",
     "Call sketch.centerline on it. An axis is what a drawing measures a diameter from, and marking a line as one "
     "also makes it construction geometry, so it never bounds a profile."}};
constexpr ConstraintRefusal kPointOnAxis{
    {"sketch.constraint.centerline_points_lie_cannot_dimensioned_across",
     "A centerline's own points lie on it, so {curve} cannot be dimensioned across itself."},
    {"sketch.constraint.centerline_points_lie_cannot_dimensioned_across.hint",
     "Name a point on the profile being turned; half the diameter is its distance from the axis."}};

// Names both operands, as neither one is wrong by itself. It also answers a line paired with
// itself, because check_tangent tests for two lines before it tests for the same curve.
constexpr ConstraintRefusal kTangentBetweenLines{
    {"sketch.constraint.tangency_needs_least_circle_arc_ellipse",
     "Tangency needs at least one circle, arc, ellipse or spline; {first} and {second} are both lines."},
    {"sketch.constraint.tangency_needs_least_circle_arc_ellipse.hint",
     "Two lines that should meet at a shared direction want a parallel constraint, not a tangent one."}};
// The same refusal when a standalone point takes part, worded so that it does not call the point a
// line.
constexpr ConstraintRefusal kTangentWithPoint{
    {"sketch.constraint.tangency_point_has_no_direction",
     "Tangency needs two curves, at least one of them a circle, arc, ellipse or spline; {first} and {second} "
     "include a standalone point, which has no direction."},
    {"sketch.constraint.tangency_point_has_no_direction.hint",
     "A point cannot be tangent to anything. To put a point on a curve, use pointOnLine, pointOnCircle, "
     "pointOnEllipse or pointOnSpline."}};
constexpr ConstraintRefusal kTangentItself{
    {"sketch.constraint.curve_cannot_tangent_itself", "A curve cannot be tangent to itself."},
    {"sketch.constraint.curve_cannot_tangent_itself.hint", "Name two different curves."}};
// Describes both curves, since either of them may be the ellipse and the other one is what rules
// the pair out.
constexpr ConstraintRefusal kEllipseTangent{
    {"sketch.constraint.ellipse_only_tangent_straight_line",
     "An ellipse can only be tangent to a straight line, but {first} is " KELVO_SKETCH_A_CURVE_KIND(
         "firstKind") " and {second} is " KELVO_SKETCH_A_CURVE_KIND("secondKind") "."},
    {"sketch.constraint.ellipse_only_tangent_straight_line.hint",
     "The solver has no conic-to-conic tangency to offer. Constrain the ellipse against a line, or hold the two "
     "curves together with a coincident point."}};
constexpr ConstraintRefusal kTangentAtClosedCurve{
    {"sketch.constraint.no_endpoints_cannot_take_tangency_point",
     KELVO_SKETCH_CAPITAL_CURVE_KIND("curveKind") " has no endpoints, so {curve} cannot take a tangency at a point."},
    {"sketch.constraint.no_endpoints_cannot_take_tangency_point.hint",
     "A closed curve meets nothing at an end. Use the two-curve form of tangent, or an arc if the curve is meant to "
     "stop somewhere."}};
// An arc's centre is off the arc, where the arc has no direction to share.
constexpr ConstraintRefusal kTangentAtCenter{
    {"sketch.constraint.tangency_point_property_curve_end_center",
     "A tangency at a point is a property of a curve at an end, so {curve}'s center cannot be an operand of a "
     "tangent constraint."},
    {"sketch.constraint.tangency_point_property_curve_end_center.hint",
     "Name the start or the end where the two curves meet, or use the two-curve form of tangent."}};

std::string curve_id_of(const Sketch& sketch, const SketchCurve& curve) { return curve_id(sketch, curve.number); }

// The middle test guards the dereference: a spline record that carries no spline data counts as
// not periodic instead of being read through an empty member.
bool is_periodic_spline(const SketchCurve& curve) {
  return curve.kind == CurveKind::spline && curve.spline && curve.spline->periodic;
}

// The curves with one radius. Ellipses are left out because they have two, so check_concentric,
// which needs just a centre, admits them with a test of its own.
bool is_round(const SketchCurve& curve) { return curve.kind == CurveKind::circle || curve.kind == CurveKind::arc; }

// The points a curve has, a periodic spline aside (it has none).
bool curve_has_point(const SketchCurve& curve, PointSelector which) {
  // There is no default label, so a compiler that checks switches over enumerations can point out
  // a curve kind added later but not handled here.
  switch (curve.kind) {
    // A standalone point is addressed through start alone. Naming its end or center is refused as
    // a missing point, even though the curve has a single position that could have been meant.
    case CurveKind::point: return which == PointSelector::start;
    case CurveKind::line:
    // A periodic spline would pass here for start and end, which is why check_point_operands tests
    // for one before it relies on this answer.
    case CurveKind::spline: return which != PointSelector::center;
    case CurveKind::circle:
    case CurveKind::ellipse: return which == PointSelector::center;
    case CurveKind::arc: return true;
  }
  // Reached when the kind is none of those above; such a curve is treated as having no points, so
  // the operand is refused.
  return false;
}

// The kinds whose arithmetic has not been worked out at a spline's end.
bool refuses_spline_points(Kind kind) {
  // Kinds outside this list let a spline's end through to their own rule. Tangent is one of them:
  // two spline ends pass this stage and are judged by check_tangent.
  switch (kind) {
    case Kind::concentric:
    case Kind::collinear:
    case Kind::radius:
    case Kind::minor_radius:
    case Kind::major_radius:
    case Kind::angle:
    case Kind::offset: return true;
    default: return false;
  }
}

// Counts are passed as numbers, not text, because the plural forms in the templates choose their
// wording by value. The result is also the base to which check_operand_counts adds the expected
// counts.
MessageArguments given_counts(std::size_t points, std::size_t curves) { return {{"points", points}, {"curves", curves}}; }

// Must run before any operand is looked up. The later stages index points[0], curves[0] and
// curves[1] without testing sizes, and the slots in ConstraintOperands are filled by position, so
// this check is what keeps those accesses in range. The largest shape it admits by hand is three
// points, for symmetric.
SketchError check_operand_counts(const SketchConstraint& constraint) {
  const std::size_t points = constraint.points.size();
  const std::size_t curves = constraint.curves.size();
  const auto shape_is = [&](std::size_t p, std::size_t c) { return points == p && curves == c; };
  switch (constraint.kind) {
    case Kind::tangent:
      // Both forms hold exactly two operands of one sort; a mix of one point and one curve is
      // refused. check_tangent later tells the forms apart by whether the point list is empty.
      if (shape_is(2, 0) || shape_is(0, 2)) return SketchError::accepted();
      return refuse_constraint(kTangentShape, given_counts(points, curves));
    case Kind::symmetric:
      if (shape_is(3, 0) || shape_is(2, 1)) return SketchError::accepted();
      return refuse_constraint(kSymmetricShape, given_counts(points, curves));
    case Kind::diameter:
      if (shape_is(1, 1) || shape_is(0, 1)) return SketchError::accepted();
      return refuse_constraint(kDiameterShape, given_counts(points, curves));
    case Kind::angle:
      if (shape_is(0, 1) || shape_is(0, 2)) return SketchError::accepted();
      return refuse_constraint(kAngleShape, given_counts(points, curves));
    // One or two points beside the two curves are accepted at once. Any other shape leaves the
    // switch and is compared with the table, so an offset with three points is refused with the
    // counts of its table row as the expected ones.
    case Kind::offset:
      if (shape_is(1, 2) || shape_is(2, 2)) return SketchError::accepted();
      break;
    default: break;
  }
  // The index is not checked here. require_known_enumerations has already thrown for a kind
  // outside the table, so this function depends on validate calling that first.
  const OperandCounts expected = kOperandCounts[static_cast<std::size_t>(constraint.kind)];
  if (shape_is(expected.points, expected.curves)) return SketchError::accepted();
  MessageArguments args = given_counts(points, curves);
  args.set("kind", constraint_kind_name(constraint.kind));
  args.set("expectedPoints", expected.points);
  args.set("expectedCurves", expected.curves);
  return refuse_constraint(kOperandCount, std::move(args));
}

// Resolves each point's curve and records it under the same index as the point, so later stages
// can read point_curves[i] beside constraint.points[i] without another lookup or a null test. The
// first bad point ends the walk and leaves the later slots unfilled, which does no harm because
// validate then skips the stages that read them.
SketchError check_point_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                 ConstraintOperands& operands) {
  for (std::size_t i = 0; i < constraint.points.size(); ++i) {
    const PointRef& point = constraint.points[i];
    const SketchCurve* curve = sketch.find_curve(point.curve);
    // A curve number the sketch does not hold is answered before anything is asked of the curve,
    // so the pointer stored next is not null.
    if (!curve) return unknown_curve(sketch, point.curve);
    operands.point_curves[i] = curve;
    const bool periodic = is_periodic_spline(*curve);
    // The periodic test comes first because curve_has_point knows nothing of periodicity. For the
    // start of a closed spline, periodic is true while curve_has_point would also say true, and
    // the operand would slip through on the second test alone.
    if (periodic || !curve_has_point(*curve, point.which)) {
      return refuse_constraint(
          periodic ? kClosedSplinePoint : kMissingPoint,
          {{"curveKind", periodic ? std::string_view("closedSpline") : curve_kind_name(curve->kind)},
           {"point", point_selector_name(point.which)},
           {"curve", curve_id_of(sketch, *curve)},
           {"kind", constraint_kind_name(constraint.kind)}});
    }
  }
  return SketchError::accepted();
}

// Checks existence and nothing else; whether the kinds suit the constraint is left to the next two
// stages. All curves are resolved before any kind is judged, so an unknown second curve is
// reported ahead of a first curve of the wrong kind.
SketchError check_curve_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                 ConstraintOperands& operands) {
  for (std::size_t i = 0; i < constraint.curves.size(); ++i) {
    const SketchCurve* curve = sketch.find_curve(constraint.curves[i]);
    if (!curve) return unknown_curve(sketch, constraint.curves[i]);
    operands.curves[i] = curve;
  }
  return SketchError::accepted();
}

// Runs after both lookups because it dereferences the stored pointers, and before check_kind_rule
// so that a spline gets an answer about splines. For example, parallel on a line and a spline ends
// here and does not reach kLinesOnly. Points are examined before curves, so a constraint that
// breaks both rules is answered for its point.
SketchError check_spline_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                  const ConstraintOperands& operands) {
  const std::string_view kind = constraint_kind_name(constraint.kind);
  if (refuses_spline_points(constraint.kind)) {
    for (std::size_t i = 0; i < constraint.points.size(); ++i) {
      const SketchCurve& curve = *operands.point_curves[i];
      if (curve.kind == CurveKind::spline) {
        return refuse_constraint(kSplinePointOperand, {{"kind", kind}, {"curve", curve_id_of(sketch, curve)}});
      }
    }
  }
  // The one kind whose curve operand has to be a spline. Without this exit the loop below would
  // refuse every valid pointOnSpline; the wrong curve kinds are left to check_point_on_spline.
  if (constraint.kind == Kind::point_on_spline) return SketchError::accepted();
  for (std::size_t i = 0; i < constraint.curves.size(); ++i) {
    const SketchCurve& curve = *operands.curves[i];
    if (curve.kind == CurveKind::spline) {
      return refuse_constraint(kSplineCurveOperand, {{"kind", kind}, {"curve", curve_id_of(sketch, curve)}});
    }
  }
  return SketchError::accepted();
}

// The first curve operand that fails `fits`, refused with its kind named.
template <typename Fits>
SketchError check_curve_kinds(const Sketch& sketch, const SketchConstraint& constraint,
                              const ConstraintOperands& operands, const ConstraintRefusal& refusal, Fits fits) {
  // Walks the curve list only, so point operands are not tested here. With no curves it accepts at
  // once, which is how the three-point form of symmetric gets through a rule that asks for lines.
  for (std::size_t i = 0; i < constraint.curves.size(); ++i) {
    const SketchCurve& curve = *operands.curves[i];
    if (!fits(curve)) {
      MessageArguments args = curve_arguments(sketch, curve);
      // curve_arguments supplies the curve and its kind but not the constraint's. The refusals
      // passed to this helper serve several constraint kinds and name the one in hand, so it is
      // added here.
      args.set("kind", constraint_kind_name(constraint.kind));
      return refuse_constraint(refusal, std::move(args));
    }
  }
  return SketchError::accepted();
}

// Relies on the count stage for one point and one curve. The order runs from the general to the
// particular: the curve must be a spline, then not periodic, and only then is the point compared
// with it.
SketchError check_point_on_spline(const Sketch& sketch, const SketchConstraint& constraint,
                                  const ConstraintOperands& operands) {
  const SketchCurve& curve = *operands.curves[0];
  if (curve.kind != CurveKind::spline) return refuse_constraint(kSplinesOnly, curve_arguments(sketch, curve));
  const MessageArguments id{{"curve", curve_id_of(sketch, curve)}};
  if (is_periodic_spline(curve)) return refuse_constraint(kPeriodicSpline, id);
  // Compares curve numbers and not positions. An endpoint of the same spline satisfies the
  // constraint by construction, while another curve's point that happens to lie at the same place
  // is still accepted.
  if (constraint.points[0].curve == curve.number) return refuse_constraint(kSplineOwnEnd, id);
  return SketchError::accepted();
}

SketchError check_concentric(const Sketch& sketch, const ConstraintOperands& operands) {
  // This goes over every slot of operands.curves and dereferences it without a null test, so
  // concentric depends on each slot having been filled by check_curve_operands.
  for (const SketchCurve* curve : operands.curves) {
    if (!is_round(*curve) && curve->kind != CurveKind::ellipse) {
      return refuse_constraint(kConcentricKinds, curve_arguments(sketch, *curve));
    }
  }
  // Comes after the kind test, so a line named twice is told that lines have no centre, while a
  // circle named twice gets this answer.
  if (operands.curves[0]->number == operands.curves[1]->number) return refuse_constraint(kConcentricItself);
  return SketchError::accepted();
}

SketchError check_diameter(const Sketch& sketch, const SketchConstraint& constraint,
                           const ConstraintOperands& operands) {
  const SketchCurve& curve = *operands.curves[0];
  // An empty point list selects the form that measures a circle or an arc across itself. With a
  // point present, the same curve operand plays the axis instead, so a circle that is valid in the
  // first form is refused in the second.
  if (constraint.points.empty()) {
    if (!is_round(curve)) return refuse_constraint(kDiameterKinds, curve_arguments(sketch, curve));
    return SketchError::accepted();
  }
  if (curve.kind != CurveKind::line) return refuse_constraint(kAxisNotALine, curve_arguments(sketch, curve));
  const MessageArguments id{{"curve", curve_id_of(sketch, curve)}};
  if (!curve.centerline) return refuse_constraint(kAxisNotACenterline, id);
  // A point of the axis line is at distance zero from it, so the diameter could be nothing but
  // zero. As with the spline's own end, the test is on the curve number, not on where the point
  // lies.
  if (constraint.points[0].curve == curve.number) return refuse_constraint(kPointOnAxis, id);
  return SketchError::accepted();
}

// The rules about the pair apply to both forms and come first; those about a tangency at an end
// follow for the point form alone. The order decides the answer: a line paired with itself is
// refused as two lines, and two ends of one arc are refused as the same curve.
SketchError check_tangent(const Sketch& sketch, const SketchConstraint& constraint,
                          const ConstraintOperands& operands) {
  const bool point_form = !constraint.points.empty();
  // In the point form the curves are the ones that own the points, so one set of pair rules covers
  // both forms. The curve slots must not be read then, because no curve operand filled them.
  const SketchCurve& first = point_form ? *operands.point_curves[0] : *operands.curves[0];
  const SketchCurve& second = point_form ? *operands.point_curves[1] : *operands.curves[1];
  // A standalone point has no direction, and two lines meet at an angle or lie on one line: neither
  // pair has anything the solver could make tangent.
  const bool with_point = first.kind == CurveKind::point || second.kind == CurveKind::point;
  // A standalone point can arrive in either form, as a curve operand or through its start. It is
  // chosen ahead of the two-line wording, so a point paired with a line is not described as two
  // lines.
  if (with_point || (first.kind == CurveKind::line && second.kind == CurveKind::line)) {
    return refuse_constraint(with_point ? kTangentWithPoint : kTangentBetweenLines,
                             {{"first", curve_id_of(sketch, first)}, {"second", curve_id_of(sketch, second)}});
  }
  if (first.number == second.number) return refuse_constraint(kTangentItself);
  // Looks at the pair from one side, so the condition below asks it both ways round. An ellipse
  // with a line passes both times; a circle with an ellipse is caught by the second call, and two
  // ellipses by the first.
  const auto ellipse_against = [](const SketchCurve& ellipse, const SketchCurve& other) {
    return ellipse.kind == CurveKind::ellipse && other.kind != CurveKind::line;
  };
  if (ellipse_against(first, second) || ellipse_against(second, first)) {
    return refuse_constraint(kEllipseTangent, curve_pair_arguments(sketch, first, second));
  }
  if (!point_form) return SketchError::accepted();
  for (std::size_t i = 0; i < constraint.points.size(); ++i) {
    const SketchCurve& curve = *operands.point_curves[i];
    // Tested before the selector because the one point a circle or an ellipse has is its center.
    // The other way round, both would get the message about centers, whose hint suggests a start
    // or an end that they do not have.
    if (curve.kind == CurveKind::circle || curve.kind == CurveKind::ellipse) {
      return refuse_constraint(kTangentAtClosedCurve, curve_arguments(sketch, curve));
    }
    // By now this can apply to an arc alone: circles and ellipses were refused just above, and
    // lines and splines have no center to name.
    if (constraint.points[i].which == PointSelector::center) {
      return refuse_constraint(kTangentAtCenter, {{"curve", curve_id_of(sketch, curve)}});
    }
  }
  return SketchError::accepted();
}

// Last of the stages that look at curve kinds. By this point each operand is resolved, its count
// is right, and a spline is left among the curve operands for pointOnSpline alone. Cases that need
// more than one test per curve go to a function of their own.
SketchError check_kind_rule(const Sketch& sketch, const SketchConstraint& constraint,
                            const ConstraintOperands& operands) {
  const auto is_line = [](const SketchCurve& curve) { return curve.kind == CurveKind::line; };
  switch (constraint.kind) {
    case Kind::horizontal:
    case Kind::vertical:
    case Kind::parallel:
    case Kind::perpendicular:
    case Kind::equal_length:
    case Kind::point_on_line:
    case Kind::collinear:
    case Kind::symmetric:
    case Kind::midpoint:
    // Symmetric and angle share this rule in all their forms, since the helper visits however many
    // curves were given: none or one for symmetric, one or two for angle.
    case Kind::angle: return check_curve_kinds(sketch, constraint, operands, kLinesOnly, is_line);
    case Kind::equal_radius:
    case Kind::point_on_circle:
    case Kind::radius: return check_curve_kinds(sketch, constraint, operands, kRoundOnly, is_round);
    case Kind::point_on_ellipse:
    case Kind::minor_radius:
    case Kind::major_radius:
      return check_curve_kinds(sketch, constraint, operands, kEllipsesOnly,
                               [](const SketchCurve& curve) { return curve.kind == CurveKind::ellipse; });
    case Kind::point_on_spline: return check_point_on_spline(sketch, constraint, operands);
    case Kind::concentric: return check_concentric(sketch, operands);
    case Kind::diameter: return check_diameter(sketch, constraint, operands);
    case Kind::tangent: return check_tangent(sketch, constraint, operands);
    case Kind::offset: return check_offset_operands(sketch, constraint, operands);
    case Kind::curvature: return check_curvature_operands(sketch, constraint, operands);
    // Kinds not named above have no restriction on curve kinds at this stage. A kind added to the
    // enumeration lands here too and is accepted without a rule until it gets a case.
    default: return SketchError::accepted();
  }
}

// Kinds and selectors reach the model from their wire names, so a value outside them is a fault
// of the code that built the record.
void require_known_enumerations(const SketchConstraint& constraint) {
  // Converted to a signed number so that a negative value is caught by the first comparison. The
  // upper bound is the table's size: 25 passes and 26 throws. A new kind therefore needs a row in
  // kOperandCounts before it can be validated, and the count written into the message has to be
  // changed by hand.
  const auto kind = static_cast<std::int32_t>(constraint.kind);
  if (kind < 0 || kind >= static_cast<std::int32_t>(kOperandCounts.size())) {
    throw std::invalid_argument("kelvo::sketch::Sketch::validate: constraint kind " + std::to_string(kind) +
                                " is not one of the 26 kinds; build the record from a kind's wire name.");
  }
  for (const PointRef& point : constraint.points) {
    const auto which = static_cast<std::int32_t>(point.which);
    // Treats center as the highest selector, so one added after it would be thrown out until this
    // bound is moved.
    if (which < 0 || which > static_cast<std::int32_t>(PointSelector::center)) {
      throw std::invalid_argument("kelvo::sketch::Sketch::validate: point selector " + std::to_string(which) +
                                  " is not start, end or center; build the record from the point's wire word.");
    }
  }
}

}  // namespace

// Callers above use this before its definition, so it depends on a declaration from an included
// header and the two signatures must change together.
MessageArguments curve_arguments(const Sketch& sketch, const SketchCurve& curve) {
  return {{"curve", curve_id_of(sketch, curve)}, {"curveKind", curve_kind_name(curve.kind)}};
}

MessageArguments curve_pair_arguments(const Sketch& sketch, const SketchCurve& first, const SketchCurve& second) {
  return {{"first", curve_id_of(sketch, first)},
          {"firstKind", curve_kind_name(first.kind)},
          {"second", curve_id_of(sketch, second)},
          {"secondKind", curve_kind_name(second.kind)}};
}

// Returns the first refusal, or an accepted error, which is recognised by its empty code. Each
// stage is skipped once one has refused, because the later ones dereference what the earlier ones
// resolved. The sketch is only read. add_constraint calls this before it assigns a number, so no
// rule may rely on constraint.number.
SketchError Sketch::validate(const SketchConstraint& constraint) const {
  // Throws instead of refusing, so it reaches the caller as an exception. It has to come first,
  // since the next stage uses the kind as an array index.
  require_known_enumerations(constraint);
  // Filled by the two lookup stages and read by those after them. It is local, so the curve
  // pointers it holds are dropped when validation ends and cannot outlast a later change to the
  // sketch's curves.
  ConstraintOperands operands;
  SketchError refusal = check_operand_counts(constraint);
  if (refusal.code.empty()) refusal = check_point_operands(*this, constraint, operands);
  if (refusal.code.empty()) refusal = check_curve_operands(*this, constraint, operands);
  if (refusal.code.empty()) refusal = check_spline_operands(*this, constraint, operands);
  if (refusal.code.empty()) refusal = check_kind_rule(*this, constraint, operands);
  // Receives the constraint without the resolved operands, so it has curve numbers and selectors
  // to work with but not the curves. Coming last, it leaves a problem with the operands' kinds to
  // be reported first.
  if (refusal.code.empty()) refusal = check_self_reference_and_value(constraint);
  return refusal;
}

}  // namespace kelvo::sketch
