// Restoring one undo record: its before-image on undo, its after-image on redo. Every list a
// record can touch is kept in ascending number, and everything put back goes to its sorted place.
// A target that has gone since the record was made is skipped, never an error.
#include <algorithm>

#include "document/document.hpp"
#include "document/entity_id.hpp"

namespace kelvo::doc {
namespace {

enum class Direction { undo, redo };

template <typename T>
T* with_number(std::vector<T>& list, std::uint64_t number) {
  auto it = std::find_if(list.begin(), list.end(), [number](const T& item) { return item.number == number; });
  return it == list.end() ? nullptr : &*it;
}

template <typename T>
void remove_by_number(std::vector<T>& list, std::uint64_t number) {
  auto it = std::find_if(list.begin(), list.end(), [number](const T& item) { return item.number == number; });
  if (it != list.end()) list.erase(it);
}

void remove_body_by_id(std::vector<Body>& bodies, std::string_view id) {
  auto it = std::find_if(bodies.begin(), bodies.end(), [id](const Body& body) { return body.id == id; });
  if (it != bodies.end()) bodies.erase(it);
}

template <typename T>
void insert_sorted(std::vector<T>& list, const T& saved) {
  auto it = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.number >= saved.number; });
  list.insert(it, saved);
}

// Assigns over the element with the saved number, or inserts at the sorted place. Showing and
// hiding is not an undoable change, so a record that carries a visible flag keeps the one the
// element has now.
template <typename T>
void put_back(std::vector<T>& list, const T& saved) {
  T* existing = with_number(list, saved.number);
  if (!existing) {
    insert_sorted(list, saved);
    return;
  }
  if constexpr (requires { existing->visible; }) {
    const bool visible = existing->visible;
    *existing = saved;
    existing->visible = visible;
  } else {
    *existing = saved;
  }
}

// An added record is removed on undo and put back on redo; a deleted one the other way round.
template <typename T>
void add_or_remove(std::vector<T>& list, const std::optional<T>& saved, bool present) {
  if (!saved) return;
  if (present) {
    put_back(list, *saved);
  } else {
    remove_by_number(list, saved->number);
  }
}

// Bodies keep their current visible flag and opacity; a body the document no longer holds is
// skipped.
void assign_bodies(std::vector<Body>& bodies, const std::vector<Body>& saved) {
  for (const Body& body : saved) {
    Body* existing = with_number(bodies, body.number);
    if (!existing) continue;
    const bool visible = existing->visible;
    const double opacity = existing->opacity;
    *existing = body;
    existing->visible = visible;
    existing->opacity = opacity;
  }
}

void set_body_occurrence(std::vector<Body>& bodies, const std::vector<std::uint64_t>& numbers,
                         std::uint64_t occurrence) {
  for (std::uint64_t number : numbers) {
    if (Body* body = with_number(bodies, number)) body->occurrence = occurrence;
  }
}

template <typename Field>
void set_occurrence_field(std::vector<Occurrence>& occurrences, const std::vector<std::uint64_t>& numbers,
                          Field Occurrence::*field, Field value) {
  for (std::uint64_t number : numbers) {
    if (Occurrence* occurrence = with_number(occurrences, number)) occurrence->*field = value;
  }
}

void set_interference_pair(std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs, std::uint64_t first,
                           std::uint64_t second, bool ignored) {
  const std::pair<std::uint64_t, std::uint64_t> pair{first, second};
  auto it = std::find(pairs.begin(), pairs.end(), pair);
  if (ignored && it == pairs.end()) pairs.push_back(pair);
  if (!ignored && it != pairs.end()) pairs.erase(it);
}

// A body, then a sketch, then a placement with the link's id text takes the folder.
void apply_folder_links(Document& document, const std::vector<FolderLink>& links) {
  for (const FolderLink& link : links) {
    if (Body* body = document.find_body(link.entity_id)) {
      body->folder = link.folder;
    } else if (sketch::Sketch* sketch = document.find_sketch(link.entity_id)) {
      sketch->folder = link.folder;
    } else {
      auto it = std::find_if(document.occurrences.begin(), document.occurrences.end(),
                             [&](const Occurrence& occurrence) { return occurrence.id == link.entity_id; });
      if (it != document.occurrences.end()) it->folder = link.folder;
    }
  }
}

void apply_group_links(Document& document, const std::vector<GroupLink>& links) {
  for (const GroupLink& link : links) {
    if (Feature* feature = document.find_feature(link.feature)) feature->group_index = link.group;
  }
}

void apply_materials(Document& document, const std::vector<MaterialChange>& changes) {
  for (const MaterialChange& change : changes) {
    if (Body* body = document.find_body(change.body_id)) body->material = change.material;
  }
}

void apply_sheet_metal_rules(Document& document, const std::vector<SheetMetalRuleChange>& changes) {
  for (const SheetMetalRuleChange& change : changes) {
    if (Body* body = document.find_body(change.body_id)) body->sheet_metal_rule = change.rule;
  }
}

void apply_appearances(Document& document, const std::vector<AppearanceChange>& changes) {
  for (const AppearanceChange& change : changes) {
    document.resolve_appearance_target(change.entity_id).apply(change.colour);
  }
}

void apply_feature_intents(Document& document, const std::vector<FeatureIntentChange>& changes) {
  for (const FeatureIntentChange& change : changes) {
    if (Feature* feature = document.find_feature(change.feature)) feature->intent = change.note;
  }
}

void apply_parameter_intents(Document& document, const std::vector<ParameterIntentChange>& changes) {
  for (const ParameterIntentChange& change : changes) {
    if (DocumentParameter* parameter = document.find_parameter(change.parameter)) parameter->intent = change.note;
  }
}

// The replaced placement shows the component; each listed joint takes its origins and, where
// the entry names one, its placements.
void apply_joint_references(Document& document, std::uint64_t occurrence_number, std::uint64_t component,
                            const std::vector<JointReferences>& references) {
  if (Occurrence* occurrence = with_number(document.occurrences, occurrence_number)) occurrence->component = component;
  for (const JointReferences& refs : references) {
    Joint* joint = with_number(document.joints, refs.joint);
    if (!joint) continue;
    joint->parent_origin = refs.parent_origin;
    joint->child_origin = refs.child_origin;
    if (refs.parent != 0) joint->parent = refs.parent;
    if (refs.child != 0) joint->child = refs.child;
  }
}

void restore_component_insertion(Document& document, const UndoRecord& r, Direction direction) {
  const std::uint64_t placement = r.occurrence ? r.occurrence->number : 0;
  if (direction == Direction::undo) {
    // Backwards, so a number listed twice ends with the value it had before the first change.
    for (std::size_t i = r.attached_bodies.size(); i-- > 0;) {
      const std::uint64_t before = i < r.attached_bodies_before.size() ? r.attached_bodies_before[i] : 0;
      if (Body* body = with_number(document.bodies, r.attached_bodies[i])) body->occurrence = before;
    }
    for (std::size_t i = r.attached_occurrences.size(); i-- > 0;) {
      const std::uint64_t before = i < r.attached_occurrences_before.size() ? r.attached_occurrences_before[i] : 0;
      if (Occurrence* nested = with_number(document.occurrences, r.attached_occurrences[i])) nested->parent = before;
    }
    if (r.occurrence) remove_by_number(document.occurrences, placement);
    if (r.component) remove_by_number(document.components, r.component->number);
    return;
  }
  if (r.component) put_back(document.components, *r.component);
  if (!r.occurrence) return;
  put_back(document.occurrences, *r.occurrence);
  set_body_occurrence(document.bodies, r.attached_bodies, placement);
  set_occurrence_field(document.occurrences, r.attached_occurrences, &Occurrence::parent, placement);
}

void restore_rigid_group(Document& document, const UndoRecord& r, Direction direction) {
  if (!r.rigid_group) return;
  if (direction == Direction::undo) {
    set_occurrence_field(document.occurrences, r.rigid_group_members, &Occurrence::rigid_group, std::uint64_t{0});
    remove_by_number(document.rigid_groups, r.rigid_group->number);
    return;
  }
  put_back(document.rigid_groups, *r.rigid_group);
  set_occurrence_field(document.occurrences, r.rigid_group_members, &Occurrence::rigid_group, r.rigid_group->number);
}

void restore_component_replacement(Document& document, const UndoRecord& r, Direction direction) {
  if (direction == Direction::undo) {
    for (const Occurrence& occurrence : r.removed_occurrences) put_back(document.occurrences, occurrence);
    apply_joint_references(document, r.replaced_occurrence, r.component_before, r.joint_refs_before);
    for (const Joint& joint : r.removed_joints) put_back(document.joints, joint);
    return;
  }
  apply_joint_references(document, r.replaced_occurrence, r.component_after, r.joint_refs_after);
  for (const Joint& joint : r.removed_joints) remove_by_number(document.joints, joint.number);
  for (const Occurrence& occurrence : r.removed_occurrences) remove_by_number(document.occurrences, occurrence.number);
}

void restore(Document& document, const UndoRecord& r, Direction direction) {
  const bool undo = direction == Direction::undo;
  // Whether a record of an addition leaves its object in the document.
  const bool added = !undo;
  switch (r.kind) {
    case UndoKind::add_body:
      if (undo) remove_body_by_id(document.bodies, r.body.id);
      else insert_sorted(document.bodies, r.body);
      break;
    case UndoKind::delete_body:
      if (undo) insert_sorted(document.bodies, r.body);
      else remove_body_by_id(document.bodies, r.body.id);
      break;
    case UndoKind::add_sketch: add_or_remove(document.sketches, r.sketch, added); break;
    case UndoKind::edit_sketch: {
      const auto& image = undo ? r.sketch_before : r.sketch;
      if (image) put_back(document.sketches, *image);
      break;
    }
    case UndoKind::add_plane: add_or_remove(document.planes, r.plane, added); break;
    case UndoKind::edit_plane: {
      const auto& image = undo ? r.plane_before : r.plane;
      if (image) put_back(document.planes, *image);
      break;
    }
    case UndoKind::modify_bodies: assign_bodies(document.bodies, undo ? r.bodies_before : r.bodies_after); break;
    case UndoKind::rename: document.set_entity_name(r.entity_id, undo ? r.name_before : r.name_after); break;
    case UndoKind::parameters: document.parameters = undo ? r.parameters_before : r.parameters_after; break;
    case UndoKind::rebuild:
    case UndoKind::feature_only: break;
    case UndoKind::add_axis: add_or_remove(document.axes, r.axis, added); break;
    case UndoKind::add_point: add_or_remove(document.points, r.point, added); break;
    case UndoKind::add_coordinate_system: add_or_remove(document.coordinate_systems, r.coordinate_system, added); break;
    case UndoKind::add_reference_mesh: add_or_remove(document.reference_meshes, r.reference_mesh, added); break;
    case UndoKind::add_canvas: add_or_remove(document.canvases, r.canvas, added); break;
    case UndoKind::canvas_frame: {
      const auto& frame = undo ? r.canvas_frame_before : r.canvas_frame_after;
      Canvas* canvas = with_number(document.canvases, r.canvas_number);
      if (canvas && frame) canvas->placement = *frame;
      break;
    }
    case UndoKind::insert_component: restore_component_insertion(document, r, direction); break;
    case UndoKind::add_placement: add_or_remove(document.occurrences, r.occurrence, added); break;
    case UndoKind::add_component: add_or_remove(document.components, r.component, added); break;
    case UndoKind::grounded:
      set_occurrence_field(document.occurrences, r.grounded_occurrences, &Occurrence::grounded,
                           undo ? !r.grounded : r.grounded);
      break;
    case UndoKind::add_joint: add_or_remove(document.joints, r.joint, added); break;
    case UndoKind::drive_joint:
      if (Joint* joint = with_number(document.joints, r.drive_joint)) {
        joint->values = undo ? r.drive_before : r.drive_after;
      }
      break;
    case UndoKind::add_rigid_group: restore_rigid_group(document, r, direction); break;
    case UndoKind::interference_pair:
      set_interference_pair(document.ignored_interference_pairs, r.pair_first, r.pair_second,
                            undo ? !r.pair_ignored : r.pair_ignored);
      break;
    case UndoKind::metadata:
      if (PartMetadata* metadata = document.find_metadata(r.metadata_owner)) {
        *metadata = undo ? r.metadata_before : r.metadata_after;
      }
      break;
    case UndoKind::folders:
      document.folders = undo ? r.folders_before : r.folders_after;
      apply_folder_links(document, undo ? r.folder_links_before : r.folder_links_after);
      break;
    case UndoKind::timeline_groups:
      document.timeline_groups = undo ? r.timeline_groups_before : r.timeline_groups_after;
      apply_group_links(document, undo ? r.group_links_before : r.group_links_after);
      break;
    case UndoKind::material: apply_materials(document, undo ? r.materials_before : r.materials_after); break;
    case UndoKind::sheet_metal_rule:
      apply_sheet_metal_rules(document, undo ? r.sheet_metal_rules_before : r.sheet_metal_rules_after);
      break;
    case UndoKind::appearance: apply_appearances(document, undo ? r.appearances_before : r.appearances_after); break;
    case UndoKind::feature_intent:
      apply_feature_intents(document, undo ? r.feature_intents_before : r.feature_intents_after);
      break;
    case UndoKind::parameter_intent:
      apply_parameter_intents(document, undo ? r.parameter_intents_before : r.parameter_intents_after);
      break;
    case UndoKind::drawings: document.drawings = undo ? r.drawings_before : r.drawings_after; break;
    case UndoKind::delete_construction:
      // Deleted objects come back on undo and go again on redo, always in this order.
      add_or_remove(document.sketches, r.sketch, undo);
      add_or_remove(document.planes, r.plane, undo);
      add_or_remove(document.axes, r.axis, undo);
      add_or_remove(document.points, r.point, undo);
      add_or_remove(document.coordinate_systems, r.coordinate_system, undo);
      break;
    case UndoKind::replace_component: restore_component_replacement(document, r, direction); break;
  }
}

}  // namespace

void AppearanceTarget::apply(const std::optional<Colour>& colour) const {
  if (occurrence) {
    occurrence->appearance = colour;
  } else if (body && !is_face) {
    body->appearance = colour;
  } else if (body) {
    if (colour) body->face_appearances.insert_or_assign(face, *colour);
    else body->face_appearances.erase(face);
  }
}

AppearanceTarget Document::resolve_appearance_target(std::string_view text) {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return {};
  switch (id->kind) {
    case EntityKind::body:
      return AppearanceTarget{find_body(text), 0, false, nullptr};
    case EntityKind::occurrence: {
      auto it = std::find_if(occurrences.begin(), occurrences.end(),
                             [text](const Occurrence& occurrence) { return occurrence.id == text; });
      return AppearanceTarget{nullptr, 0, false, it == occurrences.end() ? nullptr : &*it};
    }
    case EntityKind::face: {
      // Only the first body with the owner's number is examined.
      Body* body = id->owner ? with_number(bodies, *id->owner) : nullptr;
      if (!body || !body->has_face_number(id->index)) return {};
      return AppearanceTarget{body, id->index, true, nullptr};
    }
    default:
      return {};
  }
}

void Document::undo_record(const UndoRecord& record) { restore(*this, record, Direction::undo); }

void Document::redo_record(const UndoRecord& record) { restore(*this, record, Direction::redo); }

}  // namespace kelvo::doc
