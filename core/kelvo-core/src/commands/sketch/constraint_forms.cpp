/*
 * Carries sketch constraints across the command boundary in both directions: the kind names and
 * schemas that describe what may be sent, the reading of a sent kind name, and the JSON and id
 * text that go back out. The published list of kinds and the reader walk the same enum range
 * through the same name function, so a name offered in the schema is one that can be read. The
 * replies are built from a const sketch, so nothing here changes one. Angles leave in degrees,
 * while the stored value stays in radians.
 */
#include "constraint_forms.hpp"

#include <algorithm>

#include "kelvo/entity_id.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {

namespace constraint_forms_detail {

// Both loops below stop here. A kind added to the enum past index 25 would be absent from the
// schema's choices and unreadable by name until this number grows with it.
constexpr int kConstraintKindCount = 26;

// The cast relies on the enumerators running from 0 without gaps; it is meant for indices 0 to 25,
// as the callers' loops give.
sketch::ConstraintKind constraint_kind_at(int index) { return static_cast<sketch::ConstraintKind>(index); }

}  // namespace constraint_forms_detail

// ConstraintMembers turns this list into the allowed choices of `type`, so the order here is also
// the order a reader of the schema sees.
json constraint_kinds() {
  using namespace constraint_forms_detail;
  json names = json::array();
  for (int i = 0; i < kConstraintKindCount; ++i) names.push_back(sketch::constraint_kind_name(constraint_kind_at(i)));
  return names;
}

// Tries the kinds from index 0 upward and compares whole names, so a name that differs only in
// case runs through all 26 and ends as nullopt.
std::optional<sketch::ConstraintKind> read_constraint_kind(std::string_view name) {
  using namespace constraint_forms_detail;
  for (int i = 0; i < kConstraintKindCount; ++i) {
    if (sketch::constraint_kind_name(constraint_kind_at(i)) == name) return constraint_kind_at(i);
  }
  return std::nullopt;
}

// Only `curve` must be sent. A reference of just {"curve": "cu:1.0"} means that curve's start, so
// a circle's center has to be asked for by name.
PointRefMembers::PointRefMembers()
    : curve{"curve", "Sketch curve entity ID, e.g. \"cu:1.0\".", {.required = true}},
      point{"point",
            "Which point. A point curve has start only; a line has start and end; a circle has center; an arc has all "
            "three.",
            {.fallback = "start", .choices = {"start", "end", "center"}}} {}

// The schema is assembled from the member fields themselves, so a change to a field's words or
// choices shows up here without a second edit.
json point_ref_schema(std::string description) {
  const PointRefMembers& members = argument_fields<PointRefMembers>();
  return object_schema(std::move(description), {members.curve, members.point});
}

// The list limits are the widest that any kind takes: three points for symmetric's three-point
// form, two curves for tangent or angle. The count that fits a particular `type` is not expressed
// by these limits. `value` stays optional because constraints that are not dimensions refuse it.
ConstraintMembers::ConstraintMembers()
    : type{"type", "The kind of constraint or dimension.",
           {.choices = constraint_kinds().get<std::vector<std::string>>(), .required = true}},
      points{"points",
             {{"type", "array"},
              {"items", point_ref_schema("One of a curve's points.")},
              {"maxItems", 3},
              {"description", "Point operands, in order."}}},
      curves{"curves", "Curve operands, in order. Sketch curve entity IDs.", false, {.max_items = 2}},
      value{"value",
            coordinate_schema(
                "The dimension's value: millimetres for distance, radius, diameter (the whole diameter in both of its "
                "forms, not the half-distance the axis form measures), minorRadius, majorRadius, lockX and lockY, and "
                "**degrees** for angle \u2014 measured from the first line's direction to the second's, "
                "counter-clockwise, or from the sketch's +X axis when only one line is named. Required on a driving "
                "dimension and refused on anything that is not a dimension. majorRadius is driven only, because an "
                "ellipse's major radius is derived from what is stored. offset is the one signed dimension, "
                "sketch.offset's own distance: positive to the left of the source curve's direction of travel, so a "
                "positive offset of a circle or an arc names a smaller one; zero is refused on a driving offset."),
            false},
      driving{"driving",
              "False makes this a reference dimension: it measures the sketch and never moves it, and its value comes "
              "back in `measurements` rather than being applied.",
              true} {}

json constraint_schema() {
  const ConstraintMembers& members = argument_fields<ConstraintMembers>();
  return object_schema(
      "One constraint. `points` and `curves` carry its operands; how many of each depends on `type`, and a wrong "
      "count is refused with the counts named. Four kinds take either of two shapes: tangent takes two curves, or two "
      "of their points, which makes the curves share a tangent direction there but does not join them - pair it with "
      "a coincident, as the built-in shapes do; symmetric takes two points and the line they mirror across, or three "
      "points, the first two mirrored through the third; diameter takes a circle or arc, or a point and a centerline "
      "(a turned part's diameter across its axis), and refuses an ordinary line by name; angle takes two lines, or "
      "one line, whose angle is then its bearing from the sketch's +X axis. curvature joins two curve ends with a "
      "shared signed curvature (with coincident and point-form tangent, a G2 join), at least one side a spline of "
      "degree 2 or more.",
      {members.type, members.points, members.curves, members.value, members.driving});
}

// The sketch's number is part of the id, so constraint 7 of sketch 3 reads "cn:3.7" and cannot be
// confused with constraint 7 of another sketch. The text is made from the two numbers alone,
// without looking the constraint up, so it also works for one that has already been removed.
std::string constraint_id_text(const sketch::Sketch& sketch, std::uint64_t number) {
  return doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::sketch_constraint, sketch.number, number));
}

// Operands keep their stored order, which carries meaning: an angle is measured from the first
// line to the second, and symmetric mirrors its first two points.
json constraint_to_json(const sketch::Sketch& sketch, const sketch::SketchConstraint& constraint) {
  json points = json::array();
  for (const sketch::PointRef& point : constraint.points) {
    points.push_back({{"curve", sketch::curve_id(sketch, point.curve)},
                      {"point", sketch::point_selector_name(point.which)}});
  }
  json curves = json::array();
  for (const std::uint64_t curve : constraint.curves) curves.push_back(sketch::curve_id(sketch, curve));
  json out = {{"id", constraint_id_text(sketch, constraint.number)},
              {"type", sketch::constraint_kind_name(constraint.kind)},
              {"points", std::move(points)},
              {"curves", std::move(curves)},
              {"driving", constraint.driving}};
  // A stored angle of pi/2 goes out as 90, while a distance of 12.5 goes out as 12.5. `driving`
  // plays no part in this test, so a reference dimension reports its stored value too.
  if (sketch::is_dimensional_constraint(constraint.kind)) {
    out["value"] = sketch::is_angular(constraint.kind) ? constraint.value * kDegreesPerRadian : constraint.value;
  }
  if (!constraint.expression.empty()) out["expression"] = constraint.expression;
  return out;
}

// Null and an empty array are different answers: null means there is no solve result to report,
// while [] means a recorded result that lists no conflicts.
json conflicting_to_json(const sketch::Sketch& sketch) {
  if (!sketch.conflicting) return nullptr;
  json ids = json::array();
  for (const std::uint64_t number : *sketch.conflicting) ids.push_back(constraint_id_text(sketch, number));
  return ids;
}

// In sketch 1, a constraint on curve 4 with points on curves 4 and 7 gives cu:1.4 and then cu:1.7.
std::vector<std::string> constraint_entity_ids(const sketch::Sketch& sketch, const sketch::SketchConstraint& constraint) {
  std::vector<std::string> ids;
  const auto name_curve = [&](std::uint64_t curve) {
    // A constraint can be refused because it names a curve the sketch does not hold; such a curve
    // is left out, so the curve ids listed all exist.
    if (!sketch.find_curve(curve)) return;
    std::string id = sketch::curve_id(sketch, curve);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  };
  for (const std::uint64_t curve : constraint.curves) name_curve(curve);
  for (const sketch::PointRef& point : constraint.points) name_curve(point.curve);
  // Guarantees the caller at least one entity to attach the refusal to.
  if (ids.empty()) ids.push_back(sketch::sketch_id_text(sketch));
  return ids;
}

}  // namespace kelvo::bus
