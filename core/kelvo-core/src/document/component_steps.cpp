// Components and their placements: making a component of what the document holds, inserting or
// placing one with the nested placements and bodies it brings, showing another component in a
// placement, and recording a relink. Each is one labelled undo step.
#include "document/component_steps.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "step_access.hpp"

namespace kelvo::doc {
namespace {

// An empty name becomes "Component" and the number, so number 7 gives "Component7". Names are not
// checked for duplicates here.
Component new_component(std::uint64_t number, std::string name, Recorded source, PartMetadata metadata) {
  Component component;
  component.number = number;
  component.name = name.empty() ? "Component" + std::to_string(number) : std::move(name);
  component.source = std::move(source);
  component.metadata = std::move(metadata);
  return component;
}

// Takes wrapped numbers so that component, parent and feature cannot be swapped by mistake; the
// placement itself stores its own number bare.
Occurrence new_occurrence(PlacementNumber number, ComponentNumber component, PlacementNumber parent,
                          FeatureNumber feature, bool grounded) {
  Occurrence occurrence;
  occurrence.number = number.value;
  occurrence.component = component;
  occurrence.parent = parent;
  occurrence.feature = feature;
  occurrence.grounded = grounded;
  return occurrence;
}

// Moves the command, client id and group out of the options, so callers build the feature, which
// needs the command, before they come here.
void record_with_options(Document& document, std::vector<UndoRecord> records, StepOptions& options, std::string label,
                         std::optional<Feature> feature) {
  document.record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group), std::move(feature));
}

// The placement the i-th new body is filed in: the step's own for 0 or past the list, else the
// k-th imported one (the import's indexes have been checked).
PlacementNumber placement_of_body(const ComponentImport& import, std::size_t i, PlacementNumber top,
                                  const std::vector<std::uint64_t>& imported) {
  // The indexes count from 1, as 0 means the step's own placement. With indexes {0, 2} and
  // imported placements {11, 12}, body 0 goes to the top, body 1 to placement 12, and body 2, past
  // the list, to the top again.
  const std::uint64_t k = i < import.body_occurrences.size() ? import.body_occurrences[i] : 0;
  return k == 0 || k > imported.size() ? top : PlacementNumber{imported[k - 1]};
}

std::vector<std::string> add_bodies(Document& document, std::vector<ResultBody>& bodies, const ComponentImport& import,
                                    PlacementNumber top, const std::vector<std::uint64_t>& imported,
                                    std::uint64_t at_revision, std::vector<UndoRecord>& records) {
  // Ids come back in the order of the given bodies. replace_component relies on this, using the
  // same index for ids, shapes and element keys.
  std::vector<std::string> ids;
  ids.reserve(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    ids.push_back(document.add_body_from_shape(std::move(bodies[i]), placement_of_body(import, i, top, imported),
                                               at_revision, records));
  }
  return ids;
}

std::size_t import_record_room(const ComponentImport& import, std::size_t bodies) {
  // One record for each placement, definition and body, and one for the step's own insertion or
  // placement.
  return import.occurrences.size() + import.definitions.size() + bodies + 1;
}

// --- Replacement ---------------------------------------------------------------------------------

bool resolution_side_fits(bool has_origin, std::uint64_t body, std::uint64_t face,
                          const std::vector<kernel::Solid>& shapes) {
  // A side without an origin has nothing to check. Otherwise the body index must fall within the
  // new shapes and the face index within that shape's labels, both counted from 0.
  return !has_origin || (body < shapes.size() && face < shapes[body].face_labels.size());
}

// Every joint reaching into the placement's nested placements is dropped or re-attached.
bool nested_joints_accounted(const Document& document, const ComponentReplacement& replacement,
                             const std::set<std::uint64_t>& subtree) {
  std::set<std::uint64_t> named(replacement.dropped_joints.begin(), replacement.dropped_joints.end());
  for (const JointResolution& resolution : replacement.joint_resolutions) named.insert(resolution.joint);
  const auto nested = [&](std::uint64_t occurrence) {
    // The replaced placement itself is left out: it stays under its own number, so joints on it
    // may remain, while the placements nested below it are erased.
    return occurrence != replacement.occurrence && subtree.contains(occurrence);
  };
  return std::all_of(document.joints().begin(), document.joints().end(), [&](const Joint& joint) {
    return !(nested(joint.parent.value) || nested(joint.child.value)) || named.contains(joint.number);
  });
}

// Decides on the whole request before replace_component changes anything, so a refusal leaves the
// document untouched. Shapes and element keys must match the bodies one to one, since they are
// later read by the same index.
bool replacement_fits(const Document& document, const ComponentReplacement& r, const std::set<std::uint64_t>& subtree) {
  if (!document.occurrences().find(r.occurrence) || r.bodies.empty()) return false;
  if (r.shapes.size() != r.bodies.size() || r.element_keys.size() != r.bodies.size()) return false;
  for (const JointResolution& resolution : r.joint_resolutions) {
    if (!document.joints().find(resolution.joint)) return false;
    if (!resolution_side_fits(resolution.has_parent_origin, resolution.parent_body, resolution.parent_face, r.shapes) ||
        !resolution_side_fits(resolution.has_child_origin, resolution.child_body, resolution.child_face, r.shapes)) {
      return false;
    }
  }
  for (std::uint64_t joint : r.dropped_joints) {
    if (!document.joints().find(joint)) return false;
  }
  // Definitions are required here, so each imported placement must point at a component that the
  // import itself brings.
  return import_indexes_valid(r.import, true) && nested_joints_accounted(document, r, subtree);
}

// A copy of a joint's two origins and two placements, taken before and after re-attaching so that
// the record holds both states.
JointReferences references_of(const Joint& joint) {
  return {joint.number, joint.parent_origin, joint.child_origin, joint.parent, joint.child};
}

// The new bodies carried from the old frame onto the new one, each renamed from its element keys.
std::vector<BodyReplacement> posed_bodies(Document& document, ComponentReplacement& r,
                                          const std::vector<std::string>& ids) {
  using naming::ElementKind;
  // The motion is only noted on each replacement; the shapes are taken from the request as they
  // are and are not transformed here.
  const RigidMotion motion = RigidMotion::between_frames(r.from_frame, r.to_frame);
  std::vector<BodyReplacement> replacements;
  for (std::size_t j = 0; j < ids.size(); ++j) {
    const Body* body = document.find(parse_number<BodyNumber>(ids[j]));
    if (!body) continue;
    const kernel::Solid& solid = r.shapes[j];
    const ElementKeys& keys = r.element_keys[j];
    // This reference holds only until the next emplace_back, which may move the list's storage, so
    // it is filled completely within one pass.
    BodyReplacement& replacement = replacements.emplace_back();
    replacement.body_number = body->number;
    replacement.shape = std::make_shared<const kernel::Solid>(solid);
    replacement.face_names = solid.face_labels;
    replacement.motion = motion;
    // The three keys stand in the order faces, edges, vertices. Each step also gets the numbers
    // the new body was given when it was added, so the bodies must be in the document before this
    // runs.
    replacement.face_step =
        naming::deferred_transform_step(r.feature, solid, ElementKind::face, keys[0], body->face_numbers);
    replacement.edge_step =
        naming::deferred_transform_step(r.feature, solid, ElementKind::edge, keys[1], body->edge_numbers);
    replacement.vertex_step =
        naming::deferred_transform_step(r.feature, solid, ElementKind::vertex, keys[2], body->vertex_numbers);
  }
  return replacements;
}

// One side of a resolved joint: the origin on a face of the new body, and the side moved from a
// nested placement that is gone onto the kept one.
void reattach(const Document& document, const std::vector<std::string>& ids, std::uint64_t body_index,
              std::uint64_t face_index, std::string& origin, PlacementNumber& placement, std::uint64_t kept,
              const std::set<std::uint64_t>& subtree) {
  // If the body is not found, the origin keeps its old text.
  if (const Body* body = document.find(parse_number<BodyNumber>(ids[body_index]))) origin = body->face_id(face_index);
  // A side on the kept placement or outside the replaced subtree stays as it is. Only a side on a
  // nested placement, which has been erased by now, moves up to the kept one.
  if (placement.value != kept && subtree.contains(placement.value)) placement = PlacementNumber{kept};
}

}  // namespace

// Meant to run before any number is taken or record made, so that a bad import leaves no trace.
bool import_indexes_valid(const ComponentImport& import, bool definitions_required) {
  const std::uint64_t imported = import.occurrences.size();
  for (std::uint64_t k : import.body_occurrences) {
    if (k > imported) return false;
  }
  for (std::uint64_t i = 0; i < imported; ++i) {
    const ImportedOccurrence& occurrence = import.occurrences[i];
    // Parent indexes count from 1, with 0 for the top, so the entry at position i may name only
    // entries before it. Position 0 allows just 0; position 2 allows 0, 1 and 2. This rules out a
    // placement nested in itself or in a loop.
    if (occurrence.parent_index > i) return false;
    // Component indexes count from 0, unlike the parent indexes above.
    if (definitions_required && occurrence.component_index >= import.definitions.size()) return false;
  }
  return true;
}

// Files bodies and placements that the document already holds under a new top-level placement of a
// new component. The numbers are taken first, because the edits below already refer to the new
// placement.
CreatedComponent create_component(Document& document, ComponentDraft draft) {
  const std::uint64_t c = document.components().take_number();
  const std::uint64_t o = document.occurrences().take_number();
  std::vector<std::uint64_t> bodies_before;
  for (std::uint64_t number : draft.bodies) {
    const Body* body = document.bodies().find(number);
    // The old placement is noted before the edit overwrites it. One entry is added for each listed
    // body, found or not, so that this list stays in step with draft.bodies.
    bodies_before.push_back(body ? body->occurrence : 0);
    document.bodies().edit(number, [o](Body& attached) { attached.occurrence = o; });
  }
  std::vector<PlacementNumber> occurrences_before;
  for (std::uint64_t number : draft.occurrences) {
    const Occurrence* nested = document.occurrences().find(number);
    // As with the bodies, the old parent is noted first and the two lists keep the same length and
    // order.
    occurrences_before.push_back(nested ? nested->parent : PlacementNumber{});
    document.occurrences().edit(number, [o](Occurrence& attached) { attached.parent = PlacementNumber{o}; });
  }
  const Component& component =
      document.components().put(new_component(c, std::move(draft.name), std::move(draft.source), PartMetadata{}));
  document.occurrences().put(new_occurrence(PlacementNumber{o}, ComponentNumber{c}, PlacementNumber{}, FeatureNumber{draft.feature}, false));
  StepAccess::raise_revision(document);

  std::string label = label_with_name(step_label("history.label.create_component"), component.name);
  std::vector<UndoRecord> records;
  // Holds the new component and placement, the items moved and where each one was before, which is
  // what undoing needs to put them back.
  records.emplace_back(undo::InsertComponent{document.components().share(c), document.occurrences().share(o),
                                             draft.bodies, draft.occurrences, std::move(bodies_before),
                                             std::move(occurrences_before)});
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_with_options(document, std::move(records), draft.options, std::move(label), std::move(feature));
  return {c, o};
}

// Adds components and placements from an import and returns the new placement numbers in import
// order, so that add_bodies can turn its indexes into numbers. Definitions are made first, because
// the placements refer to their numbers.
std::vector<std::uint64_t> add_imported_components(Document& document, ComponentImport& import, PlacementNumber top,
                                                   FeatureNumber feature, std::vector<UndoRecord>& records) {
  std::vector<std::uint64_t> definitions;
  for (ComponentDefinition& definition : import.definitions) {
    const std::uint64_t number = document.components().take_number();
    document.components().put(new_component(number, std::move(definition.name), std::move(definition.source),
                                            std::move(definition.metadata)));
    definitions.push_back(number);
  }
  std::vector<std::uint64_t> made;
  for (const ImportedOccurrence& entry : import.occurrences) {
    // An index past the definitions gives component number 0; callers that need a real component
    // ask import_indexes_valid to require definitions.
    const ComponentNumber component{entry.component_index < definitions.size() ? definitions[entry.component_index] : 0};
    // Only a placement made earlier in this list can be a parent; anything else nests at the top.
    const PlacementNumber parent =
        entry.parent_index == 0 || entry.parent_index > made.size() ? top : PlacementNumber{made[entry.parent_index - 1]};
    const std::uint64_t number = document.occurrences().take_number();
    document.occurrences().put(new_occurrence(PlacementNumber{number}, component, parent, feature, entry.grounded));
    made.push_back(number);
    records.emplace_back(undo::added(document.occurrences(), number));
  }
  // The component records follow the placement records, although the components were put into the
  // document first.
  for (std::uint64_t number : definitions) {
    records.emplace_back(undo::added(document.components(), number));
  }
  return made;
}

// Makes a new component with a top-level placement, then adds what the import nests below it and
// the new bodies. An import with bad indexes gives an empty result before any number is taken.
InsertedComponent insert_component(Document& document, ComponentDraft draft, std::vector<ResultBody> new_bodies,
                                   ComponentImport import) {
  if (!import_indexes_valid(import, false)) return {};
  const std::uint64_t c = document.components().take_number();
  const std::uint64_t o = document.occurrences().take_number();
  const Component& component = document.components().put(
      new_component(c, std::move(draft.name), std::move(draft.source), std::move(draft.metadata)));
  document.occurrences().put(new_occurrence(PlacementNumber{o}, ComponentNumber{c}, PlacementNumber{}, FeatureNumber{draft.feature}, false));
  const std::uint64_t at_revision = StepAccess::raise_revision(document);
  std::string label = draft.options.label.empty() ? "Insert " + component.name : draft.options.label;

  std::vector<UndoRecord> records;
  records.reserve(import_record_room(import, new_bodies.size()));
  // The four lists stay empty, because nothing that was already in the document is moved into this
  // component.
  records.emplace_back(
      undo::InsertComponent{document.components().share(c), document.occurrences().share(o), {}, {}, {}, {}});
  // The nested placements must exist before the bodies are added, since a body may be filed in one
  // of them.
  const std::vector<std::uint64_t> imported = add_imported_components(document, import, PlacementNumber{o}, FeatureNumber{draft.feature}, records);
  std::vector<std::string> ids = add_bodies(document, new_bodies, import, PlacementNumber{o}, imported, at_revision, records);
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_with_options(document, std::move(records), draft.options, std::move(label), std::move(feature));
  return {c, o, std::move(ids)};
}

// Like insert_component, but for a component known by its number: only a placement is made for it,
// and its record is a plain addition.
PlacedComponent place_component(Document& document, PlacementDraft draft) {
  if (!import_indexes_valid(draft.import, false)) return {};
  const std::uint64_t o = document.occurrences().take_number();
  document.occurrences().put(new_occurrence(PlacementNumber{o}, ComponentNumber{draft.component}, PlacementNumber{}, FeatureNumber{draft.feature}, false));
  const std::uint64_t at_revision = StepAccess::raise_revision(document);

  std::vector<UndoRecord> records;
  records.reserve(import_record_room(draft.import, draft.bodies.size()));
  records.emplace_back(undo::added(document.occurrences(), o));

  const std::vector<std::uint64_t> imported =
      add_imported_components(document, draft.import, PlacementNumber{o}, FeatureNumber{draft.feature}, records);
  std::vector<std::string> ids = add_bodies(document, draft.bodies, draft.import, PlacementNumber{o}, imported, at_revision, records);
  std::string label = draft.options.label;
  // Built before record_with_options, which moves the command out of the options; the label is
  // copied here for the same reason.
  std::optional<Feature> feature =
      step_feature(draft.feature, draft.options.command, label, std::move(draft.arguments));
  record_with_options(document, std::move(records), draft.options, std::move(label), std::move(feature));
  return {o, std::move(ids)};
}

std::vector<std::string> replace_component(Document& document, ComponentReplacement r) {
  // Collected before any change, because the nested placements are erased further down and the
  // joints still have to be tested against them.
  const std::vector<std::uint64_t> subtree_list = document.occurrence_subtree(r.occurrence);
  const std::set<std::uint64_t> subtree(subtree_list.begin(), subtree_list.end());
  if (!replacement_fits(document, r, subtree)) return {};

  const std::uint64_t at_revision = StepAccess::raise_revision(document);
  std::vector<UndoRecord> records;
  records.reserve(2 * r.bodies.size() + 3);
  if (r.new_component) {
    Component added = std::move(*r.new_component);
    added.number = document.components().take_number();
    if (added.name.empty()) added.name = "Component" + std::to_string(added.number);
    // From here on a component made by this step and one that already existed are handled alike,
    // through r.component.
    r.component = added.number;
    document.components().put(std::move(added));
    records.emplace_back(undo::added(document.components(), r.component));
  }

  // The numbers are gathered first and erased in a second loop, as erasing while walking the table
  // would upset the walk.
  std::vector<std::uint64_t> doomed_bodies;
  for (const Body& body : document.bodies()) {
    if (subtree.contains(body.occurrence)) doomed_bodies.push_back(body.number);
  }
  for (std::uint64_t number : doomed_bodies) records.emplace_back(undo::DeleteBody{document.bodies().erase(number)});

  undo::ReplaceComponent replaced;
  replaced.replaced_occurrence = r.occurrence;
  // Must be read before the edit below, which puts the new component in its place.
  replaced.component_before = document.occurrences().find(r.occurrence)->component;
  replaced.component_after = ComponentNumber{r.component};
  document.occurrences().edit(r.occurrence, [&r](Occurrence& kept) { kept.component = ComponentNumber{r.component}; });
  std::vector<std::uint64_t> doomed_placements;
  for (const Occurrence& occurrence : document.occurrences()) {
    // The kept placement is spared, so its number stays valid for outside joints and as the parent
    // of what the import brings.
    if (occurrence.number != r.occurrence && subtree.contains(occurrence.number)) {
      doomed_placements.push_back(occurrence.number);
    }
  }
  for (std::uint64_t number : doomed_placements) {
    replaced.removed_occurrences.push_back(document.occurrences().erase(number));
  }

  // Kept in a list of its own: these records must follow the replacement's record, which is
  // complete only after the joints have been handled.
  std::vector<UndoRecord> added;
  const std::vector<std::uint64_t> imported =
      add_imported_components(document, r.import, PlacementNumber{r.occurrence}, FeatureNumber{r.feature}, added);
  const std::vector<std::string> ids =
      add_bodies(document, r.bodies, r.import, PlacementNumber{r.occurrence}, imported, at_revision, added);

  // Posing replaces the geometry of bodies that were just added, so their addition records come
  // first and the modification follows them.
  std::vector<BodyReplacement> poses = posed_bodies(document, r, ids);
  if (!poses.empty()) {
    std::optional<undo::ModifyBodies> posed = StepAccess::apply_body_replacements(document, poses);
    if (posed) added.emplace_back(std::move(*posed));
  }

  // Runs after posing, because the naming steps applied there decide the face ids that the joints
  // are given.
  for (const JointResolution& resolution : r.joint_resolutions) {
    const Joint* joint = document.joints().find(resolution.joint);
    if (!joint) continue;
    // References before and after are added in pairs, so entry i of both lists belongs to the same
    // joint.
    replaced.joint_refs_before.push_back(references_of(*joint));
    document.joints().edit(resolution.joint, [&](Joint& moved) {
      if (resolution.has_parent_origin) {
        reattach(document, ids, resolution.parent_body, resolution.parent_face, moved.parent_origin, moved.parent,
                 r.occurrence, subtree);
      }
      if (resolution.has_child_origin) {
        reattach(document, ids, resolution.child_body, resolution.child_face, moved.child_origin, moved.child,
                 r.occurrence, subtree);
      }
    });
    replaced.joint_refs_after.push_back(references_of(*document.joints().find(resolution.joint)));
  }
  for (std::uint64_t number : r.dropped_joints) {
    // Only a joint that was really erased is recorded; an erase that returns nothing adds no
    // entry.
    if (Shared<Joint> dropped = document.joints().erase(number)) replaced.removed_joints.push_back(std::move(dropped));
  }

  // The replacement's own record stands after the deleted bodies and before what the step added.
  records.emplace_back(std::move(replaced));
  std::move(added.begin(), added.end(), std::back_inserter(records));
  std::string label = r.options.label;
  std::optional<Feature> feature = step_feature(r.feature, r.options.command, label, std::move(r.arguments));
  record_with_options(document, std::move(records), r.options, std::move(label), std::move(feature));
  return ids;
}

// Records a change of link as a step of its own, with no feature. The relinks flag set here is
// what repoint_relink_steps looks for later.
void record_relink(Document& document, std::string from, std::string to, std::string command, std::string label,
                   std::string client_id) {
  undo::Rebuild record;
  record.relinks = true;
  record.link_before = std::move(from);
  record.link_after = std::move(to);
  StepAccess::raise_revision(document);
  if (label.empty()) label = "Relink";
  document.record_step(std::move(record), std::move(command), std::move(label), std::move(client_id), std::string());
}

// Rewrites links in the steps already recorded, without adding a step or raising the revision.
// With from "a" and to "b", a relink from "a" to "c" becomes one from "b" to "c".
void repoint_relink_steps(Document& document, const std::string& from, const std::string& to) {
  SharedList<UndoStep>& steps = StepAccess::undo_steps(document);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const undo::Rebuild* found = steps[i].rebuild_record();
    // Tested on a read-only view first, so that only steps that mention the old link are opened
    // for editing.
    if (!found || !found->relinks || (found->link_before != from && found->link_after != from)) continue;
    for (UndoRecord& record : steps.edit(i).records) {
      const undo::Rebuild* rebuild = record.as<undo::Rebuild>();
      if (!rebuild || !rebuild->relinks) continue;
      // The record is reached through a const pointer, so it is copied, changed and put back
      // whole.
      undo::Rebuild repointed = *rebuild;
      if (repointed.link_before == from) repointed.link_before = to;
      // Both ends are tested on their own, as either or both may hold the old link.
      if (repointed.link_after == from) repointed.link_after = to;
      record = UndoRecord(std::move(repointed));
    }
  }
}

}  // namespace kelvo::doc
