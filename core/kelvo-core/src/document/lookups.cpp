// The document's read-only lookups: records by id, entity presence and display names.
#include <algorithm>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "tables_by_kind.hpp"

namespace kelvo::doc {

namespace {

// Answers whether an id names something in the document, what it is called and which record lies
// behind it, and writes a new name back. The id text is parsed first, and its kind then picks the
// table to search; kinds without such a table fall through to the drawings. Faces, curves and cage
// parts are checked through the body or sketch that owns them. Pointers handed out lead into the
// document's own records, while copy_sketch and entity_name return copies.
bool is_cage_face_edge(const Cage& cage, std::uint32_t a, std::uint32_t b) {
  for (const auto& face : cage.faces) {
    for (std::size_t i = 0; i < face.size(); ++i) {
      const std::uint32_t from = face[i];
      // The modulo closes the loop: in a face {4, 7, 9} the last corner pairs with the first, so
      // 9-4 counts as an edge just as 4-7 does.
      const std::uint32_t to = face[(i + 1) % face.size()];
      if ((from == a && to == b) || (from == b && to == a)) return true;
    }
  }
  return false;
}

// An index within range is not enough: a cage part counts as present only while the faces still
// use it.
bool cage_holds(const Body& body, EntityKind kind, std::uint64_t index) {
  const Cage* cage = body.cage_part();
  if (!cage) return false;
  switch (kind) {
    case EntityKind::cage_face:
      return index < cage->faces.size() && !cage->faces[index].empty();
    case EntityKind::cage_edge:
      // The edge's two ends must also be neighbours in some face, in either direction.
      return index < cage->edges.size() && is_cage_face_edge(*cage, cage->edges[index].a, cage->edges[index].b);
    case EntityKind::cage_point:
      // Points are stored flat, three values each: 12 values make indices 0 to 3 valid. A point
      // that no face refers to is reported as absent.
      return index < cage->points.size() / 3 &&
             std::any_of(cage->faces.begin(), cage->faces.end(), [&](const auto& face) {
               return std::find(face.begin(), face.end(), index) != face.end();
             });
    default:
      return false;
  }
}

// Whether a drawing record of the kind has exactly this id text.
bool holds_drawing_item(const DrawingTable& drawings, EntityKind kind, std::string_view id) {
  switch (kind) {
    case EntityKind::drawing: return drawings.find(id) != nullptr;
    case EntityKind::sheet: return bool(drawings.locate<Sheet>(id));
    case EntityKind::drawing_view: return bool(drawings.locate<View>(id));
    case EntityKind::dimension: return bool(drawings.locate<DrawingDimension>(id));
    case EntityKind::annotation: return bool(drawings.locate<Annotation>(id));
    case EntityKind::hole_table: return bool(drawings.locate<HoleTable>(id));
    case EntityKind::gdt: return bool(drawings.locate<GdtSymbol>(id));
    case EntityKind::bend_table: return bool(drawings.locate<BendTable>(id));
    case EntityKind::bom_table: return bool(drawings.locate<BomTable>(id));
    case EntityKind::revision_table: return bool(drawings.locate<RevisionTable>(id));
    case EntityKind::title_block: return bool(drawings.locate<TitleBlock>(id));
    default: return false;
  }
}

}  // namespace

std::optional<sketch::Sketch> Document::copy_sketch(SketchNumber number) const {
  const sketch::Sketch* sketch = find(number);
  return sketch ? std::optional<sketch::Sketch>(*sketch) : std::nullopt;
}

const Feature* Document::find_feature(std::uint64_t number) const { return features_.find(number); }
// Null both for an unknown feature and for one without a note.
const IntentNote* Document::find_feature_intent(std::uint64_t number) const {
  const Feature* feature = find_feature(number);
  return feature && feature->intent ? &*feature->intent : nullptr;
}

const DocumentParameter* Document::find_parameter(std::string_view wanted) const {
  return parameters_.find(std::string(wanted));
}

// Null does not tell an unknown body from one with no appearance of its own; the material and
// sheet metal rule lookups behave the same way.
const Colour* Document::body_appearance(std::string_view id) const {
  const Body* body = find(parse_number<BodyNumber>(id));
  return body && body->appearance ? &*body->appearance : nullptr;
}
const Material* Document::body_material(std::string_view id) const {
  const Body* body = find(parse_number<BodyNumber>(id));
  return body && body->material ? &*body->material : nullptr;
}
const SheetMetalRule* Document::body_sheet_metal_rule(std::string_view id) const {
  const Body* body = find(parse_number<BodyNumber>(id));
  return body && body->sheet_metal_rule ? &*body->sheet_metal_rule : nullptr;
}
// Opacity is a plain value on the body, so an empty result here means only that the body was not
// found.
std::optional<double> Document::body_opacity(std::string_view id) const {
  const Body* body = find(parse_number<BodyNumber>(id));
  return body ? std::optional<double>(body->opacity) : std::nullopt;
}

bool Document::has_entity(std::string_view text) const {
  std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return false;
  const Body* owner_body = nullptr;
  const sketch::Sketch* owner_sketch = nullptr;
  // An owned entity needs its owner to exist, and the cases below use the owner pointer without
  // testing it again.
  if (id->owner) {
    if (entity_owner_kind(id->kind) == EntityKind::body) owner_body = bodies_.find(*id->owner);
    else owner_sketch = sketches_.find(*id->owner);
    if (!owner_body && !owner_sketch) return false;
  }
  switch (id->kind) {
    case EntityKind::document: return false;
    case EntityKind::face: return owner_body->has_face_number(id->index);
    case EntityKind::edge:
    // Only the owning body is checked here; the index is not compared with anything.
    case EntityKind::vertex: return true;
    case EntityKind::sketch_curve:
      return std::any_of(owner_sketch->curves.begin(), owner_sketch->curves.end(),
                         [&](const auto& curve) { return curve.number == id->index; });
    case EntityKind::sketch_constraint:
      return std::any_of(owner_sketch->constraints.begin(), owner_sketch->constraints.end(),
                         [&](const auto& constraint) { return constraint.number == id->index; });
    case EntityKind::profile: return true;
    // Tested against the highest number mark, not the timeline itself. With a mark of 12, numbers
    // 1 to 12 are accepted, even one find_feature no longer finds, while 0 and 13 are not.
    case EntityKind::feature: return id->index >= 1 && id->index <= feature_number_mark_;
    case EntityKind::origin_plane: return id->index >= 1 && id->index <= 3;
    case EntityKind::cage_face:
    case EntityKind::cage_edge:
    case EntityKind::cage_point: return cage_holds(*owner_body, id->kind, id->index);
    default: break;
  }
  bool held = false;
  // The visit's result says only that the kind has a table; whether the id is in it comes back
  // through `held`. An id missing from its table therefore answers false here without trying the
  // drawings.
  if (visit_kind_table(*this, id->kind, [&](const auto& table) { held = table.find(text) != nullptr; })) return held;
  return holds_drawing_item(*drawings_, id->kind, text);
}

// Empty when the text does not parse, the record is not found or its type has no name. A record
// whose name is blank still gives an engaged, empty string.
std::optional<std::string> Document::entity_name(std::string_view text) const {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return std::nullopt;
  const std::string* name = nullptr;
  // Placements show their component's name and have none of their own.
  const auto name_of = [&name](const auto* record) {
    // Lets one lambda serve every table: for a record type without a name member the body compiles
    // to nothing, and `name` stays null.
    if constexpr (requires { record->name; }) {
      if (record) name = &record->name;
    }
  };
  if (!visit_kind_table(*this, id->kind, [&](const auto& table) { name_of(table.find(text)); })) {
    if (id->kind == EntityKind::drawing) name_of(drawings_->find(text));
    if (id->kind == EntityKind::sheet) name_of(drawings_->locate<Sheet>(text).item);
    if (id->kind == EntityKind::drawing_view) name_of(drawings_->locate<View>(text).item);
  }
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

// Quietly does nothing when the text does not parse or names no drawing, sheet or view.
void Document::set_entity_name(std::string_view text, std::string new_name) {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return;
  // Moves the new name out, so it may run only once per call; the branches below each rename a
  // single record.
  const auto rename = [&](auto& record) {
    if constexpr (requires { record.name; }) record.name = std::move(new_name);
  };
  if (visit_kind_table(*this, id->kind, [&](auto& table) { table.edit(text, rename); })) return;
  if (id->kind == EntityKind::drawing) {
    if (const Drawing* drawing = drawings_->find(text)) drawings_->edit(drawing->number, rename);
  } else if (id->kind == EntityKind::sheet) {
    if (const auto place = drawings_->locate<Sheet>(text)) {
      // The located place supplies the drawing number and the indices, and the callback applies
      // them to the Drawing that `edit` hands over, so the name is written to the record being
      // edited.
      drawings_->edit(place.drawing->number, [&](Drawing& d) { rename(d.sheets[place.sheet_index]); });
    }
  } else if (id->kind == EntityKind::drawing_view) {
    if (const auto place = drawings_->locate<View>(text)) {
      drawings_->edit(place.drawing->number,
                     [&](Drawing& d) { rename(d.sheets[place.sheet_index].views[place.view_index]); });
    }
  }
}

// No owner means the document's own metadata, which is never null; null is left for a component
// number that is not found.
const PartMetadata* Document::find_metadata(std::optional<ComponentNumber> owner) const {
  if (!owner) return &metadata_;
  const Component* component = assembly_->components.find(*owner);
  return component ? &component->metadata : nullptr;
}

// The folder ids are the document id plus a fixed suffix, so they stay the same as long as that id
// does. The placements folder ends in "/components".
std::string Document::bodies_folder_id() const { return id_ + "/bodies"; }
std::string Document::sketches_folder_id() const { return id_ + "/sketches"; }
std::string Document::construction_folder_id() const { return id_ + "/construction"; }
std::string Document::reference_folder_id() const { return id_ + "/reference"; }
std::string Document::placements_folder_id() const { return id_ + "/components"; }

}  // namespace kelvo::doc
