/*
 * Reads the arguments of drawing commands out of JSON and answers with either a usable value or a
 * refusal that says what to send instead. Arguments that name an entity share one path: an
 * EntityReader supplies the argument name, the expected kind and the sentences, and resolve_entity
 * parses the id and looks its record up in the document. Scale and sheet size have readers of
 * their own, since they check numbers and not records. The document is only read, and results
 * report problems through their refusal member, so a caller has to look at that before using the
 * rest.
 */
#include "drawing/drawing_arguments.hpp"

#include <cmath>
#include <string_view>

#include "catalog/sheet_sizes.hpp"
#include "document/drawing_steps.hpp"
#include "argument_members.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {
namespace drawing_arguments_detail {

using Template = MessageTemplate;

// One text serves the missing-argument hints for adding a sheet and for deleting a drawing, so an
// edit here changes both.
constexpr std::string_view drawing_hint_text =
    "A drawing is \"dw:<n>\", e.g. \"dw:1\". query.drawings lists every one this document holds, and "
    "drawing.create makes one.";
constexpr Template add_sheet_drawing_missing{
    "drawing_refusal.drawing_required_name_drawing_2",
    "`drawing` is required - name the drawing to add the sheet to."};
constexpr Template add_sheet_drawing_missing_hint{"drawing_refusal.drawing_required_name_drawing_2.hint",
                                                  drawing_hint_text};
constexpr Template delete_drawing_missing{"drawing_refusal.drawing_required_name_drawing",
                                          "`drawing` is required - name the drawing to delete."};
constexpr Template delete_drawing_missing_hint{"drawing_refusal.drawing_required_name_drawing.hint",
                                               drawing_hint_text};
constexpr Template not_drawing_id{"drawing_refusal.not_drawing_id", "\"{id}\" is not a drawing ID."};
constexpr Template not_drawing_id_hint{
    "drawing_refusal.not_drawing_id.hint",
    "A drawing is \"dw:<n>\", e.g. \"dw:1\". query.drawings lists every one this document holds."};
constexpr Template unknown_drawing{"entity.unknown_drawing", "No drawing {id} exists in this document."};
constexpr Template unknown_drawing_hint{
    "entity.unknown_drawing.hint", "query.drawings lists every one this document holds; drawing.create makes one."};

// Shared by the missing and the malformed case, because the remedy is the same in both: learn the
// form of the id and where to find one.
constexpr std::string_view sheet_hint_text =
    "A sheet is \"sh:<n>\", e.g. \"sh:1\". query.drawings lists every sheet this document holds, on the drawing "
    "that owns it.";
constexpr Template sheet_missing{"drawing_refusal.sheet_required_name_sheet",
                                 "`sheet` is required - name the sheet to act on."};
constexpr Template sheet_missing_hint{"drawing_refusal.sheet_required_name_sheet.hint", sheet_hint_text};
constexpr Template not_sheet_id{"drawing_refusal.not_sheet_id", "\"{id}\" is not a sheet ID."};
constexpr Template not_sheet_id_hint{"drawing_refusal.not_sheet_id.hint", sheet_hint_text};
constexpr Template unknown_sheet{"entity.unknown_sheet", "No sheet {id} exists in this document."};
constexpr Template unknown_sheet_hint{
    "entity.unknown_sheet.hint",
    "query.drawings lists every sheet this document holds, on the drawing that owns it; drawing.add_sheet makes one."};

constexpr std::string_view view_hint_text =
    "A view is \"vw:<n>\", e.g. \"vw:1\". query.drawings lists every view this document holds, on the sheet it "
    "is placed on.";
constexpr Template view_missing{"drawing_refusal.view_required_name_view",
                                "`view` is required - name the view to act on."};
constexpr Template view_missing_hint{"drawing_refusal.view_required_name_view.hint", view_hint_text};
// The placeholder is {view} here, where the other readers use {id}. The view reader passes that
// name as its not_an_id_key, and the two have to stay equal for the text to be filled.
constexpr Template not_view_id{"drawing_refusal.view_id", "\"{view}\" is not a view ID."};
constexpr Template not_view_id_hint{"drawing_refusal.view_id.hint", view_hint_text};
constexpr Template unknown_view{"entity.unknown_view", "No view {id} exists in this document."};
constexpr Template unknown_view_hint{
    "entity.unknown_view.hint",
    "query.drawings lists every view this document holds, on the sheet it is placed on; drawing.place_view makes "
    "one."};

constexpr std::string_view dimension_hint_text =
    "A dimension is \"dm:<n>\", e.g. \"dm:1\". query.drawings lists every dimension this document holds, on the "
    "view it is drawn on.";
constexpr Template dimension_missing{"drawing_dimension.dimension_required_name_dimension",
                                     "`dimension` is required - name the dimension to act on."};
constexpr Template dimension_missing_hint{"drawing_dimension.dimension_required_name_dimension.hint",
                                          dimension_hint_text};
constexpr Template not_dimension_id{"drawing_dimension.dimension_id", "\"{id}\" is not a dimension ID."};
constexpr Template not_dimension_id_hint{"drawing_dimension.dimension_id.hint", dimension_hint_text};
constexpr Template unknown_dimension{"entity.unknown_dimension", "No dimension {id} exists in this document."};
constexpr Template unknown_dimension_hint{
    "entity.unknown_dimension.hint",
    "query.drawings lists every dimension this document holds, on the view it is drawn on; drawing.add_dimension "
    "makes one."};

// A scale of the wrong JSON type and a scale out of range have separate messages, so the caller
// learns which of the two to correct.
constexpr Template scale_not_number{"drawing_refusal.scale_number", "`scale` is not a number."};
constexpr Template scale_not_number_hint{
    "drawing_refusal.scale_number.hint",
    "Send one number: the drawn length over the model length. 1 is full size, 0.5 is 1:2, 2 is 2:1."};
constexpr Template scale_not_positive{"drawing_refusal.scale_greater_zero", "`scale` is not greater than zero."};
constexpr Template scale_not_positive_hint{
    "drawing_refusal.scale_greater_zero.hint",
    "A scale is a positive number - the drawn length over the model length. A zero or a negative one would draw "
    "nothing; 1 is full size."};

constexpr Template size_and_lengths{"drawing_refusal.size_width_height_both",
                                    "`size` and `width`/`height` both name this sheet's size."};
constexpr Template size_and_lengths_hint{
    "drawing_refusal.size_width_height_both.hint",
    "Send one or the other: a query.sheet_sizes row id like \"iso-a3\", or the two lengths in millimetres. A sheet "
    "stores the two lengths either way, so there is nothing a size id can say that the numbers cannot."};
// {key} is the length that did arrive: width sent alone reads "`width` was sent without the other
// one."
constexpr Template half_size{"drawing_refusal.sheet_size_half", "`{key}` was sent without the other one."};
constexpr Template half_size_hint{
    "drawing_refusal.sheet_size_half.hint",
    "A custom sheet size is both lengths in millimetres - send width and height together, or send a size id from "
    "query.sheet_sizes instead."};
constexpr Template unknown_size{"drawing_refusal.sheet_size_build_knows",
                                "\"{wanted}\" is not a sheet size this build knows."};
constexpr Template unknown_size_hint{
    "drawing_refusal.sheet_size_build_knows.hint",
    "query.sheet_sizes lists every one, by id - \"iso-a4\" through \"iso-a0\" and \"ansi-a\" through \"ansi-e\". "
    "For a size that is not there, send width and height in millimetres instead."};
constexpr Template lengths_not_numbers{"drawing_refusal.width_height_must_both",
                                       "`width` and `height` must both be numbers."};
constexpr Template lengths_not_numbers_hint{"drawing_refusal.width_height_must_both.hint",
                                            "Send the two lengths in millimetres, e.g. 297 and 210."};
constexpr Template lengths_not_positive{"drawing_refusal.width_height_must_both_2",
                                        "`width` and `height` must both be greater than zero."};
constexpr Template lengths_not_positive_hint{
    "drawing_refusal.width_height_must_both_2.hint",
    "A sheet is a page with two positive lengths in millimetres. There is no way to say \"no size\": remove the "
    "sheet instead, with drawing.remove_sheet."};
// The limit is written out in the sentence and not passed as an argument, so it has to be changed
// together with max_sheet_edge.
constexpr Template edge_too_long{"drawing_refusal.sheet_edge_most_mm", "A sheet edge is at most 10000 mm."};
constexpr Template edge_too_long_hint{
    "drawing_refusal.sheet_edge_most_mm.hint",
    "That is past every plotter roll, so a larger number is almost always metres or thousandths typed into a "
    "millimetre column - A0 is 1189 mm and ANSI E is 1117.6."};
constexpr Template bad_orientation{"drawing_refusal.sheet_orientation", "\"{text}\" is not a sheet orientation."};
constexpr Template bad_orientation_hint{
    "drawing_refusal.sheet_orientation.hint",
    "Send \"landscape\" or \"portrait\". A sheet stores two lengths rather than an orientation, so this decides "
    "which of them is the width."};

// The longest sheet edge a sheet may have, millimetres.
constexpr double max_sheet_edge = 10000.0;

// Gathers the parts of a refusal in one call. `args` fills the placeholders of the templates,
// while `entities` lists the ids the refusal is about; both may be left empty.
DrawingRefusal refusal(ErrorCode code, const Template& message, const Template& hint, MessageArgs args = {},
                       std::vector<std::string> entities = {}) {
  return {code, message, hint, std::move(args), std::move(entities)};
}

// What one entity reader says, and how it finds its record.
struct EntityReader {
  // The JSON member to look up. The missing sentence spells the same name out in its own text, so
  // renaming the argument means editing both.
  const char* argument;
  // An id of another kind is refused even though it parses correctly.
  doc::EntityKind kind;
  Template missing;
  Template missing_hint;
  Template not_an_id;
  Template not_an_id_hint;
  // Names the placeholder in not_an_id that receives the text the caller sent.
  const char* not_an_id_key;
  // Filled under the fixed key `id`, so this sentence has to use {id} whatever not_an_id_key says.
  Template unknown;
  Template unknown_hint;
};

// Takes the argument through three tests in order: present, an id of the right kind, and held by
// the document. The first failure returns with its refusal and leaves number and id unset. `find`
// receives the id text and must return a pointer to a record, null when there is none; the record
// needs a `number` and has to be accepted by doc::id_of.
template <typename Find>
ResolvedEntity resolve_entity(const EntityReader& reader, const json& args, Find find) {
  ResolvedEntity resolved;
  const json* member = argument_member(args, reader.argument);
  if (member == nullptr) {
    resolved.refusal = refusal(ErrorCode::invalid_argument, reader.missing, reader.missing_hint);
    return resolved;
  }
  const std::string text = text_of(*member);
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  // A malformed id and a well-formed id of the wrong kind share one refusal. The parse result is
  // tested first because the kind can be read only from a successful parse.
  if (!parsed || parsed->kind != reader.kind) {
    std::vector<std::string> entities;
    // Text that parsed is a real id form, so it is listed as an entity: "sh:1" sent as a drawing
    // is listed, while "foo" is merely quoted in the message.
    if (parsed) entities.push_back(text);
    resolved.refusal = refusal(ErrorCode::invalid_argument, reader.not_an_id, reader.not_an_id_hint,
                               {{reader.not_an_id_key, text}}, std::move(entities));
    return resolved;
  }
  // The deduced pointer type lets this one body serve sheets, views, tables and the other records
  // alike.
  const auto* record = find(text);
  // The id is well formed but names nothing in this document, which is why the code is
  // unknown_entity here and invalid_argument in the two cases above.
  if (record == nullptr) {
    resolved.refusal = refusal(ErrorCode::unknown_entity, reader.unknown, reader.unknown_hint, {{"id", text}}, {text});
    return resolved;
  }
  resolved.number = record->number;
  // The id is made from the record found and not copied from the argument, so callers carry on
  // with the document's own form of it.
  resolved.id = doc::id_of(*record);
  return resolved;
}

// The drawing reader is put together per call because its missing sentence depends on the command,
// while the other sentences stay the same.
EntityReader drawing_reader(const Template& missing, const Template& missing_hint) {
  return {"drawing",      doc::EntityKind::drawing, missing, missing_hint, not_drawing_id, not_drawing_id_hint,
          "id",           unknown_drawing,          unknown_drawing_hint};
}

}  // namespace drawing_arguments_detail

using namespace drawing_arguments_detail;

// Used where a sheet is to be added: a missing argument is answered with a sentence about adding a
// sheet, so a command with another purpose needs its own wording.
ResolvedEntity resolve_drawing_argument(const doc::Document& document, const json& args) {
  return resolve_entity(drawing_reader(add_sheet_drawing_missing, add_sheet_drawing_missing_hint), args,
                        [&](std::string_view id) { return doc::find_drawing(document, id); });
}

// Finds a drawing in the same way as resolve_drawing_argument and differs from it in the
// missing-argument sentence alone.
ResolvedEntity resolve_drawing_to_delete(const doc::Document& document, const json& args) {
  return resolve_entity(drawing_reader(delete_drawing_missing, delete_drawing_missing_hint), args,
                        [&](std::string_view id) { return doc::find_drawing(document, id); });
}

ResolvedEntity resolve_sheet_argument(const doc::Document& document, const json& args) {
  // The reader does not depend on the call, so it is built once, on first use, and shared
  // afterwards. C++ makes that first initialisation safe between threads.
  static const EntityReader reader{"sheet",         doc::EntityKind::sheet, sheet_missing, sheet_missing_hint,
                                   not_sheet_id,    not_sheet_id_hint,      "id",          unknown_sheet,
                                   unknown_sheet_hint};
  return resolve_entity(reader, args, [&](std::string_view id) { return doc::find_sheet(document, id); });
}

ResolvedEntity resolve_view_argument(const doc::Document& document, const json& args) {
  // "view" appears twice with different jobs: first as the JSON member to read, later as the
  // placeholder key of the not-an-ID message.
  static const EntityReader reader{"view",        doc::EntityKind::drawing_view, view_missing, view_missing_hint,
                                   not_view_id,   not_view_id_hint,              "view",       unknown_view,
                                   unknown_view_hint};
  return resolve_entity(reader, args, [&](std::string_view id) { return doc::find_drawing_view(document, id); });
}

ResolvedEntity resolve_dimension_argument(const doc::Document& document, const json& args) {
  static const EntityReader reader{"dimension",       doc::EntityKind::dimension, dimension_missing,
                                   dimension_missing_hint, not_dimension_id,   not_dimension_id_hint,
                                   "id",              unknown_dimension,          unknown_dimension_hint};
  // The lambda holds the document by reference, which is sound because resolve_entity calls it
  // before returning and does not keep it.
  return resolve_entity(reader, args, [&](std::string_view id) { return doc::find_drawing_dimension(document, id); });
}

// Leaving the scale out gives neither a value nor a refusal. Callers have to test `given` and not
// the number, since absence is a valid answer here.
NumberArgument read_scale_argument(const json& args) {
  NumberArgument read;
  const json* member = argument_member(args, "scale");
  if (member == nullptr) return read;
  // The type is tested before the conversion, so a scale sent as the string "0.5" is refused and
  // not converted.
  if (!member->is_number()) {
    read.refusal = refusal(ErrorCode::invalid_argument, scale_not_number, scale_not_number_hint);
    return read;
  }
  const double value = member->get<double>();
  // The negated comparison is also true for NaN, which a plain value <= 0.0 would let through;
  // infinity is caught by the second test.
  if (!(value > 0.0) || !std::isfinite(value)) {
    read.refusal = refusal(ErrorCode::invalid_argument, scale_not_positive, scale_not_positive_hint);
    return read;
  }
  read.given = true;
  read.value = value;
  return read;
}

// Works out the sheet's new width and height from a catalogue id, a pair of lengths, an
// orientation, or an orientation with either of the first two. The size is handled as a long edge,
// a short edge and a landscape flag, and is turned back into width and height at the end. What the
// caller leaves out is taken from the current sheet.
SheetSizeArguments read_sheet_size_arguments(const json& args, double current_width, double current_height) {
  SheetSizeArguments read;
  const json* size = argument_member(args, "size");
  const json* width = argument_member(args, "width");
  const json* height = argument_member(args, "height");
  const json* orientation = argument_member(args, "orientation");
  // Writes the refusal into the shared result and returns a copy of it. Width, height and
  // `changed` are assigned after the last check, so a refused result does not carry a new size.
  const auto refuse = [&read](const Template& message, const Template& hint, MessageArgs message_args = {}) {
    read.refusal = refusal(ErrorCode::invalid_argument, message, hint, std::move(message_args));
    return read;
  };
  if (size && (width || height)) return refuse(size_and_lengths, size_and_lengths_hint);
  // Comparing the two presence tests with != is true when exactly one length was sent. Past this
  // point a width implies a height, and the code below relies on that when it reads both.
  if (!size && (width != nullptr) != (height != nullptr)) {
    return refuse(half_size, half_size_hint, {{"key", width ? "width" : "height"}});
  }

  // Starting from the current sheet lets an orientation work alone: 297 by 210 with portrait
  // becomes 210 by 297. A square sheet counts as landscape.
  double long_edge = std::max(current_width, current_height);
  double short_edge = std::min(current_width, current_height);
  bool landscape = current_width >= current_height;
  if (size) {
    const std::string wanted = text_of(*size);
    const catalog::SheetSizeRow* row = nullptr;
    // The id has to equal the catalogue's exactly. `row` is used after the loop, so it depends on
    // the catalogue's rows outliving the iteration.
    for (const catalog::SheetSizeRow& candidate : catalog::sheet_sizes()) {
      if (candidate.id == wanted) {
        row = &candidate;
        break;
      }
    }
    if (row == nullptr) return refuse(unknown_size, unknown_size_hint, {{"wanted", wanted}});
    // A catalogue row gives edges and no orientation, so the sheet keeps the one it had: a
    // portrait sheet given a row with edges 297 and 420 becomes 297 wide and 420 high.
    short_edge = row->shortEdge;
    long_edge = row->longEdge;
  } else if (width) {
    // Testing `width` alone in the branch above is enough, because a width without a height was
    // refused earlier.
    if (!width->is_number() || !height->is_number()) {
      return refuse(lengths_not_numbers, lengths_not_numbers_hint);
    }
    const double w = width->get<double>();
    const double h = height->get<double>();
    // Negated so that NaN is refused as well as zero and negative lengths.
    if (!(w > 0.0) || !(h > 0.0)) return refuse(lengths_not_positive, lengths_not_positive_hint);
    // An edge of exactly max_sheet_edge passes; infinity passes the test above and is stopped by
    // this one.
    if (!(w <= max_sheet_edge) || !(h <= max_sheet_edge)) return refuse(edge_too_long, edge_too_long_hint);
    long_edge = std::max(w, h);
    short_edge = std::min(w, h);
    // Two lengths state an orientation by their order, which replaces the current one: 300 by 500
    // is portrait.
    landscape = w >= h;
  }
  // Read last so that an explicit orientation wins over the one the lengths imply: width 300 and
  // height 500 with landscape gives 500 by 300.
  if (orientation) {
    const std::string text = text_of(*orientation);
    if (text == "landscape") landscape = true;
    else if (text == "portrait") landscape = false;
    else return refuse(bad_orientation, bad_orientation_hint, {{"text", text}});
  }
  // When neither a size nor an orientation was sent, this gives back the current width and height.
  read.width = landscape ? long_edge : short_edge;
  read.height = landscape ? short_edge : long_edge;
  // Tells that something was sent, not that the size differs: sending the sheet's present size
  // still sets it.
  read.changed = size || width || orientation;
  return read;
}

// The default sheet is the first row of the catalogue laid landscape, with its long edge as the
// width. Reordering the rows changes the default, and the list must not be empty.
double default_sheet_width() { return catalog::sheet_sizes().front().longEdge; }
// Has to read the same row as default_sheet_width, since the two together describe one page.
double default_sheet_height() { return catalog::sheet_sizes().front().shortEdge; }

}  // namespace kelvo::drawing

namespace kelvo::drawing {
namespace table_arguments_detail {

using drawing_arguments_detail::EntityReader;
using drawing_arguments_detail::resolve_entity;
using Template = MessageTemplate;

// The table readers below follow the pattern used for sheets and views: one hint for the missing
// and the malformed case, and a separate one for an unknown id that names the command to make one.
constexpr std::string_view bom_hint_text =
    "A BOM table is \"bt:<n>\", e.g. \"bt:1\". query.drawings lists every one this document holds, on the sheet it "
    "is placed on.";
constexpr std::string_view revision_hint_text =
    "A revision table is \"rt:<n>\", e.g. \"rt:1\". query.drawings lists every one this document holds, on the "
    "sheet it is placed on.";
constexpr std::string_view bend_hint_text =
    "A bend table is \"bn:<n>\", e.g. \"bn:1\". query.drawings lists every one this document holds, on the view "
    "it is drawn for.";

// The values are matched to the fields of EntityReader by position. Several neighbouring fields
// have the same type, so a swapped pair would still compile and give the wrong sentence.
const EntityReader bom_reader{
    "bom",
    doc::EntityKind::bom_table,
    {"drawing_bom.bom_required_name_bom", "`bom` is required - name the BOM table to act on."},
    {"drawing_bom.bom_required_name_bom.hint", bom_hint_text},
    {"drawing_bom.not_table_id", "\"{id}\" is not a BOM table ID."},
    {"drawing_bom.not_table_id.hint", bom_hint_text},
    "id",
    {"entity.unknown_bom_table", "No BOM table {id} exists in this document."},
    {"entity.unknown_bom_table.hint",
     "query.drawings lists every BOM table this document holds, on the sheet it is placed on; drawing.insert_bom "
     "makes one."}};
// The argument is plain `table`, although other tables exist. The kind check is what keeps a BOM
// or bend table id out.
const EntityReader revision_reader{
    "table",
    doc::EntityKind::revision_table,
    {"drawing_revision_table.table_required_name_revision", "`table` is required - name the revision table to act on."},
    {"drawing_revision_table.table_required_name_revision.hint", revision_hint_text},
    {"drawing_revision_table.not_table_id", "\"{id}\" is not a revision table ID."},
    {"drawing_revision_table.not_table_id.hint", revision_hint_text},
    "id",
    {"entity.unknown_revision_table", "No revision table {id} exists in this document."},
    {"entity.unknown_revision_table.hint",
     "query.drawings lists every revision table this document holds, on the sheet it is placed on; "
     "drawing.insert_revision_table makes one."}};

constexpr std::string_view title_block_hint_text =
    "A title block is \"tb:<n>\", e.g. \"tb:1\". query.drawings lists every one this document holds, on the sheet "
    "it is placed on.";
// The member is `block`, not the entity's full name, and the missing sentence quotes that same
// short word.
const EntityReader title_block_reader{
    "block",
    doc::EntityKind::title_block,
    {"drawing_title_block.block_required_name_title", "`block` is required - name the title block to act on."},
    {"drawing_title_block.block_required_name_title.hint", title_block_hint_text},
    {"drawing_title_block.not_block_id", "\"{id}\" is not a title block ID."},
    {"drawing_title_block.not_block_id.hint", title_block_hint_text},
    "id",
    {"entity.unknown_title_block", "No title block {id} exists in this document."},
    {"entity.unknown_title_block.hint",
     "query.drawings lists every title block this document holds, on the sheet it is placed on; "
     "drawing.insert_title_block makes one."}};

// The argument is written in camel case, as in the quoted name in its message, whereas the refusal
// ids use lower case with underscores.
const EntityReader bend_reader{
    "bendTable",
    doc::EntityKind::bend_table,
    {"drawing_bend_table.bendtable_required_name_bend", "`bendTable` is required - name the bend table to act on."},
    {"drawing_bend_table.bendtable_required_name_bend.hint", bend_hint_text},
    {"drawing_bend_table.bend_table_id", "\"{id}\" is not a bend table ID."},
    {"drawing_bend_table.bend_table_id.hint", bend_hint_text},
    "id",
    {"entity.unknown_bend_table", "No bend table {id} exists in this document."},
    {"entity.unknown_bend_table.hint",
     "query.drawings lists every bend table this document holds, on the view it is drawn for; "
     "drawing.insert_bend_table makes one."}};

constexpr std::string_view gdt_hint_text =
    "A GD&T symbol is \"gt:<n>\", e.g. \"gt:1\". query.drawings lists every one this document holds, on the view "
    "it is drawn on.";
// One reader covers both datums and feature control frames: they share a single entity kind and
// the "gt:" form, so a caller that needs one of the two has to check the record afterwards.
const EntityReader gdt_reader{
    "gdt",
    doc::EntityKind::gdt,
    {"drawing_gdt.gdt_required_name_datum", "`gdt` is required - name the datum or feature control frame to act on."},
    {"drawing_gdt.gdt_required_name_datum.hint", gdt_hint_text},
    {"drawing_gdt.gd_t_symbol_id", "\"{id}\" is not a GD&T symbol ID."},
    {"drawing_gdt.gd_t_symbol_id.hint", gdt_hint_text},
    "id",
    {"entity.unknown_gdt", "No GD&T symbol {id} exists in this document."},
    {"entity.unknown_gdt.hint",
     "query.drawings lists every datum and feature control frame this document holds, on the view it is drawn on; "
     "drawing.add_gdt makes one."}};
constexpr std::string_view hole_hint_text =
    "A hole table is \"ht:<n>\", e.g. \"ht:1\". query.drawings lists every one this document holds, on the view "
    "it is drawn for.";
// Its hints send the caller to the view and not to the sheet, since a hole table is listed under
// the view it is drawn for, as a bend table is.
const EntityReader hole_reader{
    "holeTable",
    doc::EntityKind::hole_table,
    {"drawing_hole_table.holetable_required_name_hole", "`holeTable` is required - name the hole table to act on."},
    {"drawing_hole_table.holetable_required_name_hole.hint", hole_hint_text},
    {"drawing_hole_table.hole_table_id", "\"{id}\" is not a hole table ID."},
    {"drawing_hole_table.hole_table_id.hint", hole_hint_text},
    "id",
    {"entity.unknown_hole_table", "No hole table {id} exists in this document."},
    {"entity.unknown_hole_table.hint",
     "query.drawings lists every hole table this document holds, on the view it is drawn for; "
     "drawing.insert_hole_table makes one."}};

constexpr std::string_view annotation_hint_text =
    "An annotation is \"nt:<n>\", e.g. \"nt:1\". query.drawings lists every annotation this document holds, on "
    "the view it is drawn on.";
// Annotation ids have the form "nt:<n>", which does not follow from the argument name, so the
// malformed-id hint spells it out.
const EntityReader annotation_reader{
    "annotation",
    doc::EntityKind::annotation,
    {"drawing_annotation.annotation_required_name_annotation",
     "`annotation` is required - name the annotation to act on."},
    {"drawing_annotation.annotation_required_name_annotation.hint", annotation_hint_text},
    {"drawing_annotation.annotation_id", "\"{id}\" is not an annotation ID."},
    {"drawing_annotation.annotation_id.hint", annotation_hint_text},
    "id",
    {"entity.unknown_annotation", "No annotation {id} exists in this document."},
    {"entity.unknown_annotation.hint",
     "query.drawings lists every annotation this document holds, on the view it is drawn on; "
     "drawing.add_annotation makes one."}};

}  // namespace table_arguments_detail

using namespace table_arguments_detail;

// The kind is checked before the search, so "rt:1" sent as `bom` is refused as not being a BOM
// table ID, whether or not that revision table exists.
ResolvedEntity resolve_bom_table_argument(const doc::Document& document, const json& args) {
  return resolve_entity(bom_reader, args, [&](std::string_view id) { return doc::find_bom_table(document, id); });
}

// Reader and finder have to agree on the kind: the reader admits revision table ids and the lambda
// searches for those records. The same pairing holds for the functions below.
ResolvedEntity resolve_revision_table_argument(const doc::Document& document, const json& args) {
  return resolve_entity(revision_reader, args,
                        [&](std::string_view id) { return doc::find_revision_table(document, id); });
}

// A title block is resolved by its own id, so the caller need not say which sheet holds it.
ResolvedEntity resolve_title_block_argument(const doc::Document& document, const json& args) {
  return resolve_entity(title_block_reader, args,
                        [&](std::string_view id) { return doc::find_title_block(document, id); });
}

// Sending "bn:4" when no such table is held passes the form check and ends in unknown_entity, with
// "bn:4" listed among the refusal's entities.
ResolvedEntity resolve_bend_table_argument(const doc::Document& document, const json& args) {
  return resolve_entity(bend_reader, args, [&](std::string_view id) { return doc::find_bend_table(document, id); });
}

// The search is made through find_gdt_frame for datums too, as the reader's sentences cover both.
ResolvedEntity resolve_gdt_argument(const doc::Document& document, const json& args) {
  return resolve_entity(gdt_reader, args, [&](std::string_view id) { return doc::find_gdt_frame(document, id); });
}

// On success the result holds the table's number and id and no pointer to the record, so a caller
// that wants the table itself looks it up again.
ResolvedEntity resolve_hole_table_argument(const doc::Document& document, const json& args) {
  return resolve_entity(hole_reader, args, [&](std::string_view id) { return doc::find_hole_table(document, id); });
}

// A missing `annotation` is refused before the document is searched, so the lambda runs only with
// text that parsed as an annotation id.
ResolvedEntity resolve_annotation_argument(const doc::Document& document, const json& args) {
  return resolve_entity(annotation_reader, args,
                        [&](std::string_view id) { return doc::find_drawing_annotation(document, id); });
}

}  // namespace kelvo::drawing
