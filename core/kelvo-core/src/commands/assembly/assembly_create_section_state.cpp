// assembly.create_section_state: a named cutting plane saved with the document. Nothing is cut and
// no undo step is made; the call is kept in the document's recipe, which is how a state is saved.
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "display_state_arguments.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace assembly_create_section_state_detail {

// Stores a cutting plane, given as a point and a normal, in the open document and answers with
// what was stored. The command definition and the handler both take their fields from
// CreateSectionArguments, so the published keys are the ones the handler reads by. Control runs
// straight through: find the document, check the plane, add the state, then reply and raise
// section.changed. Both refusals return before add_section_state is called, so a refused call adds
// nothing.
constexpr const char* kNormalDescription =
    "The direction pointing at the material to REMOVE - what is on this side of the plane is cut away, so the exposed "
    "face of what remains looks at a viewer standing in the removed half. Stored unit length whatever length you "
    "send. Negating it flips the cut; a zero vector is refused, because it names no side.";

// Name may be left out, and the handler then passes an empty string on to the document. Origin and
// normal reach the handler as raw JSON members and are checked there as a pair.
struct CreateSectionArguments {
  TextField name{"name",
                 "What to call it in the browser. Left out, it is named Section<n>. This is the name worth setting "
                 "when a document holds several - \"Through the bore\", \"Down the centreline\" - and doc.rename can "
                 "change it later."};
  SchemaField origin{"origin",
                     point3_schema_described(
                         "A point the cutting plane passes through, in millimetres along the document's own axes. This "
                         "is what a drag along the normal edits, and what a gesture that made the plane from a face "
                         "naturally has."),
                     true};
  SchemaField normal{"normal", point3_schema_described(kNormalDescription), true};
};

Outcome create_section_state(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  const CreateSectionArguments& fields = argument_fields<CreateSectionArguments>();
  // The result is a variant: either a finished refusal or the checked pair of vectors.
  auto plane =
      read_section_plane(member_of(fields.origin, context.args), member_of(fields.normal, context.args), false);
  // Has to come before the std::get below, which throws std::bad_variant_access when the variant
  // holds the refusal.
  if (Outcome* refusal = std::get_if<Outcome>(&plane)) return std::move(*refusal);
  // The pair holds the origin first and the normal second. Both are Vec3, so swapping the two
  // names would still compile and would save a different plane.
  const auto [origin, normal] = std::get<std::pair<Vec3, Vec3>>(plane);
  // No default name is made up here: an empty string goes in, and the reply below reads back
  // whatever name the state ended up with.
  const doc::SectionState& state = slot.document->add_section_state(
      fields.name.find(context.args).value_or(""), origin, normal);
  // Name and normal are read from the stored state, not from the arguments, because the two can
  // differ. The normal is kept at unit length, so a call that sends (0, 0, 5) is answered with (0,
  // 0, 1). The event carries only the ID.
  return Outcome::success({{"sectionState", id_text(state)}, {"name", state.name}, {"normal", vec3_json(state.normal)}},
                          {Event{"section.changed", {{"sectionStateId", id_text(state)}}}});
}

}  // namespace assembly_create_section_state_detail

// The schema list is written out by hand from the field objects, so a field added to the struct is
// not published until it is added here too.
CommandDef assembly_create_section_state() {
  using namespace assembly_create_section_state_detail;
  const CreateSectionArguments& fields = argument_fields<CreateSectionArguments>();
  return {
      .name = "assembly.create_section_state",
      .summary =
          "Save a named cutting plane through this model - a section view, the picture an engineer cuts to inspect a "
          "bore or a wall thickness. Nothing about the model changes: the cut is composed at draw time, so "
          "query.measure, query.tessellate and every export keep answering the whole part, and a state is a picture "
          "rather than an operation. Give one plane as a point on it and a normal - millimetres in the document's own "
          "axes - and material on the side the normal points to is cut away, so the exposed face of what remains "
          "looks at a viewer standing in the removed half. Negating the normal flips the cut; there is no flip flag. "
          "The plane is required: a section state with no plane would draw nothing and mean nothing, which is where "
          "this differs from an empty explode state. A document may hold as many states as you like - \"Through the "
          "bore\" beside \"Down the centreline\" - and nothing records which one is showing: that belongs to whoever "
          "is looking, exactly as a camera does. Saved with the file. Not undoable and not in the timeline: choosing "
          "a picture is not a modelling step, and a plane dragged twenty times must not become twenty features. The "
          "cut applies to the drawn model only - sketches, grids and marks are never cut, and it composes with an "
          "explode state: offsets first, then the plane cuts where the bodies are drawn.",
      .schema = object_schema({fields.name, fields.origin, fields.normal}),
      .handler = create_section_state,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
