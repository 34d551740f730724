// sketch.reattach: a sketch re-pointed at another base plane, planar face or construction plane.
// The drawing travels rigidly with its plane: curves keep their 2-D coordinates, numbers and
// constraints, and only the support with its frame changes.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "feature/support_equality.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace sketch_reattach_detail {

// Handed to resolve_support as the advice to give when the face named is not planar, so the
// sentence fits this command.
constexpr MessageTemplate reattach_on_curved_face_hint{
    "support_curved_face.sketch_reattach",
    "A sketch needs a planar face; pick a flat one, or reattach it to a base plane."};

// `support` is one member but three arguments: the schema below lists its plane, construction
// plane and face separately, and resolve_support reads them from the call.
struct SketchReattachArguments {
  TextField sketch_id = sketch_id_field();
  SupportFields support{"reattach the sketch to"};
  SchemaField group{"group", group_schema()};
};

// "Reattach Sketch1 to plane XZ", "... to face fc:1.5", "... to construction plane pl:2".
std::string reattach_label(const sketch::Sketch& sketch, const sketch::Support& support) {
  std::string label = "Reattach " + sketch.name + " to ";
  // The kind selects which member of the support is read: 0 the base plane, 1 the face, 2 the
  // construction plane.
  switch (support.kind) {
    case 0:
      return label + "plane " + std::string(sketch::base_plane_name(support.plane));
    case 1:
      return label + "face " + support.face;
    case 2:
      return label + "construction plane " + support.construction_plane;
    default:
      return label;
  }
}

// Shared by the changed and the unchanged answer, so both describe the support with the same
// fields.
void add_support_fields(json& result, const doc::Document& document, const sketch::Support& support) {
  support_to_json(result, support);
  add_support_issue(result, document, support);
}

Outcome reattach(Context& context) {
  SketchEdit edit;
  if (std::optional<Outcome> refused = begin_sketch_edit(context, edit)) return std::move(*refused);
  sketch::Sketch& sketch = *edit.copy;
  sketch::Support support;
  Outcome refusal;
  // Fills either `support` or `refusal`. The new support is built apart from the sketch, so a
  // refusal leaves the sketch's own support as it was.
  if (!resolve_support(*edit.document, context.args, "A sketch", reattach_on_curved_face_hint, support, refusal)) {
    return refusal;
  }
  json result = {{"sketchId", sketch::sketch_id_text(sketch)}, {"name", sketch.name}};
  // Compared before anything is assigned; afterwards the old support would be gone and a call that
  // changes nothing could not be told apart.
  if (feature::support_equal(sketch.support, support)) {
    add_support_fields(result, *edit.document, sketch.support);
    Outcome unchanged = Outcome::success(std::move(result));
    // The sketch already lies there: nothing to undo, so nothing joins the timeline either.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // Has to be built before the next statement, which moves the support out and may leave its face
  // and construction plane texts empty.
  const std::string label = reattach_label(sketch, support);
  // The frame lies inside the support, so this one assignment moves the whole drawing. The curves
  // hold 2-D coordinates and need no change.
  sketch.support = std::move(support);
  // When storing fails, the answer is whatever lookup_sketch gives for this ID.
  if (!store_sketch_edit(context, edit, label)) return lookup_sketch(edit.sketch_id);
  // Looked up again because the edit was made on a copy. The result and the event then describe
  // the sketch as the document holds it.
  const sketch::Sketch* stored = edit.document->find(doc::parse_number<doc::SketchNumber>(edit.sketch_id));
  if (!stored) return lookup_sketch(edit.sketch_id);
  add_support_fields(result, *edit.document, stored->support);
  return Outcome::success(std::move(result), {sketch_changed_event(*stored)});
}

}  // namespace sketch_reattach_detail

CommandDef sketch_reattach() {
  using namespace sketch_reattach_detail;
  const SketchReattachArguments& fields = argument_fields<SketchReattachArguments>();
  return {
      .name = "sketch.reattach",
      .summary = "Re-point a sketch at another base plane, planar face or construction plane. This is the repair for a "
                 "sketch whose supportIssue says its face was split or consumed: pass one of the candidates it names. "
                 "The drawing travels rigidly to the new support: nothing is re-fitted and nothing is renumbered, so "
                 "every curve, constraint and ID it holds is kept. Re-pointing at the support the sketch already has "
                 "changes nothing and records no history step.",
      .schema = object_schema({fields.sketch_id, fields.support.plane, fields.support.construction_plane,
                               fields.support.face, fields.group}),
      .handler = reattach,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
