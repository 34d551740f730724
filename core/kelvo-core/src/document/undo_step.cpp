/*
 * Answers what one undo step touched by reading its records: lists of ids or names, yes/no
 * questions about record kinds, and the step's rebuild record. The lists of texts share one path:
 * collect_texts walks the records in order, a lambda tests each for the types it knows and adds
 * what they hold, and DistinctTexts drops repeats. Records of other types add nothing, so a step
 * with no records gives empty lists. Nothing here changes the step or caches a result, so each
 * call walks the records again.
 */
#include "document/undo_step.hpp"

#include <algorithm>

#include "kelvo/entity_id.hpp"
#include "domain_record_sets.hpp"

namespace kelvo::doc {
namespace {

// A list of texts, each kept once, in the order first seen.
class DistinctTexts {
public:
  // Takes the text by value, so a new one is moved in and a repeat is dropped. The search is
  // linear: it keeps first-seen order without a second container, at a cost that grows with the
  // square of the distinct texts.
  void add(std::string text) {
    if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(std::move(text));
  }
  // Moves the list out, so this must be the last call on the object; collect_texts makes a fresh
  // one for each walk.
  std::vector<std::string> take() { return std::move(texts_); }

private:
  std::vector<std::string> texts_;
};

// Builds the text id for records that keep only a number; the calls below that pass a whole object
// use a different overload.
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

// The id of the record the images of one table hold, when the record is one of them.
template <typename Images>
void add_record_id(const UndoRecord& r, EntityKind kind, DistinctTexts& out) {
  // Both lookups can come back null: the record may be of another type, and images of the right
  // type may have no record to give. Either way nothing is added.
  const auto* images = r.as<Images>();
  const auto* record = images ? images->record() : nullptr;
  if (!record) return;
  // Decided at compile time: a record type with an `id` member gives that text as it stands and
  // `kind` goes unused, while one without has its id built from `kind` and its number.
  if constexpr (requires { record->id; }) out.add(record->id);
  else out.add(id_text(kind, record->number));
}

// Looks at kinds alone, not at what a record holds, and is false for a step with no records.
bool holds_kind(const std::vector<UndoRecord>& records, UndoKind kind) {
  return std::any_of(records.begin(), records.end(), [kind](const UndoRecord& r) { return r.kind() == kind; });
}

}  // namespace

// Covers adding, deleting and modifying. A step that adds a body and then modifies it lists the
// body once, at the place of the add.
std::vector<std::string> UndoStep::body_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* added = r.as<undo::AddBody>()) out.add(added->body->id);
    if (const auto* deleted = r.as<undo::DeleteBody>()) out.add(deleted->body->id);
    if (const auto* modified = r.as<undo::ModifyBodies>()) {
      for (const Shared<Body>& body : modified->bodies_after) out.add(body->id);
    }
  });
}

std::vector<std::string> UndoStep::sketch_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::Sketches>(r, EntityKind::sketch, out);
    // A deletion record has separate members for a sketch, plane, axis, point and coordinate
    // system, so each of these five list methods tests its own member for null and ignores the
    // rest.
    const auto* deleted = r.as<undo::DeleteConstruction>();
    if (deleted && deleted->sketch) out.add(id_text(EntityKind::sketch, deleted->sketch->number));
  });
}

std::vector<std::string> UndoStep::plane_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::Planes>(r, EntityKind::construction_plane, out);
    const auto* deleted = r.as<undo::DeleteConstruction>();
    if (deleted && deleted->plane) out.add(id_text(*deleted->plane));
  });
}

std::vector<std::string> UndoStep::axis_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::Axes>(r, EntityKind::construction_axis, out);
    const auto* deleted = r.as<undo::DeleteConstruction>();
    if (deleted && deleted->axis) out.add(id_text(*deleted->axis));
  });
}

std::vector<std::string> UndoStep::point_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::Points>(r, EntityKind::construction_point, out);
    const auto* deleted = r.as<undo::DeleteConstruction>();
    if (deleted && deleted->point) out.add(id_text(*deleted->point));
  });
}

std::vector<std::string> UndoStep::coordinate_system_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::CoordinateSystems>(r, EntityKind::coordinate_system, out);
    const auto* deleted = r.as<undo::DeleteConstruction>();
    if (deleted && deleted->coordinate_system) out.add(id_text(*deleted->coordinate_system));
  });
}

// Joints are reached through their own images, through a drive record that keeps just the joint's
// number, and through a component replacement, which names joints in two lists: those with
// references after it and those it removed.
std::vector<std::string> UndoStep::joint_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::Joints>(r, EntityKind::joint, out);
    if (const auto* drive = r.as<undo::DriveJoint>()) out.add(id_text(EntityKind::joint, drive->drive_joint));
    if (const auto* replaced = r.as<undo::ReplaceComponent>()) {
      for (const JointReferences& refs : replaced->joint_refs_after) out.add(id_text(EntityKind::joint, refs.joint));
      for (const Shared<Joint>& joint : replaced->removed_joints) out.add(id_text(*joint));
    }
  });
}

std::vector<std::string> UndoStep::group_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* added = r.as<undo::AddRigidGroup>()) out.add(id_text(*added->rigid_group));
  });
}

std::vector<std::string> UndoStep::canvas_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    add_record_id<undo::Canvases>(r, EntityKind::canvas, out);
    // A frame edit keeps only the canvas number, so add_record_id does not cover it.
    if (const auto* framed = r.as<undo::CanvasFrameEdit>()) out.add(id_text(EntityKind::canvas, framed->canvas_number));
  });
}

std::vector<std::string> UndoStep::renamed_entity_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* renamed = r.as<undo::Rename>()) out.add(renamed->entity_id);
  });
}

// Has its own loop because the owners are optional numbers, not texts. An empty owner is a value
// like any other and is also kept once: owners 2, none, 2 give 2, none.
std::vector<std::optional<ComponentNumber>> UndoStep::metadata_owners() const {
  std::vector<std::optional<ComponentNumber>> owners;
  for (const UndoRecord& r : records) {
    const auto* changed = r.as<undo::Metadata>();
    if (changed && std::find(owners.begin(), owners.end(), changed->metadata_owner) == owners.end()) {
      owners.push_back(changed->metadata_owner);
    }
  }
  return owners;
}

std::vector<std::string> UndoStep::material_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* changed = r.as<undo::Materials>()) {
      // Only the after list is read, so a body counts if it has an entry there; the other change
      // lists below work the same way.
      for (const MaterialChange& change : changed->after) out.add(change.body_id);
    }
  });
}

std::vector<std::string> UndoStep::sheet_metal_rule_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* changed = r.as<undo::SheetMetalRules>()) {
      for (const SheetMetalRuleChange& change : changed->after) out.add(change.body_id);
    }
  });
}

std::vector<std::string> UndoStep::appearance_change_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* changed = r.as<undo::Appearances>()) {
      for (const AppearanceChange& change : changed->after) out.add(change.entity_id);
    }
  });
}

std::vector<std::string> UndoStep::intent_feature_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* changed = r.as<undo::FeatureIntents>()) {
      for (const FeatureIntentChange& change : changed->after) {
        out.add(id_text(EntityKind::feature, change.feature));
      }
    }
  });
}

std::vector<std::string> UndoStep::intent_parameter_names() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* changed = r.as<undo::ParameterIntents>()) {
      for (const ParameterIntentChange& change : changed->after) out.add(change.parameter);
    }
  });
}

std::vector<std::string> UndoStep::replaced_placement_ids() const {
  return collect_texts(records, [](const UndoRecord& r, DistinctTexts& out) {
    if (const auto* replaced = r.as<undo::ReplaceComponent>()) {
      out.add(id_text(EntityKind::occurrence, replaced->replaced_occurrence));
    }
  });
}

bool UndoStep::touches_parameters() const { return holds_kind(records, undo_kind<undo::Parameters>); }
bool UndoStep::touches_interference() const { return holds_kind(records, undo_kind<undo::InterferencePair>); }
bool UndoStep::touches_folders() const { return holds_kind(records, undo_kind<undo::Folders>); }
bool UndoStep::touches_timeline_groups() const { return holds_kind(records, undo_kind<undo::TimelineGroups>); }
bool UndoStep::touches_drawings() const { return holds_kind(records, undo_kind<undo::Drawings>); }

// Gives the first rebuild record in order, or null when the step has none. The pointer comes from
// the step's own record, so do not hold it longer than the step.
const undo::Rebuild* UndoStep::rebuild_record() const {
  for (const UndoRecord& record : records) {
    if (const auto* rebuild = record.as<undo::Rebuild>()) return rebuild;
  }
  return nullptr;
}

}  // namespace kelvo::doc
