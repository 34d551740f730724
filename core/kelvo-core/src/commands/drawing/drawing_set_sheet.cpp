// drawing.set_sheet: a page's size, orientation, default scale or place in its drawing.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "document/drawing_records.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing/sheet_layout.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_sheet_detail {

// Registers the command that changes a sheet and reports what no longer fits on it. The handler
// resolves the id, hands size, scale and position to drawing::set_sheet, then looks the sheet up
// again to describe it as it stands after the edit. The reply joins the sheet's JSON with the
// off-sheet items, the ids and the sheet's place in its drawing.
struct DrawingSetSheetArguments {
  IdField<doc::Sheet> sheet{"sheet",
                            "The sheet to change, e.g. \"sh:1\". A sheet ID is unique in the document, so there is no "
                            "drawing to name beside it."};
  SheetSizeFields size{
      .size = TextField{"size",
                        "A sheet size by id from query.sheet_sizes. Send this OR width and height. The sheet keeps "
                        "whichever way round it was drawn unless orientation says otherwise."},
      .width = NumberField{"width",
                           "The sheet's width in millimetres. Send it with height; both are greater than zero and at "
                           "most 10000."},
      .height = NumberField{"height", "The sheet's height in millimetres. Send it with width."},
      .orientation = sheet_orientation_field(
          "Which of the sheet's two lengths is the width. On its own it turns the sheet, keeping the size it already "
          "had."),
      .scale = sheet_scale_field(
          "The sheet's default drawing scale: the drawn length over the model length. Greater than "
          "zero and at most 1000000, the largest scale a sheet prints."),
  };
  // Counts from 1, with the minimum stated in the schema, while the stored index counts from 0;
  // set() converts back when it replies.
  WholeNumberField position{"position",
                        "Where this sheet sits in its drawing, counting from the front. 1 puts it first.",
                        {.minimum = 1}};
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetSheetArguments& fields = argument_fields<DrawingSetSheetArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::Sheet> sheet = named(fields.sheet, document, args);
  // Leaves before the record is dereferenced for its number below.
  if (sheet.refusal) return *sheet.refusal;
  Outcome unread;
  // Scale is read on its own next to sheet_size, although both come from the same group of fields.
  // Each absent optional field stays empty here, so the edit can tell a setting left out from one
  // that was sent.
  const auto changed = drawing::set_sheet(document,
                                          {doc::number_of(*sheet.record), sheet_size(fields.size, args),
                                           fields.size.scale.find(args), fields.position.find_whole(args)},
                                          context.step<doc::StepOptions>(), face_reader(document, unread));
  // The result is read only past this point, once the edit is known not to have been refused.
  if (changed.refusal) return drawing_refusal_outcome(*changed.refusal);
  // Looked up after the edit, since a position change moves the sheet within its drawing and an
  // index taken earlier could be out of date. The lookup gives the sheet, its drawing and its
  // index together.
  const doc::DrawingPlace<doc::Sheet> now = document.drawings().locate<doc::Sheet>(changed.result.record.value);
  json reply = drawing::sheet_to_json(document, *now.sheet);
  // Starts as an explicit array so that a sheet with nothing off the page answers [] rather than
  // null, which is what a default-constructed json would give.
  json off = json::array();
  for (const drawing::OffSheet& item : changed.result.off_sheet) off.push_back(off_sheet_json(item));
  reply["offSheet"] = std::move(off);
  // These keys are written after sheet_to_json has filled the reply, so they replace any value it
  // may have put under the same names.
  reply["sheet"] = doc::id_text(changed.result.record);
  reply["drawing"] = doc::id_of(*now.drawing);
  // Turns the 0-based index into the 1-based position callers send: index 0 is reported as 1,
  // index 2 as 3.
  reply["position"] = now.sheet_index + 1;
  return drawing_changed(std::move(reply), doc::number_of(*now.drawing));
}

}  // namespace drawing_set_sheet_detail

CommandDef drawing_set_sheet() {
  using namespace drawing_set_sheet_detail;
  // Size fields are listed singly in the schema below, so a member added to SheetSizeFields must
  // be added there as well.
  const DrawingSetSheetArguments& fields = argument_fields<DrawingSetSheetArguments>();
  return {
      .name = "drawing.set_sheet",
      .summary =
          "Change a sheet's size, orientation, scale or place in its drawing - absolute values only, and any subset. "
          "Absent fields are left exactly as they are, so a retry is always safe and nothing here is ever a nudge; "
          "send at least one. size names a query.sheet_sizes row and width with height give a size it does not list - "
          "one or the other, never both. orientation on its own turns the sheet, swapping the two lengths without "
          "restating them. position is 1-based within this sheet's own drawing and is how sheets are reordered. A new "
          "size moves the title block and every table with the corner it sits nearest, so one placed 10 mm in from a "
          "corner is still 10 mm in from it; views stay where they are. The reply's offSheet names every item that "
          "no longer fits the page - a view whose picture or caption reaches past it, a table, the title block, a "
          "dimension, note or symbol - each as its id and name with how many millimetres it reaches past its left, "
          "right, bottom or top edge; empty when everything fits. Undoable, and it changes no geometry - a "
          "sheet is a page, not a shape.",
      .schema = object_schema({fields.sheet, fields.size.size, fields.size.width, fields.size.height,
                               fields.size.orientation, fields.size.scale, fields.position, fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
