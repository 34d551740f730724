/*
 * Works out which steps of a recorded recipe still count and rebuilds models from them. A recipe
 * holding history moves is replayed in a scratch session, and the undo steps left applied there
 * decide which records survive. The surviving list is then matched against a document to pick the
 * steps that have a feature or bodies to show. Models for steps come from the rebuild cache where
 * it can serve them, or from a full rebuild into a scratch session supplied by the caller. The
 * first record is special throughout: filtering keeps it whatever its flag, and picking steps to
 * show starts after it.
 */
#include "replay/replay_steps.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "base/journal_reader.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document/document.hpp"
#include "replay/rebuild_cache.hpp"

namespace kelvo::bus {
namespace replay_steps_detail {

bool is_history_move(const std::string& command) {
  return command == "doc.undo" || command == "doc.redo" || command == "doc.set_step";
}

// Has to run before a rebuild in the scratch session, so that steps reading preferences or
// catalogs see the live values. No other setting is carried over here.
void lend_preferences(const Session& live, Session& scratch) {
  scratch.settings().preferences = live.settings().preferences;
  scratch.settings().catalogs = live.settings().catalogs;
}

}  // namespace replay_steps_detail

bool is_non_geometry_step(std::string_view command) {
  for (std::string_view prefix : {"sketch.", "construct.", "param.", "doc.", "select.", "view.", "query."}) {
    if (command.substr(0, prefix.size()) == prefix) return true;
  }
  // The "feature." family is mixed, so these are matched by whole name: "feature.fit" is skipped,
  // while a "feature." command not listed here counts as geometry.
  for (std::string_view name :
       {"feature.require", "feature.set_intent", "feature.fit", "feature.rollback_marker", "feature.configuration"}) {
    if (command == name) return true;
  }
  return false;
}

// Gives one flag per record, matched by index with the undo step numbers the replay reported.
std::vector<bool> effective_steps(const std::vector<journal::Record>& steps, const journal::ReplayResult& replay,
                                  const SlotState& slot) {
  using namespace replay_steps_detail;
  std::set<std::uint64_t> in_force;
  if (slot.document) {
    const auto& undo = slot.document->undo_steps();
    const std::uint64_t position = slot.document->undo_position();
    // Steps at or past the undo position are undone. With steps 1, 2, 3 and position 2, only 1 and
    // 2 are in force, and records of step 3 are dropped.
    for (std::size_t i = 0; i < undo.size() && i < position; ++i) in_force.insert(undo[i].step);
  }
  std::vector<bool> flags(steps.size(), true);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (is_history_move(steps[i].command)) {
      flags[i] = false;
      continue;
    }
    // A record the replay has no entry for keeps its true flag, as does one with step 0, which
    // belongs to no undo step.
    if (i >= replay.undoSteps.size()) continue;
    const std::uint64_t step = replay.undoSteps[i];
    if (step != 0 && in_force.count(step) == 0) flags[i] = false;
  }
  return flags;
}

std::vector<journal::Record> filter_recipe_steps(const std::vector<journal::Record>& recipe, const Registry& registry,
                                                 const Session& live) {
  using namespace replay_steps_detail;
  // A step is out of force only once a move through the history (or a rollback) left it so: a
  // recipe with neither keeps every step, and replaying it to learn so would cost what the whole
  // part took again (a modelled thread cut a second time).
  const bool moved = std::any_of(recipe.begin(), recipe.end(), [](const journal::Record& record) {
    return is_history_move(record.command) || record.command == "feature.rollback_marker";
  });
  if (!moved) return recipe;
  std::vector<bool> flags(recipe.size(), true);
  {
    std::unique_ptr<Session> scratch = make_scratch_session(live);
    const journal::ReplayResult replay = journal::replay(recipe, registry, *scratch);
    const DocumentSlot& slot = scratch->documents.front();
    // If any record was refused, the undo steps cannot be trusted to match the recipe, so every
    // flag stays true and the history moves are kept too. The flags are filled before the scratch
    // session, which owns the slot, goes away.
    if (replay.refused == 0 && slot.document) flags = effective_steps(recipe, replay, slot);
  }
  std::vector<journal::Record> kept;
  for (std::size_t i = 0; i < recipe.size(); ++i) {
    if (i == 0 || flags[i]) kept.push_back(recipe[i]);
  }
  return kept;
}

std::vector<ShownStep> replayable_steps(const std::vector<journal::Record>& filtered, const doc::Document& document) {
  std::vector<ShownStep> shown;
  // The stored index counts within the filtered list, not the original recipe.
  for (std::size_t i = 1; i < filtered.size(); ++i) {
    const journal::Record& step = filtered[i];
    if (is_non_geometry_step(step.command)) continue;
    if (step.feature != 0) {
      const doc::Feature* feature = document.find_feature(step.feature);
      // A feature the document no longer has, or has suppressed, gives nothing to show.
      if (!feature || feature->suppressed) continue;
      shown.push_back({i, *feature});
    } else if (!step.bodies.empty()) {
      shown.push_back({i, std::nullopt});
    }
  }
  return shown;
}

std::vector<doc::Document> kept_step_models(const Registry& registry, const Session& session,
                                            const std::vector<doc::DocumentParameter>& parameters,
                                            const std::vector<journal::Record>& recipe) {
  std::vector<doc::Document> models;
  const std::shared_ptr<RebuildCache>& cache = session.rebuild_cache;
  // An empty result means the cache cannot serve this recipe, which includes one that uses or
  // renames parameters.
  if (!cache || timeline_uses_parameters(shared_records(recipe)) || !journal::parameter_renames(recipe).empty()) {
    return models;
  }
  std::vector<const journal::Record*> records;
  records.reserve(recipe.size());
  for (const journal::Record& record : recipe) records.push_back(&record);
  for (const RebuildCache::Place place : kept_places_along(*cache, session, registry, records, parameters, false)) {
    const std::optional<doc::Document>& document = RebuildCache::state(place).document;
    // Stopping at the first gap keeps the models an unbroken run from the start; skipping it would
    // shift later models onto the wrong steps.
    if (!document) break;
    models.push_back(*document);
  }
  return models;
}

RebuildResult replay_step_models(const Registry& registry, const Session& live,
                                 const std::vector<doc::DocumentParameter>& parameters,
                                 const std::filesystem::path& document_path,
                                 const std::vector<journal::Record>& recipe, Session& scratch) {
  using namespace replay_steps_detail;
  lend_preferences(live, scratch);
  RebuildResult first = rebuild_with_edits(recipe, registry, scratch, {}, {}, {}, document_path, {}, parameters);
  std::optional<doc::Document>& built = scratch.documents.front().document;
  if (!first.ok || !built || !timeline_uses_expressions(shared_records(recipe))) return first;

  const doc::ParameterList& built_parameters = built->parameters();
  const std::vector<doc::DocumentParameter> own_parameters(built_parameters.begin(), built_parameters.end());
  std::unique_ptr<Session> second_scratch = make_scratch_session(live);
  // Expressions are evaluated again with the parameters the first rebuild ended with, in a fresh
  // session so nothing of the first pass remains.
  RebuildResult second =
      rebuild_with_edits(recipe, registry, *second_scratch, {}, {}, {}, document_path, {}, own_parameters);
  std::optional<doc::Document>& rebuilt = second_scratch->documents.front().document;
  // If the second rebuild fails, the caller's scratch keeps the first model although the returned
  // result reports the failure.
  if (second.ok && rebuilt) built = std::move(*rebuilt);
  return second;
}

}  // namespace kelvo::bus
