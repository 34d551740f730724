// query.diff: two versions of a model - a .kelvo file, a branch, or the open document - each
// rebuilt from its recorded steps when it is not the open document, then compared feature by
// feature and parameter by parameter. Reads the live session and changes nothing in it.
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "base/journal_reader.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document_frame/branch_names.hpp"
#include "model_comparison.hpp"
#include "replay/replay_failures.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "document/document.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/replay_steps.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace query_diff_detail {

namespace fs = std::filesystem;

// One refusal serves both sides of the comparison; refuse_path_and_branch fills pathKey and
// branchKey with the pair that clashed, such as before and beforeBranch.
constexpr Refusal diff_both{
    ErrorCode::invalid_argument, "branch.diff.both",
    "Send {pathKey} or {branchKey}, not both.",
    "{pathKey} names a .kelvo file and {branchKey} one of the open document's "
    "branches; each side of a comparison is one version."};
// Only the starting side is mandatory. A missing after side has a meaning of its own, the open
// document, so it has no matching refusal.
constexpr Refusal diff_no_before{
    ErrorCode::invalid_argument, "branch.diff.no_before",
    "query.diff needs before or beforeBranch - the version to compare from.",
    "Send before as the path of a .kelvo file, or beforeBranch as the name "
    "of one of the open document's branches (query.branches lists them)."};
// This hint and the two messages after it are handed to read_document_file_or_refuse as one group,
// in the order they are declared here.
constexpr MessageTemplate diff_no_file_hint{"diff.file.hint",
                                            "Check the path - query.diff compares two .kelvo files, or one file with "
                                            "the open document."};
constexpr MessageTemplate diff_not_read_hint{"diff.kelvo_read.hint",
                                             "Close the other program (cloud-sync clients often hold locks) and "
                                             "compare again."};
constexpr MessageTemplate diff_too_large{"query.diff.too_large",
                                         "That file is larger than the {limit} bytes a Kelvo document can be, so "
                                         "it was not compared."};
// The text takes path, hasFailure and, when hasFailure is yes, failure. load_version_from_file
// adds path itself; the rest comes from replay_failure_arguments. The other wording covers a
// recipe that was refused nowhere but left no document.
constexpr Refusal file_does_not_replay{
    ErrorCode::document_unreadable, "query.diff.does_not_replay",
    "{path} does not replay in this build ({hasFailure, select, yes {{failure}} other {it records no operations}}), "
    "so it cannot be compared.",
    "A comparison rebuilds each file from its recorded steps, and a partial rebuild would report what failed as "
    "removed. A build with no geometry kernel cannot rebuild a document with solids in it; open the file to see the "
    "step that fails."};
// Takes the same arguments as file_does_not_replay, with name in place of path.
constexpr Refusal branch_does_not_replay{
    ErrorCode::document_unreadable, "branch.diff.does_not_replay",
    "Branch ''{name}'' does not replay in this build ({hasFailure, select, yes {{failure}} other {it records no "
    "operations}}), so it cannot be compared.",
    "A comparison rebuilds each branch from its recorded steps, and a partial rebuild would report what failed as "
    "removed. A build with no geometry kernel cannot rebuild a branch with solids in it; switch to it with "
    "doc.switch_branch to see the step that fails."};

// The handler reads its arguments through these fields and query_diff builds the schema from the
// same ones, so a key is spelled in one place. The rules on which fields may be sent together are
// not in the schema; compare_versions checks them.
struct QueryDiffArguments {
  TextField before{"before",
                   "Absolute path of the .kelvo to compare from - the older version. Send this or beforeBranch, not "
                   "both."};
  TextField after{"after",
                  "Absolute path of the .kelvo to compare to. Omit it, and afterBranch, to compare to the open "
                  "document as it stands."};
  TextField beforeBranch{"beforeBranch",
                         "The name of one of the open document's branches to compare from, instead of a file - "
                         "query.branches lists them. The open branch is the document as it stands; any other is "
                         "rebuilt from its own recipe first."};
  TextField afterBranch{"afterBranch",
                        "The name of one of the open document's branches to compare to, instead of a file. Send this "
                        "or after, not both."};
};

using VersionOrRefusal = std::variant<ComparedVersion, Outcome>;

Outcome refuse_path_and_branch(const char* path_key, const char* branch_key) {
  return Outcome::failure(diff_both, {{"pathKey", path_key}, {"branchKey", branch_key}});
}

// Fills what the rebuild alone knows: the model, the feature each step made, and which steps are
// still in force.
void fill_from_rebuild(ComparedVersion& version, const journal::ReplayResult& replay, const DocumentSlot& slot) {
  // The slot must hold a document here. Both callers test replayed_whole first, and version.steps
  // must already be filled, because the loop below writes into it.
  const doc::Document& document = *slot.document;
  version.features.assign(document.features().begin(), document.features().end());
  version.parameters.assign(document.parameters().begin(), document.parameters().end());
  // A step that already carries a feature number keeps it; only a zero is replaced by the number
  // the replay gave that position. Steps numbered 4, 0, 0 against replayed features 1, 2, 3 end as
  // 4, 2, 3. The loop stops at the shorter of the two lists.
  for (std::size_t i = 0; i < version.steps.size() && i < replay.features.size(); ++i) {
    if (version.steps[i].feature == 0) version.steps[i].feature = replay.features[i];
  }
  // Worked out after the loop, so that effective_steps receives the steps with their feature
  // numbers filled in.
  version.effective = effective_steps(version.steps, replay, slot);
}

// Both halves are needed: an empty recipe has no refused step, yet it leaves no document to
// compare.
bool replayed_whole(const journal::ReplayResult& replay, const DocumentSlot& slot) {
  return replay.refused == 0 && slot.document.has_value();
}

// Checks the path, reads the file, replays it in a scratch session and only then builds the
// version. Any stage that fails ends the load with its refusal, so a half-rebuilt model does not
// reach the comparison.
VersionOrRefusal load_version_from_file(const Registry& registry, Context& context, const std::string& path_text) {
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "kelvo")) return std::move(*refused);
  const fs::path path(path_text);
  // The text as sent goes along with the parsed path, so that refusals can quote what the caller
  // wrote.
  std::variant<DocumentFileContents, Outcome> read =
      read_document_file_or_refuse(path, path_text, {diff_no_file_hint, diff_not_read_hint, diff_too_large});
  if (Outcome* refused = std::get_if<Outcome>(&read)) return std::move(*refused);
  DocumentFileContents& file = std::get<DocumentFileContents>(read);

  // Built as opening the file builds it: expressions read the parameters the whole recipe leaves.
  const LoadedRecipe loaded = load_recipe(file.operations, registry, *context.session, path);
  // replay and slot are references into loaded, which therefore has to stay alive until
  // fill_from_rebuild has copied what it needs.
  const journal::ReplayResult& replay = loaded.replay;
  const DocumentSlot& slot = loaded.scratch->documents.front();
  if (!replayed_whole(replay, slot)) {
    json arguments = replay_failure_arguments(replay);
    arguments["path"] = path_text;
    return Outcome::failure(file_does_not_replay, std::move(arguments));
  }
  ComparedVersion version;
  version.path = path_text;
  // Moved only now that the replay has read the operations, and before fill_from_rebuild, which
  // numbers version.steps in place. The digest on the next line is a separate member and is not
  // affected by the move.
  version.steps = std::move(file.operations);
  // The fingerprint is the one read with the file, while a branch or the open document has its
  // fingerprint computed from the model in memory.
  version.geometryDigest = file.digest;
  fill_from_rebuild(version, replay, slot);
  return version;
}

// Features, parameters and fingerprint are taken from the live document itself, not from a
// rebuild, so they show the model exactly as it stands. The slot must hold a document;
// compare_versions refuses earlier when there is none.
ComparedVersion version_of_open_document(const Registry& registry, Context& context) {
  const DocumentSlot& live = context.document_slot();
  ComparedVersion version;
  version.features.assign(live.document->features().begin(), live.document->features().end());
  version.parameters.assign(live.document->parameters().begin(), live.document->parameters().end());
  // A rolled-back document is compared as it would be saved, marker and held steps included, so
  // that it matches its own file.
  version.steps = recipe_with_rollback_marker(live);
  // Computed from the live geometry, so unsaved edits are part of the fingerprint.
  version.geometryDigest = geometry_digest(*live.document);
  // Replayed only to tell the undone steps; a step that fails here counts everything as in force.
  std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
  // The replay runs in the scratch session, which keeps the live document untouched. Its features
  // are not used; only the steps still in force are wanted from it.
  const journal::ReplayResult replay = journal::replay(version.steps, registry, *scratch);
  const DocumentSlot& slot = scratch->documents.front();
  // When the replay is not whole, effective stays empty, which ComparedVersion defines as every
  // step being in force. Unlike a file or a branch, the open document is not refused for this,
  // because its model is already at hand.
  if (replayed_whole(replay, slot)) version.effective = effective_steps(version.steps, replay, slot);
  return version;
}

// Gives the named branch's version, or a refusal when there is no such branch or it does not
// replay whole.
VersionOrRefusal load_version_from_branch(const Registry& registry, Context& context, const std::string& name) {
  const DocumentSlot& live = context.document_slot();
  // The open branch is tested first because its current state is the live document; it takes the
  // same route as an omitted after side and is then labelled with the branch name.
  if (name == live.branch.name) {
    ComparedVersion version = version_of_open_document(registry, context);
    version.branch = name;
    return version;
  }
  const Branch* branch = find_branch(live, name);
  if (!branch) return refuse_no_such_branch(live, name);

  // A list of its own, separate from the branch's stored operations, so it can be moved into the
  // version below without changing the session.
  std::vector<journal::Record> operations = plain_records(branch->operations);
  // The branch is replayed with the path of the open document's file, where a compared file is
  // replayed with its own path.
  const LoadedRecipe loaded = load_recipe(operations, registry, *context.session, live.file_path);
  const journal::ReplayResult& replay = loaded.replay;
  const DocumentSlot& slot = loaded.scratch->documents.front();
  if (!replayed_whole(replay, slot)) {
    json arguments = replay_failure_arguments(replay);
    arguments["name"] = name;
    return Outcome::failure(branch_does_not_replay, std::move(arguments));
  }
  ComparedVersion version;
  version.branch = name;
  version.steps = std::move(operations);
  // Taken from the rebuilt document, since the branch is read here as recorded operations only.
  version.geometryDigest = geometry_digest(*slot.document);
  fill_from_rebuild(version, replay, slot);
  return version;
}

// The operations count covers every step the version holds, undone ones included. path is written
// as null when the version is not a file, while branch is left out altogether when there is none.
json version_json(const ComparedVersion& version) {
  json written = {{"operations", version.steps.size()},
                  {"path", version.path.empty() ? json(nullptr) : json(version.path)}};
  if (!version.branch.empty()) written["branch"] = version.branch;
  return written;
}

// Settles which versions were asked for before loading anything, so a badly combined request costs
// no replay. The before side is loaded and refused first; if both sides are bad, the caller hears
// about before.
Outcome compare_versions(Context& context) {
  const Registry& registry = *context.registry;
  const QueryDiffArguments& fields = argument_fields<QueryDiffArguments>();
  const json& args = context.args;
  const bool before_sent = fields.before.present(args), after_sent = fields.after.present(args);
  const bool before_branch_sent = fields.beforeBranch.present(args);
  const bool after_branch_sent = fields.afterBranch.present(args);
  if (before_sent && before_branch_sent) return refuse_path_and_branch("before", "beforeBranch");
  if (after_sent && after_branch_sent) return refuse_path_and_branch("after", "afterBranch");
  if (!before_sent && !before_branch_sent) {
    return Outcome::failure(diff_no_before);
  }
  // Two files can be compared with nothing open. Every other combination reads the live slot:
  // before with afterBranch looks up a branch there, and before alone compares against the open
  // document.
  const bool two_files = before_sent && after_sent;
  if (!two_files && !context.document_slot().document) return refuse_no_document();

  // The checks above leave exactly one of the two before fields sent, so the second arm can read
  // the path without testing for it.
  VersionOrRefusal before = before_branch_sent
                                ? load_version_from_branch(registry, context, fields.beforeBranch.read(args))
                                : load_version_from_file(registry, context, fields.before.read(args));
  if (Outcome* refused = std::get_if<Outcome>(&before)) return std::move(*refused);
  // The last arm is reached when neither after nor afterBranch was sent. It is wrapped in
  // VersionOrRefusal so that the arms of the conditional share one type.
  VersionOrRefusal after = after_branch_sent ? load_version_from_branch(registry, context, fields.afterBranch.read(args))
                           : after_sent      ? load_version_from_file(registry, context, fields.after.read(args))
                                             : VersionOrRefusal(version_of_open_document(registry, context));
  if (Outcome* refused = std::get_if<Outcome>(&after)) return std::move(*refused);

  // References into the two variants, which live to the end of the function; neither version is
  // copied for the comparison.
  const ComparedVersion& was = std::get<ComparedVersion>(before);
  const ComparedVersion& now = std::get<ComparedVersion>(after);
  // Filled by the two compare calls below and read by diff_summary, so the summary has to come
  // after both.
  CountMap feature_counts, parameter_counts;
  json features = compare_features(was, now, feature_counts);
  json parameters = compare_parameters(was, now, parameter_counts);
  json other = compare_other_steps(was, now);
  json geometry = compare_geometry(was, now);
  // Built before the reply, because geometry and other are moved into the reply and would no
  // longer hold their values afterwards.
  std::string summary = diff_summary(feature_counts, parameter_counts, geometry, other);
  return Outcome::success({{"before", version_json(was)},
                           {"after", version_json(now)},
                           {"features", std::move(features)},
                           {"parameters", std::move(parameters)},
                           {"otherSteps", std::move(other)},
                           {"geometry", std::move(geometry)},
                           {"summary", std::move(summary)}});
}

}  // namespace query_diff_detail

// needs_document is not set here, since two files can be compared without an open document;
// compare_versions makes that check itself.
CommandDef query_diff() {
  using namespace query_diff_detail;
  const QueryDiffArguments& fields = argument_fields<QueryDiffArguments>();
  return {
      .name = "query.diff",
      .summary =
          "Compare two versions of a model as features and parameters rather than as lines: which features were "
          "added, removed, moved in the timeline or changed - and which of their arguments, before and after - and "
          "which parameters changed. before is a .kelvo file, or beforeBranch one of the open document's branches; "
          "after is another file, afterBranch another branch, or the open document when both are omitted, so "
          "leaving them out answers what has changed since that version. Each file or branch is rebuilt from its "
          "recorded steps first, so an undone step is not reported as a change, and one that does not rebuild whole "
          "is refused rather than half-compared. Steps neither list itemises - sketch drawing, undo, notes - are "
          "counted in otherSteps, and geometry compares the two fingerprints, so a difference the rows do not name "
          "is still reported. Changes nothing.",
      .schema = object_schema({fields.before, fields.after, fields.beforeBranch, fields.afterBranch}),
      .readOnly = true,
      .handler = handled_in_copy(compare_versions, CopyWhen::always),
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
