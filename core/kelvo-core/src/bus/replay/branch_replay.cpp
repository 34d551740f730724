#include "replay/branch_replay.hpp"

#include <algorithm>

#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document/model_undo.hpp"
#include "replay/rebuild_cache.hpp"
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

namespace branch_replay_detail {

// Whether the step a record made (or joined), `step` (0: none, as for a new document), changed the
// model alone: no rebuild from the recipe, no parameter, no timeline record of its own, each of which
// a recipe's replay makes another way than the journal's.
bool made_a_model_step(const SlotState& slot, std::uint64_t step) {
  if (!slot.document) return false;
  if (step == 0) return true;
  if (slot.document->undo_steps().empty()) return false;
  const doc::UndoStep& top = slot.document->undo_steps()[slot.document->undo_steps().size() - 1];
  if (top.step != step) return false;
  return std::none_of(top.records.begin(), top.records.end(), [](const doc::UndoRecord& record) {
    return record.as<doc::undo::Rebuild>() || record.as<doc::undo::Parameters>() || record.as<doc::undo::FeatureOnly>();
  });
}

}  // namespace branch_replay_detail

class JournalStates {
public:
  JournalStates(RebuildCache& states, RebuildCache::Place place, std::string setting)
      : states_(&states), place_(place), setting_(std::move(setting)) {}

  bool walking() const { return place_ != nullptr; }
  const std::string& setting() const { return setting_; }

  // The state kept of `line` as the next record of the walk, taken into `slot` in place of running
  // it, with what its replay learnt in `replay`; false, changing nothing, when none is kept.
  bool take(const journal::Record& line, bool by_author, DocumentSlot& slot, const Registry& registry,
            journal::ReplayResult& replay) {
    const std::unique_lock<std::mutex> use = states_->use();
    const auto no_table = [](std::string_view) -> std::optional<double> { return std::nullopt; };
    // A line says no replay number, which the step it makes takes from the document's counter; its
    // record in the recipe says the one it took.
    journal::Record numbered = line;
    if (numbered.replayNumber == 0 && slot.document) numbered.replayNumber = slot.document->operation_counter() + 1;
    RebuildCache::Place next = states_->find(place_, numbered, no_table, by_author);
    if (!next) next = states_->find(place_, line, no_table, by_author);
    if (!next || !branch_replay_detail::made_a_model_step(RebuildCache::state(next), RebuildCache::result(next).undo_step)) {
      return false;
    }
    // The kept replay ran its records as others (the original of a copy): one to one, so that its
    // steps join as this journal's do.
    const std::string theirs = replayed_as(RebuildCache::record(next));
    const std::string ours = replayed_as(line);
    const auto mapped = authors_.emplace(theirs, ours).first;
    const auto back = kept_as_.emplace(ours, theirs).first;
    if (mapped->second != ours || back->second != theirs) return false;
    place_ = next;
    const KeptRecordResult& kept = RebuildCache::result(next);
    replay.features[0] = kept.feature;
    replay.createdBodies[0] = kept.created_bodies;
    replay.references[0] = kept.references;
    replay.undoSteps[0] = kept.undo_step;
    replay.operations[0] = kept.operation;
    replay.recordedArgs[0] = kept.recorded_args;
    replay.unrecorded[0] = kept.unrecorded;
    replay.notices[0] = kept.notice;
    replay.replayed = 1;
    replay.reused = 1;
    // What the journal's slot holds of its own (the recipe so far, its file, who changed it) stays;
    // the model is the kept one, under the document's own id and name, its steps its authors'.
    SlotState taken = RebuildCache::state(next);
    taken.timeline = slot.timeline;
    taken.file_path = slot.file_path;
    taken.unsaved_authors = slot.unsaved_authors;
    taken.digest_mismatch = slot.digest_mismatch;
    if (taken.document) {
      taken.document->take_identity_of(slot.document ? *slot.document
                                                     : doc::Document(journal::new_document_name(line, registry),
                                                                     taken.document->units()));
      taken.document->reassign_step_authors(authors_);
    }
    static_cast<SlotState&>(slot) = std::move(taken);
    return true;
  }

  // Keeps the state `line` left in `slot`, as a recipe's replay leaves it, under `entry`, the record
  // it entered the timeline as.
  void keep(const journal::Record& entry, const DocumentSlot& slot, const journal::ReplayResult& replay,
            bool by_author) {
    const std::unique_lock<std::mutex> use = states_->use();
    if (states_->given()) {
      place_ = nullptr;
      return;
    }
    SlotState state = static_cast<const SlotState&>(slot);
    state.timeline = {};
    state.file_path.clear();
    state.unsaved_authors.clear();
    state.digest_mismatch.reset();
    KeptRecordResult kept;
    kept.feature = replay.features[0];
    kept.created_bodies = replay.createdBodies[0];
    kept.references = replay.references[0];
    kept.undo_step = replay.undoSteps[0];
    kept.operation = replay.operations[0];
    kept.recorded_args = replay.recordedArgs[0];
    kept.unrecorded = replay.unrecorded[0];
    kept.notice = replay.notices[0];
    const std::string author = replayed_as(entry);
    authors_.emplace(author, author);
    kept_as_.emplace(author, author);
    place_ = states_->keep(place_, entry, {}, state, std::move(kept), by_author);
  }

  void end() { place_ = nullptr; }

private:
  RebuildCache* states_;
  RebuildCache::Place place_;
  std::string setting_;
  std::map<std::string, std::string, std::less<>> authors_;
  std::map<std::string, std::string, std::less<>> kept_as_;
};

std::shared_ptr<JournalStates> journal_states(Session& session, const Registry& registry) {
  RebuildCache* states = session.rebuild_cache.get();
  if (!states || !states->enabled) return nullptr;
  std::string setting = journal::kept_states_setting(session, registry, {});
  const std::unique_lock<std::mutex> use = states->use();
  if (states->given()) return nullptr;
  const RebuildCache::Place start = states->start(setting);
  return std::make_shared<JournalStates>(*states, start, std::move(setting));
}

namespace branch_replay_detail {

// A line a recipe's replay runs as it runs in the journal: a step its command adds at the recipe's
// end, reading nothing but the document (no parameter, no other file or recipe, no move through the
// history), as its replay keyed by the recipe so far.
bool walks_as_recipe(const journal::Record& line, const CommandDef* command, const Session& session,
                     const Registry& registry, const JournalStates& kept) {
  return command && records_operation(*command) && is_recorded_command(*command) && !command->moves_through_history &&
         !command->copies_document && !command->builds_document && !command->reads_ahead &&
         command->road != Road::records &&
         !journal::is_link_record(line) && !line.args.contains("expressions") && line.place.savedAs.empty() &&
         journal::kept_states_setting(session, registry, {line}) == kept.setting();
}

}  // namespace branch_replay_detail

ReplayCounts replay_journal(const std::vector<journal::Record>& records, const Registry& registry, Session& session,
                            JournalStates* kept) {
  using namespace branch_replay_detail;
  ReplayCounts counts;
  for (const journal::Record& record : records) {
    // A checkpoint, which a costly step brings however long it took, runs nothing.
    if (journal::is_checkpoint(record)) continue;
    std::vector<journal::Record> one{record};
    const CommandDef* command = registry.find(record.command);
    const bool walks = kept && kept->walking() && walks_as_recipe(record, command, session, registry, *kept);
    if (kept && !walks) kept->end();
    journal::ReplayResult replay;
    const bool by_author = command && command->names_its_author;
    if (walks) {
      replay.features.assign(1, 0);
      replay.createdBodies.assign(1, {});
      replay.references.assign(1, journal::RefsItem{});
      replay.undoSteps.assign(1, 0);
      replay.operations.assign(1, 0);
      replay.recordedArgs.assign(1, std::nullopt);
      replay.unrecorded.assign(1, false);
      replay.failedSteps.assign(1, 0);
      replay.notices.assign(1, std::nullopt);
    }
    const bool taken = walks && kept->take(record, by_author, session.documents.front(), registry, replay);
    if (!taken) replay = journal::replay(one, registry, session, {}, true);
    add_replay_counts(counts, replay);
    counts.reused += replay.reused;
    // What a live run recorded: nothing for a refusal, but the record of a step it left failed, nor
    // for a run that rewrote the timeline itself, and the arguments the handler asked to keep.
    const bool ran = replay.replayed != 0 || replay.keptFailed[0];
    // An open that replayed a file's imports says which left solids out, each by the file's own
    // operation, as the open itself did.
    if (ran && replay.notices[0] && replay.notices[0]->contains("skippedSolids")) {
      for (const json& notice : (*replay.notices[0])["skippedSolids"]) counts.notices.push_back(notice);
    }
    if (!ran || !command || !records_operation(*command) || replay.unrecorded[0]) {
      if (kept) kept->end();
      continue;
    }
    backfill_from_replay(one, replay);
    journal::Record& entry = one.front();
    if (replay.recordedArgs[0]) entry.args = *replay.recordedArgs[0];
    // Where the line ran among the crashed session's documents is the journal's, not the recipe's.
    entry.place = {};
    RecordList& timeline = session.documents.front().timeline;
    if (walks && !taken) {
      if (replay.refused == 0 && session.documents.size() == 1 && made_a_model_step(session.documents.front(), replay.undoSteps[0])) {
        kept->keep(entry, session.documents.front(), replay, by_author);
      } else {
        kept->end();
      }
    }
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
