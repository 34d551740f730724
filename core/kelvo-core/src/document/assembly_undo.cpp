// Restoring the assembly's undo records: components, placements, joints, rigid groups and the
// interference pairs left out.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "restore_support.hpp"

namespace kelvo::doc {
namespace {

// Writes one value into one member of many placements. The member is passed as a pointer, so
// parent, grounded flag and rigid group share this loop.
template <typename Field>
void set_occurrence_field(OccurrenceTable& occurrences, const std::vector<std::uint64_t>& numbers,
                          Field Occurrence::*field, Field value) {
  for (std::uint64_t number : numbers) {
    occurrences.edit(number, [&](Occurrence& occurrence) { occurrence.*field = value; });
  }
}

// Does nothing when the pair is already in the wanted state, so no duplicate is added. The numbers
// must come in the stored order, lower first, as set_interference_ignored records them.
void set_interference_pair(InterferencePairs& pairs, std::uint64_t first, std::uint64_t second, bool ignored) {
  const std::pair<std::uint64_t, std::uint64_t> pair{first, second};
  auto it = std::find(pairs.begin(), pairs.end(), pair);
  if (ignored && it == pairs.end()) pairs.push_back(pair);
  if (!ignored && it != pairs.end()) pairs.erase(it);
}

// The replaced placement shows the component; each listed joint takes its origins and, where
// the entry names one, its placements.
void apply_joint_references(Document& document, std::uint64_t occurrence, std::uint64_t component,
                            const std::vector<JointReferences>& references) {
  document.occurrences().edit(occurrence, [component](Occurrence& replaced) { replaced.component = component; });
  for (const JointReferences& refs : references) {
    document.joints().edit(refs.joint, [&refs](Joint& joint) {
      joint.parent_origin = refs.parent_origin;
      joint.child_origin = refs.child_origin;
      // An entry without a parent or child leaves that side of the joint on its current placement;
      // only the origins are written regardless.
      if (refs.parent) joint.parent = refs.parent;
      if (refs.child) joint.child = refs.child;
    });
  }
}

// One overload per record type, each handling both directions: with undo set it puts back the
// state before the step, otherwise it applies the step again. The kind definitions at the end of
// the file pair each record type with this struct.
struct AssemblyRestore {
  Document& document;
  bool undo;

  // Undo first returns the attached bodies and placements to their earlier holders, then erases
  // the placement and the component. Redo runs the other way round, so the placement exists again
  // before anything is attached to it.
  void operator()(const undo::InsertComponent& r) const {
    // Zero when the record carries no placement, as when only a component was added.
    const std::uint64_t placement = r.occurrence ? r.occurrence->number : 0;
    if (undo) {
      // Backwards, so a number listed twice ends with the value it had before the first change.
      for (std::size_t i = r.attached_bodies.size(); i-- > 0;) {
        // A missing earlier value counts as 0, meaning no placement. If body 7 is listed twice
        // with earlier values 2 and 9, the loop writes 9 and then 2, so it ends at 2.
        const std::uint64_t before = i < r.attached_bodies_before.size() ? r.attached_bodies_before[i] : 0;
        document.bodies().edit(r.attached_bodies[i], [before](Body& body) { body.occurrence = before; });
      }
      for (std::size_t i = r.attached_occurrences.size(); i-- > 0;) {
        const std::uint64_t before = i < r.attached_occurrences_before.size() ? r.attached_occurrences_before[i] : 0;
        document.occurrences().edit(r.attached_occurrences[i],
                                    [before](Occurrence& nested) { nested.parent = before; });
      }
      if (r.occurrence) document.occurrences().erase(placement);
      if (r.component) document.components().erase(r.component->number);
      return;
    }
    put_back(document.components(), r.component);
    // A record with only a component is finished here, since there is nothing to attach to.
    if (!r.occurrence) return;
    put_back(document.occurrences(), r.occurrence);
    for (std::uint64_t number : r.attached_bodies) {
      document.bodies().edit(number, [placement](Body& body) { body.occurrence = placement; });
    }
    set_occurrence_field(document.occurrences(), r.attached_occurrences, &Occurrence::parent, placement);
  }
  void operator()(const undo::Grounded& r) const {
    // Flipping one flag is enough for undo because set_grounded records only placements whose
    // state really changed.
    set_occurrence_field(document.occurrences(), r.grounded_occurrences, &Occurrence::grounded,
                         undo ? !r.grounded : r.grounded);
  }
  // Restores the joint values only. The bodies moved by the same step come back through the
  // ModifyBodies record that drive_joint adds after this one.
  void operator()(const undo::DriveJoint& r) const {
    document.joints().edit(r.drive_joint, [&](Joint& joint) { joint.values = undo ? r.drive_before : r.drive_after; });
  }
  void operator()(const undo::AddRigidGroup& r) const {
    if (!r.rigid_group) return;
    if (undo) {
      // Members are released before the group is erased, and on redo they get its number only once
      // it is back, so no listed placement points at an absent group in between.
      set_occurrence_field(document.occurrences(), r.rigid_group_members, &Occurrence::rigid_group, std::uint64_t{0});
      document.rigid_groups().erase(r.rigid_group->number);
      return;
    }
    put_back(document.rigid_groups(), r.rigid_group);
    set_occurrence_field(document.occurrences(), r.rigid_group_members, &Occurrence::rigid_group,
                         r.rigid_group->number);
  }
  void operator()(const undo::InterferencePair& r) const {
    set_interference_pair(document.ignored_interference_pairs(), r.pair_first, r.pair_second,
                          undo ? !r.pair_ignored : r.pair_ignored);
  }
  // Undo brings the removed placements back first, because the earlier joint references may name
  // them, and the removed joints last. Redo mirrors this: it redirects the joints, erases the
  // removed joints, and only then erases the placements they could refer to.
  void operator()(const undo::ReplaceComponent& r) const {
    if (undo) {
      for (const Shared<Occurrence>& occurrence : r.removed_occurrences) put_back(document.occurrences(), occurrence);
      apply_joint_references(document, r.replaced_occurrence, r.component_before, r.joint_refs_before);
      for (const Shared<Joint>& joint : r.removed_joints) put_back(document.joints(), joint);
      return;
    }
    apply_joint_references(document, r.replaced_occurrence, r.component_after, r.joint_refs_after);
    for (const Shared<Joint>& joint : r.removed_joints) document.joints().erase(joint->number);
    for (const Shared<Occurrence>& occurrence : r.removed_occurrences) document.occurrences().erase(occurrence->number);
  }
};

}  // namespace

const UndoKindInfo undo::InsertComponent::undo_kind{
    "insert_component", &restore_by<AssemblyRestore, undo::InsertComponent>};
// This kind, Placements and Joints are restored by a shared template instead of an AssemblyRestore
// overload. The lambda passed as a template argument tells it which of the document's tables to
// work on.
template <>
const UndoKindInfo undo::Components::undo_kind{
    "components", &restore_record_images<ComponentTable, [](Document& d) -> ComponentTable& { return d.components(); }>};
template <>
const UndoKindInfo undo::Placements::undo_kind{
    "placements",
    &restore_record_images<OccurrenceTable, [](Document& d) -> OccurrenceTable& { return d.occurrences(); }>};
template <>
const UndoKindInfo undo::Joints::undo_kind{
    "joints", &restore_record_images<JointTable, [](Document& d) -> JointTable& { return d.joints(); }>};
const UndoKindInfo undo::Grounded::undo_kind{"grounded", &restore_by<AssemblyRestore, undo::Grounded>};
const UndoKindInfo undo::DriveJoint::undo_kind{"drive_joint", &restore_by<AssemblyRestore, undo::DriveJoint>};
const UndoKindInfo undo::AddRigidGroup::undo_kind{"add_rigid_group", &restore_by<AssemblyRestore, undo::AddRigidGroup>};
const UndoKindInfo undo::InterferencePair::undo_kind{
    "interference_pair", &restore_by<AssemblyRestore, undo::InterferencePair>};
const UndoKindInfo undo::ReplaceComponent::undo_kind{
    "replace_component", &restore_by<AssemblyRestore, undo::ReplaceComponent>};

}  // namespace kelvo::doc
