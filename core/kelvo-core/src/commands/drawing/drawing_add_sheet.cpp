// drawing.add_sheet: a page at the end of a drawing.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "document/drawing_records.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_add_sheet_detail {

// Adds a page to the end of a drawing and answers with the finished sheet. The handler resolves
// the drawing, passes the name, size and scale to drawing::add_sheet, and then looks the new sheet
// up by the number the edit returned. That lookup has to follow the edit, because the reply
// describes the sheet as stored and not the arguments as sent. drawing_changed then receives the
// reply together with the number of the drawing that grew.
struct DrawingAddSheetArguments {
  IdField<doc::Drawing> drawing{"drawing",
                                 "The drawing to add the sheet to, e.g. \"dw:1\". query.drawings lists every one this "
                                 "document holds."};
  TextField name{"name",
                 "What to call it. Left out, it is named Sheet<n> counting within this drawing, so the first sheet of "
                 "every drawing is Sheet1. doc.rename can change it."};
  // The shared size group gets its wording here, so the descriptions can speak of this command's
  // own defaults. Designated initialisers must follow the order in which SheetSizeFields declares
  // its members; reordering either side alone stops the build.
  SheetSizeFields size{
      .size = TextField{"size",
                        "A sheet size by id from query.sheet_sizes - \"iso-a4\" through \"iso-a0\", \"ansi-a\" through "
                        "\"ansi-e\". Send this OR width and height, never both: the sheet stores the two lengths "
                        "either way."},
      .width = NumberField{"width",
                           "The sheet's width in millimetres, for a size query.sheet_sizes does not list. Send it with "
                           "height; both are greater than zero and at most 10000."},
      .height = NumberField{"height", "The sheet's height in millimetres. Send it with width."},
      .orientation = sheet_orientation_field(
          "Which of the sheet's two lengths is the width. Left out, landscape. A sheet stores two lengths rather than "
          "an orientation, so this is how you turn one."),
      .scale = sheet_scale_field(
          "The sheet's default drawing scale: the drawn length over the model length. 1 is full size, "
          "0.5 is 1:2, 2 is 2:1. Greater than zero and at most 1000000, the largest scale a sheet prints; "
          "left out, 1."),
  };
  SchemaField group = drawing_group_field();
};

// The rule that a size id and a pair of lengths are not sent together is stated in the
// descriptions but not tested in this function; the size arguments go to sheet_size as a group.
Outcome add(Context& context) {
  const DrawingAddSheetArguments& fields = argument_fields<DrawingAddSheetArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::Drawing> to = named(fields.drawing, document, args, missing_ids::drawing_for_sheet);
  // Nothing has been edited yet, so a drawing that cannot be resolved ends the command with the
  // document untouched.
  if (to.refusal) return *to.refusal;
  // The request is filled by position: drawing number, name, page size, scale. Scale belongs to
  // the size group in the arguments but is a separate value here, so sheet_size does not carry it
  // into the request.
  const auto added = drawing::add_sheet(document,
                                        {doc::number_of(*to.record), fields.name.find(args).value_or(""),
                                         sheet_size(fields.size, args), fields.size.scale.find(args)},
                                        context.step<doc::StepOptions>());
  // added.result is used only past this point, since a refused edit has no new sheet to look up.
  if (added.refusal) return drawing_refusal_outcome(*added.refusal);
  // One lookup by the new number yields both the sheet and the drawing that holds it, and the rest
  // of the reply is built from these two.
  const doc::DrawingPlace<doc::Sheet> place = document.drawings().locate<doc::Sheet>(added.result.value);
  // The sheet's own JSON comes first and the ids are set on top of it, so for any key present in
  // both, the assignments below win.
  json reply = drawing::sheet_to_json(document, *place.sheet);
  reply["sheet"] = doc::id_text(added.result);
  reply["drawing"] = doc::id_of(*place.drawing);
  // The count is taken after the edit and the new sheet is the last one, so the size is also its
  // position counting from 1: a drawing that had two sheets now has three, and the reply says 3.
  // This would no longer hold if sheets could be added anywhere but at the end.
  reply["position"] = place.drawing->sheets.size();
  return drawing_changed(std::move(reply), doc::number_of(*place.drawing));
}

}  // namespace drawing_add_sheet_detail

// The size group is spread into its single fields for the schema, so callers send size, width,
// height, orientation and scale at the top level and not inside a nested object.
CommandDef drawing_add_sheet() {
  using namespace drawing_add_sheet_detail;
  const DrawingAddSheetArguments& fields = argument_fields<DrawingAddSheetArguments>();
  return {
      .name = "drawing.add_sheet",
      .summary =
          "Add a sheet to a drawing - one page of the print, the thing views get placed on. Say which size, either by "
          "name from query.sheet_sizes (\"iso-a3\", \"ansi-b\") or as width and height in millimetres for a size that "
          "is not listed; left out, it is A4 landscape. orientation says which of the two lengths is the width, so a "
          "size and an orientation together describe any page. A sheet stores the two lengths rather than a size "
          "name, so its page can never change because a machine's size table did. scale is the sheet's default "
          "drawing scale as one number - the drawn length over the model length, 1 for full size, 0.5 for 1:2, 2 for "
          "2:1 - and it is what views placed here will use unless they say otherwise. The sheet is added at the end; "
          "drawing.set_sheet moves it. Undoable, and it is not a modelling step: it adds nothing to the timeline and "
          "changes no geometry.",
      .schema = object_schema({fields.drawing, fields.name, fields.size.size, fields.size.width, fields.size.height,
                               fields.size.orientation, fields.size.scale, fields.group}),
      .handler = add,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
