// sketch.draw: curves and shapes added to a sketch in one batch, all of them or none.
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "constraint_forms.hpp"
#include "draw_entry_reading.hpp"
#include "draw_entry_schema.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace sketch_draw_detail {

// Adds one built curve to the sketch and returns the number the sketch gave it, which
// draw_into_sketch needs to resolve constraints. The parameters are positional, so each case must
// pass them in the order its builder laid them out: a circle uses p[0] to p[2], an arc p[0] to
// p[4]. A kind without a case of its own leaves the switch and is built as a spline.
std::uint64_t add_shape_curve(sketch::Sketch& sketch, const sketch::ShapeCurve& curve) {
  const auto& p = curve.params;
  switch (curve.kind) {
    case sketch::CurveKind::point:
      return sketch.add_point(p[0], p[1], curve.construction);
    case sketch::CurveKind::line:
      return sketch.add_line(p[0], p[1], p[2], p[3], curve.construction);
    case sketch::CurveKind::circle:
      return sketch.add_circle(p[0], p[1], p[2], curve.construction);
    case sketch::CurveKind::arc:
      return sketch.add_arc(p[0], p[1], p[2], p[3], p[4], curve.construction);
    case sketch::CurveKind::ellipse:
      return sketch.add_ellipse(p[0], p[1], p[2], p[3], p[4], curve.construction);
    default:
      break;
  }
  // A spline has no fixed parameter count. Its flat list is cut into poles, weights and knots
  // before the sketch can take it.
  std::vector<Vec2> poles;
  std::vector<double> weights;
  std::vector<double> knots;
  split_spline_parameters(curve, poles, weights, knots);
  // A shape curve may come without spline data. It is then added at degree 3, with the remaining
  // spline fields at their defaults.
  const sketch::SplineData data = curve.spline.value_or(sketch::SplineData{.degree = 3});
  return sketch.add_spline(poles, weights, knots, data.multiplicities, data.degree, data.periodic, curve.construction,
                           data.fit_points, data.fit_parameters, data.fit_tangents);
}

// The handler reads its arguments through these same fields that sketch_draw puts in the schema,
// so a renamed member changes both together.
struct SketchDrawArguments {
  TextField sketch_id{"sketchId", "The sketch to draw into, e.g. \"sk:1\".", {.required = true}};
  ListField curves{"curves",
                   "The curves and shapes to add, in order. `curveIds` comes back in creation order — one entry per "
                   "curve, which is more than one per shape — and `entities` maps them back to the request they came "
                   "from.",
                   draw_entry_schema(),
                   {.required = true}};
  // The handler never reads this one; it belongs to the undo step, which store_sketch_edit makes
  // from the context.
  SchemaField group{"group", group_schema()};
};

// Works on the copy in `edit` from start to finish and stores it once, after the last entry. Every
// early return therefore drops the copy with whatever earlier entries had added, which is what
// makes the batch all or nothing. A new step that can refuse must stay ahead of store_sketch_edit.
Outcome draw_into_sketch(Context& context) {
  SketchEdit edit;
  if (std::optional<Outcome> refusal = begin_sketch_edit(context, edit)) return std::move(*refusal);
  sketch::Sketch& sketch = *edit.copy;

  json curve_ids = json::array();
  json constraint_ids = json::array();
  json entities = json::array();
  const json& entries = argument_fields<SketchDrawArguments>().curves.list(context.args);
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    const json& entry = entries[static_cast<std::size_t>(i)];
    sketch::BuiltShape shape;
    // The entry is read against the copy as it stands now, with the curves of the entries before
    // it already in place.
    if (std::optional<Outcome> refusal = read_draw_entry(sketch, entry, i, shape)) return std::move(*refusal);
    // Maps the slots a shape's constraints use to curve numbers in the sketch. The shape's own
    // curves come first, in creation order, then the existing curves it refers to. With four new
    // curves and one referenced curve, slots 0 to 3 are the new ones and slot 4 is the referenced
    // one.
    std::vector<std::uint64_t> local;
    json entry_curves = json::array();
    json entry_constraints = json::array();
    for (const sketch::ShapeCurve& curve : shape.curves) {
      const std::uint64_t number = add_shape_curve(sketch, curve);
      local.push_back(number);
      entry_curves.push_back(sketch::curve_id(sketch, number));
      curve_ids.push_back(entry_curves.back());
    }
    // Must follow the loop above: appended any earlier, the referenced curves would shift the
    // slots of the new ones. They are left out of `entry_curves`, since this entry did not create
    // them.
    local.insert(local.end(), shape.referenced.begin(), shape.referenced.end());
    for (const sketch::ShapeConstraint& built : shape.constraints) {
      sketch::SketchConstraint constraint;
      constraint.kind = built.kind;
      // `at` checks the slot, so a shape naming a slot it does not have throws instead of tying
      // the constraint to some other curve.
      for (const sketch::ShapePoint& point : built.points) constraint.points.push_back({local.at(point.slot), point.which});
      for (const std::uint64_t curve : built.curves) constraint.curves.push_back(local.at(curve));
      constraint.value = built.value;
      constraint.driving = built.driving;
      std::uint64_t number = 0;
      const sketch::SketchError checked = sketch.add_constraint(std::move(constraint), number);
      // One rejected constraint ends the whole batch, including entries that were already
      // complete.
      if (!checked.code.empty()) return Outcome::failure(sketch_check_refusal(checked, {sketch::sketch_id_text(sketch)}));
      entry_constraints.push_back(constraint_id_text(sketch, number));
      constraint_ids.push_back(entry_constraints.back());
    }
    // `index` is the entry's place in the request. Moving the two arrays out is fine because their
    // IDs were also copied into the batch-wide lists as they were made.
    entities.push_back({{"index", i},
                        {"type", argument_fields<DrawEntryMembers>().type.find(entry).value_or("")},
                        {"curveIds", std::move(entry_curves)},
                        {"constraintIds", std::move(entry_constraints)}});
  }

  // The ID and the label are taken before storing, because store_sketch_edit moves the copy away
  // and `sketch` refers to that copy.
  const std::string id = sketch::sketch_id_text(sketch);
  // Only a count of exactly one takes the singular: one entry gives "Draw 1 shape in " and the
  // sketch name, three give "Draw 3 shapes in ".
  const std::string label = "Draw " + std::to_string(entries.size()) + (entries.size() == 1 ? " shape in " : " shapes in ") +
                            sketch.name;
  if (!store_sketch_edit(context, edit, label)) return lookup_sketch(edit.sketch_id);
  // The two counts below come from the stored sketch and cover all it holds, not just this batch:
  // two lines drawn into a sketch of five curves answer a `curveCount` of 7.
  const sketch::Sketch* stored = edit.document->find(doc::parse_number<doc::SketchNumber>(id));
  json result = {{"sketchId", id},
                 {"curveIds", std::move(curve_ids)},
                 {"constraintIds", std::move(constraint_ids)},
                 {"entities", std::move(entities)},
                 {"curveCount", stored ? stored->curves.size() : 0},
                 {"constraintCount", stored ? stored->constraints.size() : 0}};
  return Outcome::success(std::move(result), {Event{"sketch.changed", {{"sketchId", id}}}});
}

}  // namespace sketch_draw_detail

CommandDef sketch_draw() {
  using namespace sketch_draw_detail;
  const SketchDrawArguments& fields = argument_fields<SketchDrawArguments>();
  return {
      .name = "sketch.draw",
      .summary = "Add curves and shapes to a sketch, in one batch. Either every entry is added or none is. A shape — "
                 "rectangle, polygon, slot, text — becomes its curves plus the constraints that hold it that shape; "
                 "`entities` says which curves and constraints each entry produced.",
      .schema = object_schema({fields.sketch_id, fields.curves, fields.group}),
      .handler = draw_into_sketch,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
