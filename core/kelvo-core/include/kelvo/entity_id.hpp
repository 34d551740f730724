#pragma once
// Typed entity ids: "<prefix>:<n>" for a top-level entity and "<prefix>:<owner>.<n>" for a
// sub-entity (a face of a body, a curve of a sketch). This is the one place that parses, formats
// and mints them; everything else holds the parsed `EntityId` and writes it back through
// `format_entity_id`.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::doc {

// The value is the row of the kind in `kPrefixes`.
enum class EntityKind : std::uint32_t {
  document,
  component,
  occurrence,
  body,
  face,
  edge,
  vertex,
  sketch,
  sketch_curve,
  sketch_constraint,
  profile,
  feature,
  joint,
  construction_plane,
  origin_plane,
  construction_axis,
  construction_point,
  reference_mesh,
  rigid_group,
  explode_state,
  section_state,
  folder,
  canvas,
  coordinate_system,
  named_view,
  timeline_group,
  drawing,
  sheet,
  drawing_view,
  dimension,
  annotation,
  bom_table,
  hole_table,
  revision_table,
  title_block,
  gdt,
  bend_table,
  cage_face,
  cage_edge,
  cage_point,
};

struct EntityKindRow {
  EntityKind kind;
  std::string_view prefix;
  std::string_view name;  // used in messages
  bool sub_entity;
  EntityKind owner_kind;  // the kind itself for a top-level kind
};

inline constexpr std::array<EntityKindRow, 40> kPrefixes{{
    {EntityKind::document, "doc", "document", false, EntityKind::document},
    {EntityKind::component, "cp", "component", false, EntityKind::component},
    {EntityKind::occurrence, "oc", "occurrence", false, EntityKind::occurrence},
    {EntityKind::body, "bd", "body", false, EntityKind::body},
    {EntityKind::face, "fc", "face", true, EntityKind::body},
    {EntityKind::edge, "eg", "edge", true, EntityKind::body},
    {EntityKind::vertex, "vx", "vertex", true, EntityKind::body},
    {EntityKind::sketch, "sk", "sketch", false, EntityKind::sketch},
    {EntityKind::sketch_curve, "cu", "sketch_curve", true, EntityKind::sketch},
    {EntityKind::sketch_constraint, "cn", "sketch_constraint", true, EntityKind::sketch},
    {EntityKind::profile, "pr", "profile", true, EntityKind::sketch},
    {EntityKind::feature, "ft", "feature", false, EntityKind::feature},
    {EntityKind::joint, "jt", "joint", false, EntityKind::joint},
    {EntityKind::construction_plane, "pl", "construction_plane", false,
     EntityKind::construction_plane},
    {EntityKind::origin_plane, "dp", "origin_plane", false, EntityKind::origin_plane},
    {EntityKind::construction_axis, "ax", "construction_axis", false,
     EntityKind::construction_axis},
    {EntityKind::construction_point, "pt", "construction_point", false,
     EntityKind::construction_point},
    {EntityKind::reference_mesh, "rm", "reference_mesh", false, EntityKind::reference_mesh},
    {EntityKind::rigid_group, "rg", "rigid_group", false, EntityKind::rigid_group},
    {EntityKind::explode_state, "ex", "explode_state", false, EntityKind::explode_state},
    {EntityKind::section_state, "sx", "section_state", false, EntityKind::section_state},
    {EntityKind::folder, "fd", "folder", false, EntityKind::folder},
    {EntityKind::canvas, "cv", "canvas", false, EntityKind::canvas},
    {EntityKind::coordinate_system, "cs", "coordinate_system", false,
     EntityKind::coordinate_system},
    {EntityKind::named_view, "nv", "named_view", false, EntityKind::named_view},
    {EntityKind::timeline_group, "tg", "timeline_group", false, EntityKind::timeline_group},
    {EntityKind::drawing, "dw", "drawing", false, EntityKind::drawing},
    {EntityKind::sheet, "sh", "sheet", false, EntityKind::sheet},
    {EntityKind::drawing_view, "vw", "drawing_view", false, EntityKind::drawing_view},
    {EntityKind::dimension, "dm", "dimension", false, EntityKind::dimension},
    {EntityKind::annotation, "nt", "annotation", false, EntityKind::annotation},
    {EntityKind::bom_table, "bt", "bom_table", false, EntityKind::bom_table},
    {EntityKind::hole_table, "ht", "hole_table", false, EntityKind::hole_table},
    {EntityKind::revision_table, "rt", "revision_table", false, EntityKind::revision_table},
    {EntityKind::title_block, "tb", "title_block", false, EntityKind::title_block},
    {EntityKind::gdt, "gt", "gdt", false, EntityKind::gdt},
    {EntityKind::bend_table, "bn", "bend_table", false, EntityKind::bend_table},
    {EntityKind::cage_face, "cf", "cage_face", true, EntityKind::body},
    {EntityKind::cage_edge, "ce", "cage_edge", true, EntityKind::body},
    {EntityKind::cage_point, "cx", "cage_point", true, EntityKind::body},
}};

// 2^53 - 1: every id survives a client that reads numbers as doubles.
inline constexpr std::uint64_t kMaxEntityIndex = 9007199254740991ULL;

struct EntityId {
  EntityKind kind = EntityKind::document;
  std::optional<std::uint64_t> owner;  // present exactly for sub-entities
  std::uint64_t index = 0;

  // The id of the body or sketch that owns a sub-entity; empty for a top-level id.
  std::optional<EntityId> owner_id() const;

  bool operator==(const EntityId&) const = default;
};

// The number of a record of one kind. A function that takes numbers of several kinds takes these,
// so that a body's number passed where a feature's belongs, or two numbers swapped, do not compile.
// A bare number becomes one only by name (`FeatureNumber{n}`), where it is read from its record.
template <EntityKind Kind>
struct RecordNumber {
  std::uint64_t value = 0;  // 0, which no record of a table holds, names none

  constexpr RecordNumber() = default;
  constexpr explicit RecordNumber(std::uint64_t number) : value(number) {}

  constexpr explicit operator bool() const { return value != 0; }
  constexpr auto operator<=>(const RecordNumber&) const = default;
};

using BodyNumber = RecordNumber<EntityKind::body>;
using FeatureNumber = RecordNumber<EntityKind::feature>;
using ComponentNumber = RecordNumber<EntityKind::component>;
using PlacementNumber = RecordNumber<EntityKind::occurrence>;

// Never throws: a malformed text gives nothing.
std::optional<EntityId> parse_entity_id(std::string_view text);
// Writes what the value holds, using the owner's presence rather than the table.
std::string format_entity_id(const EntityId& id);
// The number of a timeline feature's id ("ft:3" gives 3); 0, which no feature has, for any other
// text: another kind, an owner part, a leading zero.
std::uint64_t parse_feature_id(std::string_view text);

// Minting from numbers that break the id rules is a broken invariant: these throw
// std::invalid_argument.
EntityId make_entity_id(EntityKind kind, std::uint64_t index);
EntityId make_sub_entity_id(EntityKind kind, std::uint64_t owner, std::uint64_t index);
void check_entity_index(std::uint64_t value, std::string_view label);

// A kind number outside the table reads as the document row.
std::string_view entity_kind_name(EntityKind kind);
EntityKind entity_owner_kind(EntityKind kind);

// "an edge", "A body": the word with an English indefinite article.
std::string with_article(std::string_view word, bool capitalised);

}  // namespace kelvo::doc
