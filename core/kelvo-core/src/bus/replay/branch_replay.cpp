#include "replay/branch_replay.hpp"

#include "base/journal_reader.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "pipeline/ai_control.hpp"
#include "pipeline/arg_expressions.hpp"
#include <algorithm>
#include "pipeline/ai_control.hpp"
#include "pipeline/arg_expressions.hpp"
#include "rollback.hpp"

namespace kelvo::bus {

namespace branch_replay_detail {

void add_replay_counts(ReplayCounts& counts, const journal::ReplayResult& replay) {
  counts.replayed += replay.replayed;
  counts.failed += replay.refused;
  if (counts.first_failure.empty() && !replay.firstFailure.empty()) {
    counts.first_failure = replay.firstFailure;
    counts.first_failure_payload = replay.firstFailurePayload;
  }
}

}  // namespace branch_replay_detail

void backfill_from_replay(std::vector<journal::Record>& records, const journal::ReplayResult& replay) {
  for (std::size_t i = 0; i < records.size() && i < replay.features.size(); ++i) {
    journal::Record& record = records[i];
    if (record.feature == 0) record.feature = replay.features[i];
    if (record.refs.empty() && i < replay.references.size()) record.refs = replay.references[i].refs;
    if (record.bodies.empty() && i < replay.createdBodies.size()) record.bodies = replay.createdBodies[i];
    if (i < replay.operations.size() && replay.operations[i] != 0) record.replayNumber = replay.operations[i];
  }
}

LoadedRecipe load_recipe(const std::vector<journal::Record>& records, const Registry& registry, const Session& live,
                         const std::filesystem::path& document_path) {
  const std::vector<journal::Record> resolved = journal::resolve_recipe_paths(records, document_path);
  const auto replay_once = [&](const std::vector<doc::DocumentParameter>& parameters) {
    LoadedRecipe loaded;
    loaded.scratch = make_scratch_session(live);
    loaded.replay = journal::replay(resolved, registry, *loaded.scratch, parameters);
    return loaded;
  };
  LoadedRecipe first = replay_once({});
  const std::optional<doc::Document>& made = first.scratch->documents.front().document;
  if (!made || !timeline_uses_expressions(shared_records(records))) return first;
  std::vector<doc::DocumentParameter> parameters(made->parameters().begin(), made->parameters().end());
  // A replay stops at the rollback marker. A parameter the records before it set up has the value
  // they give it; one that only a held record sets up, which a reorder may have put before the
  // marker's record that reads it, has the value the whole recipe gives it, as while the document
  // stood rolled back.
  const auto marker = std::find_if(resolved.begin(), resolved.end(), [](const journal::Record& record) {
    return record.command == rollback_marker_command;
  });
  if (marker != resolved.end()) {
    std::vector<journal::Record> rolled_to_end(resolved.begin(), marker);
    rolled_to_end.insert(rolled_to_end.end(), marker + 1, resolved.end());
    std::unique_ptr<Session> whole = make_scratch_session(live);
    journal::replay(rolled_to_end, registry, *whole, parameters);
    if (const std::optional<doc::Document>& all = whole->documents.front().document) {
      for (const doc::DocumentParameter& parameter : all->parameters()) {
        const bool set_before_marker = std::any_of(parameters.begin(), parameters.end(), [&](const auto& before) {
          return before.name == parameter.name;
        });
        if (!set_before_marker) parameters.push_back(parameter);
      }
    }
  }
  LoadedRecipe second = replay_once(parameters);
  if (!second.scratch->documents.front().document) return first;
  if (second.replay.refused == 0 || first.replay.refused != 0) return second;
  first.rebuild_failure = second.replay.firstFailure;
  return first;
}

ReplayCounts replay_journal(const std::vector<journal::Record>& records, const Registry& registry, Session& session) {
  using namespace branch_replay_detail;
  ReplayCounts counts;
  for (const journal::Record& record : records) {
    std::vector<journal::Record> one{record};
    const journal::ReplayResult replay = journal::replay(one, registry, session, {}, true);
    add_replay_counts(counts, replay);
    const CommandDef* command = registry.find(record.command);
    // What a live run recorded: nothing for a refusal, nor for a run that rewrote the timeline
    // itself, and the arguments the handler asked to keep.
    if (replay.replayed == 0 || !command || !records_operation(*command) || replay.unrecorded[0]) continue;
    backfill_from_replay(one, replay);
    journal::Record& entry = one.front();
    if (replay.recordedArgs[0]) entry.args = *replay.recordedArgs[0];
    RecordList& timeline = session.documents.front().timeline;
    entry.seq = timeline.size() + 1;
    timeline.push_back(std::move(entry));
  }
  return counts;
}

}  // namespace kelvo::bus
