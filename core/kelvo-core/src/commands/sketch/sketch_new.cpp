// sketch.new: an empty, named sketch on a base plane, a planar face or a construction plane.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace sketch_new_detail {

// Turns one request into a stored sketch with nothing drawn in it. create_sketch starts from a
// SketchDraft, fills in the support and the optional name, and hands the draft to the document,
// then builds the reply and the change event from the sketch the document holds. sketch_new binds
// that handler to its schema, and both take their argument names from the one SketchNewArguments.
constexpr MessageTemplate sketch_on_curved_face_hint{
    "support_curved_face.sketch_new", "A sketch needs a planar face; pick a flat one, or sketch on a base plane."};

struct SketchNewArguments {
  SupportFields support{"sketch on"};
  TextField name{"name", "Optional sketch name. Defaults to Sketch<n>."};
  SchemaField group{"group", group_schema()};
};

json sketch_new_schema() {
  const auto& fields = argument_fields<SketchNewArguments>();
  return object_schema(
      {fields.support.plane, fields.support.face, fields.support.construction_plane, fields.name, fields.group});
}

Outcome create_sketch(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  doc::SketchDraft draft = context.step<doc::SketchDraft>();
  Outcome refusal;
  // The support is settled before add_sketch runs, so a refusal here leaves the document without a
  // new sketch.
  if (!resolve_support(document, context.args, "A sketch", sketch_on_curved_face_hint, draft.support, refusal)) {
    return refusal;
  }
  // With no name sent, draft.name stays as the draft came.
  if (std::optional<std::string> name = argument_fields<SketchNewArguments>().name.find(context.args)) {
    draft.name = std::move(*name);
  }
  const std::uint64_t number = document.add_sketch(std::move(draft));
  // The draft has been moved from by now, so the reply reads the stored sketch, looked up by the
  // number add_sketch gave; the dereference counts on that number being found.
  const sketch::Sketch& sketch = *document.find(doc::SketchNumber{number});
  json result = {{"sketchId", sketch::sketch_id_text(sketch)}, {"name", sketch.name}};
  support_to_json(result, sketch.support);
  add_support_issue(result, document, sketch.support);
  return Outcome::success(std::move(result), {sketch_changed_event(sketch)});
}

}  // namespace sketch_new_detail

CommandDef sketch_new() {
  using namespace sketch_new_detail;
  return {
      .name = "sketch.new",
      .summary = "Create an empty sketch on a base plane, a planar face or a construction plane. Returns its ID; draw "
                 "into it with sketch.draw.",
      .schema = sketch_new_schema(),
      .handler = create_sketch,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
