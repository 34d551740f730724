#pragma once
// What every drawing command answers: the library's refusal unchanged, or the reply with the one
// drawing.changed event naming the drawing concerned. And the fields they share.
#include <cstdint>
#include <optional>
#include <string_view>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "document/record_numbers.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"

namespace kelvo::bus {

Outcome drawing_refusal_outcome(const drawing::DrawingRefusal& refusal);
// The reply with the one drawing.changed event naming the drawing (null when none holds the change).
Outcome drawing_changed(json result, doc::DrawingNumber drawing);
// A drawn record's stored form with `view`, `sheet` and `drawing` set to the ids of the view that
// holds it and of that view's sheet and drawing, each null when there is none.
json with_holders(json record, const doc::Document& document, const doc::View* view);

// `overlaps`, what a record placed covers: each item's id and name. Left out when it covers
// nothing, so a reply placed clear reads as it always did.
void add_overlaps(json& result, const std::vector<drawing::SheetItem>& overlaps);
// `offSheet`, each item that reaches past the page: its id and name and how many millimetres it
// reaches past each edge it crosses (left, right, bottom, top). Left out when all is on the page.
void add_off_sheet(json& result, const std::vector<drawing::OffSheet>& off_sheet);
// `moved`, the items a default placement moved to make room for the one placed (each id and name),
// and `fitsAtScale`, the largest standard scale at which they would all stand clear where they do
// not: each left out when there is none.
void add_layout_findings(json& result, const std::vector<drawing::SheetItem>& moved,
                         const std::optional<double>& fits_at_scale);
// Both lists, from anything placed that found them (its `overlaps` and `off_sheet`), and what a
// default placement moved with what would hold it.
template <typename Found>
void add_sheet_findings(json& result, const Found& found) {
  add_overlaps(result, found.overlaps);
  add_off_sheet(result, found.off_sheet);
  add_layout_findings(result, found.moved, found.fits_at_scale);
}
// One item of those lists.
json sheet_item_json(const drawing::SheetItem& item);
json off_sheet_json(const drawing::OffSheet& off);
// What the summary of every command that places or moves something on a sheet says of the two.
inline constexpr std::string_view placement_report =
    "The reply's overlaps names what the item prints over - each item's id and name - and offSheet each item that "
    "reaches past the page, with how many millimetres past its left, right, bottom or top edge; neither is there "
    "where it stands clear and on the page. ";
// What the summary of every command that lays an item out by default adds.
inline constexpr std::string_view layout_report =
    "Left without a place, items placed by default before it may move to make room (never one whose place was "
    "given): moved names them, and where the sheet cannot hold them all clear at its scale, fitsAtScale names the "
    "largest standard scale at which it would - a hint; nothing is rescaled. ";

SchemaField drawing_group_field();

// A required id left out, which only a caller that skips the schema (a test, another command
// running this one) can send: the sentence it is told.
struct MissingId {
  MessageTemplate message;
  MessageTemplate hint;
};
// The words for each kind where the command only acts on what it names.
template <typename Record>
const MissingId& missing_id();
template <>
const MissingId& missing_id<doc::Drawing>();
template <>
const MissingId& missing_id<doc::Sheet>();
template <>
const MissingId& missing_id<doc::View>();
template <>
const MissingId& missing_id<doc::DrawingDimension>();
template <>
const MissingId& missing_id<doc::BomTable>();
template <>
const MissingId& missing_id<doc::RevisionTable>();
template <>
const MissingId& missing_id<doc::TitleBlock>();
template <>
const MissingId& missing_id<doc::BendTable>();
template <>
const MissingId& missing_id<doc::GdtSymbol>();
template <>
const MissingId& missing_id<doc::HoleTable>();
template <>
const MissingId& missing_id<doc::Annotation>();

// The record an id field names; the refusal when it names none.
template <typename Record>
struct Named {
  const Record* record = nullptr;
  std::optional<Outcome> refusal;
};
template <typename Record>
Named<Record> named(const IdField<Record>& field, const doc::Document& document, const json& args,
                    const MissingId& missing = missing_id<Record>()) {
  if (!field.present(args)) {
    return {nullptr, Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, missing.message,
                                                               missing.hint, json::object(), {}))};
  }
  Found<Record> found = field.resolve(document, args);
  return {found.record, std::move(found.refusal)};
}

namespace missing_ids {
extern const MissingId drawing_for_sheet;  // drawing.add_sheet's
extern const MissingId sheet_for_view;     // the commands that place a view on a sheet
}  // namespace missing_ids

// An integer argument that tells a JSON integer from a number written with a fraction part, which
// the schema lets through as an integer but which names no place: 2.0 reads as 0.
class WholeNumberField : public IntegerField {
public:
  using IntegerField::IntegerField;

  std::optional<std::int64_t> find_whole(const json& args) const;
};

// The size and scale arguments of a new sheet and of a changed one, whose descriptions differ.
struct SheetSizeFields {
  TextField size;
  NumberField width;
  NumberField height;
  ChoiceField<drawing::SheetOrientation> orientation;
  NumberField scale;
};
ChoiceField<drawing::SheetOrientation> sheet_orientation_field(std::string description);
// A sheet's `scale`: a number above zero and at most the largest scale a sheet prints.
NumberField sheet_scale_field(std::string description);
drawing::SheetSize sheet_size(const SheetSizeFields& fields, const json& args);

}  // namespace kelvo::bus
