// doc.rename: a new display name for one entity, as one undo step. Names are labels only: no
// reference uses them, so a rename breaks nothing.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "construct_commands.hpp"
#include "modelling/entity_names.hpp"
#include "display_entities.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace doc_rename_detail {

// Paired with entity_argument_not_id when the text sent does not read as an id at all. A
// well-formed id of the wrong kind gets rename_no_name or one of the two more specific refusals
// below.
constexpr MessageTemplate rename_not_an_id_hint{
    "metadata.entity_not_entity_id.hint_2",
    "Name a body, a sketch, a construction plane, a construction axis, a construction point, a coordinate system, a "
    "reference mesh, a canvas or a component by ID. query.tree lists every one this document holds."};
// Separate from rename_no_name because a document does have a name: it comes from the file, so the
// hint sends the caller to doc.save rather than to some owning entity.
constexpr Refusal rename_document{
    ErrorCode::invalid_argument, "sketch.document_named_file_doc",
    "{id} is a document. It is named by its file - doc.save and doc.open give it the file's name - and doc.rename "
    "cannot change it.",
    "Save it under the name you want (doc.save with a new path): the document takes the new file's name at once, and "
    "keeps it when that file is opened."};
constexpr Refusal rename_base_plane{
    ErrorCode::invalid_argument, "sketch.base_plane_named_axes",
    "{id} is a base plane, which is named for the axes it lies in.",
    "The three base planes are always XY, XZ and YZ. Make a construction plane (construct.plane) if you want one you "
    "can name."};
constexpr Refusal rename_no_name{
    ErrorCode::invalid_argument, "sketch.kind_no_name", "{id} is {kind}, which has no name of its own.",
    "Only bodies, sketches, construction planes, construction axes, construction points, coordinate systems, reference "
    "meshes, canvases, components, joints, rigid groups, explode states, section states, named views, browser folders, "
    "timeline groups, drawings and drawing sheets can be renamed. Name the one that owns it instead - a component "
    "placement reads the name of the component it is of."};
constexpr Refusal name_too_long{
    ErrorCode::invalid_argument, "sketch.name_characters_long",
    "`name` is {count} characters long.",
    "A display name is at most {kEntityNameMax} characters. Put the detail in a description, not in the name."};
constexpr Refusal name_unreadable{
    ErrorCode::invalid_argument, "sketch.name_display_name_person",
    "`name` is not a display name a person could read.",
    "Send at least one character that is not a space, and no line breaks or other control characters."};
// The answer when document.rename itself returns false, which is after refuse_unrenamable has
// already let the entity through.
constexpr Refusal rename_vanished = Refusal::of(ErrorCode::invalid_argument, unknown_entity_message, entity_gone_hint);

// This is an allow-list. A kind not named here, including one added to the enum later, falls to
// the default and is refused until somebody adds it. The document and the base planes fall there
// too, but refuse_unrenamable answers those two earlier with sentences of their own.
bool renamable(doc::EntityKind kind) {
  using K = doc::EntityKind;
  switch (kind) {
    case K::body:
    case K::sketch:
    case K::construction_plane:
    case K::construction_axis:
    case K::construction_point:
    case K::coordinate_system:
    case K::reference_mesh:
    case K::canvas:
    case K::component:
    case K::joint:
    case K::rigid_group:
    case K::explode_state:
    case K::section_state:
    case K::folder:
    case K::named_view:
    case K::timeline_group:
    case K::drawing:
    case K::sheet:
    case K::drawing_view:
      return true;
    default:
      return false;
  }
}

// The id is handed over twice: once to fill {id} in the message, and once as the list of entities
// the failure concerns.
Outcome refuse_rename_of(const Refusal& refusal, const std::string& id) {
  return Outcome::failure(refusal, {{"id", id}}, {id});
}

// For a message and hint that are not joined in a Refusal. A Refusal brings its own error code, so
// this overload has to supply one, and uses invalid_argument.
Outcome refuse_rename_of(const MessageTemplate& message, const MessageTemplate& hint, const std::string& id) {
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, message, hint, {{"id", id}}, {id}));
}

// Supplies the wording for text that is not an id. Which kinds may be renamed is settled later, in
// refuse_unrenamable, so a face id such as "fc:1.4" is refused there by kind and not here as
// malformed.
struct RenamedEntity : AnyKind {
  static Outcome malformed(const std::string& text, bool) {
    return refuse_rename_of(entity_argument_not_id, rename_not_an_id_hint, text);
  }
};

// Gives the first reason the entity cannot be renamed, or nothing if it can.
std::optional<Outcome> refuse_unrenamable(const doc::Document& document, const SentId& sent) {
  // This has to stay first. The lines below dereference the parsed id without testing it, relying
  // on it being set whenever there is no refusal.
  if (sent.refusal) return *sent.refusal;
  const std::string& entity = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  // The document and base plane tests come before the general one because renamable is false for
  // both kinds. Behind it they would never be reached, and the caller would be told that these
  // have no name at all.
  if (id->kind == doc::EntityKind::document) return refuse_rename_of(rename_document, entity);
  if (id->kind == doc::EntityKind::origin_plane) return refuse_rename_of(rename_base_plane, entity);
  if (!renamable(id->kind)) return refuse_kind_without(rename_no_name, id->kind, entity);
  // Existence is looked at last, so an id of a kind that cannot be renamed is refused for its kind
  // whether or not the document holds it.
  return missing_entity_refusal(document, id->kind, entity);
}

std::optional<Outcome> refuse_unstorable_name(const std::string& name, const std::string& entity) {
  // The limit is inclusive: a name of exactly kEntityNameMax passes and one more is refused. An
  // empty name also passes this test and is left to name_is_storable.
  if (name.size() > kEntityNameMax) {
    return Outcome::failure(name_too_long, {{"count", name.size()}, {"kEntityNameMax", kEntityNameMax}}, {entity});
  }
  if (!name_is_storable(name)) {
    return Outcome::failure(name_unreadable, json::object(), {entity});
  }
  return std::nullopt;
}

// One set of fields serves both sides: doc_rename builds the schema from it and rename_entity
// reads the arguments through it, so a change here reaches both.
struct DocRenameArguments {
  EntityIdField<RenamedEntity> entity{
      "entity",
      "The entity to rename: a body (\"bd:1\"), a sketch (\"sk:1\"), a construction plane (\"pl:1\"), "
      "a construction axis (\"ax:1\"), a construction point (\"pt:1\"), a coordinate system "
      "(\"cs:1\"), a reference mesh (\"rm:1\"), a canvas (\"cv:1\"), a component (\"cp:1\"), a joint "
      "(\"jt:1\"), a rigid group (\"rg:1\"), an explode state (\"ex:1\"), a section state (\"sx:1\"), "
      "a named view (\"nv:1\"), a browser folder (\"fd:7\"), a timeline group (\"tg:1\"), a drawing "
      "(\"dw:1\") or a drawing sheet (\"sh:1\"). The three base planes cannot take another name: they "
      "are named for the axes they lie in. A face, an edge, a curve or a component placement "
      "(\"oc:1\") has no name of its own: a placement reads its component's name, while a joint, "
      "which has no definition to borrow one from, carries its own."};
  TextField name{"name",
                 "The new display name, 1 to 120 characters. Stored exactly as sent. It must contain at least one "
                 "character that is not a space, and no line breaks or other control characters.",
                 {.required = true}};
  // Listed so that the schema accepts it; rename_entity does not read this field itself.
  SchemaField group{"group", group_schema()};
};

// Both checks finish before anything is written, so a refused call leaves the document as it was.
// The path is then: compare with the current name, return early if they match, otherwise rename as
// one step and announce it with an event.
Outcome rename_entity(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const DocRenameArguments& fields = argument_fields<DocRenameArguments>();
  const SentId sent = fields.entity.read(context.args);
  const std::string& entity = sent.text;
  // A missing name becomes an empty one, so it goes through refuse_unstorable_name like any other
  // text.
  const std::string name = fields.name.find(context.args).value_or("");
  // The entity is judged before the name, so a call that has both wrong hears about the entity.
  if (std::optional<Outcome> refusal = refuse_unrenamable(document, sent)) return std::move(*refusal);
  if (std::optional<Outcome> refusal = refuse_unstorable_name(name, entity)) return std::move(*refusal);
  // Read before the rename, because both the comparison and the step's label need the old name.
  const std::optional<std::string> current = document.entity_name(entity);
  // Starts as unchanged, so the early return can send it as it is; only a rename that succeeded
  // sets changed to true.
  json result = {{"entity", entity}, {"name", name}, {"changed", false}};
  if (current && *current == name) {
    Outcome unchanged = Outcome::success(std::move(result));
    // Nothing happened, so nothing joins the timeline: a no-op must not read as an edit.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // The label names both ends, e.g. "Rename Bracket to Plate". An entity without a current name is
  // shown by its id instead: "Rename bd:1 to Plate".
  if (!document.rename(entity, name,
                       context.step<doc::StepOptions>("Rename " + current.value_or(entity) + " to " + name)))
    return refuse_rename_of(rename_vanished, entity);
  result["changed"] = true;
  // The event goes out only on this path, so listeners hear nothing about a refusal or about a
  // name that was already in place.
  return Outcome::success(std::move(result), {Event{"entity.renamed", {{"entityId", entity}, {"name", name}}}});
}

}  // namespace doc_rename_detail

// Ties the schema and the handler together. The summary repeats the rule callers rely on: names
// need not be unique, so rename_entity makes no search for another entity with the same name.
CommandDef doc_rename() {
  using namespace doc_rename_detail;
  const DocRenameArguments& fields = argument_fields<DocRenameArguments>();
  return {
      .name = "doc.rename",
      .summary =
          "Give a body, a sketch, a construction plane, a construction axis, a construction point, a coordinate system, "
          "a reference mesh, a canvas, a component, a joint, a rigid group, an explode state, a section state, a named "
          "view, a browser folder, a timeline group, a drawing or a drawing sheet a new display name. Renaming a "
          "component relabels every placement of it at once. Names are what the browser shows and what a find-in-model "
          "search reads; they are NOT identity, so they need not be unique and renaming breaks no reference. Undoable.",
      .schema = object_schema({fields.entity, fields.name, fields.group}),
      .handler = rename_entity,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
