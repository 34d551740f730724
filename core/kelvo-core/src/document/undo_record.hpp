#pragma once
// The memory of one change a document step made: the objects as they were before it and, where a
// redo needs them, as they became. One plain value type serves every kind of change; a kind fills
// only its own members and leaves the rest empty. Restores work on numbers and id texts, never on
// references, so a record stays valid while the document's lists grow, shrink and are rebuilt.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/construction.hpp"
#include "document/drawing.hpp"
#include "document/organisation.hpp"
#include "document/sketch_record.hpp"
#include "document/timeline.hpp"
#include "document/values.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {

// Stored as a number: a value outside the named ones restores nothing.
enum class UndoKind : std::uint32_t {
  add_body = 0,
  add_sketch = 1,
  edit_sketch = 2,
  add_plane = 3,
  edit_plane = 4,
  modify_bodies = 5,
  delete_body = 6,
  rename = 7,
  parameters = 8,
  rebuild = 9,  // undone and redone by replaying the timeline, never by the record itself
  feature_only = 10,
  add_axis = 11,
  add_point = 12,
  add_coordinate_system = 13,
  add_reference_mesh = 14,
  add_canvas = 15,
  canvas_frame = 16,
  insert_component = 17,
  add_placement = 18,
  add_component = 19,
  grounded = 20,
  add_joint = 21,
  drive_joint = 22,
  add_rigid_group = 23,
  interference_pair = 24,
  metadata = 25,
  folders = 26,
  timeline_groups = 27,
  material = 28,
  sheet_metal_rule = 29,
  appearance = 30,
  feature_intent = 31,
  parameter_intent = 32,
  drawings = 33,
  delete_construction = 34,
  replace_component = 35,
};

// The folder an entity (a body, a sketch or a placement) is filed in; 0 = none.
struct FolderLink {
  std::string entity_id;
  std::uint64_t folder = 0;

  bool operator==(const FolderLink&) const = default;
};

// The timeline group a feature belongs to; 0 = none.
struct GroupLink {
  std::uint64_t feature = 0;
  std::uint64_t group = 0;

  bool operator==(const GroupLink&) const = default;
};

// The fields of a joint that a component replacement re-points. A placement number of 0 leaves
// that side of the joint on the placement it has.
struct JointReferences {
  std::uint64_t joint = 0;
  std::string parent_origin;
  std::string child_origin;
  std::uint64_t parent = 0;
  std::uint64_t child = 0;

  bool operator==(const JointReferences&) const = default;
};

// In the change entries an empty value clears what the target holds.
struct AppearanceChange {
  std::string entity_id;  // "bd:<n>", "fc:<body>.<face>" or "oc:<n>"
  std::optional<Colour> colour;

  bool operator==(const AppearanceChange&) const = default;
};

struct MaterialChange {
  std::string body_id;
  std::optional<Material> material;

  bool operator==(const MaterialChange&) const = default;
};

struct SheetMetalRuleChange {
  std::string body_id;
  std::optional<SheetMetalRule> rule;

  bool operator==(const SheetMetalRuleChange&) const = default;
};

struct FeatureIntentChange {
  std::uint64_t feature = 0;
  std::optional<IntentNote> note;

  bool operator==(const FeatureIntentChange&) const = default;
};

struct ParameterIntentChange {
  std::string parameter;
  std::optional<IntentNote> note;

  bool operator==(const ParameterIntentChange&) const = default;
};

struct UndoRecord {
  UndoKind kind = UndoKind::add_body;
  Body body;  // added (add_body) or deleted (delete_body)
  std::optional<sketch::Sketch> sketch;  // after the step, or the deleted one
  std::optional<sketch::Sketch> sketch_before;
  std::optional<ConstructionPlane> plane;  // after the step, or the deleted one
  std::optional<ConstructionPlane> plane_before;
  std::optional<ConstructionAxis> axis;
  std::optional<ConstructionPoint> point;
  std::optional<CoordinateSystem> coordinate_system;
  std::optional<ReferenceMesh> reference_mesh;
  std::optional<Canvas> canvas;
  std::uint64_t canvas_number = 0;
  std::optional<CanvasFrame> canvas_frame_before;
  std::optional<CanvasFrame> canvas_frame_after;
  std::optional<Component> component;
  std::optional<Occurrence> occurrence;
  std::vector<std::uint64_t> attached_bodies;       // bodies the new placement owns
  std::vector<std::uint64_t> attached_occurrences;  // placements whose parent it is
  // What each attached body and placement belonged to before (parallel to the two lists above),
  // so that undo puts them back where they were rather than at the top.
  std::vector<std::uint64_t> attached_bodies_before;
  std::vector<std::uint64_t> attached_occurrences_before;
  std::vector<std::uint64_t> grounded_occurrences;  // only those whose flag changed
  bool grounded = false;                            // the value the step set
  std::optional<Joint> joint;
  std::uint64_t drive_joint = 0;
  std::array<double, 3> drive_before{};
  std::array<double, 3> drive_after{};
  std::optional<RigidGroup> rigid_group;
  std::vector<std::uint64_t> rigid_group_members;
  std::uint64_t pair_first = 0;  // the smaller body number
  std::uint64_t pair_second = 0;
  bool pair_ignored = false;  // what the step made of the pair
  std::vector<Body> bodies_before;
  std::vector<Body> bodies_after;
  std::string entity_id;
  std::string name_before;
  std::string name_after;
  std::vector<DocumentParameter> parameters_before;
  std::vector<DocumentParameter> parameters_after;
  std::string old_parameter_name;  // set only when the step renamed a parameter
  std::string new_parameter_name;
  std::string metadata_owner;  // a component's id text; empty for the document's own
  PartMetadata metadata_before;
  PartMetadata metadata_after;
  // What a rebuild must replay to step back or forward; read by the history commands.
  std::uint64_t rebuild_feature = 0;
  std::uint64_t rebuild_plane = 0;  // 0 = none
  json arguments_before;
  json arguments_after;
  std::string command_before;  // empty: the edited record keeps its command
  std::string command_after;
  bool moves_feature = false;
  // A moved feature's place is the number of the feature it followed (0 = first in the timeline),
  // not an index: a replay finds it by number whatever else moved.
  std::uint64_t position_before = 0;
  std::uint64_t position_after = 0;
  bool relinks = false;
  std::string link_before;
  std::string link_after;
  bool moves_rollback = false;
  std::string rollback_before;  // "start", "end" or an ft: id
  std::string rollback_after;
  std::vector<Folder> folders_before;
  std::vector<Folder> folders_after;
  std::vector<FolderLink> folder_links_before;
  std::vector<FolderLink> folder_links_after;
  std::vector<TimelineGroup> timeline_groups_before;
  std::vector<TimelineGroup> timeline_groups_after;
  std::vector<GroupLink> group_links_before;
  std::vector<GroupLink> group_links_after;
  std::vector<MaterialChange> materials_before;
  std::vector<MaterialChange> materials_after;
  std::vector<SheetMetalRuleChange> sheet_metal_rules_before;
  std::vector<SheetMetalRuleChange> sheet_metal_rules_after;
  std::vector<AppearanceChange> appearances_before;
  std::vector<AppearanceChange> appearances_after;
  std::vector<FeatureIntentChange> feature_intents_before;
  std::vector<FeatureIntentChange> feature_intents_after;
  std::vector<ParameterIntentChange> parameter_intents_before;
  std::vector<ParameterIntentChange> parameter_intents_after;
  std::vector<Drawing> drawings_before;
  std::vector<Drawing> drawings_after;
  std::uint64_t replaced_occurrence = 0;
  std::uint64_t component_before = 0;
  std::uint64_t component_after = 0;
  std::vector<JointReferences> joint_refs_before;
  std::vector<JointReferences> joint_refs_after;
  std::vector<Joint> removed_joints;
  std::vector<Occurrence> removed_occurrences;

  bool operator==(const UndoRecord&) const = default;
};

}  // namespace kelvo::doc
