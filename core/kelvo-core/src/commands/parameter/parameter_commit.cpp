// The commit every changing parameter command ends with, and the configuration rows, which are
// read against the parameters as they are at the moment of asking.
#include "bus/schema/arg_expressions.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "document/recipe_json.hpp"
#include "modelling/change_events.hpp"
#include "parameter_commands.hpp"
#include "document/naming.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

// The event is built from the document, not from `candidate`, which has already been moved away by
// then. The slot's document is dereferenced unchecked, so one must be open.
Event record_parameters(Context& context, ParameterRecords candidate, doc::ParameterStep step) {
  doc::Document& document = *context.document_slot().document;
  document.set_parameters(std::move(candidate), std::move(step));
  return parameters_changed_event(document.parameters());
}

namespace {

// Tells whether the recorded operations must run again. Expressions in the timeline are reason
// enough, since any changed parameter may feed them; the wider test for parameter use counts only
// when the step really changes a name. While a recipe is being replayed the answer is no, whatever
// the timeline holds.
bool parameters_rebuild(const Context& context, const ParameterRecords& candidate, const doc::ParameterStep& step) {
  const DocumentSlot& slot = context.document_slot();
  if (candidate == parameter_records(*slot.document)) return false;
  const bool renames = !step.rename_from.empty() && step.rename_from != step.rename_to;
  return !context.replaying_recipe() &&
         (timeline_uses_expressions(slot.timeline) || (renames && timeline_uses_parameters(slot.timeline)));
}

}  // namespace

// Yields one pair at most: a step from "width" to "breadth" gives {width, breadth}, while an empty
// old name or "width" to "width" gives an empty list.
std::vector<ParameterRename> parameter_renames(const doc::ParameterStep& step) {
  std::vector<ParameterRename> pairs;
  if (!step.rename_from.empty() && step.rename_from != step.rename_to) {
    pairs.push_back({step.rename_from, step.rename_to});
  }
  return pairs;
}

// The order matters: compare, rebuild, then record. The rebuild is the only part that can fail,
// and it runs before the step is recorded, so a refusal returns with no step made. An unchanged
// list returns the default result: no refusal, `changed` false and no events.
ParameterCommit commit_parameters(Context& context, const Registry& registry, ParameterRecords candidate,
                                  doc::ParameterStep step, const ParameterRebuildRefusal& on_failure) {
  ParameterCommit commit;
  DocumentSlot& slot = context.document_slot();
  if (candidate == parameter_records(*slot.document)) return commit;
  const bool rebuild = parameters_rebuild(context, candidate, step);
  RebuildReport report;
  if (rebuild) {
    // The document does not hold the new list yet, so the rebuild is handed the candidate and the
    // renames directly. The candidate is not moved here because it is still needed for recording.
    rebuild_current_document(report, context, registry, {}, {}, candidate, {}, parameter_renames(step));
    if (!report.ok) {
      RebuildRefusal refusal{on_failure.message, on_failure.hint, std::nullopt, false};
      refusal.args = on_failure.args;
      refusal.details = {{"seq", report.first_failure_index}};
      commit.refusal = refuse_failed_rebuild(slot, report, std::move(refusal));
      return commit;
    }
    // The rebuild put a new document into the slot.
    commit.events = rebuilt_part_events(*slot.document);
  }
  // Read after the rebuild, because the slot may hold a different document by now, and before
  // recording, so that a newly opened step can be told from one that was already there. 0 stands
  // for no step.
  const doc::UndoStep* top_before = slot.document->last_done_step();
  const std::uint64_t step_before = top_before ? top_before->step : 0;
  // The undo of a step this change made alone puts back the document the rebuild found, with the
  // same step recorded on it; one that joined a step of other changes is left to a replay.
  std::optional<doc::Document> back;
  // The candidate and step are copied into the replaced document here, before the recording below
  // moves both away.
  if (rebuild && report.replaced && report.replaced->document) {
    back.emplace(*report.replaced->document);
    back->set_parameters(candidate, step);
  }
  commit.events.push_back(record_parameters(context, std::move(candidate), std::move(step)));
  commit.changed = true;
  const doc::UndoStep* made = slot.document->last_done_step();
  const doc::UndoStep* made_back = back ? back->last_done_step() : nullptr;
  // Example: the last step was 7 and recording makes 8 with one command; if the copy also ends on
  // step 8 with the same operation number, it is kept. If the last step is still 7, the change
  // joined that step and the copy is dropped.
  if (made && made_back && made->step != step_before && made->commands == 1 && made_back->step == made->step &&
      made_back->operation_number == made->operation_number) {
    keep_parameter_document(context, std::move(*back), made->step, false);
  }
  return commit;
}

// Tries the saved expressions on a copy of the list, so asking changes nothing in the document.
// With `width` now "10" and saved as "20", the row shows value 20, current "10" and active false.
json configuration_row(const doc::Feature& feature, const ParameterRecords& records) {
  const json& arguments = doc::recorded_json(feature.arguments);
  // Missing or malformed inputs count as an empty list. The copy then equals the current list, so
  // such a configuration is active whenever that list passes its check and the feature is not
  // suppressed.
  json inputs = arguments.is_object() ? arguments.value("inputs", json::array()) : json::array();
  if (!inputs.is_array()) inputs = json::array();

  std::optional<std::string> unknown;
  const ParameterRecords installed = install_row_expressions(records, inputs, &unknown);
  json reason = nullptr;
  std::vector<double> values;
  if (unknown) {
    reason = "There is no parameter called '" + *unknown + "' in this document.";
  } else if (std::optional<Outcome> refusal = check_parameter_table(installed, "")) {
    reason = refusal->error.message;
  } else {
    // The copy keeps the order of `records`, which is what lets `values[i]` below belong to
    // `records[i]`. The values stay empty when a reason was found, so they may be read only when
    // `usable` is true.
    values = parameter_values(installed);
  }
  const bool usable = reason.is_null();
  bool active = usable && !feature.suppressed;
  json rows = json::array();
  for (const json& input : inputs) {
    if (!input.is_object()) continue;
    const ParameterRowMembers& row = argument_fields<ParameterRowMembers>();
    const std::string name = parameter_row_text(input, row.name);
    const std::string expression = parameter_row_text(input, row.expression);
    json current = nullptr;
    json value = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].name != name) continue;
      current = records[i].expression;
      if (usable) value = values[i];
      break;
    }
    // The texts are compared, not the values: "25.4" and "25.40" differ. One mismatch settles the
    // answer, as nothing sets `active` back to true.
    if (current.is_null() || current != expression) active = false;
    rows.push_back({{"name", name}, {"expression", expression}, {"value", value}, {"current", current}});
  }
  const bool named = arguments.is_object() && arguments.contains("name") && arguments["name"].is_string();
  return {{"featureId", naming::feature_id_of(feature.number)},
          {"name", named ? arguments["name"] : json("")},
          {"suppressed", feature.suppressed},
          {"inputs", std::move(rows)},
          {"active", active},
          {"usable", usable},
          {"reason", reason}};
}

}  // namespace kelvo::bus
