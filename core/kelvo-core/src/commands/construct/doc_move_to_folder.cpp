// doc.move_to_folder: files bodies, sketches, placements and folders into one folder, or out of
// every folder, as one undo step. Every entry is checked before anything moves.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "display_entities.hpp"
#include "document/document.hpp"
#include "folder_arguments.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {
namespace doc_move_to_folder_detail {

using K = doc::EntityKind;

// Also the answer when `entities` is there but is not an array, as the handler tests both
// together.
constexpr Refusal entities_required{
    ErrorCode::invalid_argument, "folder.entities_required_name_what", "`entities` is required - name what to file.",
    "Send an array of IDs: bodies (\"bd:1\"), sketches (\"sk:1\"), component placements (\"oc:1\") and folders "
    "(\"fd:2\") can each be filed."};
constexpr Refusal entities_empty{
    ErrorCode::invalid_argument, "folder.entities_names_nothing_file", "`entities` names nothing to file.",
    "Send at least one ID. An empty list could only mean a call that does nothing, which is a mistake rather than a "
    "no-op."};
// Leaving the argument out and sending null are different here: the first is refused with this,
// the second means taking things out of their folders.
constexpr Refusal folder_required{
    ErrorCode::invalid_argument, "folder.folder_required_say_where", "`folder` is required - say where these go.",
    "Name a folder (\"fd:1\") to file them there, or send null to take them out of whatever folder they are in and "
    "back to their usual place in the browser."};
constexpr MessageTemplate not_an_id{"provenance.entity_id", "\"{id}\" is not an entity ID."};
constexpr MessageTemplate not_an_id_hint{
    "provenance.entity_id.hint_2",
    "Name bodies (\"bd:1\"), sketches (\"sk:1\"), component placements (\"oc:1\") or folders (\"fd:2\")."};
constexpr Refusal cannot_be_filed{
    ErrorCode::invalid_argument, "folder.kind_cannot_be_filed", "{id} is {kind}, which cannot be filed in a folder.",
    "A folder holds bodies (\"bd:1\"), sketches (\"sk:1\"), component placements (\"oc:1\") and other folders "
    "(\"fd:2\"). A face or an edge is drawn under the body it belongs to, and a timeline feature is ordered by what "
    "it depends on rather than by where you would file it."};
constexpr MessageTemplate hint_everything{"entity.hint_everything", "query.tree lists everything this document holds."};
constexpr MessageTemplate inside_itself_hint{
    "folder.inside_itself.hint",
    "A folder cannot be filed into itself or into anything already inside it. Move the destination out first, or "
    "file it into a folder further up."};
constexpr MessageTemplate inside_itself{"folder.inside_itself", "Filing {id} there would put it inside itself."};
constexpr MessageTemplate inside_itself_through{"folder.inside_itself_through",
                                                "Filing {id} there would put it inside itself, through {through}."};

// The default case serves folders. That is right only because refuse_entry calls this after
// limiting the kind to body, sketch, placement or folder; a fifth fileable kind needs its own
// case, or it would be reported as a folder.
MessageTemplate unknown_message(K kind) {
  switch (kind) {
    case K::body: return {"entity.unknown_body", "No body {id} exists in this document."};
    case K::sketch: return {"entity.unknown_sketch", "No sketch {id} exists in this document."};
    case K::occurrence:
      return {"entity.unknown_component_placement", "No component placement {id} exists in this document."};
    default: return {"entity.unknown_folder", "No folder {id} exists in this document."};
  }
}

// Gives this command its own hint for a malformed entry, listing just the kinds that can be filed.
// The error carries the text as an argument but names no entity, since the text is not an id.
struct FiledEntry : AnyKind {
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_an_id, not_an_id_hint,
                                                     {{"id", text}}, {}));
  }
};

// A refusal for the first entry that cannot be filed at `destination`; nothing when it can.
std::optional<Outcome> refuse_entry(const doc::Document& document, const std::string& text, const doc::EntityId& id,
                                    std::uint64_t destination) {
  // The owner test comes with the kind test, so an id that belongs inside something else is
  // refused even if its kind is in the list.
  const bool fileable =
      !id.owner && (id.kind == K::occurrence || id.kind == K::body || id.kind == K::sketch || id.kind == K::folder);
  // Comes before the existence test, so a face is told that it cannot be filed whether or not it
  // exists.
  if (!fileable) return refuse_kind_without(cannot_be_filed, id.kind, text);
  if (!document.has_entity(text)) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_message(id.kind),
                                                     hint_everything, {{"id", text}}, {text}));
  }
  // Only a folder can end up inside itself, and number 0 is the top of the browser, which lies
  // inside no folder. Everything else that exists may be filed.
  if (id.kind != K::folder || destination == 0) return std::nullopt;
  // Testing each folder alone is enough even when several move at once. All of them go directly
  // under the same destination, and a folder that contains the destination is refused, so no
  // accepted move changes what lies above it.
  const std::optional<std::uint64_t> hit = document.folder_chain_meets(id.index, destination);
  if (!hit) return std::nullopt;
  const json through = folder_id_json(*hit);
  // Chooses between the two sentences. For fd:1, a hit on fd:1 itself says that filing it there
  // would put it inside itself; a hit on fd:2 adds "through fd:2", and the error then names both
  // folders.
  if (through == text) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, inside_itself, inside_itself_hint,
                                                     {{"id", text}}, {text}));
  }
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, inside_itself_through,
                                                   inside_itself_hint, {{"id", text}, {"through", through}},
                                                   {text, through.get<std::string>()}));
}

struct MoveToFolderArguments {
  // The schema sets no minimum, unlike doc.delete, and the handler refuses an empty list with a
  // sentence of its own.
  IdsField<TextListField, FiledEntry> entities{
      "entities",
      "What to file, e.g. [\"bd:1\", \"sk:2\", \"fd:3\"]. Bodies, sketches, component placements "
      "and folders in any mixture. A face, an edge or a timeline feature is refused: a face is "
      "drawn under the body it belongs to, and the timeline is ordered by what each feature "
      "depends on rather than by where you would file it.",
      true,
      {.max_items = 10000}};
  // Takes null as a meaningful value, so the handler has to look at the raw argument before it
  // resolves an id.
  FolderField folder{"folder",
                     IdSchema{{{"description",
                                "The folder they go into, e.g. \"fd:1\", or null to take them out of whatever folder "
                                "they are in and back to their usual place in the browser. Required either way - a "
                                "forgotten field would silently unfile things, so it has to be said."}}},
                     true};
  SchemaField group{"group", group_schema()};
};

// Checks run in a fixed order: the list, then the folder argument, then the destination, then each
// entry. The document is changed by one call after all of them, so a refusal at the last entry
// leaves the first ones where they were.
Outcome move_to_folder(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const MoveToFolderArguments& fields = argument_fields<MoveToFolderArguments>();
  const json* entities = fields.entities.find(context.args);
  // The null test must come first, since the pointer is dereferenced right after it.
  if (!entities || !entities->is_array()) return Outcome::failure(entities_required);
  if (entities->empty()) return Outcome::failure(entities_empty);
  // A null pointer means the argument was not sent; a pointer to a JSON null means it was sent as
  // null. The two tests below depend on that difference.
  const json* folder = fields.folder.find(context.args);
  if (!folder) return Outcome::failure(folder_required);
  // Stays 0 when null was sent, which is the number for being in no folder.
  std::uint64_t destination = 0;
  if (!folder->is_null()) {
    // Resolved once, before the loop, because each folder entry is tested against this
    // destination.
    const Found<doc::Folder> read = fields.folder.resolve(document, context.args);
    if (read.refusal) return std::move(*read.refusal);
    destination = read.record->number;
  }
  std::vector<std::string> ids;
  for (const json& entry : *entities) {
    SentId sent = fields.entities.read_entry(entry);
    if (sent.refusal) return std::move(*sent.refusal);
    // Dereferences sent.id, which relies on the refusal test above having returned for any entry
    // without an id.
    if (std::optional<Outcome> refusal = refuse_entry(document, sent.text, *sent.id, destination)) {
      return std::move(*refusal);
    }
    // A repeated id is dropped quietly, where doc.delete refuses it: filing a thing twice in the
    // same place has one result. For example, bd:1, bd:1, sk:2 becomes bd:1, sk:2. The test comes
    // after the checks, so a bad entry is refused at its first mention.
    if (std::find(ids.begin(), ids.end(), sent.text) == ids.end()) ids.push_back(std::move(sent.text));
  }
  // The count returned decides three things below: the number in the reply, whether an event is
  // sent and whether the call is recorded.
  const std::uint64_t changed = document.move_to_folder(std::move(ids), destination, context.step<doc::StepOptions>());
  const json where = folder_id_json(destination);
  std::vector<Event> events;
  // One event covers the whole call and names only the destination, not the folders that things
  // were taken out of. When nothing moved, no event is sent, though the call still succeeds.
  if (changed > 0) events.push_back(Event{"folder.changed", {{"folderId", where}}});
  Outcome outcome = Outcome::success({{"folder", where}, {"changed", changed}}, std::move(events));
  // Nothing moved, so nothing joins the timeline: replayed after the step that made a thing it
  // names was undone and discarded, the record would name something no longer there.
  outcome.unrecorded = changed == 0;
  return outcome;
}

}  // namespace doc_move_to_folder_detail

// The summary promises that a repeated call files things once and that a thing already in place
// counts as a success. The handler's treatment of a zero count has to stay in line with that.
CommandDef doc_move_to_folder() {
  using namespace doc_move_to_folder_detail;
  const MoveToFolderArguments& fields = argument_fields<MoveToFolderArguments>();
  return {
      .name = "doc.move_to_folder",
      .summary =
          "File things into a browser folder, or take them out of one. Name what to move - bodies, sketches, "
          "component placements, other folders, in any mixture - and the folder they go into, or null to put them "
          "back where they would otherwise sit. This says where they now are, not how far to move them, so sending "
          "the same call twice files them once and a retry is safe. Nothing about the model changes: a folder is a "
          "way of arranging rows, so query.measure, query.tessellate, query.bom and every export answer exactly as "
          "before, and a part in a folder is manufactured the same way as a part not in one. A thing is in one folder "
          "at a time, so filing it somewhere takes it out of wherever it was, and a thing already there is a success "
          "that moves nothing. A folder cannot be filed into itself or into anything already inside it. Saved with "
          "the file, and undoable in one step, so a drag that files the wrong thirty rows is one Ctrl+Z.",
      .schema = object_schema({fields.entities, fields.folder, fields.group}),
      .handler = move_to_folder,
      .command_class = CommandClass::recorded,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
