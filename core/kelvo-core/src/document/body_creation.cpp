// Where every body of a document is born: its number and id, its name, its representation, what
// it takes over from the body it came from, and the fresh names of its faces, edges and vertices.
#include "document/body_creation.hpp"

#include "body_forming.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/naming_builders.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
namespace {

// The body's own payload becomes the one the representation names; the other three are emptied.
void empty_payloads_except(Body& body, std::string_view kept) {
  if (kept != "brep") body.shape.reset();
  if (kept != "mesh") {
    body.mesh = mesh::Triangles{};
    // The intersection result and the kept shape describe the triangles, so they go with them.
    body.mesh_self_intersection = mesh::SelfIntersection::unknown;
    body.mesh_shape.kept.reset();
  }
  if (kept != "subdiv") body.cage = Cage{};
  if (kept != "field") body.field.clear();
}

// Takes the first payload present, in the order field, cage, mesh. With none of them the body
// becomes a brep, even if the shape handle is empty.
void give_representation(Body& body, std::optional<std::vector<FieldNodeRecord>> field_nodes, std::optional<Cage> cage,
                         std::optional<mesh::Triangles> triangles, mesh::SelfIntersection known, ShapeHandle shape) {
  if (!field_nodes && !cage && !triangles) {
    body.set_brep(std::move(shape));
    return;
  }
  // Only a brep keeps the face names that numbered_body stored.
  body.face_names.clear();
  if (field_nodes) {
    body.set_field(std::move(*field_nodes));
  } else if (cage) {
    body.set_subdiv(std::move(*cage));
  } else {
    body.set_mesh(std::move(*triangles), known);
  }
}

}  // namespace

// "box" with number 7 gives "Box7", and an empty text gives "Body7".
std::string default_body_name(std::string_view shape_text, std::uint64_t number) {
  std::string name = shape_text.empty() ? std::string("Body") : std::string(shape_text);
  // Indexing the first character is valid because an empty text was replaced above. Only a to z
  // are raised; other characters stay.
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name + std::to_string(number);
}

// Gives nullopt for an unknown body as well as for one without a material.
std::optional<Material> material_of_body(const BodyTable& bodies, std::uint64_t number) {
  const Body* body = bodies.find(number);
  return body ? body->material : std::nullopt;
}

void Body::set_brep(ShapeHandle solid) {
  representation = "brep";
  empty_payloads_except(*this, representation);
  shape = std::move(solid);
}

void Body::set_mesh(mesh::Triangles triangles, mesh::SelfIntersection known) {
  representation = "mesh";
  empty_payloads_except(*this, representation);
  mesh = std::move(triangles);
  mesh_self_intersection = known;
  // A new holder for each new set of triangles. empty_payloads_except leaves the old one in place
  // when the mesh is kept, so without this line a shape kept for earlier triangles would remain.
  mesh_shape.kept = std::make_shared<kernel::KeptMeshBodyShape>();
}

void Body::set_subdiv(Cage cage_payload) {
  representation = "subdiv";
  empty_payloads_except(*this, representation);
  cage = std::move(cage_payload);
}

void Body::set_field(std::vector<FieldNodeRecord> nodes) {
  representation = "field";
  empty_payloads_except(*this, representation);
  field = std::move(nodes);
}

// Null for any other representation and also for a brep whose shape handle is empty.
const kernel::Solid* Body::find_brep_solid() const { return representation == "brep" && shape ? shape.get() : nullptr; }

// Falls back to one shared empty solid, so callers need no null check. Use find_brep_solid where a
// missing solid has to be told apart.
const kernel::Solid& Body::brep_solid() const {
  static const kernel::Solid none;
  const kernel::Solid* solid = find_brep_solid();
  return solid ? *solid : none;
}

// Having a brep shape is not enough; its solidity must be reported as solid too.
bool Body::is_exact_solid() const {
  const kernel::Solid* solid = find_brep_solid();
  return solid != nullptr && solid->shape.solidity() == kernel::Solidity::solid;
}

// Uses up a body number and fills in the identity, but does not add the body to the table. The
// caller still has to set the payload, feature and placement.
Body numbered_body(Document& document, std::string shape_text, std::string name, RunList<std::string> face_names) {
  const std::uint64_t number = document.next_body_number();
  Body body;
  body.id = format_entity_id(make_entity_id(EntityKind::body, number));
  body.number = number;
  // Has to run before shape_text is moved on the next line, since the default name is built from
  // it.
  body.name = name.empty() ? default_body_name(shape_text, number) : std::move(name);
  body.shape_text = std::move(shape_text);
  body.face_names = std::move(face_names);
  body.visible = true;
  return body;
}

// A given placement wins, then the source body's own, then 0 for none. With no placement given and
// a source in placement 4, the new body goes into 4.
std::uint64_t placement_of_new_body(const BodyTable& bodies, PlacementNumber occurrence, BodyNumber source) {
  if (occurrence) return occurrence.value;
  const Body* from = bodies.find(source);
  return from ? from->occurrence : 0;
}

// Overwrites all three values, even with empty ones, so anything the caller sets itself must come
// afterwards. An unknown source changes nothing.
void inherit_from_source(const BodyTable& bodies, std::uint64_t source, Body& body) {
  const Body* from = bodies.find(source);
  if (!from) return;
  body.material = from->material;
  body.appearance = from->appearance;
  body.sheet_metal_rule = from->sheet_metal_rule;
}

// Needs the payload and feature number in place, because the names are built from that feature and
// from the number of faces, edges and vertices counted on the body.
void name_fresh_elements(Body& body) {
  using naming::ElementKind;
  const std::uint64_t feature = body.feature_number;
  body.apply_face_step(
      naming::new_body_step(feature, naming::element_count(body, ElementKind::face), ElementKind::face));
  body.apply_edge_step(
      naming::new_body_step(feature, naming::element_count(body, ElementKind::edge), ElementKind::edge));
  body.apply_vertex_step(
      naming::new_body_step(feature, naming::element_count(body, ElementKind::vertex), ElementKind::vertex));
}

// Builds the body completely, stores it, and records its creation as a single history step. The
// body is finished before it enters the table because the undo record shares that stored entry.
const Body& Document::create_body(BodyDraft draft) {
  Body body = numbered_body(*this, std::move(draft.shape_text), std::move(draft.name), std::move(draft.face_names));
  give_representation(body, std::move(draft.field_nodes), std::move(draft.cage), std::move(draft.mesh),
                      draft.mesh_self_intersection, std::move(draft.shape));
  body.segments = draft.segments;
  body.feature_number = draft.feature_number;
  body.occurrence = placement_of_new_body(bodies_, PlacementNumber{draft.occurrence}, BodyNumber{draft.source_body});
  inherit_from_source(bodies_, draft.source_body, body);
  // After the inheritance, so that a rule in the draft replaces the one from the source body.
  if (draft.sheet_metal_rule) body.sheet_metal_rule = std::move(draft.sheet_metal_rule);
  body.changed_at_revision = ++revision_;
  name_fresh_elements(body);
  // Runs after naming because the entries are keyed by face number. The draft lists them by face
  // position and may be shorter or have gaps: with face numbers {11, 12, 13} and only the second
  // entry set, one copy is stored under 12.
  for (std::size_t i = 0; i < draft.face_copies.size() && i < body.face_numbers.size(); ++i) {
    if (draft.face_copies[i]) body.face_copies.emplace(body.face_numbers[i], *draft.face_copies[i]);
  }

  const Body& added = bodies_.put(std::move(body));
  std::string label = label_with_name(step_label("history.label.create"), added.name);
  // The command and label are still needed here, so this precedes record_step, which moves both
  // away.
  std::optional<Feature> feature = step_feature(draft.feature_number, draft.command, label, std::move(draft.args));
  const std::uint64_t number = added.number;
  record_step(undo::AddBody{bodies_.share(number)}, std::move(draft.command), std::move(label),
              std::move(draft.client_id), std::move(draft.group), std::move(feature));
  // Looked up again by number, so the result does not depend on the earlier reference staying
  // valid while the step is recorded.
  return *bodies_.find(number);
}

// Adds one body as part of a larger step. It neither raises the revision nor records a step; it
// appends an undo record to the caller's list, and the caller records them together, as
// pattern_occurrence does. Returns the body's id text.
std::string Document::add_body_from_shape(ResultBody result, PlacementNumber occurrence, std::uint64_t at_revision,
                                          std::vector<UndoRecord>& records) {
  Body body = numbered_body(*this, std::move(result.shape_text), std::move(result.name), std::move(result.face_names));
  // A placed copy of a mesh part stays a mesh, as every new body of an edit step does.
  if (result.mesh) {
    // As in give_representation, a mesh does not keep the face names that came with the result.
    body.face_names.clear();
    body.set_mesh(std::move(*result.mesh), result.mesh_self_intersection);
  } else {
    body.set_brep(std::move(result.shape));
  }
  body.segments = result.segments;
  body.feature_number = result.feature_number;
  body.changed_at_revision = at_revision;
  body.occurrence = occurrence.value;
  name_fresh_elements(body);
  const Body& added = bodies_.put(std::move(body));
  records.emplace_back(undo::AddBody{bodies_.share(added.number)});
  return added.id;
}

}  // namespace kelvo::doc
