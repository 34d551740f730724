/*
 * Keeps a sketch's curves and constraints as numbered records, edits them, and remembers what the
 * last solve said about them. Curve numbers come from a counter that deletion does not turn back,
 * and removal keeps the remaining records in order. Solve results are stored by curve position, so
 * changes to geometry, to projection links or to the lists themselves go through forget_solve,
 * while the construction and centerline flags leave the results alone. Spline edits are checked
 * and flattened into one parameter list before the sketch is touched. The functions at the end
 * turn kinds and numbers into the text used outside.
 */
#include "sketch/sketch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "kelvo/entity_id.hpp"
#include "numbered_records.hpp"
#include "signed_zero.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// Lists of numbers named by an operation are searched once per record: sorted, they cost a
// binary search each instead of a scan.
std::vector<std::uint64_t> sorted_numbers(std::vector<std::uint64_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}
// The list must be in ascending order already; an unsorted one gives wrong answers without any
// error.
bool holds_number(const std::vector<std::uint64_t>& sorted, std::uint64_t number) {
  return std::binary_search(sorted.begin(), sorted.end(), number);
}

// A constraint can name a curve directly or through one of its points, so both lists have to be
// looked at. A coincident constraint, for instance, may name its curves through points alone.
bool names_any_curve(const SketchConstraint& constraint, const std::vector<std::uint64_t>& sorted_curves) {
  for (const std::uint64_t curve : constraint.curves) {
    if (holds_number(sorted_curves, curve)) return true;
  }
  for (const PointRef& point : constraint.points) {
    if (holds_number(sorted_curves, point.curve)) return true;
  }
  return false;
}

std::vector<SketchCurve>::const_iterator curve_numbered(const std::vector<SketchCurve>& curves, std::uint64_t number) {
  return numbered_record(curves, number);
}

template <typename Record>
std::size_t remove_numbered(std::vector<Record>& records, const std::vector<std::uint64_t>& sorted) {
  // The stable form keeps the surviving records in their old order, which a plain partition would
  // not promise.
  const auto kept = std::stable_partition(records.begin(), records.end(),
                                          [&](const Record& record) { return !holds_number(sorted, record.number); });
  // Counted before the erase, which invalidates `kept`. Numbers that match no record add nothing,
  // and neither do repeats.
  const auto removed = static_cast<std::size_t>(records.end() - kept);
  records.erase(kept, records.end());
  return removed;
}

}  // namespace

Sketch::Sketch(std::uint64_t number, std::string name, Support support)
    : number(number), name(std::move(name)), support(std::move(support)) {}

// Null when no curve has this number. The pointer goes into the `curves` vector, so adding or
// deleting curves can leave it dangling.
const SketchCurve* Sketch::find_curve(std::uint64_t curve) const {
  const auto found = curve_numbered(curves, curve);
  return found != curves.end() ? &*found : nullptr;
}

const SketchConstraint* Sketch::find_constraint(std::uint64_t constraint) const {
  const auto found = numbered_record(constraints, constraint);
  return found != constraints.end() ? &*found : nullptr;
}

SketchCurve* Sketch::find_curve_to_change(std::uint64_t curve) {
  // Casting const away is allowed because this method is itself non-const, so the curve was never
  // a const object. It saves a second copy of the lookup.
  return const_cast<SketchCurve*>(std::as_const(*this).find_curve(curve));
}

std::vector<std::uint64_t> Sketch::constraints_on_curve(std::uint64_t curve) const {
  std::vector<std::uint64_t> numbers;
  // A list of one is sorted as it stands, so it can go straight to names_any_curve.
  const std::vector<std::uint64_t> named{curve};
  for (const SketchConstraint& constraint : constraints) {
    if (names_any_curve(constraint, named)) numbers.push_back(constraint.number);
  }
  return numbers;
}

// No value means unknown, not false: either no solve is on record or the curve cannot be matched
// to a flag.
std::optional<bool> Sketch::curve_fully_constrained(std::uint64_t curve) const {
  if (!solve_record) return std::nullopt;
  const auto found = curve_numbered(curves, curve);
  if (found == curves.end()) return std::nullopt;
  // The flags follow the order of `curves`, so the curve's position is the index, not its number.
  const auto position = static_cast<std::size_t>(found - curves.begin());
  if (position >= solve_record->fully_constrained.size()) return std::nullopt;
  return solve_record->fully_constrained[position];
}

std::uint64_t Sketch::add_point(double x, double y, bool construction) {
  return add_curve(CurveKind::point, {x, y}, construction, std::nullopt);
}

std::uint64_t Sketch::add_line(double x1, double y1, double x2, double y2, bool construction) {
  return add_curve(CurveKind::line, {x1, y1, x2, y2}, construction, std::nullopt);
}

std::uint64_t Sketch::add_circle(double cx, double cy, double r, bool construction) {
  return add_curve(CurveKind::circle, {cx, cy, r}, construction, std::nullopt);
}

// Stores nine numbers: centre, radius, the two angles in radians, then the start and end points
// worked out from them. Radius 2 around the origin from 0 to a quarter turn adds about (2,0) and
// (0,2).
std::uint64_t Sketch::add_arc(double cx, double cy, double r, double start_angle, double end_angle, bool construction) {
  return add_curve(CurveKind::arc,
                   {cx, cy, r, start_angle, end_angle, cx + r * std::cos(start_angle), cy + r * std::sin(start_angle),
                    cx + r * std::cos(end_angle), cy + r * std::sin(end_angle)},
                   construction, std::nullopt);
}

// (fx, fy) is one focus and `b` the minor radius; the major radius is not stored but follows from
// these.
std::uint64_t Sketch::add_ellipse(double cx, double cy, double fx, double fy, double b, bool construction) {
  return add_curve(CurveKind::ellipse, {cx, cy, fx, fy, b}, construction, std::nullopt);
}

std::uint64_t Sketch::add_spline(const std::vector<Vec2>& poles, const std::vector<double>& weights,
                                 const std::vector<double>& knots, std::vector<std::int32_t> multiplicities,
                                 std::int32_t degree, bool periodic, bool construction, std::vector<double> fit_points,
                                 std::vector<double> fit_parameters, std::vector<FitTangent> fit_tangents) {
  SplineData data{degree,
                  periodic,
                  std::move(multiplicities),
                  std::move(fit_points),
                  std::move(fit_parameters),
                  std::move(fit_tangents)};
  // Throws on bad fit data before a curve number is taken, so a failed call leaves the sketch
  // unchanged.
  check_fit_data("add_spline", data);
  // Reads `data`, so it has to run before the next line moves it away.
  std::vector<double> params = spline_parameters(poles, weights, knots, data);
  return add_curve(CurveKind::spline, std::move(params), construction, std::move(data));
}

// The shared end of all the add methods. It stores the parameters as given and checks nothing, so
// their count and order must already suit the kind.
std::uint64_t Sketch::add_curve(CurveKind kind, std::vector<double> params, bool construction,
                                std::optional<SplineData> spline) {
  const std::uint64_t curve = next_curve_number++;
  curves.push_back(SketchCurve{curve, kind, construction, false, {}, std::move(params), std::move(spline)});
  // A recorded solve has no flag for the new curve.
  forget_solve();
  return curve;
}

bool Sketch::set_construction(std::uint64_t curve, bool construction) {
  SketchCurve* changed = find_curve_to_change(curve);
  if (!changed) return false;
  changed->construction = construction;
  // A centerline is always construction geometry here. Turning construction off therefore drops
  // the centerline mark, just as set_centerline turns construction on; removing the centerline
  // mark leaves construction as it is.
  if (!construction) changed->centerline = false;
  return true;
}

bool Sketch::set_centerline(std::uint64_t curve, bool centerline) {
  SketchCurve* changed = find_curve_to_change(curve);
  if (!changed || changed->kind != CurveKind::line) return false;
  changed->centerline = centerline;
  if (centerline) changed->construction = true;
  return true;
}

// Refuses splines, which go through replace_spline, and projected curves, whose geometry follows
// their source. The count must match what is stored, which keeps the layout of the kind. Values
// are taken as given: for an arc the caller supplies end points that agree with its angles.
bool Sketch::set_curve_params(std::uint64_t curve, std::vector<double> params) {
  SketchCurve* changed = find_curve_to_change(curve);
  if (!changed || changed->kind == CurveKind::spline || !changed->projected_from.empty() ||
      params.size() != changed->params.size()) {
    return false;
  }
  changed->params = std::move(params);
  forget_solve();
  return true;
}

// A link that is not empty locks the curve against set_curve_params and replace_spline; an empty
// one unlocks it.
bool Sketch::set_projected_from(std::uint64_t curve, std::string link) {
  SketchCurve* changed = find_curve_to_change(curve);
  if (!changed) return false;
  changed->projected_from = std::move(link);
  forget_solve();
  return true;
}

bool Sketch::replace_spline(std::uint64_t curve, const std::vector<Vec2>& poles, const std::vector<double>& weights,
                            const std::vector<double>& knots, SplineData data) {
  SketchCurve* changed = find_curve_to_change(curve);
  if (!changed || changed->kind != CurveKind::spline || !changed->spline || !changed->projected_from.empty()) {
    return false;
  }
  // May throw, so it comes before the first assignment and the old spline survives a failure. The
  // parameters are then built from `data` before it is moved into the curve.
  check_fit_data("replace_spline", data);
  changed->params = spline_parameters(poles, weights, knots, data);
  changed->spline = std::move(data);
  forget_solve();
  return true;
}

// Deletes the curves together with every constraint that names one of them: removing curve 3 also
// removes a constraint between 3 and 5, but curve 5 stays. The removed constraint numbers are
// appended to the caller's list without clearing it, and the return value counts curves only.
std::size_t Sketch::delete_curves(const std::vector<std::uint64_t>& numbers,
                                  std::vector<std::uint64_t>& removed_constraints) {
  const std::vector<std::uint64_t> doomed = sorted_numbers(numbers);
  std::vector<std::uint64_t> dependent;
  for (const SketchConstraint& constraint : constraints) {
    if (names_any_curve(constraint, doomed)) dependent.push_back(constraint.number);
  }
  const std::size_t removed = remove_numbered(curves, doomed);
  // Both conditions are needed, because a constraint may name a doomed number even when no curve
  // carries it; it is still removed then.
  if (removed == 0 && dependent.empty()) return 0;
  remove_numbered(constraints, sorted_numbers(dependent));
  removed_constraints.insert(removed_constraints.end(), dependent.begin(), dependent.end());
  forget_solve();
  return removed;
}

std::size_t Sketch::delete_constraints(const std::vector<std::uint64_t>& numbers) {
  const std::size_t removed = remove_numbered(constraints, sorted_numbers(numbers));
  // Deleting nothing keeps the recorded solve, as the sketch has not changed.
  if (removed > 0) forget_solve();
  return removed;
}

// A negative `dof` means there is no result to keep, and clears the record without touching the
// conflicts.
void Sketch::record_solve(std::int32_t dof, const std::vector<std::uint64_t>& fully_constrained_curves) {
  if (dof < 0) {
    solve_record.reset();
    return;
  }
  const std::vector<std::uint64_t> fixed = sorted_numbers(fully_constrained_curves);
  // One flag per curve, in list order. Curves numbered 2, 5 and 9 with 9 and 2 reported give true,
  // false, true. Since the flags are tied to positions, the list must still be the one that was
  // solved.
  SolveRecord record{dof, std::vector<bool>(curves.size(), false)};
  for (std::size_t i = 0; i < curves.size(); ++i) record.fully_constrained[i] = holds_number(fixed, curves[i].number);
  solve_record = std::move(record);
}

void Sketch::record_conflicts(std::vector<std::uint64_t> numbers) { conflicting = std::move(numbers); }

// Drops the result and the conflicts together, since both describe geometry that has just changed.
void Sketch::forget_solve() {
  solve_record.reset();
  conflicting.reset();
}

// Gives the same set of curves the same number each time it is asked. The list is compared element
// by element, so it must be sorted: {1, 2} and {2, 1} would count as two profiles.
std::uint64_t Sketch::remember_profile_number(const std::vector<std::uint64_t>& sorted_curves) {
  const auto [entry, added] = profile_numbers.try_emplace(sorted_curves, next_profile_number);
  // The counter moves on only when the entry is new, so asking again uses up no numbers.
  if (added) ++next_profile_number;
  return entry->second;
}

std::optional<std::uint64_t> Sketch::find_profile_number(const std::vector<std::uint64_t>& sorted_curves) const {
  const auto found = profile_numbers.find(sorted_curves);
  return found != profile_numbers.end() ? std::optional<std::uint64_t>(found->second) : std::nullopt;
}

// Throws std::invalid_argument when the fit data does not fit together. `operation` names the
// calling method in the message.
void check_fit_data(std::string_view operation, const SplineData& data) {
  const std::string prefix = "kelvo::sketch::Sketch::" + std::string(operation) + ": ";
  const std::size_t fit_points = data.fit_points.size() / 2;
  // Fit points are stored flat as x and y, so three points are six numbers and need three
  // parameters. An odd count can never match.
  if (!data.fit_points.empty() && data.fit_points.size() != 2 * data.fit_parameters.size()) {
    throw std::invalid_argument(prefix + std::to_string(fit_points) + " fit point(s) came with " +
                                std::to_string(data.fit_parameters.size()) +
                                " parameter(s). A fit point is on its curve and stays there, which needs the "
                                "parameter it sits at; pass the ones the interpolation worked out.");
  }
  for (std::size_t i = 0; i < data.fit_tangents.size(); ++i) {
    const std::uint64_t index = data.fit_tangents[i].index;
    // Equal neighbours are refused as well, so a fit point has at most one handle.
    const bool out_of_order = i > 0 && data.fit_tangents[i - 1].index >= index;
    // The handle's y coordinate must lie inside the flat list. With six numbers index 2 reaches
    // position 5 and passes, while index 3 would need position 7. Without any fit points no handle
    // passes.
    if (out_of_order || 2 * index + 1 >= data.fit_points.size()) {
      throw std::invalid_argument(prefix + "tangent handle " + std::to_string(i) + " names fit point " +
                                  std::to_string(index) + " of " + std::to_string(fit_points) +
                                  ", or is out of order. Handles are ascending by fit point and name one that "
                                  "exists; pass the list the interpolation was given.");
    }
  }
}

// Flattens a spline into poles as x and y, then weights, then knots, then the start and end
// points. Three poles with three weights and two knots make 6 + 3 + 2 + 4 = 15 numbers.
std::vector<double> spline_parameters(const std::vector<Vec2>& poles, const std::vector<double>& weights,
                                      const std::vector<double>& knots, const SplineData& data) {
  std::vector<double> params;
  params.reserve(2 * poles.size() + weights.size() + knots.size() + 4);
  for (const Vec2& pole : poles) {
    params.push_back(positive_zero(pole.x));
    params.push_back(positive_zero(pole.y));
  }
  params.insert(params.end(), weights.begin(), weights.end());
  params.insert(params.end(), knots.begin(), knots.end());
  const Vec2 first = poles.empty() ? Vec2{} : poles.front();
  const Vec2 last = poles.empty() ? Vec2{} : poles.back();
  std::array<double, 4> ends{first.x, first.y, last.x, last.y};
  if (data.periodic) {
    // A closed curve has no first or last pole: both ends are where it starts, at its first knot.
    SketchCurve provisional{0, CurveKind::spline, false, false, {}, params, data};
    // The pole ends stand in for now, so that the provisional curve has a parameter list of full
    // length when it is evaluated.
    provisional.params.insert(provisional.params.end(), ends.begin(), ends.end());
    const Vec2 start = spline_evaluate(provisional, knots.empty() ? 0.0 : knots.front()).point;
    ends = {start.x, start.y, start.x, start.y};
  }
  for (const double end : ends) params.push_back(positive_zero(end));
  return params;
}

std::string_view curve_kind_name(CurveKind kind) {
  switch (kind) {
    case CurveKind::line: return "line";
    case CurveKind::circle: return "circle";
    case CurveKind::arc: return "arc";
    case CurveKind::ellipse: return "ellipse";
    case CurveKind::spline: return "spline";
    // Covers points and also any value outside the enumeration.
    default: return "point";
  }
}

std::string_view constraint_kind_name(ConstraintKind kind) {
  // Indexed by the numeric value of the kind, so this order must match ConstraintKind exactly; a
  // new kind needs its name at the same position.
  static constexpr std::array<std::string_view, 26> kNames{
      "coincident",     "horizontal",    "vertical",    "parallel", "perpendicular", "tangent",
      "equalLength",    "equalRadius",   "pointOnLine", "pointOnCircle", "pointOnEllipse", "pointOnSpline",
      "concentric",     "collinear",     "symmetric",   "midpoint", "distance",      "radius",
      "diameter",       "minorRadius",   "majorRadius", "angle",    "lockX",         "lockY",
      "offset",         "curvature"};
  const auto index = static_cast<std::int32_t>(kind);
  // A value outside the table falls back to the first name instead of reading past the end.
  return index >= 0 && index < static_cast<std::int32_t>(kNames.size()) ? kNames[static_cast<std::size_t>(index)]
                                                                        : kNames[0];
}

std::string_view point_selector_name(PointSelector which) {
  if (which == PointSelector::end) return "end";
  if (which == PointSelector::center) return "center";
  return "start";
}

bool is_dimensional_constraint(ConstraintKind kind) {
  // Depends on the order of the enumeration: the kinds from distance to offset must stay together,
  // and a kind inserted between them counts as dimensional.
  return kind >= ConstraintKind::distance && kind <= ConstraintKind::offset;
}

bool is_angular(ConstraintKind kind) { return kind == ConstraintKind::angle; }

bool needs_auxiliary_parameter(ConstraintKind kind) { return kind == ConstraintKind::point_on_spline; }

std::string sketch_id_text(const Sketch& sketch) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, sketch.number));
}

// Carries the sketch's number as well, because curves are counted separately in each sketch and
// their numbers repeat between sketches.
std::string curve_id(const Sketch& sketch, std::uint64_t curve) {
  return doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::sketch_curve, sketch.number, curve));
}

}  // namespace kelvo::sketch
