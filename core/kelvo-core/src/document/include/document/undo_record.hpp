#pragma once
// The memory of one change a document step made: the objects as they were before it and, where a
// redo needs them, as they became. Each kind of change has its own payload holding only what that
// kind needs; records are shared with the document, not copied, so a record costs what the change
// changed. Restores work on numbers and id texts, never on references, so a record stays valid
// while the document's lists grow, shrink and are rebuilt.
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/construction.hpp"
#include "document/drawing.hpp"
#include "document/organisation.hpp"
#include "document/shared_list.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"
#include "kelvo/values.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

// The number each kind of change is known by.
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

namespace undo {

// Every "before" and "after" below is the record as it was and as it became; a null one means
// the record was absent on that side.

struct AddBody {
  Shared<Body> body;
};

struct AddSketch {
  Shared<sketch::Sketch> sketch;
};

struct EditSketch {
  Shared<sketch::Sketch> sketch_before;
  Shared<sketch::Sketch> sketch;  // after
};

struct AddPlane {
  Shared<ConstructionPlane> plane;
};

struct EditPlane {
  Shared<ConstructionPlane> plane_before;
  Shared<ConstructionPlane> plane;  // after
};

// The changed bodies, in the same order on both sides.
struct ModifyBodies {
  std::vector<Shared<Body>> bodies_before;
  std::vector<Shared<Body>> bodies_after;
};

struct DeleteBody {
  Shared<Body> body;
};

struct Rename {
  std::string entity_id;
  std::string name_before;
  std::string name_after;
};

struct Parameters {
  ParameterList parameters_before;
  ParameterList parameters_after;
  std::string old_parameter_name;  // set only when the step renamed a parameter
  std::string new_parameter_name;
};

// What a rebuild must replay to step back or forward; read by the history commands, never
// restored by the record itself.
struct Rebuild {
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
  // How many records that make no feature stood between the record of the feature it followed and
  // its own: moving it back puts it exactly where it was, so the records around it keep their order.
  std::uint64_t records_behind_before = 0;
  bool relinks = false;
  std::string link_before;
  std::string link_after;
  bool moves_rollback = false;
  std::string rollback_before;  // "start", "end" or an ft: id
  std::string rollback_after;

  bool operator==(const Rebuild&) const = default;
};

// The step's timeline features are all it changed.
struct FeatureOnly {};

struct AddAxis {
  Shared<ConstructionAxis> axis;
};

struct AddPoint {
  Shared<ConstructionPoint> point;
};

struct AddCoordinateSystem {
  Shared<CoordinateSystem> coordinate_system;
};

struct AddReferenceMesh {
  Shared<ReferenceMesh> reference_mesh;
};

struct AddCanvas {
  Shared<Canvas> canvas;
};

struct CanvasFrameEdit {
  std::uint64_t canvas_number = 0;
  doc::CanvasFrame canvas_frame_before;
  doc::CanvasFrame canvas_frame_after;
};

struct InsertComponent {
  Shared<Component> component;
  Shared<Occurrence> occurrence;
  std::vector<std::uint64_t> attached_bodies;       // bodies the new placement owns
  std::vector<std::uint64_t> attached_occurrences;  // placements whose parent it is
  // What each attached body and placement belonged to before (parallel to the two lists above),
  // so that undo puts them back where they were rather than at the top.
  std::vector<std::uint64_t> attached_bodies_before;
  std::vector<std::uint64_t> attached_occurrences_before;
};

struct AddPlacement {
  Shared<Occurrence> occurrence;
};

struct AddComponent {
  Shared<Component> component;
};

struct Grounded {
  std::vector<std::uint64_t> grounded_occurrences;  // only those whose flag changed
  bool grounded = false;                            // the value the step set
};

struct AddJoint {
  Shared<Joint> joint;
};

struct DriveJoint {
  std::uint64_t drive_joint = 0;
  std::array<double, 3> drive_before{};
  std::array<double, 3> drive_after{};
};

struct AddRigidGroup {
  Shared<RigidGroup> rigid_group;
  std::vector<std::uint64_t> rigid_group_members;
};

struct InterferencePair {
  std::uint64_t pair_first = 0;  // the smaller body number
  std::uint64_t pair_second = 0;
  bool pair_ignored = false;  // what the step made of the pair
};

struct Metadata {
  std::string metadata_owner;  // a component's id text; empty for the document's own
  PartMetadata metadata_before;
  PartMetadata metadata_after;
};

// The whole folder list on each side (shared, so keeping it costs the folders the step changed).
struct Folders {
  SharedList<Folder> folders_before;
  SharedList<Folder> folders_after;
  std::vector<FolderLink> folder_links_before;
  std::vector<FolderLink> folder_links_after;
};

struct TimelineGroups {
  SharedList<TimelineGroup> timeline_groups_before;
  SharedList<TimelineGroup> timeline_groups_after;
  std::vector<GroupLink> group_links_before;
  std::vector<GroupLink> group_links_after;
};

// A list step's entries as the targets held them before the step and as the step set them, in
// the same order.
template <typename Change>
struct BeforeAfter {
  std::vector<Change> before;
  std::vector<Change> after;
};

using Materials = BeforeAfter<MaterialChange>;
using SheetMetalRules = BeforeAfter<SheetMetalRuleChange>;
using Appearances = BeforeAfter<AppearanceChange>;
using FeatureIntents = BeforeAfter<FeatureIntentChange>;
using ParameterIntents = BeforeAfter<ParameterIntentChange>;

// The one drawing a drawing step changed; every drawing step changes exactly one.
struct Drawings {
  std::uint64_t drawing = 0;
  Shared<Drawing> drawing_before;
  Shared<Drawing> drawing_after;
};

// Whichever records the deletion removed; undo puts them back and redo removes them in this order.
struct DeleteConstruction {
  Shared<sketch::Sketch> sketch;
  Shared<ConstructionPlane> plane;
  Shared<ConstructionAxis> axis;
  Shared<ConstructionPoint> point;
  Shared<CoordinateSystem> coordinate_system;
};

struct ReplaceComponent {
  std::uint64_t replaced_occurrence = 0;
  std::uint64_t component_before = 0;
  std::uint64_t component_after = 0;
  std::vector<JointReferences> joint_refs_before;
  std::vector<JointReferences> joint_refs_after;
  std::vector<Shared<Joint>> removed_joints;
  std::vector<Shared<Occurrence>> removed_occurrences;
};

}  // namespace undo

// In the order of `UndoKind`: the alternative's index is the kind's number.
using UndoChange =
    std::variant<undo::AddBody, undo::AddSketch, undo::EditSketch, undo::AddPlane, undo::EditPlane,
                 undo::ModifyBodies, undo::DeleteBody, undo::Rename, undo::Parameters, undo::Rebuild,
                 undo::FeatureOnly, undo::AddAxis, undo::AddPoint, undo::AddCoordinateSystem,
                 undo::AddReferenceMesh, undo::AddCanvas, undo::CanvasFrameEdit, undo::InsertComponent,
                 undo::AddPlacement, undo::AddComponent, undo::Grounded, undo::AddJoint, undo::DriveJoint,
                 undo::AddRigidGroup, undo::InterferencePair, undo::Metadata, undo::Folders,
                 undo::TimelineGroups, undo::Materials, undo::SheetMetalRules, undo::Appearances,
                 undo::FeatureIntents, undo::ParameterIntents, undo::Drawings, undo::DeleteConstruction,
                 undo::ReplaceComponent>;

static_assert(std::variant_size_v<UndoChange> == 36);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(UndoKind::rebuild), UndoChange>,
                             undo::Rebuild>);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(UndoKind::drawings), UndoChange>,
                             undo::Drawings>);
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(UndoKind::replace_component), UndoChange>,
                   undo::ReplaceComponent>);

namespace undo {

template <typename Variant>
struct SharedAlternatives;
template <typename... Changes>
struct SharedAlternatives<std::variant<Changes...>> {
  using type = std::variant<Shared<Changes>...>;
};

template <typename Change, typename Variant>
struct IsChange;
template <typename Change, typename... Changes>
struct IsChange<Change, std::variant<Changes...>> : std::bool_constant<(std::is_same_v<Change, Changes> || ...)> {};

}  // namespace undo

// One change of a step: its kind's payload and nothing else, held shared, so a record costs what
// its own kind keeps and copying one (a step, a saved rebuild step) costs a pointer. Read only.
class UndoRecord {
public:
  template <typename Change>
    requires undo::IsChange<std::remove_cvref_t<Change>, UndoChange>::value
  UndoRecord(Change&& change)  // NOLINT(google-explicit-constructor)
      : held_(std::make_shared<const std::remove_cvref_t<Change>>(std::forward<Change>(change))) {}
  // Defined out of line: its body instantiates every payload, which in each source that included
  // it cost more than half of a typical command's compile.
  UndoRecord(UndoChange change);  // NOLINT(google-explicit-constructor)

  UndoKind kind() const { return static_cast<UndoKind>(held_.index()); }
  // The payload when the record is of that kind, else null.
  template <typename Change>
  const Change* as() const {
    const auto* held = std::get_if<Shared<Change>>(&held_);
    return held ? held->get() : nullptr;
  }
  // Calls `visitor(payload)` with the payload of the record's kind.
  template <typename Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return std::visit([&visitor](const auto& held) -> decltype(auto) { return visitor(*held); }, held_);
  }

private:
  using Held = undo::SharedAlternatives<UndoChange>::type;
  Held held_;
};

}  // namespace kelvo::doc
