/*
 * Turns a document slot into one json value and builds a session's first slot from such a value
 * again. Writing gathers the recipe's records, the undo steps, the branches, the parameters, the
 * number marks and the steps known to fail. Reading fills a Read first, and building starts once
 * that has succeeded: the recipe is replayed, then what the replay does not give is set on the
 * result. Writer and reader agree on their keys by hand, so a key changed on one side must change
 * on the other. Beside this stand the tests for unsaved work and for a new checkpoint being due.
 */
#include "replay/checkpoint.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/session/session.hpp"
#include "document/model_undo.hpp"
#include "document/recipe_json.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace checkpoint_detail {

// The form's own number: a checkpoint of another form is not read.
constexpr int checkpoint_form = 1;

// A record without a time gets no "at" key, and records_of reads the missing key as an empty time,
// so both kinds of record come back as they were.
json checkpoint_record_json(const journal::Record& record) {
  json entry = journal::operation_to_json(record);
  if (!record.at.empty()) entry["at"] = record.at;
  return entry;
}

json records_json(const RecordList& records) {
  json list = json::array();
  for (const journal::Record& record : records) list.push_back(checkpoint_record_json(record));
  return list;
}

// All or nothing: one entry that does not parse drops the whole list, because a recipe with a gap
// would replay into a different part. An empty array is a valid, empty list.
std::optional<std::vector<journal::Record>> records_of(const json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<journal::Record> records;
  for (const json& entry : list) {
    // The second argument counts entries from one: with two records already read, the third entry
    // is handed 3.
    std::optional<journal::Record> record = journal::operation_from_json(entry, records.size() + 1);
    if (!record) return std::nullopt;
    record->at = entry.value("at", std::string());
    records.push_back(std::move(*record));
  }
  return records;
}

json rebuild_json(const doc::undo::Rebuild& rebuild) {
  // Each inner pair begins with a string, which makes the list a json object. All keys are written
  // whatever the rebuild is for, since rebuild_of reads each with at() and throws on a missing
  // one.
  return {{"feature", rebuild.rebuild_feature},
          {"plane", rebuild.rebuild_plane},
          {"argumentsBefore", doc::recorded_json(rebuild.arguments_before)},
          {"argumentsAfter", doc::recorded_json(rebuild.arguments_after)},
          {"commandBefore", rebuild.command_before},
          {"commandAfter", rebuild.command_after},
          {"movesFeature", rebuild.moves_feature},
          {"positionBefore", rebuild.position_before},
          {"positionAfter", rebuild.position_after},
          {"recordsBehindBefore", rebuild.records_behind_before},
          {"relinks", rebuild.relinks},
          {"linkBefore", rebuild.link_before},
          {"linkAfter", rebuild.link_after},
          {"movesRollback", rebuild.moves_rollback},
          {"rollbackBefore", rebuild.rollback_before},
          {"rollbackAfter", rebuild.rollback_after}};
}

doc::undo::Rebuild rebuild_of(const json& object) {
  doc::undo::Rebuild rebuild;
  rebuild.rebuild_feature = object.at("feature").get<std::uint64_t>();
  rebuild.rebuild_plane = object.at("plane").get<std::uint64_t>();
  // Arguments written as null come back as an empty Recorded, not as a recorded json null.
  const auto recorded_or_null = [](const json& value) {
    return value.is_null() ? doc::Recorded() : doc::recorded(value);
  };
  rebuild.arguments_before = recorded_or_null(object.at("argumentsBefore"));
  rebuild.arguments_after = recorded_or_null(object.at("argumentsAfter"));
  rebuild.command_before = object.at("commandBefore").get<std::string>();
  rebuild.command_after = object.at("commandAfter").get<std::string>();
  rebuild.moves_feature = object.at("movesFeature").get<bool>();
  rebuild.position_before = object.at("positionBefore").get<std::uint64_t>();
  rebuild.position_after = object.at("positionAfter").get<std::uint64_t>();
  rebuild.records_behind_before = object.at("recordsBehindBefore").get<std::uint64_t>();
  rebuild.relinks = object.at("relinks").get<bool>();
  rebuild.link_before = object.at("linkBefore").get<std::string>();
  rebuild.link_after = object.at("linkAfter").get<std::string>();
  rebuild.moves_rollback = object.at("movesRollback").get<bool>();
  rebuild.rollback_before = object.at("rollbackBefore").get<std::string>();
  rebuild.rollback_after = object.at("rollbackAfter").get<std::string>();
  return rebuild;
}

// Gives json null for a step that cannot be written, which document_checkpoint takes as a reason
// to write no checkpoint at all.
json step_json(const doc::UndoStep& step) {
  json entry = {{"step", step.step},       {"operation", step.operation_number},
                {"command", step.command}, {"label", step.label},
                {"client", step.client_id}, {"at", step.at},
                {"group", step.group},     {"commands", step.commands}};
  // A recorded step's changes are what its records make again; a timeline edit's step changes
  // nothing itself and holds what the undo and the redo rebuild.
  if (step.operation_number == 0) {
    const doc::undo::Rebuild* rebuild = step.rebuild_record();
    // With no operation number there is no record in the recipe to make this step's changes again,
    // so without a rebuild record nothing could undo or redo it after a recovery.
    if (!rebuild) return nullptr;
    entry["rebuild"] = rebuild_json(*rebuild);
  }
  return entry;
}

doc::UndoStep step_of(const json& entry) {
  doc::UndoStep step;
  step.step = entry.at("step").get<std::uint64_t>();
  step.operation_number = entry.at("operation").get<std::uint64_t>();
  step.command = entry.at("command").get<std::string>();
  step.label = entry.at("label").get<std::string>();
  // Recovered, the steps belong to nobody of the recovering session, as those its journal's lines
  // make again do: the lines after the checkpoint join them under the same name.
  step.client_id = entry.at("client").get<std::string>();
  // An id that already starts with "file:" is left alone, so a step that has been through a
  // recovery before is not converted a second time. An empty id stays empty.
  if (!step.client_id.empty() && !step.client_id.starts_with("file:")) {
    step.client_id = journal::file_client_id(step.client_id);
  }
  step.at = entry.at("at").get<std::string>();
  step.group = entry.at("group").get<std::string>();
  step.commands = entry.at("commands").get<std::uint64_t>();
  // Other steps leave here with no undo records; the replay of the recipe has to supply them. This
  // one takes its rebuild from the entry, and a missing "rebuild" throws, which read_checkpoint
  // turns into a refusal.
  if (step.operation_number == 0) step.records.push_back(rebuild_of(entry.at("rebuild")));
  return step;
}

// The current branch is written with this alone, as its own operations are the slot's recipe. For
// the other branches the caller adds "operations".
json branch_json(const std::string& name, const std::string& forked_from, const RecordList& base) {
  return {{"name", name}, {"forkedFrom", forked_from}, {"base", records_json(base)}};
}

// The checkpoint's values, read whole before anything is built.
struct Read {
  std::string name;
  std::filesystem::path file;
  std::vector<journal::Record> recipe;
  CurrentBranch branch;
  std::vector<Branch> other_branches;
  std::vector<doc::DocumentParameter> parameters;
  // Holds undone steps as well as done ones; its `applied` says how many of them, from the oldest,
  // stand done.
  doc::HistoryCarry history;
  std::uint64_t feature_mark = 0;
  std::uint64_t body_mark = 0;
  FailingSteps failed;
};

std::optional<RecordList> shared_of(const json& list) {
  std::optional<std::vector<journal::Record>> records = records_of(list);
  if (!records) return std::nullopt;
  return shared_records(std::move(*records));
}

// Nothing for a checkpoint of another form or one that does not hold what this one writes; a
// recovery then starts from an earlier point.
std::optional<Read> read_checkpoint(const json& checkpoint) {
  // A missing "form" counts as 0, which is not the current form, so it is refused too. The null
  // that document_checkpoint gives for a slot it cannot write stops at the object test.
  if (!checkpoint.is_object() || checkpoint.value("form", 0) != checkpoint_form) return std::nullopt;
  try {
    Read read;
    read.name = checkpoint.at("name").get<std::string>();
    read.file = std::filesystem::path(checkpoint.at("file").get<std::string>());
    std::optional<std::vector<journal::Record>> recipe = records_of(checkpoint.at("recipe"));
    if (!recipe) return std::nullopt;
    read.recipe = std::move(*recipe);
    const json& branch = checkpoint.at("branch");
    std::optional<RecordList> base = shared_of(branch.at("base"));
    if (!base) return std::nullopt;
    read.branch = CurrentBranch{branch.at("name").get<std::string>(), branch.at("forkedFrom").get<std::string>(),
                                std::move(*base)};
    // One unreadable branch refuses the checkpoint as a whole, so a recovery does not quietly go
    // on with a branch missing.
    for (const json& other : checkpoint.at("otherBranches")) {
      std::optional<RecordList> other_base = shared_of(other.at("base"));
      std::optional<RecordList> operations = shared_of(other.at("operations"));
      if (!other_base || !operations) return std::nullopt;
      read.other_branches.push_back(Branch{other.at("name").get<std::string>(),
                                           other.at("forkedFrom").get<std::string>(), std::move(*other_base),
                                           std::move(*operations)});
    }
    for (const json& parameter : checkpoint.at("parameters")) {
      // Kinds are stored by name, so a name parse_parameter_kind does not know refuses the
      // checkpoint instead of giving the parameter some other kind.
      const std::optional<doc::ParameterKind> kind =
          doc::parse_parameter_kind(parameter.at("kind").get<std::string>());
      if (!kind) return std::nullopt;
      read.parameters.push_back(
          {parameter.at("name").get<std::string>(), parameter.at("expression").get<std::string>(), *kind, {}});
    }
    const json& history = checkpoint.at("history");
    for (const json& entry : history.at("steps")) read.history.steps.push_back(doc::share_record(step_of(entry)));
    read.history.applied = history.at("applied").get<std::size_t>();
    read.history.step_counter = history.at("stepCounter").get<std::uint64_t>();
    read.history.operation_counter = history.at("operationCounter").get<std::uint64_t>();
    // The position may equal the number of steps but not pass it: of 5 steps, 3 applied leaves two
    // to redo, 5 leaves none, and 6 would point behind the list.
    if (read.history.applied > read.history.steps.size()) return std::nullopt;
    read.feature_mark = checkpoint.at("marks").at("feature").get<std::uint64_t>();
    read.body_mark = checkpoint.at("marks").at("body").get<std::uint64_t>();
    for (const json& feature : checkpoint.at("failed")) read.failed.features.insert(feature.get<std::uint64_t>());
    for (const json& feature : checkpoint.at("seenFailing")) {
      read.history.features_seen_failing.insert(feature.get<std::uint64_t>());
    }
    // A checkpoint written before records that made no feature kept failed steps names none.
    for (const json& operation : checkpoint.value("failedOperations", json::array())) {
      read.failed.operations.insert(operation.get<std::uint64_t>());
    }
    for (const json& operation : checkpoint.value("operationsSeenFailing", json::array())) {
      read.history.operations_seen_failing.insert(operation.get<std::uint64_t>());
    }
    return read;
  } catch (const json::exception&) {
    // Missing keys and values of the wrong type, thrown in the helpers called above as well, end
    // here as a checkpoint that cannot be read.
    return std::nullopt;
  }
}

}  // namespace checkpoint_detail

json document_checkpoint(const DocumentSlot& slot) {
  using namespace checkpoint_detail;
  // A slot with held records or a rolled back recipe gets no checkpoint: the value has no key for
  // either state, so a restore would lose it. Callers must expect null.
  if (!slot.document || slot.held || slot.rolled_back) return nullptr;
  const doc::Document& document = *slot.document;
  json steps = json::array();
  for (const doc::UndoStep& step : document.undo_steps()) {
    json entry = step_json(step);
    // A history with a step left out would shift the positions `applied` counts by, so one
    // unwritable step gives up the checkpoint.
    if (entry.is_null()) return nullptr;
    steps.push_back(std::move(entry));
  }
  json parameters = json::array();
  for (const doc::DocumentParameter& parameter : document.parameters()) {
    parameters.push_back({{"name", parameter.name},
                          {"expression", parameter.expression},
                          {"kind", doc::parameter_kind_name(parameter.kind)}});
  }
  const FailingSteps failed = failed_steps(slot);
  json others = json::array();
  for (const Branch& branch : slot.other_branches) {
    json entry = branch_json(branch.name, branch.forkedFrom, branch.base);
    entry["operations"] = records_json(branch.operations);
    others.push_back(std::move(entry));
  }
  return {{"form", checkpoint_form},
          {"name", document.name()},
          {"file", path_to_utf8(slot.file_path)},
          {"unsaved", !slot.unsaved_authors.empty()},
          {"recipe", records_json(slot.timeline)},
          {"branch", branch_json(slot.branch.name, slot.branch.forkedFrom, slot.branch.base)},
          {"otherBranches", std::move(others)},
          {"parameters", std::move(parameters)},
          {"history",
           {{"steps", std::move(steps)},
            {"applied", document.undo_position()},
            {"stepCounter", document.step_counter()},
            {"operationCounter", document.operation_counter()}}},
          {"marks", {{"feature", document.feature_number_mark()}, {"body", document.body_number_mark()}}},
          {"failed", failed.features},
          {"seenFailing", document.features_seen_failing()},
          {"failedOperations", failed.operations},
          {"operationsSeenFailing", document.operations_seen_failing()}};
}

// Returns an empty string on success, otherwise the end of a sentence for the caller to complete.
// `notices` is set once the rebuild has succeeded and is left untouched on failure.
std::string restore_checkpoint(const json& checkpoint, const Registry& registry, Session& scratch,
                               std::vector<json>& notices) {
  using namespace checkpoint_detail;
  std::optional<Read> read = read_checkpoint(checkpoint);
  if (!read) return "its checkpoint could not be read";
  // A record's time builds nothing, and a file's records carry none: without theirs, the recipe's
  // replay takes the states kept of the same records opened from a file, as that open does. The
  // timeline gets them back.
  std::vector<std::string> times;
  // Moves each time out and leaves the record's own empty, keeping the order so that times[i]
  // belongs to record i.
  for (journal::Record& record : read->recipe) times.push_back(std::exchange(record.at, {}));
  const RebuildReport built =
      rebuild_with_history(scratch, registry, std::move(read->recipe), read->history, read->parameters, read->file,
                           read->failed);
  if (!built.ok) return "its checkpoint did not rebuild: " + built.message;
  notices = built.notices;
  DocumentSlot& slot = scratch.documents.front();
  std::vector<journal::Record> timeline = plain_records(slot.timeline);
  // Times go back by position. Both lengths bound the loop, so if the rebuilt timeline had 5
  // records against 4 times, the fifth would keep what it has.
  for (std::size_t i = 0; i < timeline.size() && i < times.size(); ++i) timeline[i].at = std::move(times[i]);
  slot.timeline = shared_records(std::move(timeline));
  doc::Document& document = *slot.document;
  // The marks, the name, the branches and the path are set after the rebuild, on the document and
  // slot it left behind.
  document.raise_number_marks(doc::FeatureNumber{read->feature_mark}, doc::BodyNumber{read->body_mark});
  document.keep_name(read->name);
  slot.branch = std::move(read->branch);
  slot.other_branches = std::move(read->other_branches);
  slot.file_path = read->file;
  // Comes last because it needs both the current branch and the other branches in place.
  slot.raise_counters_over_branches();
  return {};
}

bool checkpoint_unsaved(const json& checkpoint) {
  // Doubt counts as unsaved: a value that is no object, or one without the key, gives true.
  return !checkpoint.is_object() || checkpoint.value("unsaved", true);
}

// Any one of three measures is enough: journal lines, rebuilds, or replay time. With no document
// or no new lines none of them counts.
bool checkpoint_due(const DocumentSlot& slot, std::uint64_t lines, std::uint64_t every) {
  if (!slot.document || lines == 0) return false;
  // A checkpoint writes the whole recipe, so a long one waits for as many lines as it has records.
  // With `every` at 100, a timeline of 40 is due at 100 lines, one of 250 at 250.
  if (lines >= every && lines >= slot.timeline.size()) return true;
  if (slot.rebuilds_since_checkpoint >= rebuilds_between_checkpoints) return true;
  const std::chrono::nanoseconds replay = slot.replay_cost_since_checkpoint;
  // Both bounds must be met. The floor keeps cheap replays from asking for a checkpoint, and the
  // share weighs the replay against what a checkpoint costs: were it 10, one costing 20 ms would
  // wait for 200 ms of replay. With a cost of zero the floor alone decides.
  return replay >= replay_floor && replay >= checkpoint_cost_share * slot.checkpoint_cost;
}

}  // namespace kelvo::bus
