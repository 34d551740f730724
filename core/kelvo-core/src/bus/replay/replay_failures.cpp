/*
 * Turns the failures of a replay, and the failed steps a document still holds, into JSON and
 * warning text for a command's result. The replay functions read a ReplayResult, while the failed
 * step functions read the document, taking features first and then applied undo steps.
 * add_failed_steps joins list and warning into one result.
 */
#include "replay/replay_failures.hpp"

#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace replay_failures_detail {

constexpr MessageTemplate failed_steps_kept{
    "replay.failed_steps_kept",
    "{count, plural, one {# step did not build and stays} other {# steps did not build and stay}} in the timeline "
    "as failed: {steps}. query.features and query.history show each where it stands with its refusal; edit it to "
    "arguments that build, suppress it, or undo it."};

}  // namespace replay_failures_detail

// Both members are present whether or not something failed, so a message template can select on
// hasFailure.
json replay_failure_arguments(const journal::ReplayResult& replay) {
  const bool failed = !replay.firstFailure.empty();
  return {{"hasFailure", failed ? "yes" : "no"}, {"failure", failed ? replay.firstFailurePayload : json("")}};
}

json replay_failure_details(std::size_t operations, const journal::ReplayResult& replay) {
  json details = {{"operations", operations}, {"replayed", replay.replayed}};
  if (!replay.firstFailure.empty()) {
    details["firstFailure"] = replay.firstFailure;
    // Holds the record's sequence number, which rebuild_with_edits counts from 1, not a zero-based
    // index.
    details["firstFailureIndex"] = replay.firstFailureSeq;
  }
  return details;
}

json step_refusal_json(const doc::StepRefusal& refusal) {
  json object = {{"code", refusal.code}, {"message", refusal.message}};
  if (!refusal.message_id.empty()) {
    object["messageId"] = refusal.message_id;
    // messageArgs is an object whenever messageId is present, even if the recorded arguments are
    // of another JSON type.
    const json& args = doc::recorded_json(refusal.message_args);
    object["messageArgs"] = args.is_object() ? args : json::object();
  }
  return object;
}

json failed_steps_json(const doc::Document& document) {
  json steps = json::array();
  for (const doc::Feature& feature : document.features()) {
    if (!feature.refusal) continue;
    steps.push_back({{"featureId", naming::feature_id_of(feature.number)},
                     {"command", feature.command},
                     {"refusal", step_refusal_json(*feature.refusal)}});
  }
  // Those of records that make no feature, by their step in the history, as far as it is applied.
  for (std::size_t i = 0; i < document.undo_position(); ++i) {
    const doc::UndoStep& step = document.undo_steps()[i];
    if (!step.refusal) continue;
    // A null featureId marks an entry that has to be found by its step number instead.
    steps.push_back({{"featureId", nullptr},
                     {"step", step.step},
                     {"command", step.command},
                     {"refusal", step_refusal_json(*step.refusal)}});
  }
  return steps;
}

std::string failed_steps_warning(const doc::Document& document) {
  using namespace replay_failures_detail;
  std::size_t count = 0;
  std::string steps;
  const auto name = [&](const std::string& which, const std::string& command, const doc::StepRefusal& refusal) {
    // The count is tested before it is raised, so the first entry gets no separator.
    if (count++ > 0) steps += ", ";
    steps += which + " (" + command + ": " + refusal.code + ")";
  };
  for (const doc::Feature& feature : document.features()) {
    if (feature.refusal) name(naming::feature_id_of(feature.number), feature.command, *feature.refusal);
  }
  for (std::size_t i = 0; i < document.undo_position(); ++i) {
    const doc::UndoStep& step = document.undo_steps()[i];
    if (step.refusal) name("step " + std::to_string(step.step), step.command, *step.refusal);
  }
  // An empty text means nothing failed, and add_failed_steps relies on that.
  if (count == 0) return {};
  return render_message(failed_steps_kept.text, json{{"count", count}, {"steps", steps}});
}

// Adds both members or neither. failed_steps_json and failed_steps_warning must keep selecting the
// same steps, or the count in the warning would differ from the list.
void add_failed_steps(json& result, const doc::Document& document) {
  std::string warning = failed_steps_warning(document);
  if (warning.empty()) return;
  result["failedSteps"] = failed_steps_json(document);
  result["warning"] = std::move(warning);
}

}  // namespace kelvo::bus
