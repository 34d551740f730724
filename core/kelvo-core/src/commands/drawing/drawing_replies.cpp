/*
 * Turns what the drawing library answers into the replies and errors the drawing commands share,
 * and holds the words for an id left out. A handler usually starts with named() from the header,
 * which takes its sentence from the missing_id specialisations here, and then runs its edit. A
 * refused edit goes through drawing_refusal_outcome and a finished one through drawing_changed,
 * which adds the event. In between, the add_ functions write findings into the reply, each key
 * only when there is something to report. The only state is constant wording, which missing_id
 * hands out by reference.
 */
#include "drawing_replies.hpp"

#include "bus/command/document_slot.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/view_scale.hpp"

namespace kelvo::bus {
namespace drawing_replies_detail {

// Shared by two sentences: the one for a drawing to delete and missing_ids::drawing_for_sheet
// further down. A change of wording reaches both.
constexpr std::string_view drawing_hint =
    "A drawing is \"dw:<n>\", e.g. \"dw:1\". query.drawings lists every one this document holds, and drawing.create "
    "makes one.";
constexpr std::string_view sheet_hint =
    "A sheet is \"sh:<n>\", e.g. \"sh:1\". query.drawings lists every sheet this document holds, on the drawing that "
    "owns it.";
constexpr std::string_view view_hint =
    "A view is \"vw:<n>\", e.g. \"vw:1\". query.drawings lists every view this document holds, on the sheet it is "
    "placed on.";
constexpr std::string_view dimension_hint =
    "A dimension is \"dm:<n>\", e.g. \"dm:1\". query.drawings lists every dimension this document holds, on the view "
    "it is drawn on.";

// Each MissingId pairs a message with a hint, and each text has its own key, the hint's being the
// message's key with ".hint" added. Keep that pattern when adding one. This one speaks of
// deleting, so a command that does something else with a drawing passes named() its own MissingId.
const MissingId drawing_to_delete{
    {"drawing_refusal.drawing_required_name_drawing", "`drawing` is required - name the drawing to delete."},
    {"drawing_refusal.drawing_required_name_drawing.hint", drawing_hint}};
const MissingId sheet{{"drawing_refusal.sheet_required_name_sheet", "`sheet` is required - name the sheet to act on."},
                      {"drawing_refusal.sheet_required_name_sheet.hint", sheet_hint}};
const MissingId view{{"drawing_refusal.view_required_name_view", "`view` is required - name the view to act on."},
                     {"drawing_refusal.view_required_name_view.hint", view_hint}};
const MissingId dimension{
    {"drawing_dimension.dimension_required_name_dimension", "`dimension` is required - name the dimension to act on."},
    {"drawing_dimension.dimension_required_name_dimension.hint", dimension_hint}};
const MissingId bom{{"drawing_bom.bom_required_name_bom", "`bom` is required - name the BOM table to act on."},
                    {"drawing_bom.bom_required_name_bom.hint", drawing_id_words::bom_hint}};
// The text in backquotes is the argument's name as the command declares it, not the kind of
// record: `table` for a revision table, `block` for a title block.
const MissingId revision{{"drawing_revision_table.table_required_name_revision",
                          "`table` is required - name the revision table to act on."},
                         {"drawing_revision_table.table_required_name_revision.hint", drawing_id_words::revision_hint}};
const MissingId title_block{
    {"drawing_title_block.block_required_name_title", "`block` is required - name the title block to act on."},
    {"drawing_title_block.block_required_name_title.hint", drawing_id_words::title_block_hint}};
const MissingId bend{
    {"drawing_bend_table.bendtable_required_name_bend", "`bendTable` is required - name the bend table to act on."},
    {"drawing_bend_table.bendtable_required_name_bend.hint", drawing_id_words::bend_hint}};
const MissingId gdt{{"drawing_gdt.gdt_required_name_datum",
                     "`gdt` is required - name the datum or feature control frame to act on."},
                    {"drawing_gdt.gdt_required_name_datum.hint", drawing_id_words::gdt_hint}};
const MissingId hole{
    {"drawing_hole_table.holetable_required_name_hole", "`holeTable` is required - name the hole table to act on."},
    {"drawing_hole_table.holetable_required_name_hole.hint", drawing_id_words::hole_hint}};
const MissingId annotation{
    {"drawing_annotation.annotation_required_name_annotation",
     "`annotation` is required - name the annotation to act on."},
    {"drawing_annotation.annotation_required_name_annotation.hint", drawing_id_words::annotation_hint}};

}  // namespace drawing_replies_detail

namespace missing_ids {
// A const at namespace scope is private to its file by default. The extern declarations in
// drawing_replies.hpp are what let other files link to these two, so that header has to be
// included ahead of them. The "_2" in the key keeps this sentence apart from the one about
// deleting a drawing.
const MissingId drawing_for_sheet{
    {"drawing_refusal.drawing_required_name_drawing_2", "`drawing` is required - name the drawing to add the sheet to."},
    {"drawing_refusal.drawing_required_name_drawing_2.hint", drawing_replies_detail::drawing_hint}};
// Carries its own hint instead of sheet_hint, because a caller about to place a view may have no
// sheet yet and is told which command makes one.
const MissingId sheet_for_view{
    {"drawing_view.sheet_required_name_sheet", "`sheet` is required - name the sheet to place the view on."},
    {"drawing_view.sheet_required_name_sheet.hint",
     "A sheet is \"sh:<n>\", e.g. \"sh:1\". query.drawings lists every sheet this document holds, and "
     "drawing.add_sheet makes one."}};
}  // namespace missing_ids

// The primary template in the header has no body, so named() on a record kind without a
// specialisation compiles and then fails to link. A new kind needs its declaration there and its
// definition here.
template <>
const MissingId& missing_id<doc::Drawing>() {
  return drawing_replies_detail::drawing_to_delete;
}
template <>
const MissingId& missing_id<doc::Sheet>() {
  return drawing_replies_detail::sheet;
}
template <>
const MissingId& missing_id<doc::View>() {
  return drawing_replies_detail::view;
}
template <>
const MissingId& missing_id<doc::DrawingDimension>() {
  return drawing_replies_detail::dimension;
}
template <>
const MissingId& missing_id<doc::BomTable>() {
  return drawing_replies_detail::bom;
}
template <>
const MissingId& missing_id<doc::RevisionTable>() {
  return drawing_replies_detail::revision;
}
template <>
const MissingId& missing_id<doc::TitleBlock>() {
  return drawing_replies_detail::title_block;
}
template <>
const MissingId& missing_id<doc::BendTable>() {
  return drawing_replies_detail::bend;
}
template <>
const MissingId& missing_id<doc::GdtSymbol>() {
  return drawing_replies_detail::gdt;
}
template <>
const MissingId& missing_id<doc::HoleTable>() {
  return drawing_replies_detail::hole;
}
template <>
const MissingId& missing_id<doc::Annotation>() {
  return drawing_replies_detail::annotation;
}

// Passes on the library's code, message, hint and entities as they are; only the message's
// arguments are changed, into JSON.
Outcome drawing_refusal_outcome(const drawing::DrawingRefusal& refusal) {
  return Outcome::failure(make_error_with_entities(refusal.code, refusal.message, refusal.hint,
                                                   message_arguments_json(refusal.args), refusal.entities));
}

Outcome drawing_changed(json result, doc::DrawingNumber drawing) {
  // The drawingId key is there either way: drawing number 3 gives "dw:3", and a number that tests
  // false gives null, so a listener must be ready for null.
  return Outcome::success(std::move(result),
                          {Event{"drawing.changed", {{"drawingId", drawing ? json(doc::id_text(drawing)) : json()}}}});
}

json sheet_item_json(const drawing::SheetItem& item) { return {{"id", item.id()}, {"name", item.name}}; }

json off_sheet_json(const drawing::OffSheet& off) {
  json row = sheet_item_json(off.item);
  // The four pairs must have one type for the list to compile. std::pair deduces from values taken
  // by copy, so "left" and "bottom", arrays of different lengths, both become const char*.
  for (const auto& [edge, past] : {std::pair{"left", off.past.left}, std::pair{"right", off.past.right},
                                   std::pair{"bottom", off.past.bottom}, std::pair{"top", off.past.top}}) {
    // An edge that is only touched counts as not crossed. An item 4.5 past the left edge and 0
    // past the others gets "left": 4.5 and no other edge key.
    if (past > 0.0) row[edge] = past;
  }
  return row;
}

void add_overlaps(json& result, const std::vector<drawing::SheetItem>& overlaps) {
  // Returns before the key is made, so a caller tells "covers nothing" by the absence of
  // `overlaps`, not by an empty list.
  if (overlaps.empty()) return;
  json list = json::array();
  for (const drawing::SheetItem& item : overlaps) list.push_back(sheet_item_json(item));
  result["overlaps"] = std::move(list);
}

void add_off_sheet(json& result, const std::vector<drawing::OffSheet>& off_sheet) {
  if (off_sheet.empty()) return;
  json list = json::array();
  for (const drawing::OffSheet& off : off_sheet) list.push_back(off_sheet_json(off));
  result["offSheet"] = std::move(list);
}

// The two findings are independent: fitsAtScale can be written when nothing moved, and the other
// way round.
void add_layout_findings(json& result, const std::vector<drawing::SheetItem>& moved,
                         const std::optional<double>& fits_at_scale) {
  if (!moved.empty()) {
    json list = json::array();
    for (const drawing::SheetItem& item : moved) list.push_back(sheet_item_json(item));
    result["moved"] = std::move(list);
  }
  // Tests whether a scale is present, not its value.
  if (fits_at_scale) result["fitsAtScale"] = *fits_at_scale;
}

// Takes the record by value and returns it, so the caller's copy keeps its stored form; any
// `view`, `sheet` or `drawing` already in it is overwritten.
json with_holders(json record, const doc::Document& document, const doc::View* view) {
  const auto id_or_null = [](const auto* record) { return record ? json(doc::id_of(*record)) : json(nullptr); };
  record["view"] = id_or_null(view);
  // Without a view there is nothing to look up, and id_of(*view) would follow a null pointer, so
  // the view is tested first here and for the drawing. A view that is on no sheet still gives
  // null, through id_or_null.
  record["sheet"] = view ? id_or_null(doc::find_sheet_of_view(document, doc::id_of(*view))) : json(nullptr);
  record["drawing"] = view ? id_or_null(doc::find_drawing_of_view(document, doc::id_of(*view))) : json(nullptr);
  return record;
}

SchemaField drawing_group_field() { return SchemaField("group", group_schema()); }

// Keeps three cases apart: nothing usable sent gives no value, a number with a fraction part gives
// 0, and an integer is read as it stands. So 3 gives 3, "3" gives no value and 2.0 gives 0.
std::optional<std::int64_t> WholeNumberField::find_whole(const json& args) const {
  const json* value = given(args);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // The test is on how the number was written, not on whether it is whole, and has to come before
  // find(). Answering 0 instead of no value keeps a badly written number from passing as an
  // argument left out.
  if (value->is_number_float()) return 0;
  return find(args);
}

ChoiceField<drawing::SheetOrientation> sheet_orientation_field(std::string description) {
  return {"orientation",
          std::move(description),
          {{"landscape", drawing::SheetOrientation::landscape}, {"portrait", drawing::SheetOrientation::portrait}}};
}

// The upper bound is the library's own constant, so the schema follows when that limit changes.
// Zero itself is refused, as the minimum is exclusive.
NumberField sheet_scale_field(std::string description) {
  return {"scale",
          {{"type", "number"},
           {"exclusiveMinimum", 0},
           {"maximum", drawing::kMaxDrawingScale},
           {"description", std::move(description)}},
          false};
}

drawing::SheetSize sheet_size(const SheetSizeFields& fields, const json& args) {
  // The values are matched to SheetSize by position, so width and height must keep this order;
  // swapped, they would still compile. fields.scale is not part of the size, and the caller has to
  // read it itself.
  return {fields.size.find(args), fields.width.find(args), fields.height.find(args), fields.orientation.find(args)};
}

}  // namespace kelvo::bus
