// query.shape_search: the bodies of the open document and of the .kelvo files under `paths` ranked
// by how alike their shapes are to one probe body. Each file is rebuilt from its recipe in a scratch
// session, as opening it would build it, and never opened; the shape index spares unchanged files
// the rebuild. The search runs in a copy of the core while others are answered.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/shape_files.hpp"
#include "analysis/shape_search.hpp"
#include "analysis/shape_signature.hpp"
#include "analysis_commands.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document/document.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/path_arguments.hpp"
#include "kelvo/messages.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/body_list.hpp"
#include "replay/branch_replay.hpp"
#include "stores/shape_index.hpp"

namespace kelvo::bus {
namespace query_shape_search_detail {

namespace fs = std::filesystem;
using analysis::ShapeCandidate;
using analysis::ShapeFileList;

// A probe whose signature fails with the reason "curve" is answered with this sentence and the
// hint after it; a probe that fails for any other reason gets no_surface, which sends the reader
// to query.measure instead.
constexpr MessageTemplate wire_probe{"wire_body.shape_search",
                                     "{id} is a wire body - curves with no faces and no enclosed material. A shape "
                                     "search compares surfaces, and a curve has none."};
constexpr MessageTemplate wire_probe_hint{"wire_body_hint.shape_search", "Search by a solid, a sheet or a mesh body."};
constexpr Refusal no_surface{ErrorCode::invalid_argument, "shape_search.body_surface_compare",
                             "Body {probe} has no surface to compare.",
                             "Search by a solid, a sheet or a mesh body - query.measure says what this one is."};

constexpr Refusal path_empty{ErrorCode::invalid_argument, "shape_search.path_empty", "A path in paths is empty.",
                             "Give absolute paths to .kelvo files or to folders that hold them."};
constexpr Refusal path_relative{ErrorCode::invalid_argument, "shape_search.path_relative",
                                "paths must be absolute, and \"{path}\" is not.",
                                "Give a full path such as /home/you/Documents/Parts - a relative one would resolve "
                                "against wherever the core was launched from."};
constexpr Refusal file_folder{ErrorCode::invalid_path, "shape_search.file_folder",
                              "There is no file or folder at {path}.",
                              "Check the path - paths names .kelvo files or the folders that hold them."};
constexpr Refusal not_kelvo{ErrorCode::invalid_argument, "shape_search.not_kelvo", "{path} is not a .kelvo file.",
                            "Name .kelvo files, or the folders that hold them - a shape search reads Kelvo documents."};
constexpr Refusal too_many_files{ErrorCode::invalid_argument, "shape_search.too_many_files",
                                 "There are more than {limit} .kelvo files under paths, and a search reads each one.",
                                 "Name a narrower folder - the one that holds the parts like this one."};
constexpr Refusal too_many_entries{ErrorCode::invalid_argument, "shape_search.too_many_entries",
                                   "The folders under {path} hold more than {limit} files and folders, and a search "
                                   "walks every one.",
                                   "Name a narrower folder - the one that holds the parts like this one."};
constexpr Refusal too_much_to_read{
    ErrorCode::invalid_argument, "shape_search.too_much_to_read",
    "The {files} files under paths that are not in the shape index hold {bytes} bytes, more than the {limit} one "
    "search reads.",
    "Search a narrower folder first: what a search rebuilt is kept in the shape index, and a later search of the "
    "same files reads none of them again."};
constexpr Refusal too_much_to_rebuild{
    ErrorCode::invalid_argument, "shape_search.too_much_to_rebuild",
    "The {files} files under paths that are not in the shape index hold {records} records, more than the {limit} one "
    "search rebuilds.",
    "Search a narrower folder first: what a search rebuilt is kept in the shape index, and a later search of the "
    "same files rebuilds none of them again."};

// {failure} takes a whole message payload rather than plain text, so the sentence of the command
// that refused travels nested inside this one and is rendered with it.
constexpr MessageTemplate does_not_replay{"shape_search_skip.does_not_replay",
                                          "It does not rebuild in this build ({failure})."};
// Chosen when the replay left no usable document and no failure text either, so there is nothing
// that could be quoted as {failure}.
constexpr MessageTemplate no_operations{"shape_search_skip.no_operations",
                                        "It does not rebuild in this build (it records no operations)."};

// These field objects serve twice: query_shape_search builds the schema from them, and both the
// handler and the copy read the arguments through them. A key or bound changed here therefore
// changes what is advertised and what is read together.
struct ShapeSearchArguments {
  TextField body{"body",
                 "The probe body in the open document, e.g. bd:1: a solid, a sheet or a mesh body (a scan). query.tree "
                 "lists the bodies.",
                 {.required = true}};
  TextListField paths{"paths",
                      "Absolute paths of .kelvo files or of folders (a folder is searched whole, every .kelvo file "
                      "under it). Omitted, only the open document is searched.",
                      false,
                      {.max_items = 50}};
  // The limit trims the reply and not the work. It is applied after every file has been searched,
  // so asking for 1 match costs as much as asking for 100.
  IntegerField limit{"limit", "How many matches to answer, closest first.",
                     {.minimum = 1, .maximum = 100, .fallback = 10}};
};

// Turns the fault that collect_shape_files stopped at into a refusal, naming the entry it stopped
// at where the sentence has a place for it. Call it only when fault is not none: none shares the
// exit of too_many_files, so a list without a fault would be answered as one with too many files.
Outcome refuse_file_list(const ShapeFileList& list) {
  const json path = {{"path", list.entry}};
  switch (list.fault) {
    case ShapeFileList::path_empty: return Outcome::failure(path_empty);
    case ShapeFileList::path_relative: return Outcome::failure(path_relative, path);
    case ShapeFileList::unusable: return path_trouble_refusal(list.entry, list.trouble);
    case ShapeFileList::file_folder: return Outcome::failure(file_folder, path);
    case ShapeFileList::not_kelvo: return Outcome::failure(not_kelvo, path);
    // The sentence needs both the path and the limit, while the details carry the limit alone as a
    // number a client can read without parsing the text.
    case ShapeFileList::too_many_entries: {
      const json details = {{"limit", analysis::max_shape_search_entries}};
      return invalid_argument_with_details(too_many_entries, {{"path", list.entry}, {"limit", details["limit"]}}, {},
                                           details);
    }
    case ShapeFileList::too_many_files:
    case ShapeFileList::none: break;
  }
  const json limit = {{"limit", analysis::max_shape_search_files}};
  return invalid_argument_with_details(too_many_files, limit, {}, limit);
}

// Why the rebuild passed each file by, in the reply's own form, by the file's path.
using RebuildSkips = std::map<std::string, json, std::less<>>;

// Builds one entry of the reply's skipped list. messageId and messageArgs are left out rather than
// sent empty, so a client can take the presence of messageId to mean that the sentence is in the
// message catalogue.
json skip_entry(std::string_view path, std::string_view reason, std::string message, std::string_view message_id,
                const json& args) {
  json entry = {{"path", path}, {"reason", reason}, {"message", std::move(message)}};
  if (!message_id.empty()) entry["messageId"] = message_id;
  if (args.is_object() && !args.empty()) entry["messageArgs"] = args;
  return entry;
}

// The file's recipe replayed into a scratch session with the live preference values; the bodies it
// builds, or none with why kept in `skips`.
std::optional<std::vector<ShapeCandidate>> rebuild_file(const Registry& registry, const Session& live,
                                                        const fs::path& file, std::string_view text,
                                                        RebuildSkips& skips) {
  // answer_json later looks the reason up by the path of the skipped file, so this key has to be
  // spelled exactly as that path is; otherwise the reason is not found and the file gets no entry
  // in skipped.
  const std::string path = path_to_utf8(file);
  const DocumentFileContents contents = parse_document_file(text);
  if (contents.failed()) {
    // Its id travels only while the sentence is still that template's rendering.
    const bool identified = !contents.error_id.empty() &&
                            render_message(contents.error_template, contents.error_args) == contents.error_text;
    skips[path] = skip_entry(path, "unreadable", contents.error_text, identified ? contents.error_id : "",
                             identified ? contents.error_args : json::object());
    return std::nullopt;
  }
  // The replay result and the document below are references into this object, so it has to stay
  // alive until the candidates have been taken from the document.
  const LoadedRecipe loaded = load_recipe(contents.operations, registry, live, file);
  const journal::ReplayResult& replay = loaded.replay;
  const std::optional<doc::Document>& document = loaded.scratch->documents.front().document;
  // A single refused operation rules the whole file out, even if other operations built bodies:
  // ranking a half-built part would compare a shape its file does not describe. The document is
  // tested as well, since a recipe can come through with nothing refused and still leave none.
  if (replay.refused == 0 && document) return analysis::body_candidates(*document, {});
  // No failure text means no operation reported an error, so the file is described as recording no
  // operations. The reason word stays the same as for a refused operation; the message id tells
  // the two apart.
  if (replay.firstFailure.empty()) {
    skips[path] = skip_entry(path, "doesNotReplay", render_message(no_operations.text, json::object()), no_operations.id,
                             json::object());
    return std::nullopt;
  }
  // A failure that already comes as a payload keeps its own id and arguments. One known just as
  // text is wrapped in a payload of the same form, so the outer template can treat both alike.
  json failure = replay.firstFailurePayload.is_object() ? replay.firstFailurePayload
                                                        : message_payload(replay.firstFailure, {}, json::object());
  const json args = {{"failure", std::move(failure)}};
  skips[path] = skip_entry(path, "doesNotReplay", render_message(does_not_replay.text, args), does_not_replay.id, args);
  return std::nullopt;
}

// A null path stands for the open document, as it does in matches, so a client can tell its bodies
// from those of a file.
json uncompared_json(const analysis::UncomparedBody& body) {
  return {{"path", body.path ? json(*body.path) : json(nullptr)}, {"body", body.body}, {"reason", body.reason}};
}

// Joins two sources into one reply: the ranked answer of the analysis library and the reasons that
// rebuild_file noted on the side. The answer knows which files were passed over, but for a file
// that was read and then failed to rebuild the reason is found in skips.
json answer_json(analysis::ShapeSearchAnswer answer, std::string_view probe_body, const RebuildSkips& skips) {
  json matches = json::array();
  for (const analysis::RankedMatch& match : answer.matches) {
    matches.push_back({{"path", match.path ? json(*match.path) : json(nullptr)},
                       {"body", match.body},
                       {"name", match.name},
                       {"distance", match.distance},
                       {"size", match.size},
                       {"sizeRatio", match.size_ratio}});
  }
  json skipped = json::array();
  for (const analysis::SkippedFile& file : answer.skipped) {
    // With unread empty, the file's text was reached and the rebuild turned it down, so its
    // finished entry is copied from skips. With unread set, rebuild_file has no say, and the entry
    // is composed below from the template and arguments the library supplies.
    if (!file.unread) {
      const auto why = skips.find(file.path);
      if (why != skips.end()) skipped.push_back(why->second);
      continue;
    }
    const json args = message_arguments_json(file.unread->args);
    skipped.push_back(skip_entry(file.path, file.unread->reason, render_message(file.unread->message.text, args),
                                 file.unread->message.id, args));
  }
  json not_compared = json::array();
  for (const analysis::UncomparedBody& body : answer.not_compared) not_compared.push_back(uncompared_json(body));
  // The size here is the probe's own mean point-to-point distance, the figure each match's
  // sizeRatio is measured against. With a probe of size 20, a match of size 60 has the ratio 3.
  return {{"body", probe_body},
          {"size", answer.size},
          {"units", "mm"},
          {"matches", std::move(matches)},
          {"compared", answer.compared},
          {"filesSearched", answer.files_searched},
          {"filesFromIndex", answer.files_from_index},
          {"skipped", std::move(skipped)},
          {"notCompared", std::move(not_compared)}};
}

// A search rebuilds up to max_shape_search_records records through the commands' own handlers:
// it runs in a copy of the core, bounded as a long rebuild.
// In the copy (the document as it stands when the copy is made): the probe's signature, the files under paths, and the open document's bodies and
// those files ranked against the probe, each of which can take seconds on a big part or folder. The
// copy writes nothing: the shape index entries the search used come back as its bytes, for the core
// to file.
CopiedOutcome search_in_copy(Context& context) {
  const ShapeSearchArguments& fields = argument_fields<ShapeSearchArguments>();
  // The slot is dereferenced without a test because the command is declared with needs_document;
  // dropping that flag would make this line and the one in search_shapes unsound.
  const doc::Document& document = *context.document_slot().document;
  const std::string probe_id = fields.body.read(context.args);
  // resolve_body_ids takes a JSON list of ids, so the single probe is wrapped in one. With exactly
  // one id asked for and no refusal, front() below is that body.
  const json named = json::array({probe_id});
  ResolvedBodies resolved = resolve_body_ids(&named, document);
  if (resolved.refusal) return {std::move(*resolved.refusal), {}, {}};
  analysis::ShapeSignature probe = analysis::shape_signature(*resolved.bodies.front());
  // A curve is picked out before the general test so that it gets the wording for wire bodies.
  // Both tests must come before the descriptor is dereferenced further down, as a failed signature
  // has none to compare.
  if (!probe.ok() && probe.reason == "curve") {
    return {invalid_argument_for_entity(probe_id, wire_probe, wire_probe_hint, json::object()), {}, {}};
  }
  if (!probe.ok()) return {Outcome::failure(no_surface, {{"probe", probe_id}}, {probe_id}), {}, {}};

  ShapeFileList list;
  // Without paths the list stays empty and its fault stays none, so the code below runs unchanged
  // and ranks just the bodies of the open document.
  if (const json* paths = fields.paths.find(context.args); paths && paths->is_array()) {
    // An entry that is no text is an empty one, refused as such.
    std::vector<std::string> texts;
    for (const json& given : *paths) texts.push_back(given.is_string() ? given.get<std::string>() : std::string());
    list = analysis::collect_shape_files(texts);
    // Refused before a single body is compared, so a mistyped path is answered without waiting for
    // the open document's own shapes.
    if (list.fault != ShapeFileList::none) return {refuse_file_list(list), {}, {}};
  }

  analysis::ShapeSearch search;
  search.probe = *probe.descriptor;
  // The open document's bodies go into the same search as the files, with no path, which the reply
  // shows as null. The probe's id is handed over because the probe is itself among this document's
  // bodies.
  analysis::compare_candidates(search, analysis::body_candidates(document, probe_id), std::nullopt, probe_id);
  const Session& session = *context.session;
  const Registry& registry = *context.registry;
  // The rebuilds keep no states in the session's cache: a search over many files would push out
  // the open documents' own, were this the core.
  const std::unique_ptr<Session> preferences = make_scratch_session(session);
  // Cleared on the scratch session, which rebuild_file receives in place of the live one, so the
  // setting holds for every file of the search while the session behind the request keeps its own
  // cache.
  preferences->rebuild_cache = nullptr;
  RebuildSkips skips;
  // The first callback counts the records in a file's text and the second rebuilds it, so the cost
  // of the files can be weighed apart from replaying them. A returned value means the files the
  // index could not answer are too much for one search, and it carries the totals the refusals
  // quote.
  const std::optional<analysis::FilesToRead> too_much = analysis::search_shape_files(
      search, list.files, [](std::string_view text) { return parse_document_file(text).operations.size(); },
      [&](const fs::path& file, std::string_view text) { return rebuild_file(registry, *preferences, file, text, skips); },
      {session.settings().shape_index_file, analysis::shape_scheme(session.settings().build.id), kMaxDocumentFileBytes});
  // Bytes are tested first, so files over both limits are refused for their bytes. Taking the
  // summary's 64 MiB and 10000 records, 70 MiB with 12000 records ends here, while 20 MiB with
  // 12000 records falls through to the next test, which needs no comparison because records are
  // the one limit left.
  if (too_much && too_much->bytes > analysis::max_shape_search_bytes) {
    const json details = {{"files", too_much->files}, {"bytes", too_much->bytes}, {"limit", analysis::max_shape_search_bytes}};
    return {invalid_argument_with_details(too_much_to_read, details, {}, details), {}, {}};
  }
  if (too_much) {
    const json details = {{"files", too_much->files}, {"records", too_much->records},
                          {"limit", analysis::max_shape_search_records}};
    return {invalid_argument_with_details(too_much_to_rebuild, details, {}, details), {}, {}};
  }
  // The index entries have to be turned into text before the next statements, since the search is
  // moved from when the answer is made.
  std::string used = shape_index_text(search.index_used);
  // The field's minimum of 1 is what makes this cast sound; a negative number would become a huge
  // limit.
  const auto limit = static_cast<std::size_t>(fields.limit.read(context.args));
  json answer = answer_json(analysis::shape_search_answer(std::move(search), limit, list.files.size()), probe_id, skips);
  return {Outcome::success(std::move(answer)), {}, std::move(used)};
}

// Runs in the core and does two cheap things around the long one: it checks the probe's id before
// the copy is made, and it files the index entries once the copy has answered. The search itself
// is search_in_copy.
Outcome search_shapes(Context& context) {
  // An id that names no body is refused without a copy; the copy looks again at its document.
  const json named = json::array({argument_fields<ShapeSearchArguments>().body.read(context.args)});
  ResolvedBodies resolved = resolve_body_ids(&named, *context.document_slot().document);
  if (resolved.refusal) return std::move(*resolved.refusal);
  return outcome_from_copy(context, search_in_copy, [](Context& context, CopiedOutcome copied) {
    // A refused search leaves the index as it was, and so does one that used no entries. The bytes
    // are the text that shape_index_text wrote in the copy, read back here by its counterpart, so
    // the two formats have to change together.
    if (copied.outcome.ok && !copied.bytes.empty()) {
      analysis::file_shape_index_use(context.session->settings().shape_index_file, shape_index_from_text(copied.bytes));
    }
    return std::move(copied.outcome);
  });
}

}  // namespace query_shape_search_detail

CommandDef query_shape_search() {
  using namespace query_shape_search_detail;
  const ShapeSearchArguments& fields = argument_fields<ShapeSearchArguments>();
  // The limits in the summary are written out as text, whereas the refusals take theirs from the
  // constants of the analysis library, so a changed constant has to be carried into the summary by
  // hand. The command counts as read-only although it updates the shape index, because no document
  // changes.
  return {
      .name = "query.shape_search",
      .summary =
          "Find parts shaped like one body: every other body of the open document, and every body of the .kelvo files "
          "that paths names (a folder is searched whole), ranked closest first. Shape is compared by the D2 shape "
          "distribution - the distances between about a thousand points scattered evenly over each surface, in units "
          "of the body's own mean point-to-point distance - so position, orientation and size do not count: a 10 mm "
          "cube and a 30 mm cube are the same shape. Proportions are told apart well and fine detail weakly (two "
          "blocks of one size with different holes read as close). distance is 0 for the same shape and never more "
          "than 3; a cube and a ball are about 0.016 apart, a cube and a 10:1 bar about 0.27. size is a body's mean "
          "point-to-point distance in mm and sizeRatio its size over the probe's (3 is three times as big). path is "
          "null for a body in the open document. Each file is rebuilt from its recorded operations as doc.open would, "
          "without opening it; what a rebuild found is kept in the shape index, so a later search answers a file "
          "whose size and write time have not changed without rebuilding it, with the same answer. A file that does "
          "not read or rebuild is listed in skipped with why (an English message, with messageId and messageArgs "
          "naming that sentence in the message catalogue when it has one) and the search goes on; a file whose "
          "records would write files or start programs does not rebuild. A body with no surface to compare (a "
          "curve, or a subdivision or field body not yet converted) is listed in notCompared. compared counts the "
          "bodies ranked, before limit is applied. A search is refused before it starts when paths hold more than "
          "1000 .kelvo files, when its folders hold more than 100000 entries to walk, or when the files the shape "
          "index does not answer hold more than 64 MiB or 10000 records to rebuild - search a narrower folder first, "
          "and what it rebuilt is answered from the index after. Nothing in any document changes.",
      .schema = object_schema({fields.body, fields.paths, fields.limit}),
      .readOnly = true,
      .handler = search_shapes,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
