// The document's read-only lookups: records by id, entity presence and display names.
#include <algorithm>

#include "document/document.hpp"
#include "document/entity_id.hpp"

namespace kelvo::doc {

namespace {

template <typename List>
auto find_by_id(List& list, std::string_view id) -> decltype(&list.front()) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& record) { return record.id == id; });
  return it == list.end() ? nullptr : &*it;
}

template <typename List>
bool holds_id(const List& list, std::string_view id) {
  return find_by_id(list, id) != nullptr;
}

std::string sketch_id(const sketch::Sketch& sketch) {
  return format_entity_id(make_entity_id(EntityKind::sketch, sketch.number));
}

template <typename Sketches>
auto find_sketch_in(Sketches& sketches, std::string_view id) -> decltype(&sketches.front()) {
  auto it = std::find_if(sketches.begin(), sketches.end(), [&](const auto& sketch) { return sketch_id(sketch) == id; });
  return it == sketches.end() ? nullptr : &*it;
}

// Whether any item of a drawing, at any depth the accessor reaches, has this id.
template <typename Pick>
bool any_view_item(const std::vector<Drawing>& drawings, std::string_view id, Pick pick) {
  for (const Drawing& drawing : drawings) {
    for (const Sheet& sheet : drawing.sheets) {
      for (const View& view : sheet.views) {
        if (holds_id(pick(view), id)) return true;
      }
    }
  }
  return false;
}

template <typename Pick>
bool any_sheet_item(const std::vector<Drawing>& drawings, std::string_view id, Pick pick) {
  for (const Drawing& drawing : drawings) {
    for (const Sheet& sheet : drawing.sheets) {
      if (pick(sheet, id)) return true;
    }
  }
  return false;
}

bool is_cage_face_edge(const Cage& cage, std::uint32_t a, std::uint32_t b) {
  for (const auto& face : cage.faces) {
    for (std::size_t i = 0; i < face.size(); ++i) {
      const std::uint32_t from = face[i];
      const std::uint32_t to = face[(i + 1) % face.size()];
      if ((from == a && to == b) || (from == b && to == a)) return true;
    }
  }
  return false;
}

bool cage_holds(const Body& body, EntityKind kind, std::uint64_t index) {
  const Cage* cage = body.cage_part();
  if (!cage) return false;
  switch (kind) {
    case EntityKind::cage_face:
      return index < cage->faces.size() && !cage->faces[index].empty();
    case EntityKind::cage_edge:
      return index < cage->edges.size() && is_cage_face_edge(*cage, cage->edges[index].a, cage->edges[index].b);
    case EntityKind::cage_point:
      return index < cage->points.size() / 3 &&
             std::any_of(cage->faces.begin(), cage->faces.end(), [&](const auto& face) {
               return std::find(face.begin(), face.end(), index) != face.end();
             });
    default:
      return false;
  }
}

// The name of the first named record with this id text: bodies, sketches, construction geometry,
// reference meshes, canvases, assembly records, organisation records, drawings, then the sheets of
// every drawing and the views of every sheet.
template <typename Doc>
auto find_name(Doc& document, std::string_view id) -> decltype(&document.name) {
  decltype(&document.name) found = nullptr;
  const auto look_in = [&](auto& list) {
    if (found) return;
    if (auto* record = find_by_id(list, id)) found = &record->name;
  };
  look_in(document.bodies);
  if (!found) {
    if (auto* sketch = find_sketch_in(document.sketches, id)) found = &sketch->name;
  }
  look_in(document.planes);
  look_in(document.axes);
  look_in(document.points);
  look_in(document.coordinate_systems);
  look_in(document.reference_meshes);
  look_in(document.canvases);
  look_in(document.components);
  look_in(document.joints);
  look_in(document.rigid_groups);
  look_in(document.explode_states);
  look_in(document.section_states);
  look_in(document.named_views);
  look_in(document.folders);
  look_in(document.timeline_groups);
  look_in(document.drawings);
  for (auto& drawing : document.drawings) look_in(drawing.sheets);
  for (auto& drawing : document.drawings) {
    for (auto& sheet : drawing.sheets) look_in(sheet.views);
  }
  return found;
}

}  // namespace

const Body* Document::find_body(std::string_view id) const { return find_by_id(bodies, id); }
Body* Document::find_body(std::string_view id) { return find_by_id(bodies, id); }
const sketch::Sketch* Document::find_sketch(std::string_view id) const { return find_sketch_in(sketches, id); }
sketch::Sketch* Document::find_sketch(std::string_view id) { return find_sketch_in(sketches, id); }
std::optional<sketch::Sketch> Document::copy_sketch(std::string_view id) const {
  const sketch::Sketch* sketch = find_sketch(id);
  return sketch ? std::optional<sketch::Sketch>(*sketch) : std::nullopt;
}
const ConstructionPlane* Document::find_plane(std::string_view id) const { return find_by_id(planes, id); }
ConstructionPlane* Document::find_plane(std::string_view id) { return find_by_id(planes, id); }
const ConstructionAxis* Document::find_axis(std::string_view id) const { return find_by_id(axes, id); }
ConstructionAxis* Document::find_axis(std::string_view id) { return find_by_id(axes, id); }
const ConstructionPoint* Document::find_point(std::string_view id) const { return find_by_id(points, id); }
ConstructionPoint* Document::find_point(std::string_view id) { return find_by_id(points, id); }
const CoordinateSystem* Document::find_coordinate_system(std::string_view id) const {
  return find_by_id(coordinate_systems, id);
}
CoordinateSystem* Document::find_coordinate_system(std::string_view id) { return find_by_id(coordinate_systems, id); }
const Canvas* Document::find_canvas(std::string_view id) const { return find_by_id(canvases, id); }
Canvas* Document::find_canvas(std::string_view id) { return find_by_id(canvases, id); }
const ReferenceMesh* Document::find_reference_mesh(std::string_view id) const {
  return find_by_id(reference_meshes, id);
}
ReferenceMesh* Document::find_reference_mesh(std::string_view id) { return find_by_id(reference_meshes, id); }

const Feature* Document::find_feature(std::uint64_t number) const {
  auto it = std::find_if(features.begin(), features.end(), [&](const Feature& f) { return f.number == number; });
  return it == features.end() ? nullptr : &*it;
}
Feature* Document::find_feature(std::uint64_t number) {
  return const_cast<Feature*>(static_cast<const Document*>(this)->find_feature(number));
}
const IntentNote* Document::find_feature_intent(std::uint64_t number) const {
  const Feature* feature = find_feature(number);
  return feature && feature->intent ? &*feature->intent : nullptr;
}

const DocumentParameter* Document::find_parameter(std::string_view wanted) const {
  auto it = std::find_if(parameters.begin(), parameters.end(), [&](const auto& p) { return p.name == wanted; });
  return it == parameters.end() ? nullptr : &*it;
}
DocumentParameter* Document::find_parameter(std::string_view wanted) {
  return const_cast<DocumentParameter*>(static_cast<const Document*>(this)->find_parameter(wanted));
}

const Colour* Document::body_appearance(std::string_view id) const {
  const Body* body = find_body(id);
  return body && body->appearance ? &*body->appearance : nullptr;
}
const Material* Document::body_material(std::string_view id) const {
  const Body* body = find_body(id);
  return body && body->material ? &*body->material : nullptr;
}
const SheetMetalRule* Document::body_sheet_metal_rule(std::string_view id) const {
  const Body* body = find_body(id);
  return body && body->sheet_metal_rule ? &*body->sheet_metal_rule : nullptr;
}
std::optional<double> Document::body_opacity(std::string_view id) const {
  const Body* body = find_body(id);
  return body ? std::optional<double>(body->opacity) : std::nullopt;
}

bool Document::has_entity(std::string_view text) const {
  std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return false;
  const Body* owner_body = nullptr;
  const sketch::Sketch* owner_sketch = nullptr;
  if (id->owner) {
    const std::string owner = format_entity_id(make_entity_id(entity_owner_kind(id->kind), *id->owner));
    if (entity_owner_kind(id->kind) == EntityKind::body) owner_body = find_body(owner);
    else owner_sketch = find_sketch(owner);
    if (!owner_body && !owner_sketch) return false;
  }
  switch (id->kind) {
    case EntityKind::document: return false;
    case EntityKind::component: return holds_id(components, text);
    case EntityKind::occurrence: return holds_id(occurrences, text);
    case EntityKind::joint: return holds_id(joints, text);
    case EntityKind::rigid_group: return holds_id(rigid_groups, text);
    case EntityKind::explode_state: return holds_id(explode_states, text);
    case EntityKind::section_state: return holds_id(section_states, text);
    case EntityKind::folder: return holds_id(folders, text);
    case EntityKind::canvas: return holds_id(canvases, text);
    case EntityKind::coordinate_system: return holds_id(coordinate_systems, text);
    case EntityKind::named_view: return holds_id(named_views, text);
    case EntityKind::timeline_group: return holds_id(timeline_groups, text);
    case EntityKind::drawing: return holds_id(drawings, text);
    case EntityKind::body: return find_body(text) != nullptr;
    case EntityKind::sketch: return find_sketch(text) != nullptr;
    case EntityKind::construction_plane: return find_plane(text) != nullptr;
    case EntityKind::construction_axis: return find_axis(text) != nullptr;
    case EntityKind::construction_point: return find_point(text) != nullptr;
    case EntityKind::reference_mesh: return find_reference_mesh(text) != nullptr;
    case EntityKind::face: return owner_body->has_face_number(id->index);
    case EntityKind::edge:
    case EntityKind::vertex: return true;
    case EntityKind::sketch_curve:
      return std::any_of(owner_sketch->curves.begin(), owner_sketch->curves.end(),
                         [&](const auto& curve) { return curve.number == id->index; });
    case EntityKind::sketch_constraint:
      return std::any_of(owner_sketch->constraints.begin(), owner_sketch->constraints.end(),
                         [&](const auto& constraint) { return constraint.number == id->index; });
    case EntityKind::profile: return true;
    case EntityKind::feature: return id->index >= 1 && id->index <= feature_number_mark;
    case EntityKind::origin_plane: return id->index >= 1 && id->index <= 3;
    case EntityKind::sheet:
      return any_sheet_item(drawings, text, [](const Sheet& sheet, std::string_view wanted) { return sheet.id == wanted; });
    case EntityKind::drawing_view:
      return any_sheet_item(drawings, text, [](const Sheet& sheet, std::string_view wanted) { return holds_id(sheet.views, wanted); });
    case EntityKind::dimension: return any_view_item(drawings, text, [](const View& v) -> auto& { return v.dimensions; });
    case EntityKind::annotation: return any_view_item(drawings, text, [](const View& v) -> auto& { return v.annotations; });
    case EntityKind::hole_table: return any_view_item(drawings, text, [](const View& v) -> auto& { return v.holeTables; });
    case EntityKind::gdt: return any_view_item(drawings, text, [](const View& v) -> auto& { return v.gdt; });
    case EntityKind::bend_table: return any_view_item(drawings, text, [](const View& v) -> auto& { return v.bendTables; });
    case EntityKind::bom_table:
      return any_sheet_item(drawings, text, [](const Sheet& sheet, std::string_view wanted) { return holds_id(sheet.boms, wanted); });
    case EntityKind::revision_table:
      return any_sheet_item(drawings, text,
                            [](const Sheet& sheet, std::string_view wanted) { return holds_id(sheet.revisionTables, wanted); });
    case EntityKind::title_block:
      return any_sheet_item(drawings, text, [](const Sheet& sheet, std::string_view wanted) {
        return sheet.titleBlock && sheet.titleBlock->id == wanted;
      });
    case EntityKind::cage_face:
    case EntityKind::cage_edge:
    case EntityKind::cage_point: return cage_holds(*owner_body, id->kind, id->index);
  }
  return false;
}

std::optional<std::string> Document::entity_name(std::string_view id) const {
  const std::string* name = find_name(*this, id);
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

void Document::set_entity_name(std::string_view id, std::string name) {
  if (std::string* current = find_name(*this, id)) *current = std::move(name);
}

PartMetadata* Document::find_metadata(std::string_view id) {
  if (id.empty()) return &metadata;
  Component* component = find_by_id(components, id);
  return component ? &component->metadata : nullptr;
}

}  // namespace kelvo::doc
