// doc.set_appearance: the colour somebody chose for bodies, faces and component placements, or its
// clearing, as one undo step whatever the mixture.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "construct_commands.hpp"
#include "display_entities.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "modelling/change_events.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace doc_set_appearance_detail {

// The hint offers null as well as an object because null is a valid value here: read_appearance
// takes it as a clear before it tests for an object.
constexpr Refusal not_object{ErrorCode::invalid_argument, "appearance.not_object", "`appearance` is not an object.",
                             "Send '{\"color\": {\"r\": 0.8, \"g\": 0.1, \"b\": 0.1}}' - fractions between 0 and 1 - "
                             "or null to clear the appearance these entities carry."};
// Unknown members are refused rather than ignored, so a misspelt key cannot pass as a successful
// call that did nothing with it.
constexpr Refusal field_unknown{
    ErrorCode::invalid_argument, "appearance.field_unknown",
    "`appearance` names `{key}`, which is not a field of an appearance.",
    "An appearance carries a color today - '{\"color\": {\"r\", \"g\", \"b\"}}'. More surface properties may be added "
    "later; nothing else is accepted now."};
constexpr Refusal color_not_object{
    ErrorCode::invalid_argument, "appearance.color_not_object", "`appearance.color` is missing or is not an object.",
    "Send '{\"color\": {\"r\": 0.8, \"g\": 0.1, \"b\": 0.1}}'. To say an entity has no appearance of its own, send null "
    "in place of the whole appearance rather than a colour - it then draws at whatever is under it."};
constexpr Refusal channel_not_number{
    ErrorCode::invalid_argument, "appearance.channel_not_number",
    "`appearance.color.{channel}` is missing or is not a number.",
    "A colour is all three of r, g and b, each a fraction between 0 and 1. There is no hex string and no 0-255 spelling "
    "on this wire."};
// Only the message stands here; read_appearance joins it with channel_out_of_range_hint and the
// error code when it builds the failure.
constexpr MessageTemplate channel_out_of_range{"appearance.channel_out_of_range",
                                               "`appearance.color.{channel}` is outside 0 to 1."};
constexpr Refusal channel_unknown{
    ErrorCode::invalid_argument, "appearance.channel_unknown",
    "`appearance.color` names `{key}`, which is not a colour channel.",
    "A colour on this wire is exactly r, g and b, each a fraction between 0 and 1. There is no alpha here - per-body "
    "transparency is doc.set_opacity."};
constexpr MessageTemplate not_an_id_hint{
    "appearance.entities_contains_entity_id.hint",
    "Name bodies, faces and component instances by ID, e.g. \"bd:1\", \"fc:1.4\" or \"oc:2\". query.tree lists every "
    "body this document holds, and every placement in its Placements folder."};
constexpr MessageTemplate unknown_face_hint{
    "entity.unknown_face.hint",
    "Re-query the tree (query.tree) or the mesh (query.tessellate, whose faceIds name every live face) - a face ID is "
    "consumed when an edit replaces the face."};
constexpr Refusal unknown_face = Refusal::of(ErrorCode::unknown_entity, doc::unknown_face_message, unknown_face_hint);
constexpr MessageTemplate unknown_placement_hint{
    "entity.unknown_component_placement.hint",
    "Re-query the tree (query.tree) - the Placements folder lists every placement, each naming the component it is of."};
constexpr Refusal unknown_placement =
    Refusal::of(ErrorCode::unknown_entity, unknown_placement_message, unknown_placement_hint);
// The three kinds named in the hint are the three branches read_entities accepts. A new branch
// there needs its kind added here.
constexpr Refusal kind_no_appearance{
    ErrorCode::invalid_argument, "appearance.kind_no_appearance", "{id} is {kind}, which has no appearance of its own.",
    "Bodies, faces and component instances carry an appearance. Name the body that owns it - query.tree lists every "
    "one."};
constexpr Refusal named_twice{
    ErrorCode::invalid_argument, "appearance.entities_named_twice", "`entities` names {id} twice.",
    "Name each body, face or placement at most once. Setting one entity's appearance twice in one call cannot mean two "
    "different things."};
// For the case where document.set_appearance returns false although read_entities found every
// entity. It names no id, because the document's answer does not say which one was missing.
constexpr MessageTemplate entity_left{"named_here_left.entity", "An entity named here left the document."};

// A colour, a clear (no colour) or the refusal.
struct AppearanceArgument {
  std::optional<doc::Colour> colour;
  // Test this before colour. A refused argument has an empty colour too, and an empty colour on
  // its own means clear.
  std::optional<Outcome> refusal;
};

AppearanceArgument refused(Outcome refusal) { return {std::nullopt, std::move(refusal)}; }

// Members are visited in byte order, so the first unknown one named is the first in that order.
// The channels are read before the colour's other members are looked at.
AppearanceArgument read_appearance(const json& value) {
  // Both members stay empty: no refusal and no colour, which set_appearance carries out as a
  // clear.
  if (value.is_null()) return {};
  if (!value.is_object()) return refused(Outcome::failure(not_object));
  // Runs before the colour is looked up so that the wrong key is the one reported. For {"colour":
  // {...}} the caller hears that `colour` is not a field, not merely that `color` is missing.
  for (const auto& [key, member] : value.items()) {
    if (key != "color") return refused(Outcome::failure(field_unknown, {{"key", key}}));
  }
  const auto color = value.find("color");
  // An empty object gets through the loop above and is refused here, so {} is not another way to
  // write null.
  if (color == value.end() || !color->is_object()) return refused(Outcome::failure(color_not_object));
  doc::Colour colour;
  // Each channel name is paired with a pointer to the member it fills, so the three share one set
  // of checks. They run in the order r, g, b and stop at the first bad one: {"r": 1, "a": 1} is
  // refused for the missing g, before a is looked at.
  for (auto [channel, field] :
       {std::pair{"r", &doc::Colour::r}, std::pair{"g", &doc::Colour::g}, std::pair{"b", &doc::Colour::b}}) {
    const auto found = color->find(channel);
    // Whole numbers count as numbers, so 1 is accepted and read as 1.0, while the string "1" is
    // refused.
    if (found == color->end() || !found->is_number()) {
      return refused(Outcome::failure(channel_not_number, {{"channel", channel}}));
    }
    const double fraction = found->get<double>();
    // Both ends are allowed: 0 and 1 pass, 1.2 and -0.1 do not. Written as a negated range so that
    // a NaN, for which every comparison is false, is refused too; testing for below 0 or above 1
    // would let it through.
    if (!(fraction >= 0.0 && fraction <= 1.0)) {
      return refused(Outcome::failure(make_error(ErrorCode::invalid_argument, channel_out_of_range,
                                                 channel_out_of_range_hint, {{"channel", channel}})));
    }
    colour.*field = fraction;
  }
  // All three channels are known to be good by now, so what is left to catch is an extra member.
  // {"r": 1, "g": 0, "b": 0, "a": 1} is refused here for a.
  for (const auto& [key, member] : color->items()) {
    if (key != "r" && key != "g" && key != "b") return refused(Outcome::failure(channel_unknown, {{"key", key}}));
  }
  return {colour, std::nullopt};
}

// Supplies the wording for an entry that is not an id. Kind and existence are left to
// read_entities, which has a separate sentence for each case.
struct PaintedEntity : AnyKind {
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, entities_not_id, not_an_id_hint,
                                                     {{"text", text}}, {text}));
  }
};
using PaintedEntities = IdsField<TextListField, PaintedEntity>;

// The ids in order, each once, each a body, face or placement the document holds, and their kinds.
std::optional<Outcome> read_entities(const doc::Document& document, const PaintedEntities& field, const json& entities,
                                     std::vector<std::string>& ids, std::vector<doc::EntityKind>& kinds) {
  // Fills ids and kinds side by side and stops at the first entry it refuses. It only reads the
  // document, so a bad third entry does not leave the first two painted.
  if (!entities.is_array()) return std::nullopt;
  for (const json& element : entities) {
    SentId sent = field.read_entry(element);
    // Must come before the id is used: the branches below dereference it unchecked and count on it
    // being set when there is no refusal.
    if (sent.refusal) return std::move(*sent.refusal);
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    if (id->kind == doc::EntityKind::body) {
      // A body is looked up by the number parsed out of its id; faces and placements are looked up
      // by the whole text.
      if (!document.find(doc::parse_number<doc::BodyNumber>(text))) return unknown_body_requery_refusal(text);
    } else if (id->kind == doc::EntityKind::face) {
      if (!document.has_entity(text)) return Outcome::failure(unknown_face, {{"id", text}}, {text});
    } else if (id->kind == doc::EntityKind::occurrence) {
      if (!document.has_entity(text)) return Outcome::failure(unknown_placement, {{"id", text}}, {text});
    } else {
      return refuse_kind_without(kind_no_appearance, id->kind, text);
    }
    // Comes after the existence test, so ["bd:9", "bd:9"] with no such body is reported as an
    // unknown body, not as a repeat. The search goes through all ids accepted so far, so its cost
    // grows with the square of the list's length.
    if (std::find(ids.begin(), ids.end(), text) != ids.end()) return Outcome::failure(named_twice, {{"id", text}}, {text});
    ids.push_back(text);
    // Pushed together with the id so that kinds[i] always belongs to ids[i]; set_appearance
    // indexes both with the same i.
    kinds.push_back(id->kind);
  }
  return std::nullopt;
}

// Gives the colour set on this very entity, or null if it has none; set_appearance reads null as
// already clear. The last line takes whatever is neither a face nor a placement to be a body,
// which holds because read_entities lets no other kind through.
const doc::Colour* own_appearance(const doc::Document& document, doc::EntityKind kind, const std::string& id) {
  if (kind == doc::EntityKind::face) return document.face_colour(id);
  if (kind == doc::EntityKind::occurrence) return document.placement_colour(id);
  return document.body_appearance(id);
}

struct DocSetAppearanceArguments {
  PaintedEntities entities = display_entities_field(
      "Body, face or component-instance IDs to paint or clear, e.g. [\"bd:1\", \"fc:1.4\", \"oc:2\"] - one call may "
      "mix "
      "all three, and it is one undo whatever the mixture. query.tessellate's faceIds name every live face of a body, "
      "index-aligned with faceTriangleCounts, and query.tree's Placements folder lists every placement.");
  SchemaField appearance{
      "appearance",
      {{"description",
        "The appearance, as {\"color\": {\"r\": 0.8, \"g\": 0.1, \"b\": 0.1}} - three fractions between 0 and 1 "
        "inclusive, stored exactly as sent. There is no hex string and no 0-255 spelling anywhere on this wire, and no "
        "alpha: transparency is doc.set_opacity. Send null to clear the appearance instead, which is not the same as "
        "painting something black - a cleared entity falls back to what is under it. More surface properties may be "
        "added to this object later."}},
      true};
  SchemaField group{"group", group_schema()};
};

// The appearance is read first, then the entities, then each entity's present colour is compared
// with the wanted one. Only those that differ go to the document, all in one call with one step,
// which is what makes a mixed list a single undo.
Outcome set_appearance(Context& context) {
  const DocSetAppearanceArguments& fields = argument_fields<DocSetAppearanceArguments>();
  doc::Document& document = *context.document_slot().document;
  const json* sent = fields.appearance.find(context.args);
  // An absent argument is passed on as a JSON null, which read_appearance treats as a clear.
  AppearanceArgument argument = read_appearance(sent ? *sent : json());
  if (argument.refusal) return std::move(*argument.refusal);
  std::vector<std::string> ids;
  std::vector<doc::EntityKind> kinds;
  if (const json* entities = fields.entities.find(context.args)) {
    if (std::optional<Outcome> refusal = read_entities(document, fields.entities, *entities, ids, kinds)) {
      return std::move(*refusal);
    }
  }
  std::vector<doc::AppearanceChange> changes;
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    const doc::Colour* current = own_appearance(document, kinds[i], id);
    // With a colour to set, an entity is the same only if it has its own colour and the two are
    // equal; with a clear, only if it has none. Painting {0.8, 0.1, 0.1} over that same colour is
    // skipped, but painting it on a face that merely shows its body's colour is a change, since
    // the face has none of its own.
    const bool same = argument.colour ? current && *current == *argument.colour : current == nullptr;
    if (same) continue;
    changes.push_back({id, argument.colour});
    // Kept apart from changes, which is moved into the document below, because the result and the
    // event still need the ids afterwards.
    changed.push_back(id);
  }
  // entities repeats everything that was named, changed only what differed. For two bodies of
  // which one is already red, a call to paint both red returns both in entities and one in
  // changed. A null appearance in the result stands for a clear.
  json result = {{"entities", ids},
                 {"appearance", argument.colour ? json{{"color", doc::colour_to_json(*argument.colour)}} : json()},
                 {"changed", changed}};
  // Also the path for an empty list of ids. Marking the outcome unrecorded keeps a call that
  // altered nothing out of the timeline.
  if (changes.empty()) {
    Outcome unchanged = Outcome::success(std::move(result));
    unchanged.unrecorded = true;
    return unchanged;
  }
  const char* label = argument.colour ? "Set appearance" : "Clear appearance";
  if (!document.set_appearance(std::move(changes), context.step<doc::StepOptions>(label))) {
    return Outcome::failure(make_error(ErrorCode::unknown_entity, entity_left, named_here_left_hint, json::object()));
  }
  // The event carries the changed ids only, so entities that already had the wanted look are not
  // announced.
  return Outcome::success(std::move(result), {appearance_changed_event(changed)});
}

}  // namespace doc_set_appearance_detail

// Uses the same argument fields as the handler, so the schema callers see and the reading in
// set_appearance cannot drift apart.
CommandDef doc_set_appearance() {
  using namespace doc_set_appearance_detail;
  const DocSetAppearanceArguments& fields = argument_fields<DocSetAppearanceArguments>();
  return {
      .name = "doc.set_appearance",
      .summary =
          "Say what bodies, faces and component instances LOOK like - a colour as r, g and b fractions between 0 and "
          "1. Send null to clear, and a cleared face draws at its body's colour, then its material's own look, then "
          "the default. This is what somebody CHOSE for this entity, which is a different fact from what the body is "
          "made of: painting a bracket red changes nothing about what it weighs, and doc.set_material is the other "
          "half. A placement's colour is that placement's own, so two copies of one part can differ. Undoable, and it "
          "changes no geometry - a colour is never a shape. For see-through use doc.set_opacity: there is no alpha "
          "here.",
      .schema = object_schema({fields.entities, fields.appearance, fields.group}),
      .handler = set_appearance,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
