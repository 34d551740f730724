#pragma once
// The events that tell clients what an undo, a redo or a jump changed, so their read models can
// re-query it; and the change events other commands send, shared so the two never disagree.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "document/undo_step.hpp"

namespace kelvo::bus {

// The whole list as the parameter queries write it.
Event parameters_changed_event(const doc::ParameterList& parameters);
// After the part was rebuilt from its recipe: the document, every body and every sketch, in
// document order.
std::vector<Event> rebuilt_part_events(const doc::Document& document);
// No owner is the document's own record.
Event metadata_changed_event(const doc::Document& document, std::optional<doc::ComponentNumber> owner);
Event material_changed_event(const std::vector<std::string>& ids);
Event sheet_metal_rule_changed_event(const std::vector<std::string>& ids);
Event appearance_changed_event(const std::vector<std::string>& ids);
Event feature_intent_changed_event(const std::vector<std::string>& ids);
Event param_intent_changed_event(const std::vector<std::string>& names);

// For one step just undone or redone, read against the document as it is now. Never empty.
std::vector<Event> step_change_events(const doc::UndoStep& step, const doc::Document& document);
// For the steps a jump crossed, oldest first; none for none.
std::vector<Event> jump_change_events(const std::vector<const doc::UndoStep*>& steps, const doc::Document& document);

// The ids of the step per kind, as the undo, redo and jump results carry them.
struct StepIdLists {
  std::vector<std::string> bodies, sketches, planes, axes, points, joints, groups, canvases, coordinate_systems;

  void append(const doc::UndoStep& step);
  void append(const StepIdLists& more);
  void write(json& result) const;
};

// Each id of `more` that `into` lacks, in order; every union of id lists here is built with it.
void append_missing(std::vector<std::string>& into, const std::vector<std::string>& more);

}  // namespace kelvo::bus
