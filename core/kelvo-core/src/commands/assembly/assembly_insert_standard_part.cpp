// assembly.insert_standard_part: a bought screw, nut, washer, heat-set insert or bearing, sized
// from the shipped hole table, built from a recipe of ordinary commands and placed as a component
// named by its designation. A designation already in the document is placed again, not made twice.
#include "assembly/standard_parts.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "component_frame/component_build.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::bus {
namespace assembly_insert_standard_part_detail {

// Builds a catalogue part from a recipe and places it, with the designation serving as the part's
// identity in the document. standard_part_plan turns the request into a name, steps and thread
// data; the name decides whether a component is reused, and the recipe comes from that component
// or from the plan. The bodies are then built, moved to the requested origin and filed as a
// further placement or as a new component. Both ways end in the same reply, and no refusal comes
// after the document has been changed.
constexpr MessageTemplate not_built{"assembly.standard_part.not_built", "{designation} could not be built: {failure}."};
constexpr MessageTemplate not_built_hint{
    "assembly.standard_part.not_built.hint",
    "This is a fault in Kelvo's standard-part recipe rather than in your document - report it with the standard, "
    "size and part you sent."};

// Used for each of the three axes; the limits are ten million millimetres, or 10 km, either way
// from zero.
json coordinate_schema() {
  return {{"type", "number"}, {"default", 0}, {"minimum", -10000000.0}, {"maximum", 10000000.0}};
}

// No coordinate is listed as required, so {"z": 5} is a valid origin, while a key other than x, y
// and z is turned down by additionalProperties.
json origin_schema() {
  const json coordinate = coordinate_schema();
  return {{"type", "object"},
          {"description",
           "Where the part seats, millimetres, Z-up: the point on its axis at the face that sits against the work. "
           "Defaults to the document origin."},
          {"properties", {{"x", coordinate}, {"y", coordinate}, {"z", coordinate}}},
          {"additionalProperties", false}};
}

// Length is not marked as required because only a screw has one. Whether it must be there or must
// not is left to standard_part_plan, which sees the part and the length together.
struct StandardPartArguments {
  TextField standard{"standard", "The fastener standard, e.g. \"iso_metric\" or \"ansi_inch\": an id from query.hole_standards.",
                     {.required = true}};
  TextField size{"size",
                 "The size row's id within that standard, e.g. \"M3\" or \"1/4\". Only rows that carry `hardware` in "
                 "query.hole_standards have parts.",
                 {.required = true}};
  TextField part{"part",
                 "Which part: a socket head cap screw (ISO 4762 / ASME B18.3), a hex nut (ISO 4032 / ASME B18.2.2 or "
                 "B18.6.3) or a plain washer (ISO 7089 / ASME B18.22.1) from a fastener standard; a heat-set insert "
                 "from heat_set_metric; a deep groove ball bearing (ISO 15) from bearing_deep_groove. A part asked of "
                 "the wrong kind of standard, or of a size that publishes no such part, is refused by name.",
                 {.choices = {"socketHeadCapScrew", "hexNut", "washer", "insert", "bearing"}, .required = true}};
  // The schema rules out zero and negative lengths only; whether a length is sold depends on the
  // size row, which the schema does not know.
  NumberField length{"length",
                     {{"type", "number"},
                      {"exclusiveMinimum", 0},
                      {"description",
                       "A screw's length in millimetres, under the head - REQUIRED for a screw and refused for a nut or "
                       "a washer. It must be one of the lengths sold for that size (the row's "
                       "socketHeadCapScrew.lengths); any other is refused naming the nearest sold lengths either "
                       "side."}},
                     false};
  SchemaField origin{"origin", origin_schema()};
  SchemaField group{"group", group_schema()};
};

// Shared by the three ways a build can come to nothing: no thread faces, a failed recipe and a
// recipe without bodies. The last reads like "ISO 4032 M3 could not be built: Its recipe made no
// geometry."
Outcome not_built_refusal(const std::string& designation, json failure) {
  return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, not_built, not_built_hint,
                                                   {{"designation", designation}, {"failure", std::move(failure)}}, {}));
}

Outcome insert_standard_part_handler(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;

  const StandardPartArguments& fields = argument_fields<StandardPartArguments>();
  assembly::StandardPartRequest request;
  request.standard = fields.standard.find(args).value_or(std::string());
  request.size = fields.size.find(args).value_or(std::string());
  request.part = fields.part.find(args).value_or(std::string());
  // Whether a length was sent is kept beside its value, so the plan can refuse one sent for a nut
  // and ask for one missing from a screw.
  request.length_sent = fields.length.present(args);
  request.length = fields.length.find(args);
  assembly::StandardPartPlan plan;
  // The plan is an output parameter and is used only once this call has returned no refusal.
  if (std::optional<assembly::AssemblyRefusal> refused = assembly::standard_part_plan(request, plan)) {
    return assembly_refusal(std::move(*refused));
  }
  const Vec3 origin = optional_point_argument(fields.origin, args);
  // The lookup is by designation, so "ISO 4762 M3 x 10" and the same screw at another length are
  // separate components. The pointer is null when the part is new, and every later choice between
  // reuse and insertion rests on it.
  const doc::Component* found = assembly::find_standard_part(document, plan.name);

  const Registry& registry = *context.registry;
  // A component already in the document is rebuilt from its own stored recipe, not from the plan's
  // steps.
  json steps = doc::recorded_json(found ? found->source : plan.steps);
  // Skipped for a found component, because its stored recipe already ends with the thread step
  // added below; running this again would thread the part twice.
  if (!found && plan.threaded()) {
    assembly::RecipeFailure failure;
    // The thread step has to name faces by ID, and the plan knows only a radius, so the faces are
    // looked up from the steps and that radius first.
    const std::vector<std::string> faces = find_thread_faces(steps, plan.threadRadius, context, registry, failure);
    if (faces.empty()) return not_built_refusal(plan.name, std::move(failure.message));
    // Appended last, since the faces it names come from the steps before it. It becomes part of
    // the recipe that the new component stores.
    steps.push_back(assembly::recipe_step("feature.thread", {{"faces", faces}, {"pitch", plan.pitch}}));
  }
  // Runs for a reused component as well, because each placement is filed with bodies of its own.
  assembly::ComponentBuild build = build_component_from_recipe(steps, plan.name, context, registry);
  if (build.failed()) return not_built_refusal(plan.name, doc::recorded_json(build.failure_details));
  if (build.bodies.empty()) {
    // The build reported no failure, so there are no details to pass on and a message is made
    // here.
    assembly::RecipeFailure failure;
    failure.set_message("assembly.standard_part.no_geometry", "Its recipe made no geometry");
    return not_built_refusal(plan.name, std::move(failure.message));
  }

  // Moves the built bodies and leaves the steps alone, so the stored recipe stays free of any one
  // placement's position and can serve the next. It comes before the filing, so a refused move
  // adds nothing to the document.
  if (std::optional<assembly::AssemblyRefusal> refused = assembly::move_to_origin(build.bodies, origin, plan.name)) {
    return assembly_refusal(std::move(*refused));
  }

  // One number ties together the bodies, the draft of either branch and the featureId in the
  // reply.
  const std::uint64_t feature = document.next_entity_number();
  for (doc::ResultBody& body : build.bodies) body.feature_number = feature;
  std::string component_id;
  std::string occurrence_id;
  std::vector<std::string> body_ids;
  // The first "ISO 4032 M3" takes the else branch and creates the component. The second finds it
  // by name and comes here, adding only a placement, and its reply says reused is true.
  if (found) {
    doc::PlacementDraft draft;
    draft.component = found->number;
    component_id = doc::id_text(*found);
    draft.bodies = std::move(build.bodies);
    draft.import = std::move(build.import);
    draft.feature = feature;
    draft.arguments = doc::recorded(args);
    // The step title tells the two cases apart in the timeline: "Place ISO 4032 M3" for a repeat,
    // "Insert ISO 4032 M3" for the first.
    draft.options = context.step<doc::StepOptions>("Place " + plan.name);
    doc::PlacedComponent placed = doc::place_component(document, std::move(draft));
    occurrence_id = entity_text(doc::EntityKind::occurrence, placed.occurrence);
    body_ids = std::move(placed.body_ids);
  } else {
    // The name set here is the one find_standard_part looks for on the next insert, and the source
    // is the recipe that insert will rebuild from, thread step included.
    doc::ComponentDraft draft;
    draft.name = plan.name;
    draft.source = doc::recorded(std::move(steps));
    draft.metadata.description = plan.name;
    draft.feature = feature;
    draft.arguments = doc::recorded(args);
    draft.options = context.step<doc::StepOptions>("Insert " + plan.name);
    doc::InsertedComponent inserted =
        doc::insert_component(document, std::move(draft), std::move(build.bodies), std::move(build.import));
    component_id = entity_text(doc::EntityKind::component, inserted.component);
    occurrence_id = entity_text(doc::EntityKind::occurrence, inserted.occurrence);
    body_ids = std::move(inserted.body_ids);
  }
  // Both branches fill the same three ID variables, so the reply has one shape, and `reused` is
  // what tells a caller whether componentId is new.
  return Outcome::success({{"componentId", component_id},
                           {"occurrenceId", occurrence_id},
                           {"featureId", entity_text(doc::EntityKind::feature, feature)},
                           {"bodyIds", body_ids},
                           {"designation", plan.name},
                           {"reused", found != nullptr}},
                          {Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", occurrence_id}}},
                           Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace assembly_insert_standard_part_detail

// The published fields are the ones the handler reads, and the schema list has to be extended by
// hand when the struct gains a field.
CommandDef assembly_insert_standard_part() {
  using namespace assembly_insert_standard_part_detail;
  const StandardPartArguments& fields = argument_fields<StandardPartArguments>();
  return {
      .name = "assembly.insert_standard_part",
      .summary =
          "Place a bought standard part - a socket head cap screw, a hex nut, a plain washer, a heat-set insert or a "
          "ball bearing - sized from the SAME row of the hole table that the hole wizard drills from, so the hole "
          "and the hardware always agree. The part arrives as a COMPONENT named by its designation (ISO 4762 M3 x "
          "10, ISO 4032 M3, ISO 7089 M3, ruthex RX-M3x5.7, 608 bearing), and a second insert of the same "
          "designation places another copy of that same component, so query.bom counts six screws on one row "
          "rather than six parts. It is built with its axis on +Z through `origin` and the face that seats against "
          "the work at that height. Threads are COSMETIC (feature.thread inside the part's own recipe, recorded and "
          "not cut) at the coarse pitch. Parts come from Kelvo's SHIPPED table only, never from a "
          "hole-standards.json of your own, so a document rebuilds the same part on every machine. One undo takes "
          "it back.",
      .schema = object_schema({fields.standard, fields.size, fields.part, fields.length, fields.origin, fields.group}),
      .handler = insert_standard_part_handler,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
