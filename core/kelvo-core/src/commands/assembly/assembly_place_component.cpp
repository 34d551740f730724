// assembly.place_component: one more copy of a component already in the document, its bodies
// built again from the component's stored recipe, where that recipe builds them. The copies are
// one part by identity, not by shared shapes: editing one leaves the others alone.
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "component_frame/component_build.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::bus {
namespace assembly_place_component_detail {

constexpr Refusal component_required{
    ErrorCode::invalid_argument, "assembly_edit.component_required", "component is required.",
    "Name the component to place, e.g. \"cp:1\". query.tree lists every placement in the Placements folder, each "
    "naming the component it is of."};
constexpr Refusal unknown_component{
    ErrorCode::unknown_entity, "assembly_edit.component_document", "There is no component {id} in this document.",
    "query.tree lists every placement in the Placements folder, and each one names the cp: it is of. "
    "assembly.create_component makes a new one from bodies that are already here."};
// Used when the stored recipe is not an array or has no entries, which is found out before
// anything is built.
constexpr MessageTemplate no_content{"component_result.no_content", "{id} has no content, so there is nothing to place."};
// Used when the recipe did replay but left no bodies, unlike no_content, where there was nothing
// to replay.
constexpr MessageTemplate no_geometry{"component_result.no_geometry",
                                      "{id} produced no geometry, so there is nothing to place."};
constexpr MessageTemplate recreate_hint{
    "component_result.recreate.hint",
    "Re-create the component from the bodies you want in it with assembly.create_component."};
// {failure} takes the details recorded by the failed build, so the caller learns which step of the
// recipe stopped it.
constexpr Refusal replay_failed{
    ErrorCode::result_invalid, "assembly.place_component.replay_failed", "{id} could not be placed: {failure}.",
    "The component's stored recipe did not replay. Re-create it from the bodies you want in it with "
    "assembly.create_component."};

// Tells the component field how to look up an ID and what to answer when nothing is found. The ID
// is parsed to a component number first, and the document is searched by that number.
struct PlacedComponent {
  static const doc::Component* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::ComponentNumber>(id));
  }
  static Outcome unknown(std::string_view id) {
    const std::string text(id);
    return Outcome::failure(unknown_component, {{"id", text}}, {text});
  }
};

struct PlaceArguments {
  IdField<doc::Component, PlacedComponent> component{
      "component", "The component to place again, e.g. \"cp:1\" - not a placement's oc: id."};
};

// Shared by the two cases where the component itself gives nothing to place. Both messages take
// {id}, and both carry the hint to create the component again.
Outcome result_invalid(const MessageTemplate& message, const std::string& id) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::result_invalid, message, recreate_hint, {{"id", id}}, {id}));
}


// The component's recipe is built into new bodies first, and the document is changed only by
// doc::place_component near the end, so a refusal on the way adds no placement.
Outcome place_component(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const PlaceArguments& fields = argument_fields<PlaceArguments>();
  // Presence is tested first so that a missing argument gets its own message instead of being
  // looked up as an ID.
  if (!fields.component.present(args)) return Outcome::failure(component_required);
  const std::string id = fields.component.text(args);
  const Found<doc::Component> found = fields.component.resolve(document, args);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Component* component = found.record;
  const json& recipe = doc::recorded_json(component->source);
  // Stopping here keeps an empty recipe from reaching the build, where it would come out as a
  // component without geometry and hide the real reason.
  if (!recipe.is_array() || recipe.empty()) return result_invalid(no_content, id);

  assembly::ComponentBuild build = cached_component_build(recipe, component->name, context, *context.registry);
  // Failure is tested before the bodies are counted. A failed build may have no bodies either, and
  // in the other order it would be reported as no_geometry, with its failure details lost.
  if (build.failed()) return Outcome::failure(replay_failed, {{"id", id}, {"failure", doc::recorded_json(build.failure_details)}}, {id});
  if (build.bodies.empty()) return result_invalid(no_geometry, id);

  doc::PlacementDraft draft;
  // The draft refers to the component already in the document by its number. No new component is
  // made, which is what keeps the copies one part by identity.
  draft.component = component->number;
  draft.feature = document.next_entity_number();
  // draft.feature has to be set before this loop, and the loop has to run before build.bodies is
  // moved into the draft on the next statement.
  for (doc::ResultBody& body : build.bodies) body.feature_number = draft.feature;
  draft.bodies = std::move(build.bodies);
  draft.import = std::move(build.import);
  draft.arguments = doc::recorded(args);
  draft.options = context.step<doc::StepOptions>("Place " + component->name);
  // The group is cleared so that the placement stands as an undo step of its own, even when the
  // options taken from the context carry a group.
  draft.options.group.clear();
  // Copied out because the draft is moved into doc::place_component, while the reply still needs
  // the number afterwards.
  const std::uint64_t feature = draft.feature;
  const doc::PlacedComponent placed = doc::place_component(document, std::move(draft));

  const std::string occurrence = entity_text(doc::EntityKind::occurrence, placed.occurrence);
  // The reply gives no componentId, since the caller sent it; the component.changed event does
  // carry it, for listeners that did not see the call.
  json result = {{"occurrenceId", occurrence},
                 {"featureId", entity_text(doc::EntityKind::feature, feature)},
                 {"bodyIds", placed.body_ids},
                 {"faceIds", face_ids_of(document, placed.body_ids)}};
  return Outcome::success(std::move(result),
                          {Event{"component.changed", {{"componentId", id}, {"occurrenceId", occurrence}}},
                           Event{"geometry.changed", {{"bodyIds", placed.body_ids}}}});
}

}  // namespace assembly_place_component_detail

// Takes one argument, the component. No position can be sent: the copy lands where the recipe
// builds it and is moved in a separate step, as the summary tells the caller.
CommandDef assembly_place_component() {
  using namespace assembly_place_component_detail;
  const PlaceArguments& fields = argument_fields<PlaceArguments>();
  return {
      .name = "assembly.place_component",
      .summary =
          "Put down one more copy of a component that is already in this document. The new placement gets bodies of "
          "its own, rebuilt from the component's recipe, so editing one copy leaves the others alone; they stay one "
          "part by identity (the same cp:). It arrives exactly where the recipe builds the bodies - on top of the "
          "first copy unless that was moved - so move it afterwards with feature.move on the occurrenceId it "
          "returns. A component that is itself an assembly brings its nested placements along. One undo step, "
          "\"Place <name>\".",
      .schema = object_schema({fields.component}),
      .handler = place_component,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
