/*
 * Turns a recipe into geometry by running its steps again, with a cache in front of that run. The
 * recipe, the part's name and the caller's circumstances are folded into one key, and the cache is
 * handed that key together with a replay to run when it needs one. A replay that can't finish puts
 * its reason in the build's failure text instead of throwing it. Notes on solids left out by
 * imports travel inside the build until say_skipped_solids copies them into a command's reply and
 * outcome.
 */
#include <memory>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/preference_registry.hpp"
#include "component_frame/component_build.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/messages.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {
namespace component_recipe_build_detail {

// The units a part is built in: the calling document's, else the core's default.
std::string caller_units(const Context& context) {
  // With no document open the part is built in "mm". The key and the replay both take their units
  // from here, so a build is filed under the units it was made in.
  const DocumentSlot& slot = context.document_slot();
  return slot.document ? slot.document->units() : std::string("mm");
}

}  // namespace component_recipe_build_detail

// Gathers what can make the same recipe build differently: units, connection, preferences and
// registry. Anything new that the replay reads from the caller belongs here too, or a build made
// under other conditions could be handed back.
std::string component_build_key(const json& recipe, std::string_view name, const Context& context,
                                const Registry& registry) {
  using namespace component_recipe_build_detail;
  assembly::BuildCaller caller;
  caller.units = caller_units(context);
  caller.connection_id = context.caller_id();
  // The replace handler puts a substitute character for invalid UTF-8, where the default handler
  // would throw, so an odd preference value can't stop the key from being made.
  caller.preferences = preference_values_json(context.session->settings().preferences.values)
                           .dump(-1, ' ', false, json::error_handler_t::replace);
  // The registry counts by its address, not its contents, so the value means something only within
  // this process.
  caller.registry = reinterpret_cast<std::uintptr_t>(&registry);
  return assembly::component_build_key(assembly::recipe_text(recipe), name, caller);
}

// Makes a document in the scratch session, replays the recipe into it, then collects the result.
// The checks run from stopped to refused to no document, and each returns before anything is
// collected, so a failed build carries no partial geometry.
assembly::ComponentBuild replay_component_recipe(const json& recipe, const std::string& name, const Context& context,
                                                 const Registry& registry) {
  using namespace component_recipe_build_detail;
  assembly::ComponentBuild build;
  const std::vector<journal::Record> records = assembly::recipe_records(recipe, context.caller_id());
  std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
  DocumentSlot& slot = scratch->documents.front();
  // The document has to exist before the replay, since a recipe read from a file has had its
  // doc.new step taken out.
  slot.document.emplace(name, caller_units(context));
  const journal::ReplayResult replayed = journal::replay(records, registry, *scratch);
  // Stopped with its command (its time up, its client gone, the core stopping), the replay built a
  // part of the recipe with nothing refused: that is no build of the part, to be placed or kept
  // for the next caller of the same recipe.
  if (replayed.cut_short) {
    constexpr std::string_view id = "component_build.stopped";
    build.failure = "its build was stopped before the recipe's last step";
    build.failure_details = doc::recorded(message_payload(build.failure, id, json::object()));
    return build;
  }
  if (!replayed.firstFailure.empty()) {
    build.failure = replayed.firstFailure;
    build.failure_details = doc::recorded(replayed.firstFailurePayload);
    return build;
  }
  // The front slot is fetched afresh and tested, because the replayed steps had the session to
  // themselves and may have left it without a document.
  const DocumentSlot& built = scratch->documents.front();
  if (!built.document) {
    build.failure = "the recipe left no document behind";
    build.failure_details = doc::recorded(json{{"message", build.failure}});
    return build;
  }
  assembly::collect_component_build(*built.document, build);
  json skipped = json::array();
  for (std::size_t i = 0; i < replayed.notices.size(); ++i) {
    if (!replayed.notices[i]) continue;
    json notice = *replayed.notices[i];
    // Notices are held by step index from 0, while operations are numbered from 1: a notice at
    // index 2 is reported as operation 3. Steps without a notice are passed over but still
    // counted.
    notice["operation"] = i + 1;
    skipped.push_back(std::move(notice));
  }
  // Left null when nothing was skipped, which is the test say_skipped_solids makes.
  if (!skipped.empty()) build.skipped_solids = doc::recorded(std::move(skipped));
  return build;
}

// The lambda holds its arguments by reference, so it is good only while this call lasts.
assembly::ComponentBuild cached_component_build(const json& recipe, const std::string& name, const Context& context,
                                                const Registry& registry) {
  return assembly::cached_component_build(component_build_key(recipe, name, context, registry),
                                          [&] { return replay_component_recipe(recipe, name, context, registry); });
}

// Does nothing for a build without skipped solids. Otherwise the same list goes to two places: the
// reply, for the present caller, and replayNotice, which also names the command and, if given, the
// part. Any notice already on the outcome is replaced.
void say_skipped_solids(const assembly::ComponentBuild& build, json& result, Outcome& outcome,
                        std::string_view command, std::string_view name) {
  if (build.skipped_solids.is_null()) return;
  const json& skipped = doc::recorded_json(build.skipped_solids);
  result["skippedSolids"] = skipped;
  json notice = {{"command", std::string(command)}, {"skippedSolids", skipped}};
  if (!name.empty()) notice["name"] = std::string(name);
  outcome.replayNotice = std::move(notice);
}

assembly::ComponentBuild build_component_from_recipe(const json& recipe, const std::string& name,
                                                     const Context& context, const Registry& registry) {
  assembly::ComponentBuild owned = cached_component_build(recipe, name, context, registry);
  return owned;
}

}  // namespace kelvo::bus
