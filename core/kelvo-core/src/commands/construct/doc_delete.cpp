// doc.delete: bodies, sketches and construction geometry in any mix, all or nothing, as one undo
// step. What was built from them stays; a body a saved picture shows is refused by the picture.
#include <algorithm>
#include <array>

#include "assembly/organisation_rules.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "construct_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_kind_phrases.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace doc_delete_detail {

using K = doc::EntityKind;

// A kind with a deletion of its own, or none: the sentence, and the hint that names the right way.
struct KindRefusal {
  // The key that kind_refusal searches by. A kind without a row gets other_kind, so a new row is
  // needed only where a more helpful hint exists.
  K kind;
  MessageTemplate message;
  MessageTemplate hint;
};

// Shared by the three picture kinds in the table below, so that they answer with the same words.
constexpr MessageTemplate saved_picture{"delete.saved_picture", "{id} is a saved picture, not geometry."};
constexpr MessageTemplate saved_picture_hint{
    "delete.saved_picture.hint", "assembly.delete_display_state removes an explode state, a section state or a named "
                                 "view."};

// The array size has to equal the number of rows. A larger number would still compile and add
// value-initialised rows, whose zero kind could match a real one and give a refusal without text.
constexpr std::array<KindRefusal, 8> kind_refusals{{
    {K::feature,
     {"delete.timeline_feature", "{id} is a timeline feature, and nothing deletes one."},
     {"delete.timeline_feature.hint",
      "feature.suppress takes it out of the rebuild and leaves it in the timeline, which is reversible; deleting the "
      "bodies it made is doc.delete with their IDs."}},
    {K::origin_plane,
     {"delete.base_plane", "{id} is a base plane, which every document has and none stores."},
     {"delete.base_plane.hint",
      "The three base planes are always there. Hide it instead (doc.set_visible with visible false), or delete the "
      "construction plane you made on it."}},
    {K::explode_state, saved_picture, saved_picture_hint},
    {K::section_state, saved_picture, saved_picture_hint},
    {K::named_view, saved_picture, saved_picture_hint},
    {K::folder,
     {"delete.folder", "{id} is a browser folder, not geometry."},
     {"delete.folder.hint",
      "doc.delete_folder removes it. Anything inside it is released to its auto-category home rather than deleted - "
      "deleting a folder never deletes a part."}},
    {K::timeline_group,
     {"delete.timeline_group", "{id} is a timeline group, not geometry."},
     {"delete.timeline_group.hint", "doc.delete_timeline_group removes it. The features inside it stay in the timeline."}},
    {K::drawing,
     {"delete.drawing", "{id} is a drawing, not geometry."},
     {"delete.drawing.hint", "drawing.delete removes it, and its sheets go with it in one undo."}},
}};
// The fallback for a kind with no row of its own, and for every id that has an owner. Its message
// is the one here with a {kind} placeholder, so refuse_entry adds that argument only when this
// entry is chosen.
constexpr KindRefusal other_kind{
    K::document,
    {"delete.kind_not_deleted", "{id} is {kind}, which is not deleted on its own."},
    {"delete.kind_not_deleted.hint",
     "doc.delete removes bodies (\"bd:1\"), sketches (\"sk:1\"), construction planes (\"pl:1\"), axes (\"ax:1\"), points "
     "(\"pt:1\") and coordinate systems (\"cs:1\"). Delete the one that owns it instead - a face, an edge and a curve "
     "belong to something, and sketch.delete removes a sketch's curves without removing the sketch."}};

// The kinds deleted here, each with its lookup, its unknown-id refusal and its change event.
struct Deletable {
  // A row ties together all that differs between deletable kinds: refuse_entry uses `exists` and
  // `unknown`, and delete_entities uses `event` and `payload_key` once the deletion is done.
  // Supporting another kind means filling in all of them.
  K kind;
  bool (*exists)(const doc::Document&, std::string_view);
  Outcome (*unknown)(std::string_view);
  const char* event;
  const char* payload_key;
};

// The lambdas capture nothing, which lets them convert to plain function pointers and the table be
// constexpr. Each one parses the id into the number type of its own kind before the lookup, so the
// type in a row must belong to the kind beside it. The size must match the rows here as well,
// because a spare row would hold null function pointers.
constexpr std::array<Deletable, 6> deletables{{
    {K::body, [](const doc::Document& d,
        std::string_view id) { return d.find(doc::parse_number<doc::BodyNumber>(id)) != nullptr; },
     unknown_body_requery_refusal, "geometry.changed", "bodyIds"},
    {K::sketch, [](const doc::Document& d,
        std::string_view id) { return d.find(doc::parse_number<doc::SketchNumber>(id)) != nullptr; },
     lookup_sketch, "sketch.changed", "sketchId"},
    {K::construction_plane, [](const doc::Document& d,
        std::string_view id) { return d.find(doc::parse_number<doc::PlaneNumber>(id)) != nullptr; },
     unknown_construction_plane_refusal, "plane.changed", "planeId"},
    {K::construction_axis, [](const doc::Document& d,
        std::string_view id) { return d.find(doc::parse_number<doc::AxisNumber>(id)) != nullptr; },
     unknown_construction_axis_refusal, "axis.changed", "axisId"},
    {K::construction_point, [](const doc::Document& d,
        std::string_view id) { return d.find(doc::parse_number<doc::PointNumber>(id)) != nullptr; },
     unknown_construction_point_refusal, "point.changed", "pointId"},
    {K::coordinate_system,
     [](const doc::Document& d,
         std::string_view id) { return d.find(doc::parse_number<doc::CoordinateSystemNumber>(id)) != nullptr; },
     unknown_coordinate_system_refusal, "coordinate_system.changed", "coordinateSystemId"},
}};

constexpr Refusal not_an_id{
    ErrorCode::invalid_argument, "delete.entities_not_entity_id", "`entities` holds {id}, which is not an entity ID.",
    "Name a body (\"bd:1\"), a sketch (\"sk:1\"), a construction plane (\"pl:1\"), an axis (\"ax:1\"), a point "
    "(\"pt:1\") or a coordinate system (\"cs:1\") by ID. query.tree lists every one this document holds."};
constexpr Refusal named_twice{ErrorCode::invalid_argument, "delete.entities_names_twice", "`entities` names {id} twice.",
                              "Name each entity at most once."};
// {holders} is filled with the text assembly::holders_text makes from the pictures found, so the
// caller can see which ones to change first.
constexpr Refusal held_by_picture{
    ErrorCode::invalid_argument, "delete.held_by_picture", "{id} is in {holders}.",
    "Deleting it would change what that saved picture shows without anybody being told. Take it out of there first, "
    "or delete the picture, then delete this."};
constexpr MessageTemplate gone_one_of{"entity.gone_one_of", "One of these entities is no longer in this document."};

// Returns a pointer into the static table, so it stays valid for the whole run; null means that
// doc.delete does not take this kind.
const Deletable* deletable(K kind) {
  const auto found = std::find_if(deletables.begin(), deletables.end(), [kind](const Deletable& d) { return d.kind == kind; });
  return found == deletables.end() ? nullptr : &*found;
}

// Returns a reference and not a copy, because refuse_entry compares the address with that of
// other_kind to tell whether the fallback was chosen.
const KindRefusal& kind_refusal(K kind) {
  const auto found =
      std::find_if(kind_refusals.begin(), kind_refusals.end(), [kind](const KindRefusal& r) { return r.kind == kind; });
  return found == kind_refusals.end() ? other_kind : *found;
}

// The refusal of one entry, checked against the entries accepted before it; nothing when it may go.
struct DeletedEntry : AnyKind {
  // The second parameter is unnamed and unused, so the wording is the same whatever it carries.
  static Outcome malformed(const std::string& text, bool) { return Outcome::failure(not_an_id, {{"id", text}}); }
};

// The order of checks decides which refusal the caller gets: malformed id, kind not deleted here,
// unknown entity, named twice, held by a picture. An unknown body sent twice is therefore reported
// as unknown at its first mention.
std::optional<Outcome> refuse_entry(const doc::Document& document, const SentId& sent,
                                    const std::vector<std::string>& accepted) {
  // Has to come first: the lines below dereference sent.id without a test, relying on an entry
  // without a refusal having an id.
  if (sent.refusal) return *sent.refusal;
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& parsed = sent.id;
  // An id with an owner names a part of something else, so it never reaches the table, even if its
  // kind has a row there.
  const Deletable* kind = parsed->owner ? nullptr : deletable(parsed->kind);
  if (!kind) {
    // K::document has no row in kind_refusals, so an owned id falls through to other_kind here.
    // The next line picks the same entry for owned ids explicitly.
    const KindRefusal& refusal = kind_refusal(parsed->owner ? K::document : parsed->kind);
    const KindRefusal& worded = parsed->owner ? other_kind : refusal;
    json args = {{"id", text}};
    // Uses the kind from the id itself, not the K::document that stood in for the lookup, so an
    // owned id is still described as what it is.
    if (&worded == &other_kind) args["kind"] = kind_noun_payload(parsed->kind);
    // An entity that exists gets the explanation of why it is not deleted here; one that does not
    // is reported as unknown, with the same hint. For example, fd:9 in a document without that
    // folder gives unknown_entity and still points to doc.delete_folder. A document id skips the
    // existence test.
    if (parsed->kind == K::document || document.has_entity(text)) {
      return Outcome::failure(
          make_error_with_entities(ErrorCode::invalid_argument, worded.message, worded.hint, std::move(args), {text}));
    }
    return Outcome::failure(
        make_error_with_entities(ErrorCode::unknown_entity, no_entity_called, worded.hint, {{"id", text}}, {text}));
  }
  if (!kind->exists(document, text)) return kind->unknown(text);
  // Compares the text as sent with the entries accepted so far, so the second mention is the one
  // refused.
  if (std::find(accepted.begin(), accepted.end(), text) != accepted.end()) {
    return Outcome::failure(named_twice, {{"id", text}}, {text});
  }
  // Asked last, when the id is known to exist and to be new in this call. One picture that holds
  // it is enough to refuse the whole call.
  const std::vector<assembly::Holder> holders = assembly::pictures_showing_body(document, text);
  if (!holders.empty()) {
    return Outcome::failure(held_by_picture, {{"id", text}, {"holders", assembly::holders_text(holders)}}, {text});
  }
  return std::nullopt;
}

struct DeleteArguments {
  // Bounds the list to between 1 and 10000 ids in the schema. The handler still copes with an
  // empty or missing list by itself.
  IdsField<TextListField, DeletedEntry> entities{
      "entities",
      "What to delete: bodies (\"bd:1\"), sketches (\"sk:1\"), construction planes (\"pl:1\"), construction axes "
      "(\"ax:1\"), construction points (\"pt:1\") and coordinate systems (\"cs:1\"), in any mix. Each ID at most once. "
      "Either every one of them goes or none does. The three base planes cannot be deleted - hide them instead. A "
      "timeline feature cannot be deleted either; feature.suppress takes one out of the rebuild. Folders, timeline "
      "groups, drawings and saved pictures have delete commands of their own, and each refusal here names the right "
      "one.",
      true,
      {.min_items = 1, .max_items = 10000}};
  SchemaField group{"group", group_schema()};
};

// Works in two passes. The first checks every entry and changes nothing; then a single
// delete_entities call removes them all under one set of step options, which is what makes the mix
// one undo step. Events are built only after that call has succeeded.
Outcome delete_entities(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const DeleteArguments& fields = argument_fields<DeleteArguments>();
  const json* entities = fields.entities.find(context.args);
  std::vector<std::string> accepted;
  std::vector<doc::EntityKind> kinds;
  if (entities && entities->is_array()) {
    for (const json& entry : *entities) {
      SentId sent = fields.entities.read_entry(entry);
      // Passing the accepted ids is what allows a duplicate to be noticed. Returning here drops
      // the whole request, including the entries that had already passed.
      if (std::optional<Outcome> refusal = refuse_entry(document, sent, accepted)) return std::move(*refusal);
      // Only the text is moved out of `sent`; its id is still read on the next line. The two
      // vectors grow together, so index i means the same entity in both.
      accepted.push_back(std::move(sent.text));
      kinds.push_back(sent.id->kind);
    }
  }
  // Reached without the schema, an empty list is refused here as one that names nothing left.
  if (accepted.empty() || !document.delete_entities(accepted, context.step<doc::StepOptions>())) {
    // The deletion's result is used only as a yes or no, so it does not tell which entity was
    // missing. The message therefore says "one of these", and the error names just the first
    // accepted id.
    std::vector<std::string> first;
    // front() on an empty vector is undefined, and this branch is also taken for an empty list,
    // which then gives an error naming no entity.
    if (!accepted.empty()) first.push_back(accepted.front());
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, gone_one_of, entity_gone_hint,
                                                     json::object(), std::move(first)));
  }
  json bodies = json::array();
  std::vector<Event> events;
  // Bodies are collected into one event, while each other entity gets an event of its own in
  // request order.
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const std::string& id = accepted[i];
    // Never null here, because refuse_entry lets through only ids without an owner whose kind has
    // a row in the table.
    const Deletable& kind = *deletable(kinds[i]);
    if (kind.kind == K::body) {
      bodies.push_back(id);
    } else {
      events.push_back(Event{kind.event, {{kind.payload_key, id}}});
    }
  }
  // Inserted at the front, so the body event leads wherever the bodies stood in the request.
  // Deleting sk:1, bd:1 and bd:2 gives geometry.changed with both bodies, then sketch.changed for
  // sk:1.
  if (!bodies.empty()) events.insert(events.begin(), Event{"geometry.changed", {{"bodyIds", std::move(bodies)}}});
  return Outcome::success({{"deleted", accepted}}, std::move(events));
}

}  // namespace doc_delete_detail

CommandDef doc_delete() {
  using namespace doc_delete_detail;
  const DeleteArguments& fields = argument_fields<DeleteArguments>();
  return {
      .name = "doc.delete",
      .summary =
          "Delete bodies, sketches, construction planes, axes, points and coordinate systems - the modelling entities "
          "a person selects and presses Del on. One call is one undo, whatever the mix. What was built FROM the thing "
          "you delete stays: a rebuild replays the deletion after everything that used it, so deleting the sketch an "
          "extrude was made from keeps the extruded body and removes the sketch. The timeline keeps the feature that "
          "made a deleted body, having made something that later left; rolling the timeline back past the deletion "
          "brings the entity back. Deleting is refused where a saved picture would silently change what it shows - an "
          "explode state that offsets the body, a drawing view that draws it - and the refusal names it. Journaled, "
          "saved with the file, undoable, and it adds no timeline feature.",
      .schema = object_schema({fields.entities, fields.group}),
      .handler = delete_entities,
      .command_class = CommandClass::recorded,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
