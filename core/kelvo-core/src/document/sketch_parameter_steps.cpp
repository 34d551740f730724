// Creating and editing sketches and replacing the parameter list, each as one undo step.
#include "document/sketch_parameter_steps.hpp"

#include <algorithm>

#include "document/document.hpp"
#include "document/step_labels.hpp"
#include "sketch/profiles.hpp"

namespace kelvo::doc {

std::uint64_t Document::add_sketch(SketchDraft draft) {
  const std::uint64_t number = sketches_.take_number();
  std::string name = draft.name.empty() ? "Sketch" + std::to_string(number) : std::move(draft.name);
  sketch::Sketch sketch(number, std::move(name), std::move(draft.support));
  if (draft.fill) draft.fill(sketch);
  // What the fill did must not move the sketch off its number.
  sketch.number = number;
  // Loops a fill drew (an imported drawing) are numbered for good from the start, as any edit's are.
  sketch::remember_profiles(sketch);
  const sketch::Sketch& added = sketches_.put(std::move(sketch));
  ++revision_;
  std::string label =
      draft.label.empty() ? label_with_name(step_label("history.label.create"), added.name) : std::move(draft.label);
  record_step(undo::added(sketches_, number), std::move(draft.command), std::move(label),
              std::move(draft.client_id), std::move(draft.group));
  return number;
}

bool Document::edit_sketch(sketch::Sketch edited, SketchEditStep step) {
  const std::uint64_t number = edited.number;
  Shared<sketch::Sketch> before = sketches_.share(number);
  if (!before) return false;
  // Every loop the edit leaves gets its number for good before the sketch is stored, so that the
  // numbers a client saw in a query between edits are the ones that stay.
  sketch::remember_profiles(edited);
  std::string label = step.label.empty() ? "Edit " + before->name : std::move(step.label);
  sketches_.put(std::move(edited));
  undo::Sketches record = undo::edited(sketches_, std::move(before));
  ++revision_;
  std::optional<Feature> feature;
  if (step.feature_number != 0) {
    feature.emplace();
    feature->number = step.feature_number;
    feature->command = step.command;
    feature->label = label;
    feature->arguments = std::move(step.args);
    feature->label_args = Recorded::object();
  }
  record_step(std::move(record), std::move(step.command), std::move(label), std::move(step.client_id),
              std::move(step.group), std::move(feature));
  return true;
}

void Document::set_parameters(std::vector<DocumentParameter> list, ParameterStep step) {
  undo::Parameters record;
  record.parameters_before = parameters_;
  if (!step.rename_from.empty() && step.rename_from != step.rename_to) {
    record.old_parameter_name = std::move(step.rename_from);
    record.new_parameter_name = std::move(step.rename_to);
  }
  parameters_.assign(std::move(list));
  record.parameters_after = parameters_;
  ++revision_;
  std::string label = step.label.empty() ? std::string("Set parameters") : std::move(step.label);
  record_step(std::move(record), std::move(step.command), std::move(label), std::move(step.client_id),
              std::move(step.group));
}

}  // namespace kelvo::doc
