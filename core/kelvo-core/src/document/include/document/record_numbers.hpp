#pragma once
// The typed number of every record kind a document holds, and the typed references to what lies
// inside a body: an element, and an element reached through a placement. An id text from outside
// is parsed into one of these once, where it enters; past that point a reference is a number of
// the right kind and is never formatted into text only to be parsed again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

using SketchNumber = RecordNumber<EntityKind::sketch>;
using PlaneNumber = RecordNumber<EntityKind::construction_plane>;
using AxisNumber = RecordNumber<EntityKind::construction_axis>;
using PointNumber = RecordNumber<EntityKind::construction_point>;
using CoordinateSystemNumber = RecordNumber<EntityKind::coordinate_system>;
using ReferenceMeshNumber = RecordNumber<EntityKind::reference_mesh>;
using CanvasNumber = RecordNumber<EntityKind::canvas>;
using JointNumber = RecordNumber<EntityKind::joint>;
using RigidGroupNumber = RecordNumber<EntityKind::rigid_group>;
using ExplodeStateNumber = RecordNumber<EntityKind::explode_state>;
using SectionStateNumber = RecordNumber<EntityKind::section_state>;
using NamedViewNumber = RecordNumber<EntityKind::named_view>;
using FolderNumber = RecordNumber<EntityKind::folder>;
using TimelineGroupNumber = RecordNumber<EntityKind::timeline_group>;
using DrawingNumber = RecordNumber<EntityKind::drawing>;
using SheetNumber = RecordNumber<EntityKind::sheet>;
using ViewNumber = RecordNumber<EntityKind::drawing_view>;
using DimensionNumber = RecordNumber<EntityKind::dimension>;
using AnnotationNumber = RecordNumber<EntityKind::annotation>;
using GdtNumber = RecordNumber<EntityKind::gdt>;
using HoleTableNumber = RecordNumber<EntityKind::hole_table>;
using BendTableNumber = RecordNumber<EntityKind::bend_table>;
using BomTableNumber = RecordNumber<EntityKind::bom_table>;
using RevisionTableNumber = RecordNumber<EntityKind::revision_table>;
using TitleBlockNumber = RecordNumber<EntityKind::title_block>;

// The id text a number is written as where it leaves the model: "vw:3".
template <EntityKind Kind>
std::string id_text(RecordNumber<Kind> number) {
  return format_entity_id(make_entity_id(Kind, number.value));
}
template <EntityKind Kind>
std::vector<std::string> id_texts(const std::vector<RecordNumber<Kind>>& numbers) {
  std::vector<std::string> texts;
  texts.reserve(numbers.size());
  for (const RecordNumber<Kind> number : numbers) texts.push_back(id_text(number));
  return texts;
}

// The number an id text names when the text is exactly the id of a record of the number's kind
// ("pl:3" for a PlaneNumber); number 0, which names no record, for any other text: another kind,
// an element of a body, a spelling that is not the id's own ("pl:03"). The one parse of a
// record's id text.
template <typename Number>
struct NumberKind;
template <EntityKind Kind>
struct NumberKind<RecordNumber<Kind>> {
  static constexpr EntityKind value = Kind;
};

template <typename Number>
Number parse_number(std::string_view text) {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id || id->owner || id->kind != NumberKind<Number>::value) return Number{};
  return Number{id->index};
}

// A face, an edge or a vertex of a body ("fc:", "eg:", "vx:<body>.<element>"), or the body itself
// (kind `body`, element 0): the body's number and the element's stable number within it.
struct ElementReference {
  EntityKind kind = EntityKind::body;
  BodyNumber body;
  std::uint64_t element = 0;

  bool operator==(const ElementReference&) const = default;
};

// An element of an assembly as one value: the placement it is reached through (none for the
// document's own bodies), the body and the element.
struct OccurrencePath {
  PlacementNumber placement;
  ElementReference element;

  bool operator==(const OccurrencePath&) const = default;
};

// The id text of a record ("pl:3"): records hold their number only, and the text is made where
// it is written.
template <typename Record>
  requires requires { Record::kind; }
std::string id_text(const Record& record) {
  return id_text(RecordNumber<Record::kind>{record.number});
}

}  // namespace kelvo::doc
