/*
 * Answers questions about how a document's placements, joints and bodies hang together, reading
 * the document and never changing it. Two of the walks climb, one over joints and one over parent
 * placements, and both are capped by a count so that a cycle in the data cannot hold them forever.
 * A third spreads out over joints and rigid groups in both directions. The body queries gather
 * into a set, so their results come back in ascending order without duplicates. The rest compares
 * boxes and makes readable names.
 */
#include "assembly/assembly_graph.hpp"

#include <algorithm>
#include <set>

#include "document/document.hpp"
#include "document/joint_steps.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::assembly {
namespace assembly_graph_detail {

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The first joint, in document order, whose child is one of the placement's group.
const doc::Joint* parent_joint_of_group(const doc::Document& document, std::uint64_t occurrence) {
  // Members are asked in the order rigid_group_of lists them, and the first one that has a joint
  // decides.
  for (std::uint64_t member : document.rigid_group_of(occurrence)) {
    if (const doc::Joint* joint = doc::find_joint_of_occurrence(document, member)) return joint;
  }
  return nullptr;
}

}  // namespace assembly_graph_detail

using namespace assembly_graph_detail;

// Climbs from parent towards the root and returns the joint whose parent side lies in child's
// rigid group, or null if the climb ends first. With joints 1 to 2 and 2 to 3, asking for parent 3
// and child 1 climbs to 2, then meets the joint hanging from 1 and returns it.
const doc::Joint* joint_loop_through(const doc::Document& document, std::uint64_t parent, std::uint64_t child) {
  const std::vector<std::uint64_t> group = document.rigid_group_of(child);
  // Each round climbs one joint; a document already holding a loop would climb forever, so the
  // climb ends after as many rounds as there are joints.
  std::uint64_t current = parent;
  // With n joints, a chain needs up to n climbs and one more round to find that nothing lies
  // above, hence <=.
  for (std::size_t round = 0; round <= document.joints().size(); ++round) {
    const doc::Joint* joint = parent_joint_of_group(document, current);
    if (!joint) return nullptr;
    if (contains(group, joint->parent.value)) return joint;
    current = joint->parent.value;
  }
  return nullptr;
}

// True when a is b itself or one of its ancestors. With b = 7 under parent 3 and a = 3, the second
// round matches. Zero means no parent, so b = 0 gives false whatever a is.
bool occurrence_within(const doc::Document& document, std::uint64_t a, std::uint64_t b) {
  for (std::size_t round = 0; b != 0 && round <= document.occurrences().size(); ++round) {
    if (a == b) return true;
    const doc::Occurrence* occurrence = document.occurrences().find(b);
    if (!occurrence) return false;
    b = occurrence->parent.value;
  }
  return false;
}

std::vector<std::uint64_t> bodies_moved_with(const doc::Document& document, std::uint64_t occurrence) {
  std::set<std::uint64_t> bodies;
  for (std::uint64_t carried : document.carried_occurrences(occurrence)) {
    // Subtrees of carried placements may share bodies; the set keeps each once.
    for (std::uint64_t body : document.occurrence_subtree_bodies(carried)) bodies.insert(body);
  }
  return {bodies.begin(), bodies.end()};
}

std::vector<std::uint64_t> bodies_placed_by(const doc::Document& document, std::uint64_t feature) {
  std::set<std::uint64_t> bodies;
  // Zero has to leave early, or it would match placements and joints whose feature field is zero.
  if (feature == 0) return {};
  for (const doc::Occurrence& placement : document.occurrences()) {
    if (placement.feature.value != feature) continue;
    for (std::uint64_t body : document.occurrence_subtree_bodies(placement.number)) bodies.insert(body);
  }
  for (const doc::Joint& joint : document.joints()) {
    if (joint.feature.value != feature) continue;
    // A joint's feature accounts for more than the child: whatever is carried along with the child
    // counts too.
    for (std::uint64_t body : bodies_moved_with(document, joint.child.value)) bodies.insert(body);
  }
  return {bodies.begin(), bodies.end()};
}

std::vector<std::uint64_t> connected_occurrences(const doc::Document& document, std::uint64_t occurrence) {
  if (occurrence == 0) return {};
  std::vector<std::uint64_t> found{occurrence};
  const auto add = [&](std::uint64_t number) {
    if (number != 0 && !contains(found, number)) found.push_back(number);
  };
  // found is both the result and the work queue. The loop goes by index and copies the current
  // number because add appends while it runs, which may reallocate the vector.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::uint64_t current = found[i];
    for (const doc::Joint& joint : document.joints()) {
      if (joint.parent.value == current) add(joint.child.value);
      if (joint.child.value == current) add(joint.parent.value);
    }
    for (std::uint64_t member : document.rigid_group_of(current)) add(member);
  }
  return found;
}

bool boxes_overlap(const Box& a, const Box& b) { return boxes_within(a, b, 1e-7); }

// The gap is tested axis by axis, not as a straight distance, and a gap equal to reach still
// passes: a.max 10 against b.min 10.5 is within 0.5.
bool boxes_within(const Box& a, const Box& b, double reach) {
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (a.min[axis] > b.max[axis] + reach || b.min[axis] > a.max[axis] + reach) return false;
  }
  return true;
}

std::string entity_label(const doc::Document& document, std::string_view id) {
  const std::string text(id);
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  if (!parsed) return text;
  if (parsed->kind == doc::EntityKind::body || parsed->kind == doc::EntityKind::face) {
    // A face is labelled by its owning body; without an owner the number is 0.
    const std::uint64_t number = parsed->kind == doc::EntityKind::body ? parsed->index : parsed->owner.value_or(0);
    const std::string body_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, number));
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
    return body && !body->name.empty() ? body->name : text;
  }
  if (parsed->kind == doc::EntityKind::occurrence) {
    const doc::Occurrence* occurrence = document.find(doc::parse_number<doc::PlacementNumber>(text));
    if (!occurrence) return text;
    const doc::Component* component = document.components().find(occurrence->component);
    // An ordinal of 0 means no usable label, so the id is returned; otherwise the result reads
    // like "Bracket 2".
    const std::uint64_t ordinal = document.occurrence_ordinal(*occurrence);
    if (!component || component->name.empty() || ordinal == 0) return text;
    return component->name + " " + std::to_string(ordinal);
  }
  return text;
}

std::string mirror_name(const std::string& name) { return name.empty() ? std::string() : name + " Mirror"; }

doc::PartMetadata mirrored_metadata(const doc::PartMetadata& metadata) {
  doc::PartMetadata mirrored;
  mirrored.description = metadata.description;
  mirrored.material = metadata.material;
  mirrored.custom = metadata.custom;
  return mirrored;
}

bool metadata_empty(const doc::PartMetadata& metadata) { return metadata == doc::PartMetadata{}; }

}  // namespace kelvo::assembly
