// drawing.remove_sheet: a page with everything placed on it.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "document/drawing_records.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_sheet_detail {

struct DrawingRemoveSheetArguments {
  IdField<doc::Sheet> sheet{"sheet",
                            "The sheet to remove, e.g. \"sh:1\". A sheet ID is unique in the document, so there is no "
                            "drawing to name beside it. query.drawings lists every sheet, on the drawing that owns it."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  const DrawingRemoveSheetArguments& fields = argument_fields<DrawingRemoveSheetArguments>();
  // The slot's document is dereferenced with no test, so the handler relies on the command being
  // declared with needs_document = true below.
  doc::Document& document = *context.document_slot().document;
  // A `sheet` left out and an id that resolves to nothing both come back as a refusal, so
  // sheet.record may be followed only after the check below.
  const Named<doc::Sheet> sheet = named(fields.sheet, document, context.args);
  if (sheet.refusal) return *sheet.refusal;
  const auto removed =
      drawing::remove_sheet(document, doc::number_of(*sheet.record), context.step<doc::StepOptions>());
  if (removed.refusal) return drawing_refusal_outcome(*removed.refusal);
  // What the reply says is taken from the removal's own result. sheet.record pointed at a record
  // that has just left the document, so it must not be read from here on.
  const drawing::RemovedSheet& gone = removed.result;
  // Taking sh:2 off dw:1 answers sheet "sh:2", its name and drawing "dw:1". The drawing is passed
  // a second time because drawing_changed builds its event from that argument and does not look
  // into the reply.
  return drawing_changed(
      {{"sheet", doc::id_text(gone.sheet)}, {"name", gone.name}, {"drawing", doc::id_text(gone.drawing)}},
      gone.drawing);
}

}  // namespace drawing_remove_sheet_detail

CommandDef drawing_remove_sheet() {
  using namespace drawing_remove_sheet_detail;
  const DrawingRemoveSheetArguments& fields = argument_fields<DrawingRemoveSheetArguments>();
  return {
      .name = "drawing.remove_sheet",
      .summary = "Take a sheet off a drawing, with everything placed on it. The drawing and the model are otherwise "
                 "untouched. Removing a drawing's last sheet is allowed: a drawing with no sheets is empty rather than "
                 "broken. Undoable - one Ctrl+Z brings the sheet and its contents back exactly as they were, in the "
                 "place they were in.",
      .schema = object_schema({fields.sheet, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
