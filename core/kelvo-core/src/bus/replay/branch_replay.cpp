#include "replay/branch_replay.hpp"

#include <algorithm>

#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {

namespace branch_replay_detail {

// The replays against a table of parameters a recipe's loading makes at the most.
constexpr int max_parameter_passes = 3;

void add_replay_counts(ReplayCounts& counts, const journal::ReplayResult& replay) {
  counts.replayed += replay.replayed;
  counts.failed += replay.refused;
  if (counts.first_failure.empty() && !replay.firstFailure.empty()) {
    counts.first_failure = replay.firstFailure;
    counts.first_failure_payload = replay.firstFailurePayload;
  }
}

// The same table for a replay: the names, expressions and kinds, in order. A note of intent is no
// part of what an expression reads.
template <typename Parameters>
bool same_table(const Parameters& left, const std::vector<doc::DocumentParameter>& saved) {
  return std::equal(left.begin(), left.end(), saved.begin(), saved.end(),
                    [](const doc::DocumentParameter& a, const doc::DocumentParameter& b) {
                      return a.name == b.name && a.expression == b.expression && a.kind == b.kind;
                    });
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
                         const std::filesystem::path& document_path, const std::vector<doc::DocumentParameter>* saved) {
  using namespace branch_replay_detail;
  const std::vector<journal::Record> resolved = journal::resolve_recipe_paths(records, document_path);
  const auto replay_once = [&](const std::vector<doc::DocumentParameter>& parameters) {
    LoadedRecipe loaded;
    loaded.scratch = make_scratch_session(live);
    loaded.replay = journal::replay(resolved, registry, *loaded.scratch, parameters);
    return loaded;
  };
  const bool expressions = timeline_uses_expressions(shared_records(records));
  // A replay stops at the rollback marker.
  const auto marker = std::find_if(resolved.begin(), resolved.end(), [](const journal::Record& record) {
    return record.command == rollback_marker_command;
  });
  // Against the parameters the recipe was saved leaving, one replay is the last of the passes
  // below when it refuses nothing and leaves them again; without the first, which builds every
  // feature at the values its records had before the recipe's later parameter changes. Any other
  // replay, or a table that is not what the recipe leaves (the file edited since), goes the whole
  // way below as a file without one does, where it stands for the first pass should the table
  // the first replay leaves be the saved one.
  std::optional<LoadedRecipe> seeded;
  if (saved && !saved->empty() && expressions && marker == resolved.end()) {
    seeded = replay_once(*saved);
    const std::optional<doc::Document>& made = seeded->scratch->documents.front().document;
    if (made && seeded->replay.refused == 0 && same_table(made->parameters(), *saved)) return std::move(*seeded);
  }
  LoadedRecipe first = replay_once({});
  if (!first.scratch->documents.front().document || !expressions) return first;
  std::vector<journal::Record> rolled_to_end;
  if (marker != resolved.end()) {
    rolled_to_end.assign(resolved.begin(), marker);
    rolled_to_end.insert(rolled_to_end.end(), marker + 1, resolved.end());
  }
  const auto parameters_left = [](const LoadedRecipe& loaded) {
    const doc::ParameterList& list = loaded.scratch->documents.front().document->parameters();
    return std::vector<doc::DocumentParameter>(list.begin(), list.end());
  };
  // Every expression reads the parameters the recipe leaves. A replay against another table may
  // leave others (the first, against none, refuses a record that reads a parameter made later, and
  // a recorded undo after it then takes back another step), so the replay is repeated against what
  // the last one left until the two agree, a few times at the most.
  std::vector<doc::DocumentParameter> left = parameters_left(first);
  LoadedRecipe last;
  for (int pass = 0; pass < max_parameter_passes; ++pass) {
    const bool replayed = pass == 0 && seeded && same_table(left, *saved);
    LoadedRecipe next = replayed                        ? std::move(*seeded)
                        : marker == resolved.end() ? replay_once(left)
                                                   : replay_once(rolled_back_parameters(left, rolled_to_end, registry, live));
    if (!next.scratch->documents.front().document) break;
    std::vector<doc::DocumentParameter> now = parameters_left(next);
    last = std::move(next);
    if (now == left) break;
    left = std::move(now);
  }
  if (!last.scratch) return first;
  if (last.replay.refused == 0 || first.replay.refused != 0) return last;
  first.rebuild_failure = last.replay.firstFailure;
  return first;
}

std::vector<doc::DocumentParameter> rolled_back_parameters(std::vector<doc::DocumentParameter> own,
                                                           const std::vector<journal::Record>& whole,
                                                           const Registry& registry, const Session& live) {
  std::unique_ptr<Session> scratch = make_scratch_session(live);
  journal::replay(whole, registry, *scratch, own);
  if (const std::optional<doc::Document>& all = scratch->documents.front().document) {
    for (const doc::DocumentParameter& parameter : all->parameters()) {
      const bool set_up_before = std::any_of(own.begin(), own.end(),
                                             [&](const doc::DocumentParameter& mine) { return mine.name == parameter.name; });
      if (!set_up_before) own.push_back(parameter);
    }
  }
  return own;
}

ReplayCounts replay_journal(const std::vector<journal::Record>& records, const Registry& registry, Session& session) {
  using namespace branch_replay_detail;
  ReplayCounts counts;
  for (const journal::Record& record : records) {
    // A checkpoint, which a costly step brings however long it took, runs nothing.
    if (journal::is_checkpoint(record)) continue;
    std::vector<journal::Record> one{record};
    const journal::ReplayResult replay = journal::replay(one, registry, session, {}, true);
    add_replay_counts(counts, replay);
    const CommandDef* command = registry.find(record.command);
    // What a live run recorded: nothing for a refusal, but the record of a step it left failed, nor
    // for a run that rewrote the timeline itself, and the arguments the handler asked to keep.
    const bool ran = replay.replayed != 0 || replay.keptFailed[0];
    // An open that replayed a file's imports says which left solids out, each by the file's own
    // operation, as the open itself did.
    if (ran && replay.notices[0] && replay.notices[0]->contains("skippedSolids")) {
      for (const json& notice : (*replay.notices[0])["skippedSolids"]) counts.notices.push_back(notice);
    }
    if (!ran || !command || !records_operation(*command) || replay.unrecorded[0]) continue;
    backfill_from_replay(one, replay);
    journal::Record& entry = one.front();
    if (replay.recordedArgs[0]) entry.args = *replay.recordedArgs[0];
    // Where the line ran among the crashed session's documents is the journal's, not the recipe's.
    entry.place = {};
    RecordList& timeline = session.documents.front().timeline;
    append_record(timeline, std::move(entry));
    if (replay.notices[0]) {
      json notice = *replay.notices[0];
      notice["operation"] = timeline.size();
      counts.notices.push_back(std::move(notice));
    }
  }
  return counts;
}

}  // namespace kelvo::bus
