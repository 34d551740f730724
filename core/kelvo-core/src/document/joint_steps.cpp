// Joint freedoms and their phrases, adding a joint with the child's bodies moved into place, and
// the two joint lookups.
#include "document/joint_steps.hpp"

#include <algorithm>
#include <array>

#include "document/document.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "step_access.hpp"

namespace kelvo::doc {
namespace {

using F = JointFreedom;
constexpr std::array<JointFreedom, 1> kRevolute{F::turn_z};
constexpr std::array<JointFreedom, 1> kSlider{F::travel_z};
constexpr std::array<JointFreedom, 2> kCylindrical{F::turn_z, F::travel_z};
constexpr std::array<JointFreedom, 2> kPinSlot{F::turn_z, F::travel_x};
constexpr std::array<JointFreedom, 3> kPlanar{F::travel_x, F::travel_y, F::turn_z};
constexpr std::array<JointFreedom, 3> kBall{F::turn_z, F::turn_y, F::turn_x};

constexpr std::array<std::string_view, 6> kFreedomPhrases{
    "the turn about the joint axis",       "the turn about the joint's Y axis",   "the turn about the joint's X axis",
    "the travel along the joint's X axis", "the travel along the joint's Y axis", "the travel along the joint axis",
};

}  // namespace

std::span<const JointFreedom> joint_freedoms(JointKind kind) {
  switch (kind) {
    case JointKind::revolute: return kRevolute;
    case JointKind::slider: return kSlider;
    case JointKind::cylindrical: return kCylindrical;
    case JointKind::pin_slot: return kPinSlot;
    case JointKind::planar: return kPlanar;
    case JointKind::ball: return kBall;
    default: return {};
  }
}

bool joint_freedom_is_turn(JointFreedom freedom) { return static_cast<std::uint8_t>(freedom) <= 2; }

std::string_view joint_freedom_phrase(JointFreedom freedom) {
  return kFreedomPhrases[std::min<std::size_t>(static_cast<std::uint8_t>(freedom), kFreedomPhrases.size() - 1)];
}

std::uint64_t create_joint(Document& document, JointDraft draft) {
  std::optional<undo::ModifyBodies> moved;
  const bool moves_bodies = !draft.body_changes.empty();
  if (moves_bodies && !(moved = StepAccess::apply_body_replacements(document, draft.body_changes))) return 0;

  const std::uint64_t number = document.joints().take_number();
  Joint joint = std::move(draft.joint);
  joint.id = format_entity_id(make_entity_id(EntityKind::joint, number));
  joint.number = number;
  joint.feature = draft.feature;
  if (joint.name.empty()) joint.name = std::string(joint_kind_display_name(joint.kind)) + std::to_string(number);

  const Joint& added = document.joints().put(std::move(joint));
  std::vector<UndoRecord> records;
  records.emplace_back(undo::AddJoint{document.joints().share(number)});
  if (moves_bodies) {
    records.emplace_back(std::move(*moved));
    StepAccess::carry_attached_geometry(document, draft.body_changes, records);
  }

  StepOptions& options = draft.options;
  std::string label =
      options.label.empty() ? label_with_name(step_label("history.label.create"), added.name) : options.label;
  std::optional<Feature> feature = step_feature(draft.feature, options.command, label, std::move(draft.arguments));
  document.record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group), std::move(feature));
  return number;
}

const Joint* find_joint(const Document& document, std::string_view id) { return document.joints().find(id); }

const Joint* find_joint_of_occurrence(const Document& document, std::uint64_t occurrence) {
  if (occurrence == 0) return nullptr;
  auto found = std::find_if(document.joints().begin(), document.joints().end(),
                            [occurrence](const Joint& joint) { return joint.child == occurrence; });
  return found == document.joints().end() ? nullptr : &*found;
}

}  // namespace kelvo::doc
