// The remaining assembly steps: repeating a placement with everything inside it, driving a
// joint, welding placements into a rigid group, grounding, interference pairs, and the explode
// states, which only change how the assembly is drawn and are not undoable.
#include "document/assembly_steps.hpp"

#include <algorithm>
#include <map>

#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/entity_id.hpp"
#include "document/numbered_records.hpp"
#include "document/step_labels.hpp"

namespace kelvo::doc {
namespace {

// What a copy of one placement of the repeated subtree takes over.
struct PlacementTemplate {
  std::uint64_t component = 0;
  std::uint64_t parent_position = 0;  // its parent's position in the subtree; 0 for the top copy
  bool parent_in_subtree = false;
  bool grounded = false;
  std::optional<Colour> appearance;
};

std::vector<PlacementTemplate> placement_templates(const Document& document,
                                                   const std::vector<std::uint64_t>& subtree) {
  std::map<std::uint64_t, std::uint64_t> position;
  for (std::uint64_t i = 0; i < subtree.size(); ++i) position.emplace(subtree[i], i);
  std::vector<PlacementTemplate> templates;
  templates.reserve(subtree.size());
  for (std::uint64_t i = 0; i < subtree.size(); ++i) {
    const Occurrence& occurrence = *first_numbered(document.occurrences, subtree[i]);
    PlacementTemplate& entry = templates.emplace_back();
    entry.component = occurrence.component;
    entry.grounded = i != 0 && occurrence.grounded;
    entry.appearance = occurrence.appearance;
    auto parent = position.find(occurrence.parent);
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
    const std::uint64_t occurrence = first_numbered(document.bodies, number)->occurrence;
    positions.push_back(
        static_cast<std::uint64_t>(std::find(subtree.begin(), subtree.end(), occurrence) - subtree.begin()));
  }
  return positions;
}

void record_texts(Document& document, std::vector<UndoRecord> records, StepOptions& options, std::string label,
                  std::optional<Feature> feature = std::nullopt) {
  document.record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group), std::move(feature));
}

}  // namespace

PatternedPlacements Document::pattern_occurrence(PatternDraft draft) {
  const std::vector<std::uint64_t> subtree = occurrence_subtree(draft.occurrence);
  if (subtree.empty() || draft.instances.empty()) return {};
  const std::vector<std::uint64_t> subtree_bodies = occurrence_subtree_bodies(draft.occurrence);
  const std::vector<PlacementTemplate> templates = placement_templates(*this, subtree);
  const std::vector<std::uint64_t> positions = body_positions(*this, subtree, subtree_bodies);
  const std::uint64_t top_parent = first_numbered(occurrences, draft.occurrence)->parent;
  const std::uint64_t at_revision = ++revision;

  std::vector<UndoRecord> records;
  records.reserve((subtree_bodies.size() + subtree.size()) * draft.instances.size());
  PatternedPlacements result;
  for (std::vector<ResultBody>& instance : draft.instances) {
    // Numbered before they are linked, so a nested placement listed before its parent still
    // finds its parent's copy.
    std::vector<std::uint64_t> copies(subtree.size());
    for (std::uint64_t& copy : copies) copy = ++occurrence_counter;
    for (std::uint64_t i = 0; i < subtree.size(); ++i) {
      const PlacementTemplate& from = templates[i];
      Occurrence copy;
      copy.id = format_entity_id(make_entity_id(EntityKind::occurrence, copies[i]));
      copy.number = copies[i];
      copy.component = from.component;
      copy.parent = from.parent_in_subtree ? copies[from.parent_position] : top_parent;
      copy.feature = draft.feature;
      copy.grounded = from.grounded;
      copy.appearance = from.appearance;
      occurrences.push_back(copy);
      UndoRecord& record = records.emplace_back();
      record.kind = UndoKind::add_placement;
      record.occurrence = std::move(copy);
    }
    result.occurrences.push_back(copies.front());
    const std::size_t count = std::min(instance.size(), subtree_bodies.size());
    for (std::size_t j = 0; j < count; ++j) {
      result.body_ids.push_back(
          add_body_from_shape(std::move(instance[j]), copies[positions[j]], at_revision, records));
    }
  }

  std::string label = draft.options.label;
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_texts(*this, std::move(records), draft.options, std::move(label), std::move(feature));
  return result;
}

bool Document::drive_joint(std::uint64_t joint_number, std::array<double, 3> values,
                           std::vector<BodyReplacement> replacements, DriveStep step) {
  if (!first_numbered(joints, joint_number) || replacements.empty()) return false;
  UndoRecord moved;
  if (!apply_body_replacements(*this, replacements, moved)) return false;
  Joint& joint = *first_numbered(joints, joint_number);

  std::vector<UndoRecord> records;
  UndoRecord& drive = records.emplace_back();
  drive.kind = UndoKind::drive_joint;
  drive.drive_joint = joint_number;
  drive.drive_before = joint.values;
  drive.drive_after = values;
  joint.values = values;
  records.push_back(std::move(moved));
  std::string label = step.label.empty() ? "Drive " + joint.name : step.label;
  record_texts(*this, std::move(records), step, std::move(label));
  return true;
}

std::uint64_t Document::create_rigid_group(RigidGroupDraft draft) {
  for (std::uint64_t number : draft.occurrences) {
    if (!first_numbered(occurrences, number)) return 0;
  }
  if (draft.occurrences.empty()) return 0;
  const std::uint64_t number = ++rigid_group_counter;
  RigidGroup group;
  group.id = format_entity_id(make_entity_id(EntityKind::rigid_group, number));
  group.number = number;
  group.name = draft.group.name.empty() ? "Group" + std::to_string(number) : std::move(draft.group.name);
  group.feature = draft.feature;
  for (std::uint64_t member : draft.occurrences) first_numbered(occurrences, member)->rigid_group = number;

  std::vector<UndoRecord> records;
  UndoRecord& record = records.emplace_back();
  record.kind = UndoKind::add_rigid_group;
  record.rigid_group = group;
  record.rigid_group_members = draft.occurrences;
  rigid_groups.push_back(group);

  std::string label = draft.options.label.empty() ? label_with_name(step_label("history.label.create"), group.name)
                                                  : draft.options.label;
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_texts(*this, std::move(records), draft.options, std::move(label), std::move(feature));
  return number;
}

const RigidGroup* Document::find_rigid_group_of_occurrence(std::uint64_t number) const {
  const Occurrence* occurrence = number == 0 ? nullptr : first_numbered(occurrences, number);
  if (!occurrence || occurrence->rigid_group == 0) return nullptr;
  const std::string id = format_entity_id(make_entity_id(EntityKind::rigid_group, occurrence->rigid_group));
  auto found = std::find_if(rigid_groups.begin(), rigid_groups.end(), [&](const RigidGroup& g) { return g.id == id; });
  return found == rigid_groups.end() ? nullptr : &*found;
}

std::uint64_t Document::set_grounded(std::vector<std::uint64_t> numbers, bool grounded, StepOptions options) {
  std::vector<std::uint64_t> changed;
  for (std::uint64_t number : numbers) {
    Occurrence* occurrence = first_numbered(occurrences, number);
    if (!occurrence || occurrence->grounded == grounded) continue;
    occurrence->grounded = grounded;
    changed.push_back(number);
  }
  if (changed.empty()) return 0;
  ++revision;
  const std::uint64_t count = changed.size();
  std::vector<UndoRecord> records;
  UndoRecord& record = records.emplace_back();
  record.kind = UndoKind::grounded;
  record.grounded_occurrences = std::move(changed);
  record.grounded = grounded;
  std::string label = options.label;
  record_texts(*this, std::move(records), options, std::move(label));
  return count;
}

bool Document::set_interference_ignored(std::uint64_t first, std::uint64_t second, bool ignored, StepOptions options) {
  const std::pair<std::uint64_t, std::uint64_t> pair{std::min(first, second), std::max(first, second)};
  auto held = std::find(ignored_interference_pairs.begin(), ignored_interference_pairs.end(), pair);
  if ((held != ignored_interference_pairs.end()) == ignored) return false;
  if (ignored) {
    ignored_interference_pairs.push_back(pair);
  } else {
    ignored_interference_pairs.erase(held);
  }
  ++revision;
  std::vector<UndoRecord> records;
  UndoRecord& record = records.emplace_back();
  record.kind = UndoKind::interference_pair;
  record.pair_first = pair.first;
  record.pair_second = pair.second;
  record.pair_ignored = ignored;
  std::string label = options.label;
  record_texts(*this, std::move(records), options, std::move(label));
  return true;
}

const ExplodeState& Document::add_explode_state(std::string name, std::vector<ExplodeOffset> offsets) {
  const std::uint64_t number = ++explode_state_counter;
  ExplodeState& state = explode_states.emplace_back();
  state.id = format_entity_id(make_entity_id(EntityKind::explode_state, number));
  state.number = number;
  state.name = name.empty() ? "Explode" + std::to_string(number) : std::move(name);
  state.offsets = std::move(offsets);
  ++revision;
  return state;
}

std::uint64_t Document::set_explode_offset(std::uint64_t state_number, std::vector<std::uint64_t> body_numbers,
                                           std::optional<Vec3> offset) {
  ExplodeState* state = first_numbered(explode_states, state_number);
  if (!state || body_numbers.empty()) return 0;
  std::vector<ExplodeOffset>& rows = state->offsets;
  std::uint64_t count = 0;
  for (std::uint64_t body : body_numbers) {
    auto row = std::find_if(rows.begin(), rows.end(), [body](const ExplodeOffset& r) { return r.body == body; });
    if (!offset) {
      if (row == rows.end()) continue;
      rows.erase(row);
    } else if (row == rows.end()) {
      rows.push_back({body, *offset});
    } else if (row->offset.x != offset->x || row->offset.y != offset->y || row->offset.z != offset->z) {
      row->offset = *offset;
    } else {
      continue;
    }
    ++count;
  }
  if (count > 0) ++revision;
  return count;
}

}  // namespace kelvo::doc
