#pragma once
// An argument naming one record of the open document by its id: the field writes the id's schema
// and resolves the text to the record, or to the refusal that names the id as sent and the query
// that lists the valid ones.
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/found.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/joint_steps.hpp"

namespace kelvo::doc {

// The drawing records and their finders (document/drawing_steps.hpp), declared here so that a
// command naming no drawing record does not compile against them.
struct Drawing;
struct Sheet;
struct View;
struct DrawingDimension;
struct Annotation;
struct GdtSymbol;
struct HoleTable;
struct BendTable;
struct BomTable;
struct RevisionTable;
struct TitleBlock;
const Drawing* find_drawing(const Document& document, std::string_view id);
const Sheet* find_sheet(const Document& document, std::string_view id);
const View* find_drawing_view(const Document& document, std::string_view id);
const DrawingDimension* find_drawing_dimension(const Document& document, std::string_view id);
const Annotation* find_drawing_annotation(const Document& document, std::string_view id);
const GdtSymbol* find_gdt_frame(const Document& document, std::string_view id);
const HoleTable* find_hole_table(const Document& document, std::string_view id);
const BendTable* find_bend_table(const Document& document, std::string_view id);
const BomTable* find_bom_table(const Document& document, std::string_view id);
const RevisionTable* find_revision_table(const Document& document, std::string_view id);
const TitleBlock* find_title_block(const Document& document, std::string_view id);

}  // namespace kelvo::doc

namespace kelvo::bus {

// How a record kind is found and refused: one specialisation per kind an argument names.
template <typename Record>
struct RecordLookup;

template <>
struct RecordLookup<doc::ConstructionPoint> {
  static const doc::ConstructionPoint* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::PointNumber>(id));
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_point_refusal(id); }
};

template <>
struct RecordLookup<doc::ConstructionAxis> {
  static const doc::ConstructionAxis* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::AxisNumber>(id));
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_axis_refusal(id); }
};

template <>
struct RecordLookup<doc::ConstructionPlane> {
  static const doc::ConstructionPlane* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::PlaneNumber>(id));
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_plane_refusal(id); }
};

template <>
struct RecordLookup<doc::CoordinateSystem> {
  static const doc::CoordinateSystem* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::CoordinateSystemNumber>(id));
  }
  static Outcome unknown(std::string_view id) { return unknown_coordinate_system_refusal(id); }
};

template <>
struct RecordLookup<doc::Canvas> {
  static const doc::Canvas* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::CanvasNumber>(id));
  }
  static Outcome unknown(std::string_view id) { return unknown_canvas_refusal(id); }
};

// The records found by their number in the document and refused as every command that names them
// refuses them.
template <typename Record, typename Number>
struct DocumentRecordLookup {
  static const Record* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<Number>(id));
  }
  static Outcome unknown(std::string_view id) { return unknown_record_refusal(doc::NumberKind<Number>::value, id); }
};

template <>
struct RecordLookup<doc::ReferenceMesh> : DocumentRecordLookup<doc::ReferenceMesh, doc::ReferenceMeshNumber> {};
template <>
struct RecordLookup<doc::Component>
    : DocumentRecordLookup<doc::Component, doc::ComponentNumber> {};
template <>
struct RecordLookup<doc::Occurrence>
    : DocumentRecordLookup<doc::Occurrence, doc::PlacementNumber> {};
template <>
struct RecordLookup<doc::Joint> {
  static const doc::Joint* find(const doc::Document& document, std::string_view id) {
    return doc::find_joint(document, id);
  }
  static Outcome unknown(std::string_view id) { return unknown_record_refusal(doc::EntityKind::joint, id); }
};
template <>
struct RecordLookup<doc::RigidGroup>
    : DocumentRecordLookup<doc::RigidGroup, doc::RigidGroupNumber> {};
template <>
struct RecordLookup<doc::ExplodeState>
    : DocumentRecordLookup<doc::ExplodeState, doc::ExplodeStateNumber> {};
template <>
struct RecordLookup<doc::SectionState>
    : DocumentRecordLookup<doc::SectionState, doc::SectionStateNumber> {};
template <>
struct RecordLookup<doc::Folder> : DocumentRecordLookup<doc::Folder, doc::FolderNumber> {};
template <>
struct RecordLookup<doc::NamedView>
    : DocumentRecordLookup<doc::NamedView, doc::NamedViewNumber> {};
template <>
struct RecordLookup<doc::TimelineGroup>
    : DocumentRecordLookup<doc::TimelineGroup, doc::TimelineGroupNumber> {};

// For a command whose own words tell a text that is no id of the kind (`Words::wrong`, given the
// entities to name: the text when it is an id of another kind) from an id of the kind that names
// nothing (`Words::unknown`). With `whole`, an id with an owner part is no id of the kind either.
template <typename Record, doc::EntityKind Kind, typename Words, bool whole = false>
struct KindLookup {
  static const Record* find(const doc::Document& document, std::string_view id) {
    return RecordLookup<Record>::find(document, id);
  }
  static Outcome unknown(std::string_view id) {
    const std::string text(id);
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (!parsed || parsed->kind != Kind || (whole && parsed->owner)) {
      return Words::wrong(text, parsed ? std::vector<std::string>{text} : std::vector<std::string>{});
    }
    return Words::unknown(text);
  }
};

// The drawing records, found anywhere in the document by their id alone. A text that is no id of
// the kind is refused first, in the words every drawing command uses for it, naming the text as
// an entity only when it is an id of another kind.
struct DrawingIdWords {
  doc::EntityKind kind;
  MessageTemplate not_an_id;
  MessageTemplate not_an_id_hint;
  const char* key;  // the argument the not-an-id sentence names the text by
  MessageTemplate unknown;
  MessageTemplate unknown_hint;
};

inline std::optional<Outcome> refuse_no_drawing_id(const DrawingIdWords& words, std::string_view id) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (parsed && parsed->kind == words.kind) return std::nullopt;
  std::vector<std::string> entities;
  if (parsed) entities.emplace_back(id);
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, words.not_an_id, words.not_an_id_hint,
                                                   {{words.key, std::string(id)}}, std::move(entities)));
}

inline Outcome refuse_unknown_drawing_id(const DrawingIdWords& words, std::string_view id) {
  return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, words.unknown, words.unknown_hint,
                                                   {{"id", std::string(id)}}, {std::string(id)}));
}

template <typename Record, const DrawingIdWords& Words,
          const Record* (*Finder)(const doc::Document&, std::string_view)>
struct DrawingRecordLookup {
  static const Record* find(const doc::Document& document, std::string_view id) { return Finder(document, id); }
  static std::optional<Outcome> malformed(std::string_view id) { return refuse_no_drawing_id(Words, id); }
  static Outcome unknown(std::string_view id) { return refuse_unknown_drawing_id(Words, id); }
};

namespace drawing_id_words {

inline constexpr std::string_view drawing_hint =
    "A drawing is \"dw:<n>\", e.g. \"dw:1\". query.drawings lists every one this document holds.";
inline constexpr std::string_view sheet_hint =
    "A sheet is \"sh:<n>\", e.g. \"sh:1\". query.drawings lists every sheet this document holds, on the drawing that "
    "owns it.";
inline constexpr std::string_view view_hint =
    "A view is \"vw:<n>\", e.g. \"vw:1\". query.drawings lists every view this document holds, on the sheet it is "
    "placed on.";
inline constexpr std::string_view dimension_hint =
    "A dimension is \"dm:<n>\", e.g. \"dm:1\". query.drawings lists every dimension this document holds, on the view "
    "it is drawn on.";
inline constexpr std::string_view bom_hint =
    "A BOM table is \"bt:<n>\", e.g. \"bt:1\". query.drawings lists every one this document holds, on the sheet it is "
    "placed on.";
inline constexpr std::string_view revision_hint =
    "A revision table is \"rt:<n>\", e.g. \"rt:1\". query.drawings lists every one this document holds, on the sheet "
    "it is placed on.";
inline constexpr std::string_view title_block_hint =
    "A title block is \"tb:<n>\", e.g. \"tb:1\". query.drawings lists every one this document holds, on the sheet it "
    "is placed on.";
inline constexpr std::string_view bend_hint =
    "A bend table is \"bn:<n>\", e.g. \"bn:1\". query.drawings lists every one this document holds, on the view it is "
    "drawn for.";
inline constexpr std::string_view gdt_hint =
    "A GD&T symbol is \"gt:<n>\", e.g. \"gt:1\". query.drawings lists every one this document holds, on the view it "
    "is drawn on.";
inline constexpr std::string_view hole_hint =
    "A hole table is \"ht:<n>\", e.g. \"ht:1\". query.drawings lists every one this document holds, on the view it is "
    "drawn for.";
inline constexpr std::string_view annotation_hint =
    "An annotation is \"nt:<n>\", e.g. \"nt:1\". query.drawings lists every annotation this document holds, on the "
    "view it is drawn on.";

inline constexpr DrawingIdWords drawing{
    doc::EntityKind::drawing,
    {"drawing_refusal.not_drawing_id", "\"{id}\" is not a drawing ID."},
    {"drawing_refusal.not_drawing_id.hint", drawing_hint},
    "id",
    {"entity.unknown_drawing", "No drawing {id} exists in this document."},
    {"entity.unknown_drawing.hint", "query.drawings lists every one this document holds; drawing.create makes one."}};
inline constexpr DrawingIdWords sheet{
    doc::EntityKind::sheet,
    {"drawing_refusal.not_sheet_id", "\"{id}\" is not a sheet ID."},
    {"drawing_refusal.not_sheet_id.hint", sheet_hint},
    "id",
    {"entity.unknown_sheet", "No sheet {id} exists in this document."},
    {"entity.unknown_sheet.hint",
     "query.drawings lists every sheet this document holds, on the drawing that owns it; drawing.add_sheet makes one."}};
inline constexpr DrawingIdWords view{
    doc::EntityKind::drawing_view,
    {"drawing_refusal.view_id", "\"{view}\" is not a view ID."},
    {"drawing_refusal.view_id.hint", view_hint},
    "view",
    {"entity.unknown_view", "No view {id} exists in this document."},
    {"entity.unknown_view.hint",
     "query.drawings lists every view this document holds, on the sheet it is placed on; drawing.place_view makes "
     "one."}};
inline constexpr DrawingIdWords dimension{
    doc::EntityKind::dimension,
    {"drawing_dimension.dimension_id", "\"{id}\" is not a dimension ID."},
    {"drawing_dimension.dimension_id.hint", dimension_hint},
    "id",
    {"entity.unknown_dimension", "No dimension {id} exists in this document."},
    {"entity.unknown_dimension.hint",
     "query.drawings lists every dimension this document holds, on the view it is drawn on; drawing.add_dimension "
     "makes one."}};
inline constexpr DrawingIdWords bom{
    doc::EntityKind::bom_table,
    {"drawing_bom.not_table_id", "\"{id}\" is not a BOM table ID."},
    {"drawing_bom.not_table_id.hint", bom_hint},
    "id",
    {"entity.unknown_bom_table", "No BOM table {id} exists in this document."},
    {"entity.unknown_bom_table.hint",
     "query.drawings lists every BOM table this document holds, on the sheet it is placed on; drawing.insert_bom "
     "makes one."}};
inline constexpr DrawingIdWords revision{
    doc::EntityKind::revision_table,
    {"drawing_revision_table.not_table_id", "\"{id}\" is not a revision table ID."},
    {"drawing_revision_table.not_table_id.hint", revision_hint},
    "id",
    {"entity.unknown_revision_table", "No revision table {id} exists in this document."},
    {"entity.unknown_revision_table.hint",
     "query.drawings lists every revision table this document holds, on the sheet it is placed on; "
     "drawing.insert_revision_table makes one."}};
inline constexpr DrawingIdWords title_block{
    doc::EntityKind::title_block,
    {"drawing_title_block.not_block_id", "\"{id}\" is not a title block ID."},
    {"drawing_title_block.not_block_id.hint", title_block_hint},
    "id",
    {"entity.unknown_title_block", "No title block {id} exists in this document."},
    {"entity.unknown_title_block.hint",
     "query.drawings lists every title block this document holds, on the sheet it is placed on; "
     "drawing.insert_title_block makes one."}};
inline constexpr DrawingIdWords bend{
    doc::EntityKind::bend_table,
    {"drawing_bend_table.bend_table_id", "\"{id}\" is not a bend table ID."},
    {"drawing_bend_table.bend_table_id.hint", bend_hint},
    "id",
    {"entity.unknown_bend_table", "No bend table {id} exists in this document."},
    {"entity.unknown_bend_table.hint",
     "query.drawings lists every bend table this document holds, on the view it is drawn for; "
     "drawing.insert_bend_table makes one."}};
inline constexpr DrawingIdWords gdt{
    doc::EntityKind::gdt,
    {"drawing_gdt.gd_t_symbol_id", "\"{id}\" is not a GD&T symbol ID."},
    {"drawing_gdt.gd_t_symbol_id.hint", gdt_hint},
    "id",
    {"entity.unknown_gdt", "No GD&T symbol {id} exists in this document."},
    {"entity.unknown_gdt.hint",
     "query.drawings lists every datum and feature control frame this document holds, on the view it is drawn on; "
     "drawing.add_gdt makes one."}};
inline constexpr DrawingIdWords hole{
    doc::EntityKind::hole_table,
    {"drawing_hole_table.hole_table_id", "\"{id}\" is not a hole table ID."},
    {"drawing_hole_table.hole_table_id.hint", hole_hint},
    "id",
    {"entity.unknown_hole_table", "No hole table {id} exists in this document."},
    {"entity.unknown_hole_table.hint",
     "query.drawings lists every hole table this document holds, on the view it is drawn for; "
     "drawing.insert_hole_table makes one."}};
inline constexpr DrawingIdWords annotation{
    doc::EntityKind::annotation,
    {"drawing_annotation.annotation_id", "\"{id}\" is not an annotation ID."},
    {"drawing_annotation.annotation_id.hint", annotation_hint},
    "id",
    {"entity.unknown_annotation", "No annotation {id} exists in this document."},
    {"entity.unknown_annotation.hint",
     "query.drawings lists every annotation this document holds, on the view it is drawn on; "
     "drawing.add_annotation makes one."}};

}  // namespace drawing_id_words

template <>
struct RecordLookup<doc::Drawing>
    : DrawingRecordLookup<doc::Drawing, drawing_id_words::drawing, &doc::find_drawing> {};
template <>
struct RecordLookup<doc::Sheet> : DrawingRecordLookup<doc::Sheet, drawing_id_words::sheet, &doc::find_sheet> {};
template <>
struct RecordLookup<doc::View> : DrawingRecordLookup<doc::View, drawing_id_words::view, &doc::find_drawing_view> {};
template <>
struct RecordLookup<doc::DrawingDimension>
    : DrawingRecordLookup<doc::DrawingDimension, drawing_id_words::dimension, &doc::find_drawing_dimension> {};
template <>
struct RecordLookup<doc::Annotation>
    : DrawingRecordLookup<doc::Annotation, drawing_id_words::annotation, &doc::find_drawing_annotation> {};
template <>
struct RecordLookup<doc::GdtSymbol> : DrawingRecordLookup<doc::GdtSymbol, drawing_id_words::gdt, &doc::find_gdt_frame> {};
template <>
struct RecordLookup<doc::HoleTable>
    : DrawingRecordLookup<doc::HoleTable, drawing_id_words::hole, &doc::find_hole_table> {};
template <>
struct RecordLookup<doc::BendTable>
    : DrawingRecordLookup<doc::BendTable, drawing_id_words::bend, &doc::find_bend_table> {};
template <>
struct RecordLookup<doc::BomTable> : DrawingRecordLookup<doc::BomTable, drawing_id_words::bom, &doc::find_bom_table> {};
template <>
struct RecordLookup<doc::RevisionTable>
    : DrawingRecordLookup<doc::RevisionTable, drawing_id_words::revision, &doc::find_revision_table> {};
template <>
struct RecordLookup<doc::TitleBlock>
    : DrawingRecordLookup<doc::TitleBlock, drawing_id_words::title_block, &doc::find_title_block> {};

// The kinds of id a field takes, and (with `malformed`) its refusal of a text that is none of them,
// given the argument's name when its sentence names it. `is_an_id` says whether the text is an id
// of another kind, which a refusal may name as an entity so that a client can point at it. A field
// without `malformed` leaves that refusal to a caller that words it at run time.
template <typename Words>
concept IdKinds = requires(const doc::EntityId& id) {
  { Words::takes(id) } -> std::same_as<bool>;
};
template <typename Words>
concept IdWords = IdKinds<Words> && requires(std::string_view argument, const std::string& text, bool is_an_id) {
  requires requires {
    { Words::malformed(text, is_an_id) } -> std::same_as<Outcome>;
  } || requires {
    { Words::malformed(argument, text, is_an_id) } -> std::same_as<Outcome>;
  };
};

// An id as sent, read once: `id` when it is one the field takes, else the refusal of the text
// (unless the field leaves that to its caller).
struct SentId {
  std::string text;
  std::optional<doc::EntityId> id;
  std::optional<Outcome> refusal;
  bool is_an_id = false;  // the text reads as an id of some kind, taken or not
};

template <IdKinds Words>
SentId read_sent_id(std::string_view argument, std::string text) {
  SentId sent;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  sent.is_an_id = parsed.has_value();
  if (parsed && Words::takes(*parsed)) {
    sent.id = parsed;
  } else if constexpr (requires { Words::malformed(text, parsed.has_value()); }) {
    sent.refusal = Words::malformed(text, parsed.has_value());
  } else if constexpr (requires { Words::malformed(argument, text, parsed.has_value()); }) {
    sent.refusal = Words::malformed(argument, text, parsed.has_value());
  }
  sent.text = std::move(text);
  return sent;
}

// The text of a list's entry or of a member: empty for a value that holds no text.
inline std::string id_text_of(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The text as an entity of a refusal only when it is an id of some kind.
inline std::vector<std::string> id_entities(const std::string& text, bool is_an_id) {
  if (!is_an_id) return {};
  return {text};
}

// The ids of one kind.
template <doc::EntityKind Kind>
struct OfKind {
  static bool takes(const doc::EntityId& id) { return id.kind == Kind; }
};

// The ids of timeline features, as a feature's number: "ft:0" names none.
struct FeatureIds {
  static bool takes(const doc::EntityId& id) { return id.kind == doc::EntityKind::feature && id.index != 0; }
};

// Ids of every kind, for a command that tells the kinds apart itself.
struct AnyKind {
  static bool takes(const doc::EntityId&) { return true; }
};

// Bodies found by the document's own finder, one that names none refused with `Hint` beside the one
// sentence for a missing body.
template <const MessageTemplate& Hint = unknown_body_held_hint>
struct NamedBodies : OfKind<doc::EntityKind::body> {
  static const doc::Body* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::BodyNumber>(id));
  }
  static Outcome unknown(std::string_view id) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message, Hint,
                                                     {{"id", id}}, {std::string(id)}));
  }
};

// The schema of an id member that is more than a described text (one that may be null, say).
struct IdSchema {
  json fragment;
};

// A member holding one id as text.
class IdArgument : public ArgumentField {
public:
  IdArgument(std::string name, std::string description, bool required = true)
      : ArgumentField(std::move(name), {{"type", "string"}, {"description", std::move(description)}}, required) {}
  IdArgument(std::string name, IdSchema schema, bool required = false)
      : ArgumentField(std::move(name), std::move(schema.fragment), required) {}

  // The member as given, whatever it holds; null when the arguments lack it.
  const json* find(const json& args) const { return given(args); }
  // The id as sent; empty when the arguments lack it or hold no text there.
  std::string text(const json& args) const {
    const json* value = given(args);
    return value ? id_text_of(*value) : std::string();
  }
  // The id as sent read as an id of any kind, for a command that answers some kinds apart.
  std::optional<doc::EntityId> any_id(const json& args) const { return doc::parse_entity_id(text(args)); }
};

// The refusal of a text that is no id of the kinds `Lookup` finds, in the lookup's own words, given
// the argument's name when its sentence names it; none when it leaves that to the finder.
template <typename Lookup>
std::optional<Outcome> refuse_malformed_id(std::string_view argument, const std::string& id) {
  if constexpr (IdWords<Lookup>) {
    if (std::optional<Outcome> refusal = read_sent_id<Lookup>(argument, id).refusal) return refusal;
  }
  if constexpr (requires { Lookup::malformed(id); }) return Lookup::malformed(id);
  return std::nullopt;
}

// The record a text names, or its refusal: what an id field resolves, and each entry of a list of
// ids. A text that is no id of the kind is refused before anything is looked up.
template <typename Record, typename Lookup = RecordLookup<Record>>
Found<Record> find_record(const doc::Document& document, const std::string& id, std::string_view argument = {}) {
  if (std::optional<Outcome> refusal = refuse_malformed_id<Lookup>(argument, id)) {
    return {.refusal = std::move(refusal), .text = id};
  }
  const Record* record = Lookup::find(document, id);
  if (!record) return {.refusal = Lookup::unknown(id), .text = id};
  return {.record = record, .text = id};
}

// `Lookup` is the kind's own unless a command words its refusals its own way.
template <typename Record, typename Lookup = RecordLookup<Record>>
class IdField : public IdArgument {
public:
  using IdArgument::IdArgument;

  Found<Record> resolve(const doc::Document& document, const json& args) const {
    return resolve_text(document, text(args));
  }

  // A text read elsewhere (the member's own value, a list's entry) resolved in this field's words.
  Found<Record> resolve_text(const doc::Document& document, const std::string& id) const {
    return find_record<Record, Lookup>(document, id, name());
  }
};

// An argument naming an entity by an id of the kinds `Words` takes, read once to a typed id; what
// it names is the command's to look up (a face of a body, any record that can be renamed).
template <IdKinds Words>
class EntityIdField : public IdArgument {
public:
  using IdArgument::IdArgument;

  SentId read(const json& args) const { return read_text(text(args)); }
  SentId read_text(std::string text) const { return read_sent_id<Words>(name(), std::move(text)); }
};

// A list field (`List`, with its own schema) whose entries are ids in the words of `Words`.
template <typename List, IdKinds Words>
class IdsField : public List {
public:
  using List::List;
  IdsField(List list) : List(std::move(list)) {}

  SentId read_entry(const json& entry) const { return read_entry(id_text_of(entry)); }
  SentId read_entry(std::string text) const { return read_sent_id<Words>(this->name(), std::move(text)); }
  // For words that also find the record an entry names.
  auto resolve_entry(const doc::Document& document, const std::string& text) const {
    using Record = std::remove_cv_t<std::remove_pointer_t<decltype(Words::find(document, text))>>;
    return find_record<Record, Words>(document, text, this->name());
  }
};

}  // namespace kelvo::bus
