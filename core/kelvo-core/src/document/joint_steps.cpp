// Adding a joint with the child's bodies moved into place, and the two joint lookups.
#include "document/joint_steps.hpp"

#include <algorithm>

#include "document/document.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "step_access.hpp"

namespace kelvo::doc {

// Adds a joint as one undoable step, moving bodies first when the draft asks for it, and looks
// joints up by id text or by child occurrence. Body replacement runs before a joint number is
// taken, so a refusal only has to give the draft's feature number back, and the caller sees 0.
// After that the joint goes into the table, its undo records are gathered, and the label and
// timeline feature are built from the stored joint.
std::uint64_t create_joint(Document& document, JointDraft draft) {
  std::optional<undo::ModifyBodies> moved;
  const bool moves_bodies = !draft.body_changes.empty();
  if (moves_bodies && !(moved = StepAccess::apply_body_replacements(document, draft.body_changes))) {
    document.give_back_entity_number(draft.feature);
    return 0;
  }

  const std::uint64_t number = document.joints().take_number();
  Joint joint = std::move(draft.joint);
  joint.number = number;
  joint.feature = FeatureNumber{draft.feature};
  // The number follows the display name with no space, so joint 3 gets that name ending in "3".
  if (joint.name.empty()) joint.name = std::string(joint_kind_display_name(joint.type)) + std::to_string(number);

  const Joint& added = document.joints().put(std::move(joint));
  std::vector<UndoRecord> records;
  records.emplace_back(undo::added(document.joints(), number));
  if (moves_bodies) {
    records.emplace_back(std::move(*moved));
    StepAccess::carry_attached_geometry(document, draft.body_changes, records);
  }

  StepOptions& options = draft.options;
  std::string label =
      options.label.empty() ? label_with_name(step_label("history.label.create"), added.name) : options.label;
  // Built while the command and label are still intact, because the next call moves both away.
  std::optional<Feature> feature = step_feature(draft.feature, options.command, label, std::move(draft.arguments));
  document.record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group), std::move(feature));
  return number;
}

const Joint* find_joint(const Document& document, std::string_view id) { return document.joints().find(id); }

const Joint* find_joint_of_occurrence(const Document& document, std::uint64_t occurrence) {
  // 0 stands for no occurrence, so it must not match a joint whose child value is 0.
  if (occurrence == 0) return nullptr;
  auto found = std::find_if(document.joints().begin(), document.joints().end(),
                            [occurrence](const Joint& joint) { return joint.child.value == occurrence; });
  return found == document.joints().end() ? nullptr : &*found;
}

}  // namespace kelvo::doc
