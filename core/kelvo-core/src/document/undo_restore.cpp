// Restoring one undo record: its before-image on undo, its after-image on redo. Every table a
// record can touch is kept in ascending number, so everything put back goes to its sorted place.
// A target that has gone since the record was made is skipped, never an error. Saved records are
// put back shared: the document copies one again only if it is changed later.
#include <algorithm>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {
namespace {

// Over the record with the saved number, or at its sorted place. Showing and hiding is not an
// undoable change, so a record that carries a visible flag keeps the one the record has now.
template <typename Table, typename T>
void put_back(Table& table, const Shared<T>& saved) {
  if (!saved) return;
  const T* existing = table.find(saved->number);
  if constexpr (requires { saved->visible; }) {
    if (existing && existing->visible != saved->visible) {
      const bool visible = existing->visible;
      table.put(saved);
      table.edit(saved->number, [visible](T& record) { record.visible = visible; });
      return;
    }
  }
  table.put(saved);
}

// An added record is removed on undo and put back on redo; a deleted one the other way round.
template <typename Table, typename T>
void add_or_remove(Table& table, const Shared<T>& saved, bool present) {
  if (!saved) return;
  if (present) {
    put_back(table, saved);
  } else {
    table.erase(saved->number);
  }
}

void remove_body_with_id(BodyTable& bodies, const Shared<Body>& saved) {
  if (!saved) return;
  if (const Body* body = bodies.find(saved->id)) bodies.erase(body->number);
}

// Bodies keep their current visible flag and opacity; a body the document no longer holds is
// skipped.
void assign_bodies(BodyTable& bodies, const std::vector<Shared<Body>>& saved) {
  for (const Shared<Body>& body : saved) {
    const Body* existing = bodies.find(body->number);
    if (!existing) continue;
    const bool visible = existing->visible;
    const double opacity = existing->opacity;
    bodies.put(body);
    if (body->visible == visible && body->opacity == opacity) continue;
    bodies.edit(body->number, [&](Body& restored) {
      restored.visible = visible;
      restored.opacity = opacity;
    });
  }
}

template <typename Field>
void set_occurrence_field(OccurrenceTable& occurrences, const std::vector<std::uint64_t>& numbers,
                          Field Occurrence::*field, Field value) {
  for (std::uint64_t number : numbers) {
    occurrences.edit(number, [&](Occurrence& occurrence) { occurrence.*field = value; });
  }
}

void set_interference_pair(InterferencePairs& pairs, std::uint64_t first, std::uint64_t second, bool ignored) {
  const std::pair<std::uint64_t, std::uint64_t> pair{first, second};
  auto it = std::find(pairs.begin(), pairs.end(), pair);
  if (ignored && it == pairs.end()) pairs.push_back(pair);
  if (!ignored && it != pairs.end()) pairs.erase(it);
}

// A body, then a sketch, then a placement with the link's id text takes the folder.
void apply_folder_links(Document& document, const std::vector<FolderLink>& links) {
  for (const FolderLink& link : links) {
    const auto file = [&link](auto& record) { record.folder = link.folder; };
    if (document.bodies().edit(link.entity_id, file)) continue;
    if (document.sketches().edit(link.entity_id, file)) continue;
    document.occurrences().edit(link.entity_id, file);
  }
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
      if (refs.parent != 0) joint.parent = refs.parent;
      if (refs.child != 0) joint.child = refs.child;
    });
  }
}

// One kind's restore per overload; `undo` picks the before-image.
struct RecordRestore {
  Document& document;
  bool undo;

  void operator()(const undo::AddBody& r) const {
    if (undo) remove_body_with_id(document.bodies(), r.body);
    else if (r.body) document.bodies().put(r.body);
  }
  void operator()(const undo::DeleteBody& r) const {
    if (!undo) remove_body_with_id(document.bodies(), r.body);
    else if (r.body) document.bodies().put(r.body);
  }
  void operator()(const undo::AddSketch& r) const { add_or_remove(document.sketches(), r.sketch, !undo); }
  void operator()(const undo::EditSketch& r) const { put_back(document.sketches(), undo ? r.sketch_before : r.sketch); }
  void operator()(const undo::AddPlane& r) const { add_or_remove(document.planes(), r.plane, !undo); }
  void operator()(const undo::EditPlane& r) const { put_back(document.planes(), undo ? r.plane_before : r.plane); }
  void operator()(const undo::ModifyBodies& r) const {
    assign_bodies(document.bodies(), undo ? r.bodies_before : r.bodies_after);
  }
  void operator()(const undo::Rename& r) const {
    document.set_entity_name(r.entity_id, undo ? r.name_before : r.name_after);
  }
  void operator()(const undo::Parameters& r) const {
    document.parameters() = undo ? r.parameters_before : r.parameters_after;
  }
  void operator()(const undo::Rebuild&) const {}
  void operator()(const undo::FeatureOnly&) const {}
  void operator()(const undo::AddAxis& r) const { add_or_remove(document.axes(), r.axis, !undo); }
  void operator()(const undo::AddPoint& r) const { add_or_remove(document.points(), r.point, !undo); }
  void operator()(const undo::AddCoordinateSystem& r) const {
    add_or_remove(document.coordinate_systems(), r.coordinate_system, !undo);
  }
  void operator()(const undo::AddReferenceMesh& r) const {
    add_or_remove(document.reference_meshes(), r.reference_mesh, !undo);
  }
  void operator()(const undo::AddCanvas& r) const { add_or_remove(document.canvases(), r.canvas, !undo); }
  void operator()(const undo::CanvasFrameEdit& r) const {
    document.canvases().edit(r.canvas_number, [&](Canvas& canvas) {
      canvas.placement = undo ? r.canvas_frame_before : r.canvas_frame_after;
    });
  }
  void operator()(const undo::InsertComponent& r) const {
    const std::uint64_t placement = r.occurrence ? r.occurrence->number : 0;
    if (undo) {
      // Backwards, so a number listed twice ends with the value it had before the first change.
      for (std::size_t i = r.attached_bodies.size(); i-- > 0;) {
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
    if (!r.occurrence) return;
    put_back(document.occurrences(), r.occurrence);
    for (std::uint64_t number : r.attached_bodies) {
      document.bodies().edit(number, [placement](Body& body) { body.occurrence = placement; });
    }
    set_occurrence_field(document.occurrences(), r.attached_occurrences, &Occurrence::parent, placement);
  }
  void operator()(const undo::AddPlacement& r) const { add_or_remove(document.occurrences(), r.occurrence, !undo); }
  void operator()(const undo::AddComponent& r) const { add_or_remove(document.components(), r.component, !undo); }
  void operator()(const undo::Grounded& r) const {
    set_occurrence_field(document.occurrences(), r.grounded_occurrences, &Occurrence::grounded,
                         undo ? !r.grounded : r.grounded);
  }
  void operator()(const undo::AddJoint& r) const { add_or_remove(document.joints(), r.joint, !undo); }
  void operator()(const undo::DriveJoint& r) const {
    document.joints().edit(r.drive_joint, [&](Joint& joint) { joint.values = undo ? r.drive_before : r.drive_after; });
  }
  void operator()(const undo::AddRigidGroup& r) const {
    if (!r.rigid_group) return;
    if (undo) {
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
  void operator()(const undo::Metadata& r) const {
    const PartMetadata& value = undo ? r.metadata_before : r.metadata_after;
    if (r.metadata_owner.empty()) {
      document.metadata() = value;
    } else {
      document.components().edit(r.metadata_owner, [&value](Component& component) { component.metadata = value; });
    }
  }
  void operator()(const undo::Folders& r) const {
    document.folders().restore_records(undo ? r.folders_before : r.folders_after);
    apply_folder_links(document, undo ? r.folder_links_before : r.folder_links_after);
  }
  void operator()(const undo::TimelineGroups& r) const {
    document.timeline_groups().restore_records(undo ? r.timeline_groups_before : r.timeline_groups_after);
    for (const GroupLink& link : undo ? r.group_links_before : r.group_links_after) {
      document.features().edit(link.feature, [&link](Feature& feature) { feature.group_index = link.group; });
    }
  }
  void operator()(const undo::Materials& r) const {
    for (const MaterialChange& change : undo ? r.before : r.after) {
      document.bodies().edit(change.body_id, [&change](Body& body) { body.material = change.material; });
    }
  }
  void operator()(const undo::SheetMetalRules& r) const {
    for (const SheetMetalRuleChange& change : undo ? r.before : r.after) {
      document.bodies().edit(change.body_id, [&change](Body& body) { body.sheet_metal_rule = change.rule; });
    }
  }
  void operator()(const undo::Appearances& r) const {
    for (const AppearanceChange& change : undo ? r.before : r.after) {
      document.apply_appearance(document.resolve_appearance_target(change.entity_id), change.colour);
    }
  }
  void operator()(const undo::FeatureIntents& r) const {
    for (const FeatureIntentChange& change : undo ? r.before : r.after) {
      document.features().edit(change.feature, [&change](Feature& feature) { feature.intent = change.note; });
    }
  }
  void operator()(const undo::ParameterIntents& r) const {
    for (const ParameterIntentChange& change : undo ? r.before : r.after) {
      document.parameters().edit(change.parameter,
                                 [&change](DocumentParameter& parameter) { parameter.intent = change.note; });
    }
  }
  void operator()(const undo::Drawings& r) const {
    const Shared<Drawing>& image = undo ? r.drawing_before : r.drawing_after;
    if (image) document.drawings().put(image);
    else document.drawings().erase(r.drawing);
  }
  void operator()(const undo::DeleteConstruction& r) const {
    // Deleted records come back on undo and go again on redo, always in this order.
    add_or_remove(document.sketches(), r.sketch, undo);
    add_or_remove(document.planes(), r.plane, undo);
    add_or_remove(document.axes(), r.axis, undo);
    add_or_remove(document.points(), r.point, undo);
    add_or_remove(document.coordinate_systems(), r.coordinate_system, undo);
  }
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

void Document::apply_appearance(const AppearanceTarget& target, const std::optional<Colour>& colour) {
  if (target.occurrence != 0) {
    occurrences_.edit(target.occurrence, [&colour](Occurrence& occurrence) { occurrence.appearance = colour; });
  } else if (target.body != 0) {
    bodies_.edit(target.body, [&](Body& body) {
      if (!target.is_face) {
        body.appearance = colour;
      } else if (colour) {
        body.face_appearances.insert_or_assign(target.face, *colour);
      } else {
        body.face_appearances.erase(target.face);
      }
    });
  }
}

AppearanceTarget Document::resolve_appearance_target(std::string_view text) const {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return {};
  switch (id->kind) {
    case EntityKind::body: {
      const Body* body = find_body(text);
      return body ? AppearanceTarget{body->number, 0, false, 0} : AppearanceTarget{};
    }
    case EntityKind::occurrence: {
      const Occurrence* occurrence = occurrences_.find(text);
      return occurrence ? AppearanceTarget{0, 0, false, occurrence->number} : AppearanceTarget{};
    }
    case EntityKind::face: {
      const Body* body = id->owner ? bodies_.find(*id->owner) : nullptr;
      if (!body || !body->has_face_number(id->index)) return {};
      return AppearanceTarget{body->number, id->index, true, 0};
    }
    default:
      return {};
  }
}

void Document::undo_record(const UndoRecord& record) { record.visit(RecordRestore{*this, true}); }

void Document::redo_record(const UndoRecord& record) { record.visit(RecordRestore{*this, false}); }

}  // namespace kelvo::doc
