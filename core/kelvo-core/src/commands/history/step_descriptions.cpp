/*
 * Turns an undo step into the JSON and id lists that history replies and refusals carry. The
 * functions only read the step and the document, so what undo_result says about further undos and
 * redos depends on when it is called.
 */
#include "step_descriptions.hpp"

#include <algorithm>

#include "bus/schema/arg_expressions.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/change_events.hpp"

namespace kelvo::bus {

json step_summary(const doc::UndoStep& step) {
  return {{"step", step.step},
          {"command", step.command},
          {"label", step.label},
          {"clientId", step.client_id},
          {"at", step.at}};
}

std::vector<std::string> step_entities(const doc::UndoStep& step) {
  std::vector<std::string> ids;
  // The order of these lists is the order of the reply. An id already collected is not added
  // again, so a body that the step both changed and renamed stays at its place among the bodies.
  for (const std::vector<std::string>& part :
       {step.body_ids(), step.sketch_ids(), step.plane_ids(), step.axis_ids(), step.point_ids(), step.joint_ids(),
        step.group_ids(), step.canvas_ids(), step.coordinate_system_ids(), step.renamed_entity_ids()}) {
    append_missing(ids, part);
  }
  return ids;
}

std::vector<std::string> step_feature_ids(const doc::UndoStep& step) {
  std::vector<std::string> ids;
  ids.reserve(step.features.size());
  for (const auto& feature : step.features) {
    ids.push_back(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature->number)));
  }
  return ids;
}

json undo_result(const doc::UndoStep& step, const doc::Document& document, std::string_view moved) {
  json result = {{std::string(moved), true},
                 {"step", step.step},
                 {"command", step.command},
                 {"label", step.label},
                 {"clientId", step.client_id}};
  StepIdLists ids;
  ids.append(step);
  ids.write(result);
  // Read from the position after the move. With 3 steps and a position of 2 both flags are true;
  // at 0 canUndo is false, and at 3 canRedo is false.
  result["canUndo"] = document.undo_position() > 0;
  result["canRedo"] = document.undo_position() < document.undo_steps().size();
  return result;
}

}  // namespace kelvo::bus
