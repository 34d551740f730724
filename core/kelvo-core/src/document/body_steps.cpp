// The road of every modelling command that changes bodies: check the request against the
// document, then replace, add and remove bodies, rename their elements from the naming steps,
// carry planes and sketches along with rigidly moved bodies, and record one undo step.
#include "document/body_steps.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "body_forming.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {
namespace {

// Every replacement names a body, and no body twice.
bool replacements_fit(const BodyTable& bodies, const std::vector<BodyReplacement>& replacements) {
  // Runs before anything is changed, so a bad list is refused whole and leaves the document as it
  // was.
  std::set<std::uint64_t> named;
  for (const BodyReplacement& replacement : replacements) {
    if (!bodies.find(replacement.body_number)) return false;
    // The second half of what insert returns is false for a number already in the set. With a
    // repeat, the record would hold the same body twice, the second time with the first
    // replacement's result as its before state.
    if (!named.insert(replacement.body_number).second) return false;
  }
  return true;
}

// Every removal names a body that is neither replaced nor removed twice.
bool removals_fit(const BodyTable& bodies, const StepChanges& changes) {
  // Replaced and removed numbers must be disjoint, as one step cannot hold both a modify and a
  // delete record for the same body.
  std::set<std::uint64_t> replaced;
  for (const BodyReplacement& replacement : changes.replacements) replaced.insert(replacement.body_number);
  std::set<std::uint64_t> removed;
  for (std::uint64_t number : changes.removed_bodies) {
    if (!bodies.find(number) || replaced.contains(number)) return false;
    if (!removed.insert(number).second) return false;
  }
  return true;
}

// The body takes the replacement's geometry and, when exact, its face names and element names.
void replace_geometry(Body& body, BodyReplacement& replacement, std::uint64_t at_revision) {
  // Geometry and naming steps are moved out of the replacement below, but its body number and
  // motion stay, and carry_attached_geometry reads both afterwards. The first form present
  // decides: a cage goes before a mesh, and a mesh before the exact shape.
  body.changed_at_revision = at_revision;
  if (replacement.cage) {
    body.set_subdiv(std::move(*replacement.cage));
  } else if (replacement.mesh) {
    body.set_mesh(std::move(*replacement.mesh), replacement.mesh_self_intersection);
  } else {
    body.set_brep(std::move(replacement.shape));
    body.face_names = std::move(replacement.face_names);
    body.apply_face_step(std::move(replacement.face_step));
    body.apply_edge_step(std::move(replacement.edge_step));
    body.apply_vertex_step(std::move(replacement.vertex_step));
  }
}

// The replacements' bodies change in request order; the record holds them before and after.
undo::ModifyBodies replace_all(BodyTable& bodies, std::vector<BodyReplacement>& replacements,
                               std::uint64_t at_revision) {
  undo::ModifyBodies record;
  for (BodyReplacement& replacement : replacements) {
    // Shared before the edit, so the record keeps the old state; this relies on edit leaving an
    // already shared body untouched. Entry i of bodies_before and entry i of bodies_after are the
    // same body.
    record.bodies_before.push_back(bodies.share(replacement.body_number));
    bodies.edit(replacement.body_number,
                [&](Body& body) { replace_geometry(body, replacement, at_revision); });
    record.bodies_after.push_back(bodies.share(replacement.body_number));
  }
  return record;
}

// A body a `ResultBody` describes, formed as every new body of an edit step is.
Body body_from_result(Document& document, ResultBody result, std::uint64_t at_revision) {
  const BodyTable& bodies = document.bodies();
  Body body =
      numbered_body(document, std::move(result.shape_text), std::move(result.name), std::move(result.face_names));
  if (result.mesh) {
    // numbered_body was given the result's face names, which describe an exact shape, so a mesh
    // body drops them again.
    body.face_names.clear();
    body.set_mesh(std::move(*result.mesh), result.mesh_self_intersection);
  } else {
    body.set_brep(std::move(result.shape));
  }
  body.segments = result.segments;
  body.feature_number = result.feature_number;
  body.occurrence =
      placement_of_new_body(bodies, PlacementNumber{result.occurrence}, BodyNumber{result.source_body});
  inherit_from_source(bodies, result.source_body, body);
  body.changed_at_revision = at_revision;
  // Naming comes after the geometry and the feature number are set, because the element names are
  // formed from both.
  name_fresh_elements(body);
  return body;
}

// A label given by the caller wins. With an empty one, a body named "Body3" gives "Modify Body3".
std::string modify_label(std::string label, const std::string& body_name) {
  return label.empty() ? "Modify " + body_name : std::move(label);
}

// Only the linear part is applied, so a pure shift by (5, 0, 0) leaves the direction (0, 0, 1) as
// it is. The result is brought back to unit length, except that a zero vector is returned
// unchanged to avoid dividing by zero.
Vec3 moved_direction(const RigidMotion& motion, const Vec3& direction) {
  const Vec3 turned = RigidMotion::apply(RigidMotion{motion.linear, Vec3{}}, direction);
  const double length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
  return length > 0.0 ? Vec3{turned.x / length, turned.y / length, turned.z / length} : turned;
}

// The origin is a point and takes the full motion, shift included; the three axes are directions
// and only turn.
sketch::PlaneFrame moved_frame(const RigidMotion& motion, const sketch::PlaneFrame& frame) {
  return {RigidMotion::apply(motion, frame.origin), moved_direction(motion, frame.x_axis),
          moved_direction(motion, frame.y_axis), moved_direction(motion, frame.normal)};
}

// The number of the body an id text names a face of; none for any other text, a reference key
// included.
std::optional<std::uint64_t> face_owner(const std::string& text) {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id || id->kind != EntityKind::face || !id->owner) return std::nullopt;
  return id->owner;
}

// The one moved body all of a plane's bases lie on; none when a base is not a face of it.
std::optional<std::uint64_t> plane_carrier(const ConstructionPlane& plane,
                                           const std::map<std::uint64_t, RigidMotion>& moved) {
  if (plane.bases.empty()) return std::nullopt;
  std::optional<std::uint64_t> carrier;
  for (const sketch::Support& base : plane.bases) {
    // Only a base of kind 1 has its face text read. A base of another kind has no owner, which
    // leaves the whole plane where it is.
    const std::optional<std::uint64_t> owner = base.kind == 1 ? face_owner(base.face) : std::nullopt;
    // A plane is carried only when its bases agree. Two bases on moved body 4 give carrier 4; one
    // on body 4 and one on body 5 give none, even if both bodies moved, since no single motion
    // would fit the plane.
    if (!owner || !moved.contains(*owner) || (carrier && *carrier != *owner)) return std::nullopt;
    carrier = owner;
  }
  return carrier;
}

// Looks up the motion a sketch must follow: kind 1 through the body owning its face, kind 2
// through its construction plane. Null means the sketch stays put. The pointer leads into one of
// the given maps, so that map must outlive its use.
const RigidMotion* sketch_motion(const sketch::Support& support, const std::map<std::uint64_t, RigidMotion>& bodies,
                                 const std::map<std::uint64_t, RigidMotion>& planes) {
  if (support.kind == 1) {
    const std::optional<std::uint64_t> owner = face_owner(support.face);
    auto found = owner ? bodies.find(*owner) : bodies.end();
    return found == bodies.end() ? nullptr : &found->second;
  }
  if (support.kind == 2) {
    const std::optional<EntityId> id = parse_entity_id(support.construction_plane);
    if (!id || id->kind != EntityKind::construction_plane) return nullptr;
    auto found = planes.find(id->index);
    return found == planes.end() ? nullptr : &found->second;
  }
  return nullptr;
}

}  // namespace

// Number 0 stands for a step without a feature, and the caller then records the step with none.
std::optional<Feature> step_feature(std::uint64_t number, std::string command, std::string label,
                                     Recorded arguments) {
  if (number == 0) return std::nullopt;
  Feature feature;
  feature.number = number;
  feature.command = std::move(command);
  feature.label = std::move(label);
  feature.arguments = std::move(arguments);
  feature.label_args = Recorded::object();
  return feature;
}

// Moves the arguments out of the step but copies the command, because the callers still hand the
// command to record_step afterwards. Call it once per step.
std::optional<Feature> feature_from_edit_step(EditStep& step, const std::string& label) {
  std::optional<Feature> feature = step_feature(step.feature_number, step.command, label, std::move(step.args));
  if (feature) feature->transform = step.transform;
  return feature;
}

std::optional<undo::ModifyBodies> Document::apply_body_replacements(std::vector<BodyReplacement>& replacements) {
  if (replacements.empty() || !replacements_fit(bodies_, replacements)) return std::nullopt;
  // The revision is raised only once the list has passed the check, and all bodies of the list
  // share it.
  const std::uint64_t at_revision = ++revision_;
  return replace_all(bodies_, replacements, at_revision);
}

// Expects the bodies to be replaced already and appends one record for each plane or sketch it
// moves. Planes go first, since a sketch drawn on a moved plane finds its motion in the map that
// the plane loop fills.
void Document::carry_attached_geometry(const std::vector<BodyReplacement>& replacements,
                                       std::vector<UndoRecord>& records) {
  std::map<std::uint64_t, RigidMotion> moved_bodies;
  for (const BodyReplacement& replacement : replacements) {
    if (replacement.motion) moved_bodies.insert_or_assign(replacement.body_number, *replacement.motion);
  }
  if (moved_bodies.empty()) return;

  std::map<std::uint64_t, RigidMotion> moved_planes;
  for (std::size_t i = 0; i < planes_.size(); ++i) {
    const std::optional<std::uint64_t> carrier = plane_carrier(planes_[i], moved_bodies);
    if (!carrier) continue;
    const RigidMotion& motion = moved_bodies.at(*carrier);
    const std::uint64_t number = planes_[i].number;
    // The old plane is shared before the edit, so the undo record can be built from the state
    // before and the state now in the table.
    Shared<ConstructionPlane> before = planes_.share(number);
    planes_.edit_at(i, [&motion](ConstructionPlane& plane) {
      plane.frame = moved_frame(motion, plane.frame);
      // Each base stores a frame of its own, which must move with the plane or the two would no
      // longer match.
      for (sketch::Support& base : plane.bases) base.frame = moved_frame(motion, base.frame);
    });
    records.emplace_back(undo::edited(planes_, std::move(before)));
    moved_planes.insert_or_assign(number, motion);
  }

  for (std::size_t i = 0; i < sketches_.size(); ++i) {
    const RigidMotion* motion = sketch_motion(sketches_[i].support, moved_bodies, moved_planes);
    if (!motion) continue;
    const std::uint64_t number = sketches_[i].number;
    Shared<sketch::Sketch> before = sketches_.share(number);
    sketches_.edit_at(i, [motion](sketch::Sketch& sketch) {
      sketch.support.frame = moved_frame(*motion, sketch.support.frame);
    });
    records.emplace_back(undo::edited(sketches_, std::move(before)));
  }
}

// Applies replacements, then new bodies, then removals under one revision and one undo step. An
// empty or unfit request changes nothing, gives back the feature number taken for it and returns a
// result whose ok was not set here.
AppliedChanges Document::apply_step_changes(StepChanges changes, EditStep step) {
  if ((changes.replacements.empty() && changes.new_bodies.empty() && changes.removed_bodies.empty()) ||
      !replacements_fit(bodies_, changes.replacements) || !removals_fit(bodies_, changes)) {
    give_back_entity_number(step.feature_number);
    return {};
  }

  const std::uint64_t at_revision = ++revision_;
  std::vector<UndoRecord> records;
  records.reserve(1 + changes.new_bodies.size() + changes.removed_bodies.size());
  std::string first_name;
  if (!changes.replacements.empty()) {
    undo::ModifyBodies modified = replace_all(bodies_, changes.replacements, at_revision);
    // Read before the record is moved away. The default label names the first body touched: a
    // replaced one if there is one, else a new one, else a removed one.
    first_name = modified.bodies_after.front()->name;
    records.emplace_back(std::move(modified));
  }

  AppliedChanges applied;
  applied.ok = true;
  for (ResultBody& result : changes.new_bodies) {
    const Body& added = bodies_.put(body_from_result(*this, std::move(result), at_revision));
    applied.new_body_ids.push_back(added.id);
    applied.new_bodies.push_back(BodyNumber{added.number});
    // Must stand before the record is added, because an empty list is what shows that no earlier
    // change has supplied the name.
    if (records.empty()) first_name = added.name;
    records.emplace_back(undo::AddBody{bodies_.share(added.number)});
  }
  // Removals come last, since a new body may take its placement and material from a source body
  // that this same step removes. The record takes over the erased body.
  for (std::uint64_t number : changes.removed_bodies) {
    Shared<Body> removed = bodies_.erase(number);
    if (records.empty()) first_name = removed->name;
    records.emplace_back(undo::DeleteBody{std::move(removed)});
  }

  std::string label = modify_label(std::move(step.label), first_name);
  std::optional<Feature> feature = feature_from_edit_step(step, label);
  record_step(std::move(records), std::move(step.command), std::move(label), std::move(step.client_id),
              std::move(step.group), std::move(feature));
  return applied;
}

// Fills in a finding about a mesh body without an undo record or a new revision. It acts only
// while the stored value is unknown, so a known value is not overwritten; a missing body or one
// without triangles is left alone.
void Document::keep_mesh_self_intersection(BodyNumber body, mesh::SelfIntersection found) {
  const Body* kept = bodies_.find(body);
  if (found == mesh::SelfIntersection::unknown || !kept || !kept->mesh_triangles() ||
      kept->mesh_self_intersection != mesh::SelfIntersection::unknown) {
    return;
  }
  bodies_.edit(body.value, [found](Body& record) { record.mesh_self_intersection = found; });
}

bool Document::replace_bodies(std::vector<BodyReplacement> replacements, EditStep step) {
  std::optional<undo::ModifyBodies> modified = apply_body_replacements(replacements);
  if (!modified) {
    // The number was taken for a feature that will now not be recorded, so it goes back.
    give_back_entity_number(step.feature_number);
    return false;
  }
  std::string label = modify_label(std::move(step.label), modified->bodies_after.front()->name);
  std::optional<Feature> feature = feature_from_edit_step(step, label);
  std::vector<UndoRecord> records;
  records.emplace_back(std::move(*modified));
  // Runs before record_step, so that undoing the step also moves the planes and sketches back
  // along with the bodies.
  carry_attached_geometry(replacements, records);
  record_step(std::move(records), std::move(step.command), std::move(label), std::move(step.client_id),
              std::move(step.group), std::move(feature));
  return true;
}

}  // namespace kelvo::doc
