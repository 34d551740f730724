// query.sketch: one sketch whole - support, frame, a page of curves and of constraints, the last
// solve and the first feature built from it.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "constraint_forms.hpp"
#include "sketch_description.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace query_sketch_detail {

// As in the other paged queries, start and limit apply to curves and constraints alike. With start
// 20, the reply begins at curve 20 and also at constraint 20, so the two pages are unrelated to
// each other by content.
struct QuerySketchArguments {
  TextField sketch_id = sketch_id_field();
  IntegerField limit = page_limit_field("Maximum entries from EACH list.");
  IntegerField start =
      page_start_field("Index into each list to start at. Resume from nextCurveIndex and nextConstraintIndex.");
};

// Builds the reply in two stages: a literal with the fields read straight from the sketch, then
// helpers that add the support, its issue and the consumers to the same object.
Outcome describe_sketch(Context& context) {
  const QuerySketchArguments& fields = argument_fields<QuerySketchArguments>();
  QueriedSketch found;
  // On refusal nothing has been read from found yet. The two references below rely on this return,
  // as they dereference its pointers unchecked.
  if (std::optional<Outcome> refusal = find_queried_sketch(context, fields.sketch_id, found)) return std::move(*refusal);
  const doc::Document& document = *found.document;
  const sketch::Sketch& sketch = *found.sketch;
  const PageRequest page = read_page_request(context.args, fields.start, fields.limit);

  // Kept apart per list, because a sketch can have many curves and few constraints or the reverse.
  std::optional<std::uint64_t> next_curve;
  std::optional<std::uint64_t> next_constraint;
  // Curves are described with the document at hand as well as the sketch, while constraints need
  // the sketch alone.
  json curves = fill_page(
      sketch.curves, page, [&](const sketch::SketchCurve& curve) { return curve_to_json(document, sketch, curve); },
      next_curve);
  json constraints = fill_page(
      sketch.constraints, page,
      [&](const sketch::SketchConstraint& constraint) { return constraint_to_json(sketch, constraint); },
      next_constraint);

  // The totals cover the whole sketch. Without a solve record dof is null, so a caller can tell an
  // unsolved sketch from one solved down to 0 degrees of freedom.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"name", sketch.name},
                 {"units", "mm"},
                 {"angleUnits", "degrees"},
                 {"curves", std::move(curves)},
                 {"curveTotal", sketch.curves.size()},
                 {"constraints", std::move(constraints)},
                 {"constraintTotal", sketch.constraints.size()},
                 {"solverAvailable", true},
                 {"dof", sketch.solve_record ? json(sketch.solve_record->dof) : json(nullptr)},
                 {"conflicting", conflicting_to_json(sketch)}};
  // This and the next two helpers write into result itself, so they have to follow the literal
  // above, which would otherwise replace what they added.
  support_to_json(result, sketch.support);
  add_support_issue(result, document, sketch.support);
  // Reads the ID back from result, so sketchId must already be set there. The call passes its own
  // string copy, which stays valid while the helper adds keys to the same object.
  add_sketch_consumers(result, context, result["sketchId"].get<std::string>());
  // Written only when curves remain, and likewise for constraints below. A caller goes on until
  // both keys are gone, and can ignore a list whose key is already missing.
  if (next_curve) result["nextCurveIndex"] = *next_curve;
  if (next_constraint) result["nextConstraintIndex"] = *next_constraint;
  return Outcome::success(std::move(result));
}

}  // namespace query_sketch_detail

CommandDef query_sketch() {
  using namespace query_sketch_detail;
  return {
      .name = "query.sketch",
      .summary =
          "Everything in one sketch: what it is drawn on, where that is in the model, its curves and its constraints. "
          "Curves and constraints page independently. `dof` is the degrees of freedom left at the last solve and each "
          "curve's `fullyConstrained` says whether the solver pinned it; both are null when nothing has solved the "
          "sketch since it last changed. `conflicting` names the constraints the last solve failed to satisfy "
          "together, whoever asked for the solve: empty when it settled, null when nothing has solved the sketch since "
          "it last changed. On a face sketch `supportIssue` is null while the stored face reference still resolves and "
          "otherwise names what became of the face. A driving dimension whose number came from an argument expression "
          "carries that text as `expression`, the parameter arithmetic its value is recomputed from on every rebuild; a "
          "typed number carries none. `firstConsumer` is the first feature built from the sketch (one whose arguments "
          "name the sketch, a profile or a curve of it), null when there is none, and `editedAfterConsumer` is true "
          "when the sketch was edited after that feature was made, since an edit reaches the feature only when it is "
          "made with the timeline rolled back to just before it (feature.set_rollback) and only while "
          "`editedAfterConsumer` is false.",
      .schema = [] {
        // The lambda is called on the spot, which lets the field lookup sit inside the
        // initialiser. The schema is therefore built while the command is being defined, not on
        // each request.
        const QuerySketchArguments& fields = argument_fields<QuerySketchArguments>();
        return object_schema({fields.sketch_id, fields.limit, fields.start});
      }(),
      .readOnly = true,
      .handler = describe_sketch,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
