// The typed lookups: records by their typed number, and element ids parsed once into references.
#include <optional>
#include <string_view>

#include "document/document.hpp"
#include "domain_record_sets.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

// The type of the number picks the overload and so the table, which keeps a sketch's number from
// being looked up among the bodies by mistake. Callers test the returned pointer, since a number
// with no record gives null.
const Body* Document::find(BodyNumber number) const { return bodies_.find(number); }
const sketch::Sketch* Document::find(SketchNumber number) const { return sketches_.find(number); }
const ConstructionPlane* Document::find(PlaneNumber number) const { return planes_.find(number); }
const ConstructionAxis* Document::find(AxisNumber number) const { return axes_.find(number); }
const ConstructionPoint* Document::find(PointNumber number) const { return points_.find(number); }
const CoordinateSystem* Document::find(CoordinateSystemNumber number) const {
  return coordinate_systems_.find(number);
}
const ReferenceMesh* Document::find(ReferenceMeshNumber number) const { return reference_meshes_.find(number); }
const Canvas* Document::find(CanvasNumber number) const { return canvases_.find(number); }
const Feature* Document::find(FeatureNumber number) const { return find_feature(number.value); }
const Component* Document::find(ComponentNumber number) const { return assembly_->components.find(number); }
const Occurrence* Document::find(PlacementNumber number) const { return assembly_->occurrences.find(number); }
const Joint* Document::find(JointNumber number) const { return assembly_->joints.find(number); }
const RigidGroup* Document::find(RigidGroupNumber number) const { return assembly_->rigid_groups.find(number); }
const ExplodeState* Document::find(ExplodeStateNumber number) const {
  return assembly_->explode_states.find(number);
}
const SectionState* Document::find(SectionStateNumber number) const {
  return organisation_->section_states.find(number);
}
const NamedView* Document::find(NamedViewNumber number) const { return assembly_->named_views.find(number); }
const Folder* Document::find(FolderNumber number) const { return organisation_->folders.find(number); }
const TimelineGroup* Document::find(TimelineGroupNumber number) const {
  return organisation_->timeline_groups.find(number);
}
const Drawing* Document::find(DrawingNumber number) const { return drawings_->find(number.value); }

// Gives a reference only when the id is in its exact written form and its body is in the document.
// A body id ends in the first branch; faces, edges and vertices go on to be looked up through the
// body that owns them; every other kind gives nothing.
std::optional<ElementReference> Document::resolve_element(std::string_view id) const {
  const std::optional<EntityId> parsed = parse_entity_id(id);
  // Formatting the parsed id back and comparing it refuses a text that parses but is not spelled
  // the way ids are written, so one element is never accepted under two spellings.
  if (!parsed || format_entity_id(*parsed) != id) return std::nullopt;
  if (parsed->kind == EntityKind::body) {
    if (!bodies_.find(parsed->index)) return std::nullopt;
    // A body is its own owner here, so the element number stays 0.
    return ElementReference{EntityKind::body, BodyNumber{parsed->index}, 0};
  }
  if (parsed->kind != EntityKind::face && parsed->kind != EntityKind::edge && parsed->kind != EntityKind::vertex) {
    return std::nullopt;
  }
  const Body* body = parsed->owner ? bodies_.find(*parsed->owner) : nullptr;
  if (!body) return std::nullopt;
  // Edges and vertices are as present as their body, as `has_entity` answers for them.
  if (parsed->kind == EntityKind::face && !body->has_face_number(parsed->index)) return std::nullopt;
  // For example "fc:3.7" becomes kind face, body 3, element 7.
  return ElementReference{parsed->kind, BodyNumber{body->number}, parsed->index};
}

std::optional<OccurrencePath> Document::resolve_path(PlacementNumber placement, std::string_view element_id) const {
  const std::optional<ElementReference> element = resolve_element(element_id);
  if (!element) return std::nullopt;
  // The dereference holds because resolve_element has just found this body in the same table.
  const Body& body = *find(element->body);
  if (!placement) {
    // With no placement named, only a body that sits in no occurrence fits; one inside an
    // occurrence needs its placement stated.
    if (body.occurrence != 0) return std::nullopt;
    return OccurrencePath{placement, *element};
  }
  // The body's placement or one of its ancestors must be the one named; a loop ends the walk.
  std::uint64_t holder = body.occurrence;
  // With a body in occurrence 5 whose parent is 2, naming 5 matches at once and naming 2 matches
  // one step later; naming 9 runs out at holder 0. A parent chain without a loop is never longer
  // than the table, so the bound cuts off loops alone. A holder missing from the table also ends
  // the walk.
  for (std::size_t depth = 0; holder != 0 && depth <= assembly_->occurrences.size(); ++depth) {
    if (holder == placement.value) return OccurrencePath{placement, *element};
    const Occurrence* occurrence = assembly_->occurrences.find(holder);
    holder = occurrence ? occurrence->parent.value : 0;
  }
  return std::nullopt;
}

}  // namespace kelvo::doc
