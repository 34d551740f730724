#include "document/undo_step.hpp"

#include <algorithm>

#include "document/entity_id.hpp"

namespace kelvo::doc {
namespace {

// A list of texts, each kept once, in the order first seen.
class DistinctTexts {
public:
  void add(std::string text) {
    if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(std::move(text));
  }
  std::vector<std::string> take() { return std::move(texts_); }

private:
  std::vector<std::string> texts_;
};

std::string id_text(EntityKind kind, std::uint64_t number) {
  return format_entity_id(make_entity_id(kind, number));
}

// Walks the records in order, letting `collect` add what each contributes.
template <typename Collect>
std::vector<std::string> collect_texts(const std::vector<UndoRecord>& records, Collect collect) {
  DistinctTexts texts;
  for (const UndoRecord& record : records) collect(record, texts);
  return texts.take();
}

bool holds_kind(const std::vector<UndoRecord>& records, UndoKind kind) {
  return std::any_of(records.begin(), records.end(), [kind](const UndoRecord& r) { return r.kind == kind; });
}

}  // namespace

std::vector<std::string> UndoStep::body_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind == UndoKind::add_body || r.kind == UndoKind::delete_body) out.add(r.body.id);
    for (const Body& body : r.bodies_after) out.add(body.id);
  });
}

std::vector<std::string> UndoStep::sketch_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.sketch) out.add(id_text(EntityKind::sketch, r.sketch->number));
  });
}

std::vector<std::string> UndoStep::plane_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.plane) out.add(r.plane->id);
  });
}

std::vector<std::string> UndoStep::axis_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.axis) out.add(r.axis->id);
  });
}

std::vector<std::string> UndoStep::point_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.point) out.add(r.point->id);
  });
}

std::vector<std::string> UndoStep::coordinate_system_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.coordinate_system) out.add(r.coordinate_system->id);
  });
}

std::vector<std::string> UndoStep::joint_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.joint) out.add(r.joint->id);
    if (r.kind == UndoKind::drive_joint) out.add(id_text(EntityKind::joint, r.drive_joint));
    for (const JointReferences& refs : r.joint_refs_after) out.add(id_text(EntityKind::joint, refs.joint));
    for (const Joint& joint : r.removed_joints) out.add(joint.id);
  });
}

std::vector<std::string> UndoStep::group_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.rigid_group) out.add(r.rigid_group->id);
  });
}

std::vector<std::string> UndoStep::canvas_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.canvas) out.add(r.canvas->id);
    if (r.kind == UndoKind::canvas_frame) out.add(id_text(EntityKind::canvas, r.canvas_number));
  });
}

std::vector<std::string> UndoStep::renamed_entity_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind == UndoKind::rename) out.add(r.entity_id);
  });
}

std::vector<std::string> UndoStep::metadata_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind == UndoKind::metadata) out.add(r.metadata_owner);
  });
}

std::vector<std::string> UndoStep::material_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind != UndoKind::material) return;
    for (const MaterialChange& change : r.materials_after) out.add(change.body_id);
  });
}

std::vector<std::string> UndoStep::sheet_metal_rule_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind != UndoKind::sheet_metal_rule) return;
    for (const SheetMetalRuleChange& change : r.sheet_metal_rules_after) out.add(change.body_id);
  });
}

std::vector<std::string> UndoStep::appearance_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind != UndoKind::appearance) return;
    for (const AppearanceChange& change : r.appearances_after) out.add(change.entity_id);
  });
}

std::vector<std::string> UndoStep::intent_feature_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind != UndoKind::feature_intent) return;
    for (const FeatureIntentChange& change : r.feature_intents_after) {
      out.add(id_text(EntityKind::feature, change.feature));
    }
  });
}

std::vector<std::string> UndoStep::intent_parameter_names() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind != UndoKind::parameter_intent) return;
    for (const ParameterIntentChange& change : r.parameter_intents_after) out.add(change.parameter);
  });
}

std::vector<std::string> UndoStep::replaced_occurrence_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (r.kind == UndoKind::replace_component) out.add(id_text(EntityKind::occurrence, r.replaced_occurrence));
  });
}

bool UndoStep::touches_parameters() const { return holds_kind(records, UndoKind::parameters); }
bool UndoStep::touches_interference() const { return holds_kind(records, UndoKind::interference_pair); }
bool UndoStep::touches_folders() const { return holds_kind(records, UndoKind::folders); }
bool UndoStep::touches_timeline_groups() const { return holds_kind(records, UndoKind::timeline_groups); }
bool UndoStep::touches_drawings() const { return holds_kind(records, UndoKind::drawings); }

const UndoRecord* UndoStep::rebuild_record() const {
  auto it = std::find_if(records.begin(), records.end(),
                         [](const UndoRecord& r) { return r.kind == UndoKind::rebuild; });
  return it == records.end() ? nullptr : &*it;
}

}  // namespace kelvo::doc
