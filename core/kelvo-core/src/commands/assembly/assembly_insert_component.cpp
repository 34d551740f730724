// assembly.insert_component: another document file comes into this one as a component with one
// placement. The file is not merged: its recorded operations are replayed in a scratch document,
// the bodies that replay builds arrive inside the new placement, and the operations become the
// component's recipe. Embedded by default, so the timeline keeps the file's bytes, not its path.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "assembly/component_build.hpp"
#include "assembly/link_chain.hpp"
#include "assembly_shared.hpp"
#include "base/base64.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "component_frame/component_build.hpp"
#include "component_frame/component_file.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "document_frame/file_arguments.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace assembly_insert_component_detail {

// Brings the bodies of another document into this one as a component, in two stages.
// insert_component checks the arguments, reads and decodes the file and keeps the outcome in a
// shared InsertPlan; build_and_insert, started through after_reads_ahead, replays the recipe,
// files the component and composes the reply. Time may pass between the stages, so the second
// looks up the document again and opens its own LinkedRead. Every refusal except the one for a
// part that could not be filed comes before doc::insert_component is called.
constexpr std::string_view format = "Kelvo document";

constexpr Refusal link_without_path{
    ErrorCode::invalid_argument, "assembly_edit.link_true_but_call", "link is true but this call sent no path.",
    "A linked component is re-read from its file every time this document opens, so it needs a path. Send path with "
    "link, or send content and let Kelvo embed the part."};
// {failure} is filled with the failure details that the replay recorded, so the reply can say what
// went wrong inside the other document.
constexpr MessageTemplate replay_failed{
    "assembly.insert_component.replay_failed",
    "That document could not be replayed, so there is no part to insert: {failure}."};
constexpr MessageTemplate replay_failed_hint{
    "assembly.insert_component.replay_failed.hint",
    "Open the file on its own with doc.open to see which operation fails, and save it again from this build before "
    "inserting it."};
// Kept apart from the replay failure because here the recipe ran to its end and merely left no
// bodies behind.
constexpr MessageTemplate no_geometry{
    "component_result.insert_no_geometry",
    "That document replayed cleanly but produced no geometry, so there is nothing to insert."};
constexpr MessageTemplate no_geometry_hint{
    "component_result.insert_no_geometry.hint",
    "Insert a .kelvo that builds at least one body. A document holding only sketches is not yet a part."};
// Used when doc::insert_component answers with component number 0.
constexpr MessageTemplate not_inserted{"component_result.insert_not_filed",
                                       "The part's placements could not be filed in this document."};
constexpr MessageTemplate not_inserted_hint{"component_result.insert_not_filed.hint",
                                            "Open the file on its own with doc.open and save it again before inserting it."};

// Returns one object with the schemas of path, content and name, from which the argument struct
// below picks each by key. The words passed in are what fit the general import text to this
// command.
json source_properties() {
  return import_source_schema("Kelvo", "`.kelvo`",
                              "What to call the component. Omit it and a path insert uses the file's own name, while a "
                              "content insert lets the document number it Component1, Component2. This is the label "
                              "every placement of it reads - an occurrence has no name of its own.",
                              "document", "document");
}

// Path, content and name share the wording of the import schema; link belongs to this command
// alone and is false unless sent, which means embedding.
struct InsertComponentArguments {
  SchemaField path{"path", source_properties()["path"]};
  SchemaField content{"content", source_properties()["content"]};
  SchemaField name{"name", source_properties()["name"]};
  BoolField link{"link",
                 "Keep a link to the file instead of embedding a copy of the part. A linked component re-reads the "
                 "file every time this document opens, so changes to the part follow through - and the document will "
                 "not open the part at all on a machine where that path does not exist. Requires path; a content "
                 "insert has no file to link to and is refused.",
                 false};
};

// What an insert has read of its file, for the build once the file's own imports are read.
struct InsertPlan {
  bool link = false;
  bool by_path = false;
  // A JSON null when no path was sent.
  json sent_path;
  // Stays an empty object unless the insert is by path and embedded, the one case in which the
  // recorded arguments are rewritten.
  json recorded;
  ImportSource source;
  json recipe;
};

// Declared ahead because the continuation at the end of insert_component calls it.
Outcome build_and_insert(Context& context, InsertPlan& plan);

Outcome insert_component(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  const InsertComponentArguments& fields = argument_fields<InsertComponentArguments>();
  const bool link = fields.link.read(context.args);
  const bool by_path = fields.path.present(context.args);
  // Refused before anything is read: with content alone there is no file that could be read again
  // later.
  if (link && !by_path) return Outcome::failure(link_without_path);
  // What the timeline feature shows and what an embedded insert records, taken before a content
  // is decoded where it lies.
  const json sent_path = by_path ? *fields.path.find(context.args) : json();
  json recorded = json::object();
  // A content insert already carries its bytes and a linked one has to keep its path, so both are
  // recorded as they were sent. Only an embedded path insert needs other arguments.
  if (by_path && !link) {
    for (auto member = context.args.begin(); member != context.args.end(); ++member) {
      // A call with path "a.kelvo" and name "Bolt" leaves just the name here; build_and_insert
      // adds the content once the part is in.
      if (member.key() != fields.path.name()) recorded[member.key()] = *member;
    }
  }

  // Held while the file is read and again while the part is built: its replay may read further
  // documents inside this one.
  std::optional<assembly::LinkedRead> read;
  // A path that is not a string opens no LinkedRead, since get<std::string> would throw on it;
  // read_import_source is left to deal with it.
  if (by_path && sent_path.is_string()) {
    read.emplace(std::filesystem::path(sent_path.get<std::string>()), slot.file_path);
    if (read->refusal()) return assembly_refusal(*read->refusal());
  }
  // Shared ownership, because the continuation may run after this function has returned and its
  // locals are gone.
  auto plan = std::make_shared<InsertPlan>();
  // Fills plan->source with the file's bytes and name, within the size limit for document files.
  // The bytes are needed again much later, both for the byte count and for the embedded copy.
  if (std::optional<Outcome> refused =
          read_import_source(context.args, "kelvo", {"kelvo"}, format, plan->source, kMaxDocumentFileBytes)) {
    return std::move(*refused);
  }
  if (std::optional<Outcome> refused = read_component_document(plan->source.fileBytes, plan->recipe)) {
    return std::move(*refused);
  }
  // Asked once the document has been read, and before any building starts. Without a path there is
  // no LinkedRead, so there is no cycle to ask about.
  if (std::optional<assembly::AssemblyRefusal> cycle = read ? read->cycle() : std::nullopt) {
    return assembly_refusal(std::move(*cycle));
  }
  // Let go before the wait for the imports; build_and_insert opens a new one for the same path.
  read.reset();
  plan->link = link;
  plan->by_path = by_path;
  plan->sent_path = sent_path;
  plan->recorded = std::move(recorded);
  // The STEP and IGES files the part's recipe imports are read first, beside the command thread,
  // unless the part is built already.
  const bool named_by_path = by_path && sent_path.is_string();
  // For a path insert this is the path, otherwise the name that came with the content.
  const std::string file = named_by_path ? sent_path.get<std::string>() : plan->source.sourceName;
  // The link test comes first because a linked part is never taken from the cache, so a cached
  // build would not spare it the reads. The key is made from the recipe and the source name, the
  // same inputs the build is given later.
  const bool built = !link && assembly::component_build_cache().holds(
                                  component_build_key(plan->recipe, plan->source.sourceName, context, *context.registry));
  // A part already built gets an empty set of reads. Otherwise the steps are searched for imports,
  // with the inserted file's path as their base, or this document's own path when only content was
  // sent.
  auto reads = built ? std::make_shared<ExactReadsAhead>()
                     : ExactReadsAhead::find_in_steps(plan->recipe, named_by_path ? std::filesystem::path(file) : slot.file_path,
                                                      *context.registry);
  // The lambda holds its own share of the plan and works on the Context it is handed. Capturing
  // `context` by reference would leave it dangling if the continuation runs after this call.
  return after_reads_ahead(context, std::move(reads), file, [plan](Context& later) { return build_and_insert(later, *plan); });
}

// Second stage: replays the recipe, files the component and writes the reply. It moves the recipe
// and the recorded arguments out of the plan, so a plan serves for one run only.
Outcome build_and_insert(Context& context, InsertPlan& plan) {
  DocumentSlot& slot = context.document_slot();
  // Checked again because the document may have been closed while the imports were being read.
  if (!slot.document) return refuse_no_document_short();
  const bool link = plan.link;
  const bool by_path = plan.by_path;
  const json& sent_path = plan.sent_path;
  ImportSource& source = plan.source;
  json& recipe = plan.recipe;
  json& recorded = plan.recorded;
  // Lives to the end of the function, so it covers the whole replay, and it is asked about
  // refusals and cycles afresh because it is a new object.
  std::optional<assembly::LinkedRead> read;
  if (by_path && sent_path.is_string()) {
    read.emplace(std::filesystem::path(sent_path.get<std::string>()), slot.file_path);
    if (read->refusal()) return assembly_refusal(*read->refusal());
    if (std::optional<assembly::AssemblyRefusal> cycle = read->cycle()) return assembly_refusal(std::move(*cycle));
  }

  // A linked part's file may have changed since the same recipe was last built, so it is built anew.
  const Registry& registry = *context.registry;
  // The recipe is only lent here, since it is moved into the component as its source further down.
  assembly::ComponentBuild build = link ? replay_component_recipe(recipe, source.sourceName, context, registry)
                                        : cached_component_build(recipe, source.sourceName, context, registry);
  if (build.failed()) {
    // Asked before the general failure, so that nesting that went too far is named as such instead
    // of appearing as an operation that failed to replay.
    if (std::optional<assembly::AssemblyRefusal> too_far = read ? read->expanded_too_far() : std::nullopt) {
      return assembly_refusal(std::move(*too_far));
    }
    return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, replay_failed, replay_failed_hint,
                                                     {{"failure", doc::recorded_json(build.failure_details)}}, {}));
  }
  // Tested after failed(), because a failed build gets the more telling refusal above.
  if (build.bodies.empty()) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::result_invalid, no_geometry, no_geometry_hint, json::object(), {}));
  }

  doc::Document& document = *slot.document;
  // Taken once and used three times: in the draft, on each body and as featureId in the reply. The
  // three must agree for the bodies to belong to the new timeline step.
  const std::uint64_t feature = document.next_entity_number();
  doc::ComponentDraft draft;
  draft.name = source.sourceName;
  // plan.recipe must not be read after this move.
  draft.source = doc::recorded(std::move(recipe));
  draft.feature = feature;
  // The timeline shows the size of the file, not its content. A 2048-byte document sent as
  // "a.kelvo" gives bytes 2048 and path "a.kelvo", plus the name when there is one; link appears
  // only when it is true.
  json arguments = {{"bytes", source.fileBytes.size()}};
  if (!source.sourceName.empty()) arguments["name"] = source.sourceName;
  if (by_path) arguments["path"] = sent_path;
  if (link) arguments["link"] = true;
  draft.arguments = doc::recorded(std::move(arguments));
  draft.options = context.step<doc::StepOptions>();
  // This command takes no group argument, so any group that came with the step options is dropped.
  draft.options.group.clear();
  draft.metadata = std::move(build.metadata);
  // The bodies were made by a replay in another document, so they are pointed at this document's
  // feature before they are filed.
  for (doc::ResultBody& body : build.bodies) body.feature_number = feature;
  // Kept aside for the reply, as the build is taken apart by the moves around it.
  const doc::Recorded skipped_solids = build.skipped_solids;
  const doc::InsertedComponent inserted =
      doc::insert_component(document, std::move(draft), std::move(build.bodies), std::move(build.import));
  // Zero is the mark for a component that was not filed; the IDs below are built from the numbers
  // in `inserted`, so they depend on this test.
  if (inserted.component == 0) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::result_invalid, not_inserted, not_inserted_hint, json::object(), {}));
  }

  // Maps each new body to its face IDs in index order, so a box lists six, for indexes 0 to 5. A
  // body that is not found keeps an empty array, which leaves the keys equal to bodyIds.
  json face_ids = json::object();
  for (const std::string& id : inserted.body_ids) {
    json faces = json::array();
    if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id))) {
      for (std::size_t i = 0; i < body->brep_solid().shape.face_count(); ++i) faces.push_back(body->face_id(i));
    }
    face_ids[id] = std::move(faces);
  }
  const std::string component_id = entity_text(doc::EntityKind::component, inserted.component);
  const std::string occurrence_id = entity_text(doc::EntityKind::occurrence, inserted.occurrence);
  // The bounding box covers the bodies this call added, not the whole document. Two events go out,
  // one for the component and its placement and one for the geometry.
  Outcome outcome = Outcome::success(
      {{"componentId", component_id},
       {"occurrenceId", occurrence_id},
       {"featureId", entity_text(doc::EntityKind::feature, feature)},
       {"bodyIds", inserted.body_ids},
       {"faceIds", std::move(face_ids)},
       {"boundingBox", bounding_box_json(new_bodies_box(document, inserted.body_ids))}},
      {Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", occurrence_id}}},
       Event{"geometry.changed", {{"bodyIds", inserted.body_ids}}}});
  // say_skipped_solids takes a ComponentBuild, and the real one has been moved from, so a fresh
  // one carries just the skipped solids.
  assembly::ComponentBuild said;
  said.skipped_solids = skipped_solids;
  say_skipped_solids(said, outcome.result, outcome, "assembly.insert_component", source.sourceName);
  // The file's bytes travel in place of its path, so that the step replays without the file.
  if (by_path && !link) {
    // Base64 turns three bytes into four characters, so a file of 3,000,000 bytes adds about
    // 4,000,000 characters to the recorded step.
    recorded["content"] = base64url_encode(source.fileBytes);
    const InsertComponentArguments& fields = argument_fields<InsertComponentArguments>();
    // On replay the step is a content insert, which has no file name to fall back on and would be
    // numbered Component1 or the like. Writing the name down now keeps the label the part has
    // today; a name the caller sent is left alone.
    if (!fields.name.present(recorded) && !source.sourceName.empty()) recorded[fields.name.name()] = source.sourceName;
    outcome.recordedArgs = std::move(recorded);
  }
  return outcome;
}

}  // namespace assembly_insert_component_detail

CommandDef assembly_insert_component() {
  using namespace assembly_insert_component_detail;
  const InsertComponentArguments& fields = argument_fields<InsertComponentArguments>();
  return {
      .name = "assembly.insert_component",
      .summary =
          "Insert another Kelvo document into this one as a component - the usual way to build an assembly out of "
          "parts that were modelled separately. The file's own recipe is replayed here, so its bodies arrive as they "
          "were built and the part keeps an identity of its own, which assembly.place_component can put down again. "
          "It arrives at the coordinates the source document built it at, so move it where you want with feature.move "
          "on the occurrence this reply names, which slides the whole placement and everything nested under it. By "
          "default the part is EMBEDDED - this document keeps its own copy, so it still opens on a machine that has "
          "never seen the file. Send link if you would rather this document re-read the file every time it opens. If "
          "the file is itself an assembly, its inner structure arrives with it: every part inside it becomes a "
          "component of this document too, placed inside the one this call creates. The part-metadata travels too: "
          "the file's own record - part number, description, material and the rest - becomes the new component's, "
          "and a nested member arrives with its record, so query.bom's columns are filled the moment the part lands. "
          "Send path or content, exactly one."
          " When a STEP or IGES import of the file's recipe left some of its file's solids out, skippedSolids lists each such "
          "import by its operation there, with the counts and the skipped solids it answered, as doc.open does.",
      .schema = object_schema({fields.path, fields.content, fields.name, fields.link}),
      .handler = insert_component,
      .command_class = CommandClass::recorded,
      .reads_ahead =
          [](const json& args) {
            // Works from the arguments alone, without a Context, and so makes none of the
            // handler's checks; it passes on the content, the path and the link flag as sent.
            const InsertComponentArguments& sent = argument_fields<InsertComponentArguments>();
            return std::optional(FileReadAhead::document(sent.content.find(args), sent.path.find(args), sent.link.read(args)));
          },
  };
}

}  // namespace kelvo::bus
