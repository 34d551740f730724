// Creating and editing sketches and replacing the parameter list, each as one undo step.
#include "document/sketch_parameter_steps.hpp"

#include <algorithm>

#include "document/document.hpp"
#include "document/step_labels.hpp"

namespace kelvo::doc {

std::uint64_t Document::add_sketch(SketchDraft draft) {
  const std::uint64_t number = ++sketch_counter;
  std::string name = draft.name.empty() ? "Sketch" + std::to_string(number) : std::move(draft.name);
  sketch::Sketch& added = sketches.emplace_back(number, std::move(name), std::move(draft.support));
  if (draft.fill) draft.fill(added);
  ++revision;
  UndoRecord record;
  record.kind = UndoKind::add_sketch;
  record.sketch = added;
  std::string label =
      draft.label.empty() ? label_with_name(step_label("history.label.create"), added.name) : std::move(draft.label);
  record_step(std::move(record), std::move(draft.command), std::move(label), std::move(draft.client_id),
              std::move(draft.group));
  return number;
}

bool Document::edit_sketch(sketch::Sketch edited, SketchEditStep step) {
  auto current = std::find_if(sketches.begin(), sketches.end(),
                              [&](const sketch::Sketch& s) { return s.number == edited.number; });
  if (current == sketches.end()) return false;
  UndoRecord record;
  record.kind = UndoKind::edit_sketch;
  record.sketch_before = *current;
  record.sketch = edited;
  std::string label = step.label.empty() ? "Edit " + current->name : std::move(step.label);
  *current = std::move(edited);
  ++revision;
  std::optional<Feature> feature;
  if (step.feature_number != 0) {
    feature.emplace();
    feature->number = step.feature_number;
    feature->command = step.command;
    feature->label = label;
    feature->arguments = std::move(step.args);
    feature->label_args = json::object();
  }
  record_step(std::move(record), std::move(step.command), std::move(label), std::move(step.client_id),
              std::move(step.group), std::move(feature));
  return true;
}

void Document::set_parameters(std::vector<DocumentParameter> list, ParameterStep step) {
  UndoRecord record;
  record.kind = UndoKind::parameters;
  record.parameters_before = parameters;
  record.parameters_after = list;
  if (!step.old_name.empty() && step.old_name != step.new_name) {
    record.old_parameter_name = std::move(step.old_name);
    record.new_parameter_name = std::move(step.new_name);
  }
  parameters = std::move(list);
  ++revision;
  std::string label = step.label.empty() ? std::string("Set parameters") : std::move(step.label);
  record_step(std::move(record), std::move(step.command), std::move(label), std::move(step.client_id),
              std::move(step.group));
}

}  // namespace kelvo::doc
