#pragma once
// The undo payloads of the assembly's records: components, placements, joints, rigid groups and
// the interference pairs left out. Their kinds are set up, with their restores, in
// assembly_undo.cpp.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/assembly.hpp"
#include "document/record_images.hpp"
#include "document/record_tables.hpp"
#include "document/shared_list.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

// The fields of a joint that a component replacement re-points. No placement on a side leaves
// that side of the joint on the placement it has.
struct JointReferences {
  std::uint64_t joint = 0;
  std::string parent_origin;
  std::string child_origin;
  PlacementNumber parent;
  PlacementNumber child;

  bool operator==(const JointReferences&) const = default;
};

namespace undo {

struct InsertComponent {
  static const UndoKindInfo undo_kind;

  Shared<Component> component;
  Shared<Occurrence> occurrence;
  std::vector<std::uint64_t> attached_bodies;       // bodies the new placement owns
  std::vector<std::uint64_t> attached_occurrences;  // placements whose parent it is
  // What each attached body and placement belonged to before (parallel to the two lists above),
  // so that undo puts them back where they were rather than at the top.
  std::vector<std::uint64_t> attached_bodies_before;
  std::vector<std::uint64_t> attached_occurrences_before;
};

struct Grounded {
  static const UndoKindInfo undo_kind;

  std::vector<std::uint64_t> grounded_occurrences;  // only those whose flag changed
  bool grounded = false;                            // the value the step set
};

struct DriveJoint {
  static const UndoKindInfo undo_kind;

  std::uint64_t drive_joint = 0;
  std::array<double, 3> drive_before{};
  std::array<double, 3> drive_after{};
};

struct AddRigidGroup {
  static const UndoKindInfo undo_kind;

  Shared<RigidGroup> rigid_group;
  std::vector<std::uint64_t> rigid_group_members;
};

struct InterferencePair {
  static const UndoKindInfo undo_kind;

  std::uint64_t pair_first = 0;  // the smaller body number
  std::uint64_t pair_second = 0;
  bool pair_ignored = false;  // what the step made of the pair
};

struct ReplaceComponent {
  static const UndoKindInfo undo_kind;

  std::uint64_t replaced_occurrence = 0;
  std::uint64_t component_before = 0;
  std::uint64_t component_after = 0;
  std::vector<JointReferences> joint_refs_before;
  std::vector<JointReferences> joint_refs_after;
  std::vector<Shared<Joint>> removed_joints;
  std::vector<Shared<Occurrence>> removed_occurrences;
};

// The tables whose steps add whole records.
using Components = RecordImages<ComponentTable>;
using Placements = RecordImages<OccurrenceTable>;
using Joints = RecordImages<JointTable>;

template <>
const UndoKindInfo Components::undo_kind;
template <>
const UndoKindInfo Placements::undo_kind;
template <>
const UndoKindInfo Joints::undo_kind;

}  // namespace undo

}  // namespace kelvo::doc
