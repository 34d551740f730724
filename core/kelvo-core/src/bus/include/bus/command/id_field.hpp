/*
 * Resolves an ID argument in two layers. IdField reads the text from the arguments and asks
 * RecordLookup, chosen at compile time by the record type, to find the record or word the refusal.
 * Kinds with their own document finders offer only find and unknown, while the drawing kinds also
 * offer malformed, which runs before the search. The drawing kinds share one lookup template and
 * differ in the finder and the DrawingIdWords table they pass to it. Nothing here keeps a
 * document, since each call is given one.
 */
#pragma once
// An argument naming one record of the open document by its id: the field writes the id's schema
// and resolves the text to the record, or to the refusal that names the id as sent and the query
// that lists the valid ones.
#include <optional>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/record_lookups.hpp"
#include "document/document.hpp"

namespace kelvo::doc {

// The drawing records and their finders (document/drawing_steps.hpp), declared here so that a
// command naming no drawing record does not compile against them.
struct Drawing;
// These types stay incomplete here, which is enough because the lookups below only pass pointers
// to them around. A command that reads a record's fields needs the full definition.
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
// The addresses of these finders are template arguments further down, so each must keep exactly
// this shape: document first, then the ID, returning a pointer to const. A finder with another
// signature would not match DrawingRecordLookup's Finder parameter.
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

// There is no malformed member here, so IdField goes straight to find. A text that is no ID at all
// therefore gets the same refusal as a well-formed ID that is not in the document.
template <>
struct RecordLookup<doc::ConstructionPoint> {
  static const doc::ConstructionPoint* find(const doc::Document& document, std::string_view id) {
    return document.find_point(id);
  }
  // Takes the ID as sent, so the refusal can be worded without the document or the failed lookup's
  // result.
  static Outcome unknown(std::string_view id) { return unknown_construction_point_refusal(id); }
};

template <>
struct RecordLookup<doc::ConstructionAxis> {
  static const doc::ConstructionAxis* find(const doc::Document& document, std::string_view id) {
    return document.find_axis(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_axis_refusal(id); }
};

template <>
struct RecordLookup<doc::ConstructionPlane> {
  static const doc::ConstructionPlane* find(const doc::Document& document, std::string_view id) {
    return document.find_plane(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_plane_refusal(id); }
};

// The specialisations written out like this one have a refusal function of their own, whereas
// those built on DocumentRecordLookup share unknown_record_refusal and tell it the kind.
template <>
struct RecordLookup<doc::CoordinateSystem> {
  static const doc::CoordinateSystem* find(const doc::Document& document, std::string_view id) {
    return document.find_coordinate_system(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_coordinate_system_refusal(id); }
};

template <>
struct RecordLookup<doc::Canvas> {
  static const doc::Canvas* find(const doc::Document& document, std::string_view id) { return document.find_canvas(id); }
  static Outcome unknown(std::string_view id) { return unknown_canvas_refusal(id); }
};

// The records found by the document's own finder and refused as every command that names them
// refuses them.
template <typename Record, doc::EntityKind Kind, const Record* (doc::Document::*Finder)(std::string_view) const>
struct DocumentRecordLookup {
  // Finder is a pointer to a const member function, so it is called through the document with
  // `.*`. The parentheses are needed because the call operator binds tighter than `.*`.
  static const Record* find(const doc::Document& document, std::string_view id) { return (document.*Finder)(id); }
  // Kind serves only to word the refusal and plays no part in the search. A specialisation that
  // paired the wrong Kind with its Finder would still find records, but would refuse with another
  // kind's words.
  static Outcome unknown(std::string_view id) { return unknown_record_refusal(Kind, id); }
};

// The empty body is enough, because the static find and unknown are inherited from the base.
// Adding a kind takes its record type, its EntityKind and a Document finder that returns a pointer
// to that same type.
template <>
struct RecordLookup<doc::ReferenceMesh>
    : DocumentRecordLookup<doc::ReferenceMesh, doc::EntityKind::reference_mesh, &doc::Document::find_reference_mesh> {};
template <>
struct RecordLookup<doc::Component>
    : DocumentRecordLookup<doc::Component, doc::EntityKind::component, &doc::Document::find_component> {};
template <>
struct RecordLookup<doc::RigidGroup>
    : DocumentRecordLookup<doc::RigidGroup, doc::EntityKind::rigid_group, &doc::Document::find_rigid_group> {};
template <>
struct RecordLookup<doc::ExplodeState>
    : DocumentRecordLookup<doc::ExplodeState, doc::EntityKind::explode_state, &doc::Document::find_explode_state> {};
template <>
struct RecordLookup<doc::SectionState>
    : DocumentRecordLookup<doc::SectionState, doc::EntityKind::section_state, &doc::Document::find_section_state> {};
template <>
struct RecordLookup<doc::Folder> : DocumentRecordLookup<doc::Folder, doc::EntityKind::folder, &doc::Document::find_folder> {};
template <>
struct RecordLookup<doc::NamedView>
    : DocumentRecordLookup<doc::NamedView, doc::EntityKind::named_view, &doc::Document::find_named_view> {};
template <>
struct RecordLookup<doc::TimelineGroup>
    : DocumentRecordLookup<doc::TimelineGroup, doc::EntityKind::timeline_group, &doc::Document::find_timeline_group> {};

// The drawing records, found anywhere in the document by their id alone. A text that is no id of
// the kind is refused first, in the words every drawing command uses for it, naming the text as
// an entity only when it is an id of another kind.
struct DrawingIdWords {
  // The kind an ID must parse to. It is compared before any search of the document.
  doc::EntityKind kind;
  // The placeholder in this message must be the name held in `key`, since that is the only
  // argument supplied when it is filled.
  MessageTemplate not_an_id;
  MessageTemplate not_an_id_hint;
  const char* key;  // the argument the not-an-id sentence names the text by
  // Always filled with an argument named "id", whatever `key` holds, so its placeholder must be
  // {id}.
  MessageTemplate unknown;
  MessageTemplate unknown_hint;
};

// Returns nullopt when the text is an ID of the wanted kind, which says nothing yet about whether
// the document holds such a record. With the drawing words, "dw:9" passes even if there is no such
// drawing, and "sh:1" is refused because it names a sheet.
inline std::optional<Outcome> refuse_no_drawing_id(const DrawingIdWords& words, std::string_view id) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (parsed && parsed->kind == words.kind) return std::nullopt;
  std::vector<std::string> entities;
  // Only a text that parsed is listed as an entity. Where a drawing is wanted, "sh:1" is refused
  // with itself in the list, while a text that does not parse is refused with an empty list.
  if (parsed) entities.emplace_back(id);
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, words.not_an_id, words.not_an_id_hint,
                                                   {{words.key, std::string(id)}}, std::move(entities)));
}

// Meant for an ID that has already passed refuse_no_drawing_id and was then not found. That is why
// the text goes into the entity list here without being parsed again.
inline Outcome refuse_unknown_drawing_id(const DrawingIdWords& words, std::string_view id) {
  return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, words.unknown, words.unknown_hint,
                                                   {{"id", std::string(id)}}, {std::string(id)}));
}

// Words is a reference parameter, so its argument must be an object with static storage, which the
// constants in drawing_id_words are. The table and the finder are both part of the type, and a
// mismatched pair would compile as long as the finder returns the right record.
template <typename Record, const DrawingIdWords& Words,
          const Record* (*Finder)(const doc::Document&, std::string_view)>
struct DrawingRecordLookup {
  static const Record* find(const doc::Document& document, std::string_view id) { return Finder(document, id); }
  // The presence of this member is what makes IdField check the text before searching. Renaming it
  // would silently drop that step, because IdField tests for it with a requires expression and
  // does not fail without it.
  static std::optional<Outcome> malformed(std::string_view id) { return refuse_no_drawing_id(Words, id); }
  static Outcome unknown(std::string_view id) { return refuse_unknown_drawing_id(Words, id); }
};

namespace drawing_id_words {

// These hints go with a text that is not an ID of the wanted kind, so each shows the form and an
// example. The hints for an unknown record, in the tables below, leave the form out and name the
// command that makes one.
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
// The prefix is "bt" for a BOM table, "bn" for a bend table and "tb" for a title block, which are
// easy to swap when editing these texts.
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

// With this table "bd:1" gives "bd:1" is not a drawing ID, since it parses to another kind. "dw:4"
// in a document without it gives No drawing dw:4 exists in this document.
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
// The one table whose first message has the placeholder {view}, so its key is "view" to match. Its
// unknown message still uses {id}, as refuse_unknown_drawing_id supplies no other name.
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
// The message IDs of the first pair belong to one family of drawing commands, while the unknown
// pair sits under "entity.", as in the other tables here.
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
// A BOM table's ID sent where a bend table is wanted, such as "bt:1", parses but has the wrong
// kind. It is refused with this table's first message and listed as an entity, and no bend table
// is searched for.
inline constexpr DrawingIdWords bend{
    doc::EntityKind::bend_table,
    {"drawing_bend_table.bend_table_id", "\"{id}\" is not a bend table ID."},
    {"drawing_bend_table.bend_table_id.hint", bend_hint},
    "id",
    {"entity.unknown_bend_table", "No bend table {id} exists in this document."},
    {"entity.unknown_bend_table.hint",
     "query.drawings lists every bend table this document holds, on the view it is drawn for; "
     "drawing.insert_bend_table makes one."}};
// One kind covers both datums and feature control frames, so a single table words the refusals for
// either.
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

// The explicit specialisations must come before anything instantiates the lookup for that record.
// The primary template is only declared, so a record type without a specialisation fails to
// compile instead of falling back to some default.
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
// The record, the words and the finder go by different names here, GdtSymbol, gdt and
// find_gdt_frame, but belong to the same kind.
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

// Exactly one of the two is set.
template <typename Record>
struct Found {
  // Points to the record returned by the finder and does not own it, so it is usable only while
  // the document keeps that record in place.
  const Record* record = nullptr;
  // Test this before using `record`, which stays null whenever a refusal is set.
  std::optional<Outcome> refusal;
};

// Holds only the argument's name and schema, so one field object can resolve against different
// documents and argument sets. Record must have a RecordLookup specialisation once resolve is
// used.
template <typename Record>
class IdField : public ArgumentField {
public:
  // The schema asks for a string and does not describe the ID's form, so a wrong prefix or an
  // unknown number is caught in resolve. The name, the description and `required` are handed to
  // ArgumentField.
  IdField(std::string name, std::string description, bool required = true)
      : ArgumentField(std::move(name), {{"type", "string"}, {"description", std::move(description)}}, required) {}

  // The id as sent; empty when the arguments lack it or hold no text there.
  std::string text(const json& args) const {
    // The pointer is tested before the type, so a missing argument and one of another type both
    // end as empty text, and the caller cannot tell them apart from the result.
    const json* value = given(args);
    return value && value->is_string() ? value->get<std::string>() : std::string();
  }

  // An omitted optional argument gets no special treatment: its empty text goes through the same
  // steps as any other. A command with an optional field should find out whether the argument was
  // given before calling this.
  Found<Record> resolve(const doc::Document& document, const json& args) const {
    // Kept in a local string because the lookups take a string_view, which must not outlive the
    // text it points to.
    const std::string id = text(args);
    Found<Record> found;
    // A kind whose lookup words a text that is no id of it apart refuses that first.
    if constexpr (requires { RecordLookup<Record>::malformed(id); }) {
      // Compiled only for kinds whose lookup has malformed. Returning early keeps a wrong-kind ID
      // from reaching find and being reported as a missing record.
      found.refusal = RecordLookup<Record>::malformed(id);
      if (found.refusal) return found;
    }
    // For "dw:7" in a document that holds only "dw:1", the check above passes, find returns null
    // and the refusal comes from unknown. For "dw:1" the record is set and the refusal stays
    // empty.
    found.record = RecordLookup<Record>::find(document, id);
    // Filling the refusal exactly when the record is null is what keeps the two members of Found
    // exclusive.
    if (!found.record) found.refusal = RecordLookup<Record>::unknown(id);
    return found;
  }
};

}  // namespace kelvo::bus
