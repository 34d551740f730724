// The rules of the two kinds that tie curves made by other operations (offset copies, curvature
// joins), then what every constraint must satisfy once its operands fit: it relates two things,
// not one thing to itself; a dimension's value is one the solver can hold; and only a dimension
// may be driven.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "constraint_rules.hpp"
#include "kelvo/messages.hpp"
#include "kelvo/tolerance.hpp"

namespace kelvo::sketch {
namespace {

// The placeholders curve and curveKind are the keys that curve_arguments supplies, so the name
// passed to the macro has to stay in step with that function.
constexpr ConstraintRefusal kOffsetSourceKind{
    {"sketch.constraint.offset_constraint_applies_lines_circles_arcs",
     "An offset constraint applies to lines, circles and arcs, but {curve} is " KELVO_SKETCH_A_CURVE_KIND(
         "curveKind") "."},
    {"sketch.constraint.offset_constraint_applies_lines_circles_arcs.hint",
     "sketch.offset refuses the same kinds, and for the same reason: an ellipse's or a spline's exact offset is not "
     "a curve of its own kind, so there is nothing to hold the copy to."}};
// Filled by curve_pair_arguments with the source as first and the copy as second, the same order
// in which the operands are read and the hint asks for them.
constexpr ConstraintRefusal kOffsetCopyKind{
    {"sketch.constraint.offset_constraint_relates_two_curves_same",
     "An offset constraint relates two curves of the same kind, but {first} is " KELVO_SKETCH_A_CURVE_KIND(
         "firstKind") " and {second} is " KELVO_SKETCH_A_CURVE_KIND("secondKind") "."},
    {"sketch.constraint.offset_constraint_relates_two_curves_same.hint",
     "Name the curve sketch.offset copied and the copy it made, in that order — the sign of the distance is read "
     "against the first one's direction of travel."}};
constexpr ConstraintRefusal kOffsetItself{
    {"sketch.constraint.curve_cannot_offset", "A curve cannot be its own offset."},
    {"sketch.constraint.curve_cannot_offset.hint", "Name the source and the copy sketch.offset made of it."}};
// Zero is refused by way of its size: the test compares the absolute distance with
// tolerance::kMinimumFeature, so a tiny negative distance gets this answer as well.
constexpr ConstraintRefusal kOffsetDistance{
    {"sketch.constraint.offset_constraint_needs_distance_direction_other",
     "An offset constraint needs a distance, in one direction or the other, no smaller than the smallest feature "
     "this document allows."},
    {"sketch.constraint.offset_constraint_needs_distance_direction_other.hint",
     "Positive is to the left of the source's direction of travel, negative to the right. Zero would say the copy "
     "is the original."}};
// One refusal answers three mistakes: points on a circle copy, the same end named twice, and a
// point that is a center or sits on another curve. The argument copy carries the id of the second
// curve operand.
constexpr ConstraintRefusal kOffsetPoints{
    {"sketch.constraint.offset_points_name_copy_ends",
     "An offset constraint's points must be the start or the end of the copy, {copy}, each named at most once."},
    {"sketch.constraint.offset_points_name_copy_ends.hint",
     "Name the ends of the copy that a chained sketch.offset moved (its movedEnds) so they may slide along the "
     "offset; leave points out to pin the whole copy. A circle has no ends."}};

constexpr ConstraintRefusal kCurvatureAtCenter{
    {"sketch.constraint.curvature_continuity_property_curve_end_center",
     "Curvature continuity is a property of a curve at an end, so {curve}'s center cannot be an operand of a "
     "curvature constraint."},
    {"sketch.constraint.curvature_continuity_property_curve_end_center.hint",
     "Name the start or the end where the two curves meet."}};
constexpr ConstraintRefusal kCurvatureAtPoint{
    {"sketch.constraint.point_no_curvature_cannot_take_curvature",
     "A point has no curvature, so {curve} cannot take a curvature constraint."},
    {"sketch.constraint.point_no_curvature_cannot_take_curvature.hint",
     "Name the ends of the two CURVES that should join smoothly — a line, an arc or a spline."}};
// The hint needs the extra argument pair, which curve_pair_arguments does not supply;
// check_curvature_operands sets it to "arcs" or "other" before refusing.
constexpr ConstraintRefusal kCurvatureWithoutSpline{
    {"sketch.constraint.curvature_constraint_needs_spline_least_one",
     "A curvature constraint needs a spline on at least one side; {first} is " KELVO_SKETCH_A_CURVE_KIND(
         "firstKind") " and {second} is " KELVO_SKETCH_A_CURVE_KIND("secondKind") "."},
    {"sketch.constraint.curvature_constraint_needs_spline_least_one.hint",
     "{pair, select, arcs {Two arcs share a curvature exactly when they share a radius — use equalRadius with "
     "tangent.} other {A line's curvature is zero and an arc's is 1/r, and neither can move — only a spline's end "
     "curvature is the solver's to drive.}}"}};
// Also the answer for a spline that carries no spline data, since its degree cannot be read.
constexpr ConstraintRefusal kCurvatureStraightSpline{
    {"sketch.constraint.degree_1_spline_straight_end_curvature",
     "A degree-1 spline is straight, so {curve}'s end curvature is fixed at zero and a curvature constraint on it "
     "can say nothing."},
    {"sketch.constraint.degree_1_spline_straight_end_curvature.hint",
     "Draw the spline with degree 2 or more, or use tangent against a line for a straight join."}};
constexpr ConstraintRefusal kCurvatureSameEnd{
    {"sketch.constraint.curvature_constraint_cannot_name_same_end",
     "A curvature constraint cannot name the same end twice."},
    {"sketch.constraint.curvature_constraint_cannot_name_same_end.hint",
     "Name the two ends that meet — one of each curve, or the two ends of one spline."}};

constexpr ConstraintRefusal kCoincidentItself{
    {"sketch.constraint.point_cannot_made_coincident_itself", "A point cannot be made coincident with itself."},
    {"sketch.constraint.point_cannot_made_coincident_itself.hint",
     "Name two different points; the sketch is already satisfied otherwise."}};
// Shared by collinear and angle; the caller passes relation as "collinear" or "angle", and the
// latter falls into the other branch of the select.
constexpr ConstraintRefusal kLineItself{
    {"sketch.constraint.line_cannot_collinear_angle_itself",
     "A line cannot be {relation, select, collinear {collinear with} other {at an angle to}} itself."},
    {"sketch.constraint.line_cannot_collinear_angle_itself.hint", "Name two different lines."}};
constexpr ConstraintRefusal kSymmetricItself{
    {"sketch.constraint.point_already_symmetric_itself", "A point is already symmetric with itself."},
    {"sketch.constraint.point_already_symmetric_itself.hint", "Name two different points to mirror."}};
constexpr ConstraintRefusal kMirrorThroughOwnPoint{{"sketch.constraint.point_two_others_mirror_through_cannot",
                                                    "The point two others mirror through cannot be one of them."},
                                                   {"sketch.constraint.point_two_others_mirror_through_cannot.hint",
                                                    "Name a third point — the centre the pair should straddle."}};
constexpr ConstraintRefusal kMidpointOfOwnLine{
    {"sketch.constraint.line_start_end_cannot_midpoint", "A line's own start or end cannot be its midpoint."},
    {"sketch.constraint.line_start_end_cannot_midpoint.hint",
     "Name a point on some other curve — usually a standalone point, or a corner of the shape the line should be "
     "centred against."}};
constexpr ConstraintRefusal kDrivingMajorRadius{
    {"sketch.constraint.ellipse_major_radius_measured_driven",
     "An ellipse's major radius can be measured but not driven."},
    {"sketch.constraint.ellipse_major_radius_measured_driven.hint",
     "Send it with driving false to read the major radius back in `measurements`, and drive the shape with "
     "minorRadius plus a constraint on the ellipse's position — the solver has no way to move a derived axis."}};

// The unit argument only steers the hint. The value itself is left out of the sentence, because it
// is an infinity or not a number here.
constexpr ConstraintRefusal kValueNotFinite{
    {"sketch.constraint.dimension_needs_finite_value", "A {kind} dimension needs a finite value."},
    {"sketch.constraint.dimension_needs_finite_value.hint",
     "{unit, select, degrees {Send a number in degrees.} other {Send a number in millimetres.}}"}};
// The kind argument is used twice: printed in the message, and selecting in the hint between the
// advice for a distance and the advice for a size such as a radius.
constexpr ConstraintRefusal kValueNotPositive{
    {"sketch.constraint.dimension_must_greater_zero", "A {kind} dimension must be greater than zero, not {value}."},
    {"sketch.constraint.dimension_must_greater_zero.hint",
     "{kind, select, distance {A distance of zero is a coincident constraint — use that instead, so the sketch says "
     "what it means.} other {Give the curve a positive size in millimetres.}}"}};
constexpr ConstraintRefusal kGeometricDriven{
    {"sketch.constraint.only_dimension_driven_reference_constraint_geometric",
     "Only a dimension can be a driven (reference) constraint; {kind} is geometric."},
    {"sketch.constraint.only_dimension_driven_reference_constraint_geometric.hint",
     "Drop the constraint instead of making it driven, or use a driven distance, radius or diameter to measure "
     "without moving anything."}};

// A center is the selector this keeps out: the offset rule lets only the ends of the copy be
// named.
bool is_end(PointSelector which) { return which == PointSelector::start || which == PointSelector::end; }

// A driving dimension of one of these kinds sizes something, and a size is positive.
bool needs_positive_value(ConstraintKind kind) {
  // Offset is not listed because its sign picks the side of the source, so a negative value is
  // meaningful. Major radius needs no entry: check_placement refuses a driving one before this
  // list is consulted.
  return kind == ConstraintKind::distance || kind == ConstraintKind::radius || kind == ConstraintKind::diameter ||
         kind == ConstraintKind::minor_radius;
}

// Compares operands as references, by curve and selector, and not by where they lie, so two
// different points that happen to share a position pass. The points are indexed without a size
// test, so the operand counts must have been checked before this runs.
SketchError check_self_reference(const SketchConstraint& constraint) {
  const std::vector<PointRef>& points = constraint.points;
  switch (constraint.kind) {
    case ConstraintKind::coincident:
      if (points[0] == points[1]) return refuse_constraint(kCoincidentItself);
      break;
    case ConstraintKind::collinear:
    case ConstraintKind::angle:
      // The size test guards the second index; a constraint of these kinds without exactly two
      // curves has no pair to compare here and passes on.
      if (constraint.curves.size() == 2 && constraint.curves[0] == constraint.curves[1]) {
        // The two kinds share this case, so the kind is read again to choose the wording.
        const bool collinear = constraint.kind == ConstraintKind::collinear;
        return refuse_constraint(kLineItself, {{"relation", collinear ? "collinear" : "angle"}});
      }
      break;
    case ConstraintKind::symmetric:
      // Tested before the mirror point, so when all three references are equal the refusal is
      // about the pair and not about the third point.
      if (points[0] == points[1]) return refuse_constraint(kSymmetricItself);
      // A third point is the one the pair mirrors through. Without it only the pair can be
      // compared, and the size test keeps points[2] from being read.
      if (points.size() == 3 && (points[2] == points[0] || points[2] == points[1])) {
        return refuse_constraint(kMirrorThroughOwnPoint);
      }
      break;
    default: break;
  }
  return SketchError::accepted();
}

// Holds two rules that are not about equal operands: a midpoint taken from the line's own points,
// and a major radius that is asked to drive.
SketchError check_placement(const SketchConstraint& constraint) {
  if (constraint.kind == ConstraintKind::midpoint && constraint.points[0].curve == constraint.curves[0]) {
    return refuse_constraint(kMidpointOfOwnLine);
  }
  // A measured major radius passes through. The driving one has to be stopped here, because the
  // value rules that follow would accept it with a finite value: needs_positive_value does not
  // list this kind.
  if (constraint.kind == ConstraintKind::major_radius && constraint.driving) {
    return refuse_constraint(kDrivingMajorRadius);
  }
  return SketchError::accepted();
}

// Geometric and dimensional kinds part at the first test. A geometric constraint must be driving
// and its value is never looked at; a dimension may be driven, but its value must be finite either
// way.
SketchError check_value_and_driving(const SketchConstraint& constraint) {
  const std::string_view kind = constraint_kind_name(constraint.kind);
  if (!is_dimensional_constraint(constraint.kind)) {
    if (!constraint.driving) return refuse_constraint(kGeometricDriven, {{"kind", kind}});
    return SketchError::accepted();
  }
  // Applies to driven dimensions too, and comes before the sign test so that the value printed by
  // the next refusal is an ordinary number.
  if (!std::isfinite(constraint.value)) {
    return refuse_constraint(kValueNotFinite,
                             {{"kind", kind}, {"unit", is_angular(constraint.kind) ? "degrees" : "millimetres"}});
  }
  // Only a driving dimension is held to a positive size. A radius of 0 or -2 is refused when it
  // drives, but the same number on a driven radius is accepted, since a driven dimension measures
  // and does not set the size.
  if (constraint.driving && needs_positive_value(constraint.kind) && !(constraint.value > 0.0)) {
    return refuse_constraint(kValueNotPositive, {{"kind", kind}, {"value", format_number(constraint.value)}});
  }
  return SketchError::accepted();
}

}  // namespace

// Dereferences both curve operands at once, so they must have been looked up already. The tests
// narrow step by step: the source's kind, the copy's kind against it, that the two are distinct,
// the distance, and last the optional points.
SketchError check_offset_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                  const ConstraintOperands& operands) {
  const SketchCurve& source = *operands.curves[0];
  const SketchCurve& copy = *operands.curves[1];
  // Points and ellipses are turned away here. The source is judged first so that the copy needs no
  // list of its own: once the kinds are equal, the copy is a line, circle or arc as well.
  if (source.kind != CurveKind::line && source.kind != CurveKind::circle && source.kind != CurveKind::arc) {
    return refuse_constraint(kOffsetSourceKind, curve_arguments(sketch, source));
  }
  if (copy.kind != source.kind) return refuse_constraint(kOffsetCopyKind, curve_pair_arguments(sketch, source, copy));
  // Curves are told apart by number, not by shape, so two separate curves with identical geometry
  // pass this test.
  if (copy.number == source.number) return refuse_constraint(kOffsetItself);
  // The absolute value lets both directions through: with a minimum of m, distances of m and -m
  // pass, and anything strictly between them is refused. A driven offset skips the test because it
  // does not set the distance.
  if (constraint.driving && std::fabs(constraint.value) < tolerance::kMinimumFeature) {
    return refuse_constraint(kOffsetDistance);
  }
  // Naming no points is a complete form of the constraint, the one that pins the whole copy, and
  // it is also the only form a circle copy can take.
  if (constraint.points.empty()) return SketchError::accepted();
  // A circle copy has no ends, so any point operand misnames it.
  const auto names_copy_end = [&](const PointRef& point) { return point.curve == copy.number && is_end(point.which); };
  const std::vector<PointRef>& points = constraint.points;
  // Comparing the selectors alone is enough. If the two points lie on different curves, one of
  // them is not on the copy and the test below refuses the pair anyway.
  const bool repeated = points.size() == 2 && points[0].which == points[1].which;
  // The circle test has to stand on its own, because a reference to a circle's start would
  // otherwise satisfy names_copy_end, which looks at the number and the selector but not at the
  // kind.
  if (copy.kind == CurveKind::circle || repeated || !std::all_of(points.begin(), points.end(), names_copy_end)) {
    return refuse_constraint(kOffsetPoints, {{"copy", curve_id(sketch, copy.number)}});
  }
  return SketchError::accepted();
}

// Works on point operands, reading the curve of each from point_curves at the same index, and
// expects exactly two of them. What an operand is gets settled before the pair is judged, so the
// pair rules can assume neither side is a center or a bare point.
SketchError check_curvature_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                     const ConstraintOperands& operands) {
  for (std::size_t i = 0; i < constraint.points.size(); ++i) {
    const MessageArguments id{{"curve", curve_id(sketch, constraint.points[i].curve)}};
    // The selector is tested before the curve's kind, so a center gets the answer about centers
    // whatever curve it belongs to.
    if (constraint.points[i].which == PointSelector::center) return refuse_constraint(kCurvatureAtCenter, id);
    if (operands.point_curves[i]->kind == CurveKind::point) return refuse_constraint(kCurvatureAtPoint, id);
  }
  const SketchCurve& first = *operands.point_curves[0];
  const SketchCurve& second = *operands.point_curves[1];
  // One spline is enough, because its end can bend to match a line's or an arc's curvature.
  // Without a spline neither side has a curvature that the solver can drive.
  if (first.kind != CurveKind::spline && second.kind != CurveKind::spline) {
    MessageArguments args = curve_pair_arguments(sketch, first, second);
    // Only arc with arc selects the equal radius advice; a line with a line or a line with an arc
    // gets the general hint.
    args.set("pair", first.kind == CurveKind::arc && second.kind == CurveKind::arc ? "arcs" : "other");
    return refuse_constraint(kCurvatureWithoutSpline, std::move(args));
  }
  // Both sides are visited because both may be splines, and each spline needs a degree of at least
  // 2. For a line joined to a degree 3 spline the line is passed over and the spline is accepted;
  // for a degree 1 spline joined to a degree 3 one, the first is refused.
  for (std::size_t i = 0; i < constraint.points.size(); ++i) {
    const SketchCurve& curve = *operands.point_curves[i];
    // A spline without its data cannot say its degree; the solver could not bend it either.
    if (curve.kind == CurveKind::spline && (!curve.spline || curve.spline->degree < 2)) {
      return refuse_constraint(kCurvatureStraightSpline, {{"curve", curve_id(sketch, curve.number)}});
    }
  }
  // Compares whole references, so the start and the end of one spline are a valid pair and let a
  // closed spline join itself smoothly. Coming last, it is reached only when the named end could
  // carry the constraint at all.
  if (constraint.points[0] == constraint.points[1]) return refuse_constraint(kCurvatureSameEnd);
  return SketchError::accepted();
}

// An empty code means accepted, so each stage runs only if the one before it found nothing and the
// first refusal is the one reported. The order matters for a driving major radius, which is
// refused for being driven whatever its value is.
SketchError check_self_reference_and_value(const SketchConstraint& constraint) {
  SketchError refusal = check_self_reference(constraint);
  if (refusal.code.empty()) refusal = check_placement(constraint);
  if (refusal.code.empty()) refusal = check_value_and_driving(constraint);
  return refusal;
}

}  // namespace kelvo::sketch
