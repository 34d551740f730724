// doc.set_material: what bodies are made of - a name, a density and an optional appearance - stored
// on each body by value, as one undo step.
#include <array>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "assigned_bodies.hpp"
#include "modelling/entity_names.hpp"
#include "modelling/change_events.hpp"
#include "document/document.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace doc_set_material_detail {

constexpr Refusal material_not_object{
    ErrorCode::invalid_argument, "materials.material_not_object", "`material` is not an object.",
    "Send '{\"name\": \"Mild steel\", \"density\": 7.85}' - a row from query.materials works verbatim - or null to "
    "clear the material these bodies carry."};
constexpr Refusal material_field_unknown{
    ErrorCode::invalid_argument, "materials.field_unknown",
    "`material` names `{key}`, which is not a field of a material.",
    "A material is a name, a density in g/cm3 and an optional appearance - exactly what a query.materials row "
    "carries. Its ref and source are read-only and are not stored."};
constexpr Refusal name_not_string{
    ErrorCode::invalid_argument, "materials.name_not_string", "`material.name` is missing or is not a string.",
    "Name the material as a person would read it - \"Mild steel\". The name is stored for disclosure only: nothing "
    "ever looks it up, so it need not match a query.materials row."};
// The limit is filled in from kMaterialNameMax when the refusal is raised, so the text here need
// not change with the constant.
constexpr Refusal name_too_long{ErrorCode::invalid_argument, "materials.name_too_long",
                                "`material.name` is {length} bytes long.",
                                "A material name is at most {maximum} bytes of UTF-8 - as many letters of plain "
                                "ASCII, fewer where a letter takes two bytes or more. It is a browser row and a BOM "
                                "cell, not a full description of the stock."};
constexpr Refusal name_not_storable{
    ErrorCode::invalid_argument, "materials.name_not_storable",
    "`material.name` is not a name a browser row could show.",
    "Send at least one character that is not a space, and no line breaks or other control characters."};
constexpr Refusal density_not_number{
    ErrorCode::invalid_argument, "materials.density_not_number", "`material.density` is missing or is not a number.",
    "Send the density in g/cm3 - steel 7.85, aluminium 2.70, ABS 1.04. query.materials lists every one this build "
    "knows. There is no default: a made-up density is worse than a missing one."};
constexpr Refusal density_not_positive{
    ErrorCode::invalid_argument, "materials.density_not_positive", "`material.density` is not greater than zero.",
    "A density is a positive number of grams per cubic centimetre. To say a body's material is unknown, send null in "
    "place of the whole material rather than a zero."};
constexpr Refusal appearance_not_object{
    ErrorCode::invalid_argument, "materials.appearance_not_object", "`material.appearance` is not an object.",
    "Send '{\"r\": 0.62, \"g\": 0.64, \"b\": 0.67}' - fractions between 0 and 1, the spelling every colour on this "
    "wire uses - or leave it out."};
constexpr Refusal channel_not_number{
    ErrorCode::invalid_argument, "materials.channel_not_number",
    "`material.appearance.{channel}` is missing or is not a number.",
    "An appearance is all three of r, g and b, each a fraction between 0 and 1. There is no hex string and no 0-255 "
    "spelling on this wire."};
// Kept apart from its hint, unlike the refusals above, because the hint is a constant defined
// elsewhere; Refusal::of joins the two below.
constexpr MessageTemplate channel_out_of_range_message{"materials.channel_out_of_range",
                                                       "`material.appearance.{channel}` is outside 0 to 1."};
constexpr Refusal channel_out_of_range =
    Refusal::of(ErrorCode::invalid_argument, channel_out_of_range_message, channel_out_of_range_hint);
// This and material_named_twice are not raised in this file: assign_material hands them to
// read_assigned_bodies, which fills in the id and the kind.
constexpr Refusal kind_no_material{
    ErrorCode::invalid_argument, "materials.kind_no_material", "{id} is {kind}, which is not made of anything on its own.",
    "Only bodies carry a material: density is a property of the stuff, so a face, an edge or a placement has none. "
    "Name the body that owns it - query.tree lists every one."};
constexpr Refusal material_named_twice{
    ErrorCode::invalid_argument, "materials.entities_named_twice", "`entities` names {id} twice.",
    "Name each body at most once. Setting one body's material twice in one call cannot mean two different things."};

// Tied to the limit on entity names, so the two move together. The argument's description spells
// the number out in its text and would have to be changed by hand.
constexpr std::size_t kMaterialNameMax = kEntityNameMax;
// A material object may carry a catalog row's provenance, which is read past and never stored.
constexpr std::array<std::string_view, 5> kMaterialKeys = {"appearance", "density", "name", "ref", "source"};

// A material, a refusal, or neither (the argument was null: clear the material).
struct MaterialArgument {
  // Never set together with refusal. A caller must look at refusal first, because an empty
  // material alone means "clear" and a refused argument leaves it empty too.
  std::optional<doc::Material> material;
  std::optional<Outcome> refusal;
};

// Leaves material empty and carries only the refusal. The args fill the placeholders of the
// message; refusals without any use the empty object.
MaterialArgument refused(const Refusal& refusal, json args = json::object()) {
  return {std::nullopt, Outcome::failure(refusal, std::move(args))};
}

// Steps in a fixed order; the first that fails is the refusal. Keys are visited in byte order.
MaterialArgument parse_material_argument(const json& value) {
  // Both members stay empty, which is the request to clear.
  if (value.is_null()) return {};
  if (!value.is_object()) return refused(material_not_object);
  // An unknown key is refused before any known field is looked at, so a misspelt optional field is
  // not silently dropped. With {"zinc": 1, "colour": 2} the refusal names "colour", the first in
  // byte order. Values under ref and source are not inspected.
  for (const auto& [key, member] : value.items()) {
    if (std::find(kMaterialKeys.begin(), kMaterialKeys.end(), key) == kMaterialKeys.end()) {
      return refused(material_field_unknown, {{"key", key}});
    }
  }
  const auto name = value.find("name");
  // A missing key and a value of the wrong type share one refusal, and the end test must come
  // first because the iterator cannot be dereferenced there.
  if (name == value.end() || !name->is_string()) return refused(name_not_string);
  doc::Material material;
  material.name = name->get<std::string>();
  // size() counts bytes, not letters, and a name of exactly the maximum passes. With the limit of
  // 120, 61 letters of two bytes each make 122 bytes and are refused.
  if (material.name.size() > kMaterialNameMax) {
    return refused(name_too_long, {{"length", material.name.size()}, {"maximum", kMaterialNameMax}});
  }
  // A material's name is shown where an entity's display name is, by the same rule.
  if (!name_is_storable(material.name)) return refused(name_not_storable);
  const auto density = value.find("density");
  // Whole numbers count as numbers too, so a density of 8 is accepted and read as 8.0.
  if (density == value.end() || !density->is_number()) return refused(density_not_number);
  material.density = density->get<double>();
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // together with zero and negative values.
  if (!(material.density > 0.0)) return refused(density_not_positive);
  // Leaving the key out is the way to send no appearance; an explicit null is found here and
  // refused as not being an object.
  if (const auto appearance = value.find("appearance"); appearance != value.end()) {
    if (!appearance->is_object()) return refused(appearance_not_object);
    doc::Colour colour;
    // Pairs each JSON key with the member it fills, so one loop body serves all three channels.
    // The order decides which is reported: if g and b are both wrong, the refusal names g.
    for (auto [channel, field] : {std::pair{"r", &doc::Colour::r}, std::pair{"g", &doc::Colour::g},
                                  std::pair{"b", &doc::Colour::b}}) {
      const auto found = appearance->find(channel);
      if (found == appearance->end() || !found->is_number()) return refused(channel_not_number, {{"channel", channel}});
      const double fraction = found->get<double>();
      // Both ends are allowed, so 0 and 1 pass while 1.01 and 255 are refused. The negated form
      // catches NaN as well.
      if (!(fraction >= 0.0 && fraction <= 1.0)) return refused(channel_out_of_range, {{"channel", channel}});
      colour.*field = fraction;
    }
    // Set only after all three channels have passed, so a material never carries a half-read
    // colour.
    material.appearance = colour;
  }
  return {std::move(material), std::nullopt};
}

// Entities and material are both required, group is not. Clearing therefore takes an explicit null
// and is not what a client gets by forgetting the argument.
struct DocSetMaterialArguments {
  TextListField entities = assigned_bodies_field(
      "Body IDs to assign or clear, e.g. [\"bd:1\"]. Bodies only: a face draws at its body's appearance and weighs "
      "nothing of its own.");
  SchemaField material{
      "material",
      {{"description",
        "The material, as {\"name\": \"Mild steel\", \"density\": 7.85} with an optional {\"appearance\": {\"r\", "
        "\"g\", \"b\"}} of fractions between 0 and 1 - a query.materials row works verbatim, its ref and source "
        "ignored. The name is at most 120 bytes of UTF-8 and is stored for disclosure only: nothing looks it up. The "
        "density is greater than zero, in g/cm3, stored exactly as sent. Send null to clear the material instead - "
        "there is no default, because an unknown alloy weighed as steel is worse than one that says it has no "
        "density."}},
      true};
  SchemaField group{"group", group_schema()};
};

Outcome assign_material(Context& context) {
  const DocSetMaterialArguments& fields = argument_fields<DocSetMaterialArguments>();
  // Dereferenced without a test of its own; the definition below sets needs_document for this
  // command.
  doc::Document& document = *context.document_slot().document;
  const json* sent = fields.material.find(context.args);
  // The material is judged before the list of bodies, so a call wrong in both is refused for its
  // material. json() is null, which the parser reads as a request to clear.
  MaterialArgument argument = parse_material_argument(sent ? *sent : json());
  if (argument.refusal) return std::move(*argument.refusal);

  std::vector<std::string> ids;
  if (const json* entities = fields.entities.find(context.args)) {
    // The two refusals go in by position, first the one for another kind of entity, then the one
    // for a repeated body. Nothing has been changed yet, so any refusal leaves the document as it
    // was.
    if (std::optional<Outcome> refusal =
            read_assigned_bodies(*entities, document, {kind_no_material, material_named_twice}, ids)) {
      return std::move(*refusal);
    }
  }
  // A body already holding what was sent is neither changed nor reported.
  std::vector<doc::MaterialChange> changes;
  // Holds the same ids as changes. It is kept separately because changes is moved into the
  // document before the event that names these bodies is built.
  json changed = json::array();
  for (const std::string& id : ids) {
    // The lookup is dereferenced directly because read_assigned_bodies has already found each of
    // these ids. Two empty optionals compare equal, so clearing a body that has no material counts
    // as no change. If bd:2 already holds the steel sent for bd:1, bd:2 and bd:3, changed lists
    // bd:1 and bd:3 while entities lists all three.
    if (document.find(doc::parse_number<doc::BodyNumber>(id))->material == argument.material) continue;
    changes.push_back({id, argument.material});
    changed.push_back(id);
  }
  // Built before the change is applied. It takes a copy of changed, which is still needed for the
  // event, and shows a cleared material as null.
  json result = {{"entities", ids},
                 {"material", argument.material ? doc::material_to_json(*argument.material) : json()},
                 {"changed", changed}};
  if (changes.empty()) {
    Outcome unchanged = Outcome::success(std::move(result));
    // Nothing happened, so nothing joins the timeline: a no-op must not read as an edit.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // The label of the undo step, such as "Assign Mild steel".
  const std::string label = argument.material ? "Assign " + argument.material->name : "Clear material";
  // All bodies go in one call, so one undo takes the whole assignment back. A false return means a
  // listed body was gone, and the prepared result is then dropped in favour of the refusal.
  if (!document.set_material(std::move(changes), context.step<doc::StepOptions>(label))) {
    return refuse_body_left();
  }
  // The event names only the bodies whose material changed, not every body in the request.
  return Outcome::success(std::move(result), {material_changed_event(changed.get<std::vector<std::string>>())});
}

}  // namespace doc_set_material_detail

// Registered as recorded and without readOnly, unlike the canvas queries, because it edits the
// document. The call that changes nothing opts out of the timeline by itself, through unrecorded.
CommandDef doc_set_material() {
  using namespace doc_set_material_detail;
  const DocSetMaterialArguments& fields = argument_fields<DocSetMaterialArguments>();
  return {
      .name = "doc.set_material",
      .summary =
          "Say what bodies are MADE OF - a name and a density in g/cm3, optionally the appearance that material came "
          "with. Send a query.materials row verbatim, or your own numbers; send null to clear. The numbers are stored "
          "on the body, never a reference to the library, so a saved model's mass can never change because a "
          "machine's material table did. Bodies only: density is a property of the stuff, and a face has none of its "
          "own. query.mass_properties uses what is assigned here, and query.tree discloses it, the appearance "
          "included; a body with no colour of its own draws in its material's. Undoable, and it changes no geometry "
          "- a material is never a shape.",
      .schema = object_schema({fields.entities, fields.material, fields.group}),
      .handler = assign_material,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
