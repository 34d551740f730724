// The remaining assembly steps: repeating a placement with everything inside it, driving a
// joint, welding placements into a rigid group, grounding, interference pairs, and the explode
// states, which only change how the assembly is drawn and are not undoable.
#include "document/assembly_steps.hpp"

#include <algorithm>
#include <map>

#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "step_access.hpp"

namespace kelvo::doc {
namespace {

// What a copy of one placement of the repeated subtree takes over.
struct PlacementTemplate {
  // Everything is held by value, so a template stays usable while copies are being added to the
  // occurrence table.
  ComponentNumber component;
  std::uint64_t parent_position = 0;  // its parent's position in the subtree; 0 for the top copy
  bool parent_in_subtree = false;
  bool grounded = false;
  std::optional<Colour> appearance;
};

// Builds one template per subtree entry, at the same index. Entry 0 is treated as the top
// placement. Every number in the subtree must exist in the occurrence table, since the lookup is
// dereferenced unchecked.
std::vector<PlacementTemplate> placement_templates(const Document& document,
                                                   const std::vector<std::uint64_t>& subtree) {
  // Occurrence number to subtree index. It is filled completely before any parent is looked up, so
  // a parent may come later in the list than its child.
  std::map<std::uint64_t, std::uint64_t> position;
  for (std::uint64_t i = 0; i < subtree.size(); ++i) position.emplace(subtree[i], i);
  std::vector<PlacementTemplate> templates;
  templates.reserve(subtree.size());
  for (std::uint64_t i = 0; i < subtree.size(); ++i) {
    const Occurrence& occurrence = *document.occurrences().find(subtree[i]);
    PlacementTemplate& entry = templates.emplace_back();
    entry.component = occurrence.component;
    // The top copy never starts out grounded, even when the placement it repeats is. Nested
    // placements keep their flag.
    entry.grounded = i != 0 && occurrence.grounded;
    entry.appearance = occurrence.appearance;
    auto parent = position.find(occurrence.parent.value);
    // The top entry keeps parent_in_subtree false, so its copy later hangs under the original's
    // own parent instead of under another copy.
    if (i != 0 && parent != position.end()) {
      entry.parent_in_subtree = true;
      entry.parent_position = parent->second;
    }
  }
  return templates;
}

// The subtree position of the placement that holds each body.
std::vector<std::uint64_t> body_positions(const Document& document, const std::vector<std::uint64_t>& subtree,
                                          const std::vector<std::uint64_t>& subtree_bodies) {
  std::vector<std::uint64_t> positions;
  positions.reserve(subtree_bodies.size());
  for (std::uint64_t number : subtree_bodies) {
    const std::uint64_t occurrence = document.bodies().find(number)->occurrence;
    // An index rather than an occurrence number, because the same index picks the matching new
    // number out of each instance's copies. With subtree {5, 9, 7}, a body held by placement 7
    // gives 2.
    positions.push_back(
        static_cast<std::uint64_t>(std::find(subtree.begin(), subtree.end(), occurrence) - subtree.begin()));
  }
  return positions;
}

// Moves the command, client id and group out of the options, so the caller must not read them
// afterwards. The label comes separately because callers may have derived it rather than taken it
// from the options.
void record_texts(Document& document, std::vector<UndoRecord> records, StepOptions& options, std::string label,
                  std::optional<Feature> feature = std::nullopt) {
  document.record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group), std::move(feature));
}

}  // namespace

// Copies the whole subtree once per instance and records all of it as one undo step. The templates
// and body positions are worked out up front from the original, then each instance only maps
// indexes to new numbers. An empty subtree or an empty instance list returns an empty result
// before the revision is raised or a number is taken.
PatternedPlacements pattern_occurrence(Document& document, PatternDraft draft) {
  const std::vector<std::uint64_t> subtree = document.occurrence_subtree(draft.occurrence);
  if (subtree.empty() || draft.instances.empty()) return {};
  const std::vector<std::uint64_t> subtree_bodies = document.occurrence_subtree_bodies(draft.occurrence);
  const std::vector<PlacementTemplate> templates = placement_templates(document, subtree);
  const std::vector<std::uint64_t> positions = body_positions(document, subtree, subtree_bodies);
  const PlacementNumber top_parent = document.occurrences().find(draft.occurrence)->parent;
  // Raised once, so every body of every instance carries the same revision.
  const std::uint64_t at_revision = StepAccess::raise_revision(document);

  std::vector<UndoRecord> records;
  // The upper bound: one record per placement copy and one per body copy, for each instance. Two
  // bodies in three placements, repeated four times, reserve 20.
  records.reserve((subtree_bodies.size() + subtree.size()) * draft.instances.size());
  PatternedPlacements result;
  for (std::vector<ResultBody>& instance : draft.instances) {
    // Numbered before they are linked, so a nested placement listed before its parent still
    // finds its parent's copy.
    std::vector<std::uint64_t> copies(subtree.size());
    for (std::uint64_t& copy : copies) copy = document.occurrences().take_number();
    for (std::uint64_t i = 0; i < subtree.size(); ++i) {
      const PlacementTemplate& from = templates[i];
      Occurrence copy;
      copy.number = copies[i];
      copy.component = from.component;
      // With subtree {5, 9, 7}, where 9 sits in 7 and 7 in 5, and copies {12, 13, 14}, the copy of
      // 9 is 13 and its parent is copies[2], which is 14. Copy 12 takes the parent of 5.
      copy.parent = from.parent_in_subtree ? PlacementNumber{copies[from.parent_position]} : top_parent;
      copy.feature = FeatureNumber{draft.feature};
      copy.grounded = from.grounded;
      copy.appearance = from.appearance;
      document.occurrences().put(std::move(copy));
      records.emplace_back(undo::added(document.occurrences(), copies[i]));
    }
    // Only the top copy of each instance is reported; the nested ones are reached through it.
    result.occurrences.push_back(copies.front());
    // Shape j stands for body j of the subtree. Extra shapes are dropped, and a body without a
    // shape gets no copy, though its placement is still copied: two shapes for three bodies add
    // two bodies.
    const std::size_t count = std::min(instance.size(), subtree_bodies.size());
    for (std::size_t j = 0; j < count; ++j) {
      result.body_ids.push_back(
          document.add_body_from_shape(std::move(instance[j]), PlacementNumber{copies[positions[j]]}, at_revision, records));
    }
  }

  std::string label = draft.options.label;
  // Must come before record_texts, which moves the command out of the options that this call still
  // reads.
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_texts(document, std::move(records), draft.options, std::move(label), std::move(feature));
  return result;
}

// The caller supplies both the joint values and the moved bodies; nothing here computes the
// motion. An unknown joint, an empty replacement list or refused replacements return false with
// the joint values unchanged and no step recorded.
bool drive_joint(Document& document, std::uint64_t joint_number, std::array<double, 3> values,
                 std::vector<BodyReplacement> replacements, DriveStep step) {
  if (!document.joints().find(joint_number) || replacements.empty()) return false;
  // Applied before the joint is touched, so a refusal needs no rollback of the joint.
  std::optional<undo::ModifyBodies> moved = StepAccess::apply_body_replacements(document, replacements);
  if (!moved) return false;

  std::vector<UndoRecord> records;
  // Built before the edit below, because it reads the joint's current values as the ones undo goes
  // back to.
  records.emplace_back(undo::DriveJoint{joint_number, document.joints().find(joint_number)->values, values});
  document.joints().edit(joint_number, [&values](Joint& joint) { joint.values = values; });
  records.emplace_back(std::move(*moved));
  const std::string& name = document.joints().find(joint_number)->name;
  // Without a label from the caller, a joint named Hinge gives "Drive Hinge".
  std::string label = step.label.empty() ? "Drive " + name : step.label;
  record_texts(document, std::move(records), step, std::move(label));
  return true;
}

// Returns the new group's number, or 0 when the list is empty or names an unknown placement.
std::uint64_t create_rigid_group(Document& document, RigidGroupDraft draft) {
  // All members are checked before a number is taken or a placement edited, so one unknown number
  // leaves the document as it was.
  for (std::uint64_t number : draft.occurrences) {
    if (!document.occurrences().find(number)) return 0;
  }
  if (draft.occurrences.empty()) return 0;
  const std::uint64_t number = document.rigid_groups().take_number();
  RigidGroup group;
  group.number = number;
  // An unnamed group is named after its number: number 4 gives "Group4".
  group.name = draft.group.name.empty() ? "Group" + std::to_string(number) : std::move(draft.group.name);
  group.feature = FeatureNumber{draft.feature};
  for (std::uint64_t member : draft.occurrences) {
    document.occurrences().edit(member, [number](Occurrence& occurrence) { occurrence.rigid_group = RigidGroupNumber{number}; });
  }
  document.rigid_groups().put(std::move(group));

  std::vector<UndoRecord> records;
  // The group has to be in the table by now, because the record shares the table's entry. The
  // member list is stored beside it so that undo and redo know which placements to edit.
  records.emplace_back(undo::AddRigidGroup{document.rigid_groups().share(number), draft.occurrences});
  // Read back from the table, since the local group has been moved from.
  const std::string& group_name = document.rigid_groups().find(number)->name;

  std::string label = draft.options.label.empty() ? label_with_name(step_label("history.label.create"), group_name)
                                                  : draft.options.label;
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_texts(document, std::move(records), draft.options, std::move(label), std::move(feature));
  return number;
}

const RigidGroup* find_rigid_group_of_occurrence(const Document& document, std::uint64_t number) {
  // An unknown placement gives null without its group number being read.
  const Occurrence* occurrence = document.occurrences().find(number);
  return occurrence ? document.find(occurrence->rigid_group) : nullptr;
}

// Returns how many placements really changed.
std::uint64_t set_grounded(Document& document, std::vector<std::uint64_t> numbers, bool grounded, StepOptions options) {
  std::vector<std::uint64_t> changed;
  for (std::uint64_t number : numbers) {
    const Occurrence* occurrence = document.occurrences().find(number);
    // Leaves out unknown placements and those already in the wanted state. Undo writes the
    // opposite flag to every recorded number, so an unchanged one in the list would come back
    // wrong. Grounding {4, 4, 6} with 6 already grounded records only 4 and returns 1, because the
    // second 4 finds the flag set.
    if (!occurrence || occurrence->grounded == grounded) continue;
    document.occurrences().edit(number, [grounded](Occurrence& placement) { placement.grounded = grounded; });
    changed.push_back(number);
  }
  // Without a change there is neither a new revision nor a history step.
  if (changed.empty()) return 0;
  StepAccess::raise_revision(document);
  // Taken before the list is moved into the undo record.
  const std::uint64_t count = changed.size();
  std::vector<UndoRecord> records;
  records.emplace_back(undo::Grounded{std::move(changed), grounded});
  std::string label = options.label;
  record_texts(document, std::move(records), options, std::move(label));
  return count;
}

bool set_interference_ignored(Document& document, std::uint64_t first, std::uint64_t second, bool ignored,
                              StepOptions options) {
  // Stored lower number first, so (7, 3) and (3, 7) are the same entry. The undo record carries
  // this order too, and restoring compares pairs exactly.
  const std::pair<std::uint64_t, std::uint64_t> pair{std::min(first, second), std::max(first, second)};
  auto held =
      std::find(document.ignored_interference_pairs().begin(), document.ignored_interference_pairs().end(), pair);
  // True when the pair is already in the wanted state, whether listed or not. Past this point, a
  // request to stop ignoring has a valid iterator to erase.
  if ((held != document.ignored_interference_pairs().end()) == ignored) return false;
  if (ignored) {
    document.ignored_interference_pairs().push_back(pair);
  } else {
    document.ignored_interference_pairs().erase(held);
  }
  StepAccess::raise_revision(document);
  std::vector<UndoRecord> records;
  records.emplace_back(undo::InterferencePair{pair.first, pair.second, ignored});
  std::string label = options.label;
  record_texts(document, std::move(records), options, std::move(label));
  return true;
}

// Raises the revision but writes no undo record. An empty name is filled from the number, so state
// 3 becomes "Explode3".
const ExplodeState& add_explode_state(Document& document, std::string name, std::vector<ExplodeOffset> offsets) {
  const std::uint64_t number = document.explode_states().take_number();
  ExplodeState state;
  state.number = number;
  state.name = name.empty() ? "Explode" + std::to_string(number) : std::move(name);
  state.offsets = std::move(offsets);
  StepAccess::raise_revision(document);
  return document.explode_states().put(std::move(state));
}

// Sets the offset of the listed bodies, or removes their rows when no offset is given, and returns
// the number of rows changed. If body 5 already has offset (0, 0, 10), giving {5, 8} that offset
// adds a row for 8 and returns 1; removing both afterwards returns 2. A repeated body counts once.
std::uint64_t set_explode_offset(Document& document, std::uint64_t state_number,
                                 std::vector<std::uint64_t> body_numbers, std::optional<Vec3> offset) {
  if (!document.explode_states().find(state_number) || body_numbers.empty()) return 0;
  std::uint64_t count = 0;
  document.explode_states().edit(state_number, [&](ExplodeState& state) {
    std::vector<ExplodeOffset>& rows = state.offsets;
    for (std::uint64_t body : body_numbers) {
      // Searched again for each body, because adding or erasing a row can invalidate earlier
      // iterators.
      auto row = std::find_if(rows.begin(), rows.end(), [body](const ExplodeOffset& r) { return r.body.value == body; });
      if (!offset) {
        if (row == rows.end()) continue;
        rows.erase(row);
      } else if (row == rows.end()) {
        rows.push_back({BodyNumber{body}, *offset});
      } else if (row->offset.x != offset->x || row->offset.y != offset->y || row->offset.z != offset->z) {
        row->offset = *offset;
      } else {
        continue;
      }
      ++count;
    }
  });
  // The revision stays put when every request matched what was already there.
  if (count > 0) StepAccess::raise_revision(document);
  return count;
}

}  // namespace kelvo::doc
