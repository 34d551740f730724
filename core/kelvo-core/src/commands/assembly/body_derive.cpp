// body.derive: the bodies another document builds, replayed from its recipe (cut after one of its
// features when asked) and added here as plain bodies under one feature, embedded or linked.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assembly/component_build.hpp"
#include "assembly/recipe.hpp"
#include "assembly/link_chain.hpp"
#include "assembly_shared.hpp"
#include "base/base64.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "component_frame/component_build.hpp"
#include "component_frame/component_file.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "document_frame/file_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "replay/replay_steps.hpp"

namespace kelvo::bus {
namespace body_derive_detail {

// The source replays of this command in progress on this thread: a document that derives from
// itself, directly or through others, stops here instead of rebuilding for ever.
thread_local int derive_depth = 0;
// A derive is refused once the count has reached this. The outermost call sees 0 and raises it to
// 1 for its source's replay, a derive inside that sees 1, and so on: the eighth in the chain sees
// 7 and still runs, the ninth sees 8 and is refused.
inline constexpr int derive_depth_limit = 8;

// Raised for exactly the length of one source replay, whichever way it ends.
struct DeriveLevel {
  DeriveLevel() { ++derive_depth; }
  ~DeriveLevel() { --derive_depth; }
  // A copy would lower the count a second time for a single raise, so the level cannot be copied
  // or assigned.
  DeriveLevel(const DeriveLevel&) = delete;
  DeriveLevel& operator=(const DeriveLevel&) = delete;
};

// The pattern allows no leading zero, so ft:0 does not match, and at most 19 digits, so the
// largest number it admits, nineteen nines, still fits an unsigned 64-bit integer.
json at_schema() {
  return {{"type", "string"},
          {"pattern", "^ft:[1-9][0-9]{0,18}$"},
          {"description",
           "A feature of the SOURCE document, by the ft: id its own timeline shows, e.g. \"ft:3\": the bodies are "
           "taken as they stood just after that feature, with everything the source did later left out (an undone "
           "step is never taken; an edited feature is taken as edited). Omit it to take the source as it ends. A "
           "linked derive keeps at, so it follows the file up to that feature."}};
}

// Takes one property out of the schema built by import_source_schema, so `path`, `content` and
// `name` are described with the same helper as other imports. The name passed must be one that
// schema holds, as `at` throws for a missing key.
json source_property(const char* name) {
  return import_source_schema(
      "Kelvo", "`.kelvo`",
      "What to call the feature - the timeline reads Derive <name>. Omit it and a path call uses the file's own "
      "name. The bodies keep the names they have in the source document either way.")
      .at(name);
}

// The schema, the handler and the read-ahead hook all work from this one set of fields. `bodies`
// and `at` are checked again by the parse functions below, which give their own refusals.
struct DeriveArguments {
  SchemaField path{"path", source_property("path")};
  SchemaField content{"content", source_property("content")};
  SchemaField name{"name", source_property("name")};
  TextListField bodies{"bodies",
                       "The source document's bodies to take, by the names its tree shows, e.g. [\"Base\", \"Web\"]. "
                       "A name two bodies share takes both. Omit it to take every body the source builds. The "
                       "reply's sourceBodies lists every name the source holds, so one call tells you what the next "
                       "can name.",
                       false,
                       {.min_items = 1}};
  SchemaField at{"at", at_schema()};
  SchemaField occurrence{"occurrence", occurrence_schema()};
  FlagField preview{"preview",
                    "Tell me, do not do it. The source is read and replayed exactly as a real call does it - every "
                    "refusal included - and nothing is added: the reply is {preview: true, sourceBodies, flattened, "
                    "bodyCount} and carries no featureId. Use it to list a file's bodies by name before naming some "
                    "of them in bodies."};
  BoolField link{"link",
                 "Keep a link to the file instead of embedding a copy of the source. Embedded is the default: this "
                 "document holds its own copy and opens anywhere. A linked derive re-reads the file every time this "
                 "document opens or rebuilds, so changes to the source follow through - and the bodies are absent, "
                 "with query.links naming the path, on a machine where that path does not exist (assembly.relink "
                 "repairs it). Requires path; a content call has no file to link to and is refused.",
                 false};
};

constexpr Refusal link_needs_path{
    ErrorCode::invalid_argument, "derive.link_needs_path", "link is true but this call sent no path.",
    "A linked derive re-reads the source file every time this document opens or rebuilds, so it needs a path. Send "
    "path with link, or send content and let Kelvo embed a copy of the source."};
constexpr Refusal bodies_shape{
    ErrorCode::invalid_argument, "derive.bodies_shape", "bodies must be a non-empty list of body names.",
    "Name the source document's bodies as it shows them, e.g. [\"Base\", \"Web\"], or leave bodies out to take every "
    "body it builds. The reply's sourceBodies lists the names a source holds."};
constexpr Refusal at_shape{
    ErrorCode::invalid_argument, "derive.at_shape", "at must be a feature id such as ft:3.",
    "Name the source document's feature by the ft: id its timeline shows (query.features in that document), or leave "
    "at out to take the source as it ends."};
constexpr Refusal too_deep{
    ErrorCode::invalid_argument, "derive.too_deep",
    "{name} derives from a chain of documents more than {limit} deep, so it was not derived.",
    "A document that derives from a document that derives from it would rebuild forever. Open the source on its own "
    "with doc.open and query.links to see what it derives from, and break the loop there."};
constexpr Refusal no_such_feature{
    ErrorCode::invalid_argument, "derive.no_such_feature",
    "That document's timeline has no feature {at}, so there is no point in it to derive from.",
    "Open the source on its own and call query.features for the ft: ids its timeline holds. A file saved before "
    "features were numbered names none - open it and save it again from this build first."};
constexpr Refusal replay_failed{
    ErrorCode::result_invalid, "derive.replay_failed",
    "That document could not be replayed, so there is nothing to derive: {failure}.",
    "Open the file on its own with doc.open to see which operation fails, and save it again from this build before "
    "deriving from it."};
constexpr Refusal no_geometry{
    ErrorCode::result_invalid, "derive.no_geometry",
    "That document replayed cleanly but built no body, so there is nothing to derive.",
    "Derive from a .kelvo that builds at least one body. A document holding only sketches has no geometry yet."};
constexpr Refusal unknown_body{
    ErrorCode::invalid_argument, "derive.unknown_body", "That document has no body called {missing}; it holds {held}.",
    "Name the bodies as the source document shows them in its tree, or leave bodies out to take every one it builds."};
constexpr Refusal not_added{ErrorCode::kernel_op_failed, "derive.not_added",
                            "The derived bodies could not be added to this document.",
                            "Try again; if it persists the document is in a state this build cannot extend."};

// The requested names; none for every body.
std::optional<Outcome> parse_bodies_argument(const json* given, std::vector<std::string>& names) {
  // Cleared first, so an absent argument leaves an empty list, which derive_now takes as every
  // body. An explicit [] is refused below and cannot be mistaken for that.
  names.clear();
  if (!given) return std::nullopt;
  // The type is tested before get_ref, which throws on a value that is not a string. Because the
  // empty text is refused too, a body without a name cannot be asked for; it is taken only when
  // `bodies` is left out.
  const auto has_blank_name = [](const json& entry) {
    return !entry.is_string() || entry.get_ref<const std::string&>().empty();
  };
  if (!given->is_array() || given->empty() || std::any_of(given->begin(), given->end(), has_blank_name)) {
    return Outcome::failure(bodies_shape);
  }
  for (const json& entry : *given) names.push_back(entry.get<std::string>());
  return std::nullopt;
}

// The feature number `at` names; 0 for none.
std::optional<Outcome> parse_at_argument(const json* given, std::uint64_t& number) {
  // Zero stands for "no feature named" from here on. That is why a text whose number comes out as
  // 0 is refused below: let through, it would silently take the source as it ends.
  number = 0;
  if (!given) return std::nullopt;
  if (!given->is_string()) return Outcome::failure(at_shape);
  number = doc::parse_number<doc::FeatureNumber>(given->get_ref<const std::string&>()).value;
  if (number == 0) return Outcome::failure(at_shape);
  return std::nullopt;
}

// The live steps of the source, cut just after `feature`.
std::optional<Outcome> cut_recipe_at_feature(std::string_view bytes, std::uint64_t feature, const std::string& at_text,
                                             const std::filesystem::path& source_file, const Context& context,
                                             json& steps) {
  // Works from the source's bytes again rather than from the steps derive_now already read, and
  // replaces those steps only when the cut succeeds. The block around the filtering ends the
  // derive level before the cut, so this level and the one build_source raises later follow each
  // other and do not add up.
  std::vector<journal::Record> live;
  {
    const DeriveLevel level;
    std::vector<journal::Record> recipe = parse_document_file(bytes).operations;
    // The recipe's paths are resolved against the source's own file. A content call has no file,
    // so its recipe goes on as it stands.
    if (!source_file.empty()) recipe = journal::resolve_recipe_paths(recipe, source_file);
    // The filtering comes before the cut, so the feature is looked for among the live steps; one
    // that is not among them ends in no_such_feature.
    live = filter_recipe_steps(recipe, *context.registry, *context.session);
  }
  std::optional<assembly::RecipeValue> cut = assembly::recipe_cut_at(live, feature);
  if (!cut) return Outcome::failure(no_such_feature, {{"at", at_text}});
  steps = std::move(*cut);
  return std::nullopt;
}

// The source's bodies, built through the shared cache of finished builds, one derive level down.
assembly::ComponentBuild build_source(const json& steps, const std::string& name, const Context& context) {
  // Held until the function returns, so a body.derive among the steps being replayed sees a count
  // one higher than this call did. That is how the depth limit notices a chain.
  const DeriveLevel level;
  return build_component_from_recipe(steps, name, context, *context.registry);
}

// Keeps the order in which the names first appear: bodies named Base, Web, Base give Base, Web.
std::vector<std::string> distinct_body_names(const assembly::ComponentBuild& build) {
  std::vector<std::string> names;
  for (const doc::ResultBody& body : build.bodies) {
    if (std::find(names.begin(), names.end(), body.name) == names.end()) names.push_back(body.name);
  }
  return names;
}

// Makes the lists in the unknown_body refusal. A nameless body is shown by a placeholder, so Base
// and an empty name read "Base, (unnamed)" instead of ending in a bare comma.
std::string join_names(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name.empty() ? "(unnamed)" : name;
  }
  return joined;
}

// The arguments are checked first, then the source is read, tested for loops, built and matched
// against the requested names. The bodies are added by the one apply_step_changes call near the
// end, so a refusal before that adds none. The document is dereferenced without a test, relying on
// `needs_document` in the command's definition.
Outcome derive_now(Context& context) {
  const DeriveArguments& fields = argument_fields<DeriveArguments>();
  doc::Document& document = *context.document_slot().document;
  const Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  const bool link = fields.link.read(context.args);
  const bool has_path = fields.path.present(context.args);
  // Refused before anything is read, even if the call carries usable content: a link has to have a
  // path to follow.
  if (link && !has_path) return Outcome::failure(link_needs_path);
  std::vector<std::string> requested;
  if (auto refused = parse_bodies_argument(fields.bodies.find(context.args), requested)) return std::move(*refused);
  std::uint64_t at = 0;
  if (auto refused = parse_at_argument(fields.at.find(context.args), at)) return std::move(*refused);
  // The text is kept for the refusal and the timeline label. The pointer can be dereferenced here
  // because a nonzero number comes only from a member that was present and a string.
  const std::string at_text = at == 0 ? std::string() : fields.at.find(context.args)->get<std::string>();

  // The source is read from a copy: a content call's bytes are decoded where they lie, and the
  // record keeps the arguments as they were sent.
  json source_args = context.args;
  // Held until the source is built: its replay may read further documents inside this one.
  std::optional<assembly::LinkedRead> read;
  // Made for every call with a path, embedded or linked, and left empty for a content call, which
  // is why the later questions put to `read` test it first. Its refusal is answered before the
  // file is read.
  if (const json* path = fields.path.find(context.args); path && path->is_string()) {
    read.emplace(std::filesystem::path(path->get<std::string>()), context.document_slot().file_path);
    if (read->refusal()) return assembly_refusal(*read->refusal());
  }
  ImportSource source;
  if (auto refused =
          read_import_source(source_args, "kelvo", {"kelvo"}, "Kelvo document", source, kMaxDocumentFileBytes)) {
    return std::move(*refused);
  }
  json steps;
  // Fills `steps` with the source's whole recipe; it stays that way unless `at` cuts it below.
  if (auto refused = read_component_document(source.fileBytes, steps)) return std::move(*refused);
  if (std::optional<assembly::AssemblyRefusal> cycle = read ? read->cycle() : std::nullopt) {
    return assembly_refusal(std::move(*cycle));
  }
  // This also stops chains that the cycle check cannot speak for, as a source sent as content has
  // no `read` to ask. It comes before the build, since the build is what would go one level
  // deeper.
  if (derive_depth >= derive_depth_limit) {
    return Outcome::failure(too_deep, {{"name", source.sourceName.empty() ? "That document" : source.sourceName},
                                       {"limit", derive_depth_limit}});
  }
  // Empty for a content call, which cut_recipe_at_feature takes as having no file to resolve paths
  // against.
  const std::filesystem::path source_file =
      has_path ? std::filesystem::path(fields.path.find(source_args)->get<std::string>()) : std::filesystem::path();
  if (at != 0) {
    if (auto refused = cut_recipe_at_feature(source.fileBytes, at, at_text, source_file, context, steps)) {
      return std::move(*refused);
    }
  }
  // This has to follow the cut, which replaces `steps` whole; links resolved earlier would be lost
  // with the steps they were in.
  if (has_path) assembly::resolve_recipe_links(steps, source_file);
  assembly::ComponentBuild build = build_source(steps, source.sourceName, context);
  if (build.failed()) {
    // A failed build may only be the symptom of a chain of documents that expanded too far, so
    // that cause is asked for first and answered in its own words.
    if (std::optional<assembly::AssemblyRefusal> too_far = read ? read->expanded_too_far() : std::nullopt) {
      return assembly_refusal(std::move(*too_far));
    }
    // The refusal is given an object either way: the recorded details when they are one, else the
    // plain failure text wrapped as `message`.
    const json& details = doc::recorded_json(build.failure_details);
    const json failure = details.is_object() ? details : json{{"message", build.failure}};
    return Outcome::failure(replay_failed, {{"failure", failure}});
  }
  if (build.bodies.empty()) return Outcome::failure(no_geometry);
  // Only the number of placements is kept for the reply; the bodies themselves are taken without
  // them.
  const std::size_t flattened = build.import.occurrences.size();

  // The names must be collected before the bodies are moved out of the build below, because both
  // replies list everything the source holds and not just what was taken.
  const std::vector<std::string> held = distinct_body_names(build);
  // All unknown names are gathered before refusing, each once. Asking for Base, Rib, Rib from a
  // source holding Base and Web is refused with missing "Rib" and held "Base, Web".
  std::vector<std::string> missing;
  for (const std::string& name : requested) {
    const bool known = std::find(held.begin(), held.end(), name) != held.end();
    if (!known && std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
  }
  if (!missing.empty()) {
    return Outcome::failure(unknown_body, {{"missing", join_names(missing)}, {"held", join_names(held)}});
  }
  // The walk goes over the source's bodies, not the request, so the source's order is kept, two
  // bodies sharing a name are both taken, and a name requested twice takes nothing twice.
  std::vector<doc::ResultBody> taken;
  for (doc::ResultBody& body : build.bodies) {
    if (requested.empty() || std::find(requested.begin(), requested.end(), body.name) != requested.end()) {
      taken.push_back(std::move(body));
    }
  }
  // A preview leaves only here, after the source has been built and the names matched, so it meets
  // the same refusals as a real call except not_added.
  if (fields.preview.read(context.args)) {
    Outcome previewed = Outcome::success(
        {{"preview", true}, {"sourceBodies", held}, {"flattened", flattened}, {"bodyCount", taken.size()}});
    say_skipped_solids(build, previewed.result, previewed, "body.derive", source.sourceName);
    // Cleared after say_skipped_solids, which is handed the whole outcome, so a preview's answer
    // carries no replay notice.
    previewed.replayNotice.reset();
    return previewed;
  }

  // Taken once, ahead of the loop, because the bodies, the edit step and the reply must all carry
  // the same feature number.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  // What tied a body to its source document is overwritten: it now belongs to this feature, has no
  // source body, and sits under the occurrence resolved from the arguments. Its name is left
  // alone.
  for (doc::ResultBody& body : taken) {
    body.shape_text = "derive";
    body.feature_number = feature;
    body.source_body = 0;
    body.occurrence = placement.handle.value;
    changes.new_bodies.push_back(std::move(body));
  }
  // A source called Bracket cut at ft:3 is labelled "Derive Bracket at ft:3"; without a name the
  // label is "Derive at ft:3".
  std::string label = source.sourceName.empty() ? "Derive" : "Derive " + source.sourceName;
  if (at != 0) label += " at " + at_text;
  doc::EditStep step = context.step<doc::EditStep>(label);
  step.feature_number = feature;
  // The step keeps the size of the source and not its bytes. The name is the one the source was
  // read under, which may have come from somewhere other than the `name` argument.
  json recorded_args = {{"bytes", source.fileBytes.size()}};
  if (!source.sourceName.empty()) recorded_args["name"] = source.sourceName;
  // These are copied as they were sent, and an absent one is left out rather than stored as null.
  // `content` is not in the list, since `bytes` stands for it.
  for (const ArgumentField* field :
       std::initializer_list<const ArgumentField*>{&fields.path, &fields.bodies, &fields.at, &fields.occurrence}) {
    if (const json* given = member_of(*field, context.args)) recorded_args[field->name()] = *given;
  }
  if (link) recorded_args["link"] = true;
  step.args = doc::recorded(std::move(recorded_args));
  // From here `changes` and `step` are moved from; the ids for the reply come from `applied`.
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) return Outcome::failure(not_added);

  Outcome answer =
      added_bodies_reply(document, applied.new_body_ids, feature, {{"sourceBodies", held}, {"flattened", flattened}});
  say_skipped_solids(build, answer.result, answer, "body.derive", source.sourceName);
  // An embedded derive from a path is recorded as if the bytes had been sent: `path` goes and
  // `content` takes its place, so replaying the record does not need the file. Linked and content
  // calls are recorded as sent.
  if (!link && has_path) {
    json recorded = context.args;
    recorded.erase("path");
    recorded["content"] = base64url_encode(source.fileBytes);
    // With the path gone a replay could no longer take the name from the file, so the name used
    // now is written down unless the call gave one.
    if (!fields.name.present(recorded) && !source.sourceName.empty()) recorded[fields.name.name()] = source.sourceName;
    answer.recordedArgs = std::move(recorded);
  }
  return answer;
}

// A source whose recipe imports STEP or IGES files is derived from once those are read, beside the
// command thread; the derive itself runs whole, on it, as before.
Outcome derive(Context& context) {
  const DeriveArguments& fields = argument_fields<DeriveArguments>();
  if (context.finish || context.road) {
    const json* sent = fields.path.find(context.args);
    // A path that is not a string counts as none here and is left for derive_now to deal with.
    const std::optional<std::string> path =
        sent && sent->is_string() ? std::optional<std::string>(sent->get<std::string>()) : std::nullopt;
    // The `false` lets a build that is already kept count, so nothing is read ahead for it;
    // build_source goes through that same cache. A null result falls through to the direct call
    // below.
    if (std::shared_ptr<ExactReadsAhead> reads = part_reads_ahead(context, context.args, path, false)) {
      // derive_now is handed on to run once the reads are in, with an empty path for a content
      // call.
      return after_reads_ahead(context, std::move(reads), path.value_or(""), derive_now);
    }
  }
  return derive_now(context);
}

}  // namespace body_derive_detail

// The fields are listed in the schema in the order callers see them. `needs_document` is what
// derive_now depends on when it dereferences the open document.
CommandDef body_derive() {
  using namespace body_derive_detail;
  const DeriveArguments& fields = argument_fields<DeriveArguments>();
  return {
      .name = "body.derive",
      .summary =
          "Derive bodies from another Kelvo document - the file's own recipe is replayed and the bodies it builds "
          "arrive HERE as plain bodies in the Bodies folder, under one timeline feature, so you can cut, fillet, "
          "shell, combine or pattern them like any body: a mould from a part, a cover from a board, a fixture from "
          "an assembly. Nothing becomes a component or a placement - if the file is an assembly, its parts arrive "
          "flat, at the coordinates they stand at there, and the reply's flattened says how many placements that "
          "was. bodies names which of the source's bodies to take, by the names its tree shows; leave it out for "
          "every body, and read the reply's sourceBodies to see what it holds. at takes the source as its timeline "
          "stood just after one of its features, ft:N - the part before the later features were added - instead of "
          "as it ends. By default the geometry is EMBEDDED - this document keeps its own copy of the source and "
          "opens anywhere. Send link if you want this document to follow the source: it is then re-read from its "
          "path every time this document opens or rebuilds, query.links reports it, assembly.relink repoints it "
          "when the file moves, and doc.pack carries it; to read a linked file again NOW, without reopening, send "
          "assembly.relink with from and to both its path. Use assembly.insert_component instead when the file "
          "should stay a PART with an identity of its own - a parts-list row, joints, further placements."
          " When a STEP or IGES import of the file's recipe left some of its file's solids out, skippedSolids lists each such "
          "import by its operation there, with the counts and the skipped solids it answered, as doc.open does.",
      .schema = object_schema({fields.path, fields.content, fields.name, fields.bodies, fields.at, fields.occurrence,
                               fields.preview, fields.link}),
      .handler = derive,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .reads_ahead =
          [](const json& args) {
            // Names the source document itself to be read ahead, which is separate from the STEP
            // and IGES files that `derive` arranges for. The lambda captures nothing, so it
            // fetches the shared fields again instead of using the reference above.
            const DeriveArguments& sent = argument_fields<DeriveArguments>();
            return std::optional(FileReadAhead::document(sent.content.find(args), sent.path.find(args), sent.link.read(args)));
          },
  };
}

}  // namespace kelvo::bus
