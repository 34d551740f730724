#include "replay/branch_replay.hpp"

#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "pipeline/ai_control.hpp"

namespace kelvo::bus {

namespace branch_replay_detail {

// What commits before it and runs alone: a command that reads or rewrites the recipe rather than
// adding to it (the branch commands among them). A command this core does not know joins the
// batch, whose replay refuses it.
bool replay_runs_alone(const journal::Record& record, const Registry& registry) {
  const CommandDef* command = registry.find(record.command);
  return command && (!records_operation(*command) || command->moves_through_history);
}

void add_replay_counts(ReplayCounts& counts, const journal::ReplayResult& replay) {
  counts.replayed += replay.replayed;
  counts.failed += replay.refused;
  if (counts.first_failure.empty() && !replay.firstFailure.empty()) {
    counts.first_failure = replay.firstFailure;
    counts.first_failure_payload = replay.firstFailurePayload;
  }
}

void commit_replay_batch(std::vector<journal::Record>& batch, const Registry& registry, Session& session,
                         ReplayCounts& counts) {
  if (batch.empty()) return;
  const journal::ReplayResult replay = journal::replay(batch, registry, session, {}, true);
  add_replay_counts(counts, replay);
  backfill_from_replay(batch, replay);
  RecordList& timeline = session.documents.front().timeline;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const CommandDef* command = registry.find(batch[i].command);
    if (!command || !records_operation(*command)) continue;
    // What a live run would have recorded: nothing for a run that rewrote the timeline itself,
    // and the arguments the handler asked to keep.
    if (i < replay.unrecorded.size() && replay.unrecorded[i]) continue;
    journal::Record entry = std::move(batch[i]);
    if (i < replay.recordedArgs.size() && replay.recordedArgs[i]) entry.args = *replay.recordedArgs[i];
    entry.seq = timeline.size() + 1;
    timeline.push_back(std::move(entry));
  }
  batch.clear();
}

}  // namespace branch_replay_detail

void backfill_from_replay(std::vector<journal::Record>& records, const journal::ReplayResult& replay) {
  for (std::size_t i = 0; i < records.size() && i < replay.features.size(); ++i) {
    journal::Record& record = records[i];
    if (record.feature == 0) record.feature = replay.features[i];
    if (record.refs.empty() && i < replay.references.size()) record.refs = replay.references[i].refs;
    if (record.bodies.empty() && i < replay.createdBodies.size()) record.bodies = replay.createdBodies[i];
  }
}

ReplayCounts replay_with_branch_commands(const std::vector<journal::Record>& records, const Registry& registry,
                                         Session& session) {
  using namespace branch_replay_detail;
  ReplayCounts counts;
  std::vector<journal::Record> batch;
  for (const journal::Record& record : records) {
    if (!replay_runs_alone(record, registry)) {
      batch.push_back(record);
      continue;
    }
    commit_replay_batch(batch, registry, session, counts);
    batch.push_back(record);
    commit_replay_batch(batch, registry, session, counts);
  }
  commit_replay_batch(batch, registry, session, counts);
  return counts;
}

}  // namespace kelvo::bus
