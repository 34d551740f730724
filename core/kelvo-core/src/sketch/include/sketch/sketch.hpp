#pragma once
// One constrained 2-D sketch: the plane it lies on, its curves and constraints, the counters that
// number them, what the last solve found, and the memory that keeps profile numbers stable.
//
// A sketch is a value. The document holds one per sketch and a command edits a copy, which it
// hands back whole; every record here therefore copies and moves member by member, counters and
// solve results included. Lengths are millimetres in the sketch's own 2-D coordinates (along the
// support frame's x and y axes), angles radians.
//
// Numbers of curves, constraints and profiles start at 0 and are never given twice: the counters
// only grow and a removal leaves a gap. `curves` and `constraints` stay in creation order through
// every removal. Any change of geometry or constraints drops the recorded solve results, so a
// sketch that holds them has not changed since it was solved.
//
// How operations answer: a check of input answers a SketchError (accepted, or the first rule it
// broke), never a throw; an edit that applies or finds nothing to apply to answers false, changing
// nothing; a curve tool's plan, a projection or a plane frame's maker answers its status enum. A
// throw means the caller broke a contract written here (fit data its interpolation did not
// produce, a parameter block built for another sketch), never that input was wrong.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"
#include "sketch/support.hpp"

namespace kelvo::sketch {

class ParamBlock;
struct ProjectedGeometry;
struct SketchError;  // sketch_error.hpp: include it to call the constraint operations
// The curve tools' records: include placement.hpp, offset.hpp, break_trim.hpp, extend.hpp or
// corner_blend.hpp to call the operations that take them.
struct Placement2d;
struct CurvePiece;
struct TrimPlan;
struct BreakPlan;
enum class BreakWhere : std::int32_t;
enum class BreakStatus : std::int32_t;
struct ExtendPlan;
enum class ExtendStatus : std::int32_t;
struct CornerTrim;
enum class ProjectionStatus : std::int32_t;

// The parameter list of each kind, in order (any other value has none):
//   point   x, y
//   line    x1, y1, x2, y2 (start, then end)
//   circle  cx, cy, r
//   arc     cx, cy, r, a0, a1, sx, sy, ex, ey: counter-clockwise from a0 to a1, then its start and
//           end points, which repeat what the angles say and are kept in step by the solver
//   ellipse cx, cy, fx, fy, b: centre, one focus and the minor radius
//   spline  n poles as x, y pairs, n weights, the k distinct knots, then sx, sy, ex, ey: its start
//           and end point (the first and last pole when open, the point at the first knot when
//           periodic)
enum class CurveKind : std::int32_t { point = 0, line = 1, circle = 2, arc = 3, ellipse = 4, spline = 5 };

// A tangent handle on a fit point: the direction the curve passes in there, its length the speed
// as a multiple of the speed the curve would have had anyway, and optionally the signed curvature
// (1/mm, positive bending left of the direction).
struct FitTangent {
  std::uint32_t index = 0;  // the fit point, from 0
  Vec2 tangent;
  std::optional<double> curvature;

  bool operator==(const FitTangent&) const = default;
};

// What a spline's parameter list does not say. Fit points and their parameters are kept so that a
// fit-point spline can be edited by its points; when there are fit points there are exactly two
// values per parameter, and handles ascend by fit point and name existing ones (check_fit_data).
struct SplineData {
  std::int32_t degree = 0;
  bool periodic = false;                    // "closed" on the wire
  std::vector<std::int32_t> multiplicities;  // one per distinct knot
  std::vector<double> fit_points;            // x0, y0, x1, y1, ...; empty for a control-point spline
  std::vector<double> fit_parameters;        // the curve parameter of each fit point
  std::vector<FitTangent> fit_tangents;

  bool operator==(const SplineData&) const = default;
};

struct SketchCurve {
  std::uint64_t number = 0;  // unique in its sketch; its id is curve_id
  CurveKind kind = CurveKind::point;
  bool construction = false;
  bool centerline = false;     // a line used as an axis; always construction geometry too
  std::string projected_from;  // the entity this was projected from; such a curve is held fixed
  std::vector<double> params;  // the list of its kind, above
  std::optional<SplineData> spline;

  // Cutting a line or an arc back for a corner (corner_blend.cpp): to the tangent point of a
  // fillet arc centred at `centre`, or to the point `setback` mm along the curve from `corner`.
  // u is the pick's parameter; false when no such point lies strictly inside the curve.
  bool trim_to_tangent(double u, Vec2 centre, std::optional<Vec2> corner, CornerTrim& trim) const;
  bool trim_to_setback(double u, Vec2 corner, double setback, CornerTrim& trim) const;

  // This curve of a sketch on `source` carried along the normal of `target` into a sketch there
  // (projection.hpp): projected with `piece` filled, collapsed or undescribable.
  ProjectionStatus project_onto(const PlaneFrame& source, const PlaneFrame& target, ProjectedGeometry& piece) const;

  bool operator==(const SketchCurve&) const = default;
};

enum class ConstraintKind : std::int32_t {
  coincident = 0,
  horizontal = 1,
  vertical = 2,
  parallel = 3,
  perpendicular = 4,
  tangent = 5,
  equal_length = 6,
  equal_radius = 7,
  point_on_line = 8,
  point_on_circle = 9,
  point_on_ellipse = 10,
  point_on_spline = 11,
  concentric = 12,
  collinear = 13,
  symmetric = 14,
  midpoint = 15,
  distance = 16,
  radius = 17,
  diameter = 18,
  minor_radius = 19,
  major_radius = 20,
  angle = 21,  // radians inside the model, degrees on the wire
  lock_x = 22,
  lock_y = 23,
  offset = 24,
  curvature = 25,
};

enum class PointSelector : std::int32_t { start = 0, end = 1, center = 2 };

struct PointRef {
  std::uint64_t curve = 0;
  PointSelector which = PointSelector::start;

  bool operator==(const PointRef&) const = default;
};

struct SketchConstraint {
  std::uint64_t number = 0;  // unique in its sketch; its id is cn:<sketch>.<number>
  ConstraintKind kind = ConstraintKind::coincident;
  std::vector<PointRef> points;
  std::vector<std::uint64_t> curves;
  double value = 0.0;  // the dimension's value; only the dimension kinds have one
  // False for a driven (reference) dimension, whose value is the measurement after each solve.
  bool driving = true;
  std::string expression;  // the parameter expression a driving dimension follows

  // Empties the expression unless this is a driving dimension, the only constraint one can drive.
  void normalize_expression();

  bool operator==(const SketchConstraint&) const = default;
};

// What the last solve found: the degrees of freedom left and, by the curves' positions at the
// time, which curves were fully constrained.
struct SolveRecord {
  std::int32_t dof = 0;
  std::vector<bool> fully_constrained;

  bool operator==(const SolveRecord&) const = default;
};

struct Sketch {
  // Empty lists, counters at 0, visible, in no folder, not solved.
  Sketch(std::uint64_t number, std::string name, Support support);

  std::uint64_t number = 0;  // its id is sk:<number>
  std::string name;
  Support support;
  bool visible = true;
  std::uint64_t folder = 0;  // the folder it is filed in; 0 = none
  std::vector<SketchCurve> curves;
  std::vector<SketchConstraint> constraints;
  std::uint64_t next_curve_number = 0;
  std::uint64_t next_constraint_number = 0;
  std::optional<SolveRecord> solve_record;
  std::optional<std::vector<std::uint64_t>> conflicting;  // the conflicts the last solve reported
  // A profile's sorted curve numbers to its number. Only grows, so a number is never given twice
  // even after the profile it was given to has gone.
  std::map<std::vector<std::uint64_t>, std::uint64_t> profile_numbers;
  std::uint64_t next_profile_number = 0;

  // Lookups.
  const SketchCurve* find_curve(std::uint64_t curve) const;
  const SketchConstraint* find_constraint(std::uint64_t constraint) const;
  // Every constraint that names the curve, as a curve or through a point, in stored order.
  std::vector<std::uint64_t> constraints_on_curve(std::uint64_t curve) const;
  // Empty when not solved since the last change, when there is no such curve, or when it came
  // after the solve.
  std::optional<bool> curve_fully_constrained(std::uint64_t curve) const;

  // Adders: each returns the new curve's number and checks nothing about the geometry (the
  // commands refuse degenerate shapes before they get here).
  std::uint64_t add_point(double x, double y, bool construction);
  std::uint64_t add_line(double x1, double y1, double x2, double y2, bool construction);
  std::uint64_t add_circle(double cx, double cy, double r, bool construction);
  // The end points are computed from the angles.
  std::uint64_t add_arc(double cx, double cy, double r, double start_angle, double end_angle, bool construction);
  std::uint64_t add_ellipse(double cx, double cy, double fx, double fy, double b, bool construction);
  // Throws invalid_argument on inconsistent fit data (check_fit_data) before anything changes.
  std::uint64_t add_spline(const std::vector<Vec2>& poles, const std::vector<double>& weights,
                           const std::vector<double>& knots, std::vector<std::int32_t> multiplicities,
                           std::int32_t degree, bool periodic, bool construction, std::vector<double> fit_points,
                           std::vector<double> fit_parameters, std::vector<FitTangent> fit_tangents);
  std::uint64_t add_curve(CurveKind kind, std::vector<double> params, bool construction,
                          std::optional<SplineData> spline);

  // Constraints. Each operation checks the record it would store against the rules of its kind
  // and the sketch as it stands (validate) and answers the first rule broken, changing nothing;
  // otherwise it stores the record and answers accepted. The number of a new constraint comes back
  // through `number`; a refused one consumes none.
  SketchError validate(const SketchConstraint& constraint) const;
  SketchError add_constraint(SketchConstraint constraint, std::uint64_t& number);
  // Keeps the constraint's number and place. A record equal to the stored one keeps the solve
  // results; a changed value loses the expression that produced the old one.
  SketchError replace_constraint(std::uint64_t number, SketchConstraint constraint);
  // A dimension's value and driving flag, either or both. A value is refused on a dimension that
  // would be driven: a driven value is a measurement.
  SketchError set_constraint(std::uint64_t number, std::optional<double> value, std::optional<bool> driving);
  // Keeps the solve results: the value, not its source, is what a solve reads.
  SketchError set_constraint_expression(std::uint64_t number, std::string expression);
  // A driven dimension's measured value (solve_report.cpp). False, changing nothing, when there is
  // no such constraint, it is not a dimension, or it is driving: a driving value is the user's.
  // Keeps the solve results, which the measuring solve records itself.
  bool set_measured_value(std::uint64_t number, double value);

  // Changing curves: false, changing nothing, when there is no such curve or the change does not
  // apply to it. Neither flag takes part in solving, so these two keep the solve results.
  bool set_construction(std::uint64_t curve, bool construction);  // clearing also clears centerline
  bool set_centerline(std::uint64_t curve, bool centerline);      // lines only; setting also sets construction
  // Not for splines or projected curves, and only with a list of the same length. Nothing checks
  // that an arc's end points still match its angles.
  bool set_curve_params(std::uint64_t curve, std::vector<double> params);
  // An empty link unlinks the curve.
  bool set_projected_from(std::uint64_t curve, std::string link);
  // A drawn spline only; the pole count may change. Throws like add_spline on inconsistent fit data.
  bool replace_spline(std::uint64_t curve, const std::vector<Vec2>& poles, const std::vector<double>& weights,
                      const std::vector<double>& knots, SplineData data);

  // Removes the curves and every constraint on them, appending those constraints' numbers to
  // `removed_constraints`; returns the number of curves removed. Numbers that name nothing are
  // ignored, and when nothing goes the solve results stay.
  std::size_t delete_curves(const std::vector<std::uint64_t>& numbers, std::vector<std::uint64_t>& removed_constraints);
  std::size_t delete_constraints(const std::vector<std::uint64_t>& numbers);

  // What a solve found, recorded by the solve driver. A negative dof drops the record.
  void record_solve(std::int32_t dof, const std::vector<std::uint64_t>& fully_constrained_curves);
  void record_conflicts(std::vector<std::uint64_t> constraints);
  void forget_solve();

  // The number of the profile bounded by these curves (sorted), recording a new one for a list not
  // seen before.
  std::uint64_t remember_profile_number(const std::vector<std::uint64_t>& sorted_curves);
  std::optional<std::uint64_t> find_profile_number(const std::vector<std::uint64_t>& sorted_curves) const;

  // The solver's view (param_block.hpp): every curve's parameters back to back in curve order, then
  // one spline parameter per pointOnSpline constraint.
  std::size_t geometry_parameter_count() const;
  std::size_t auxiliary_parameter_count() const;
  std::size_t parameter_count() const;
  // The starting spline parameters: the middle of the spline's knot range, else 0.5.
  std::vector<double> auxiliary_parameters() const;
  // Writes the block's geometry parameters into the curves and brings a moved fit-point spline's
  // fit data back onto it. Throws invalid_argument, changing nothing, when the block was not built
  // for this sketch or holds a number that is not finite. Keeps the solve results: the solve
  // driver records them itself.
  void write_back(const ParamBlock& block);

  // Curve tools. Plans read the sketch and change nothing, so a preview computes what a commit
  // would; the commands apply them through the adders and setters above.
  // Moves one curve in place (placement.cpp): false for no such curve, a projected one, or one the
  // placement cannot move. Drops the solve results.
  bool move_curve(std::uint64_t curve, const Placement2d& placement);
  // After every named curve moved: rewrites the driving constraints that lie wholly on them so that
  // they stay true (placement.cpp). Answers the rewritten numbers in constraint order.
  std::vector<std::uint64_t> rewrite_moved_constraints(const std::vector<std::uint64_t>& moved,
                                                       const Placement2d& placement);
  // Adds the copy of a line, circle or arc at signed distance d, left of its direction (offset.cpp).
  std::optional<std::uint64_t> offset_curve(std::uint64_t curve, double d);
  // break_trim.cpp and extend.cpp.
  bool plan_trim(std::uint64_t curve, Vec2 pick, TrimPlan& plan) const;
  BreakStatus plan_break(std::uint64_t curve, std::optional<Vec2> pick, BreakWhere where, BreakPlan& plan) const;
  std::optional<std::uint64_t> add_piece_curve(const CurvePiece& piece, bool construction, bool centerline);
  ExtendStatus plan_extend(std::uint64_t curve, Vec2 pick, ExtendPlan& plan) const;

  bool operator==(const Sketch&) const = default;

private:
  SketchCurve* find_curve_to_change(std::uint64_t curve);
};

// Throws invalid_argument, naming `operation`, when fit points and parameters disagree in number,
// or a handle is out of order or names no fit point.
void check_fit_data(std::string_view operation, const SplineData& data);

// The parameter list of a spline: poles (zeros as +0), weights and knots as given, then the start
// and end point.
std::vector<double> spline_parameters(const std::vector<Vec2>& poles, const std::vector<double>& weights,
                                      const std::vector<double>& knots, const SplineData& data);

// Wire words.
std::string_view curve_kind_name(CurveKind kind);            // "point" for any unknown kind
std::string_view constraint_kind_name(ConstraintKind kind);  // "coincident" for any unknown kind
std::string_view point_selector_name(PointSelector which);   // "start" for any unknown selector

// distance to offset: the kinds that carry a value.
bool is_dimensional_constraint(ConstraintKind kind);
// angle alone, which the commands take and report in degrees.
bool is_angular(ConstraintKind kind);
// pointOnSpline alone, whose solve needs the spline parameter the point sits at.
bool needs_auxiliary_parameter(ConstraintKind kind);

// "sk:<number>".
std::string sketch_id_text(const Sketch& sketch);
// "cu:<sketch>.<curve>", the one place a curve id is minted.
std::string curve_id(const Sketch& sketch, std::uint64_t curve);

}  // namespace kelvo::sketch
