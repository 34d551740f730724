// drawing.remove_view: a view off its sheet, with every view made from it.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_view_detail {

struct DrawingRemoveViewArguments {
  IdField<doc::View> view{"view",
                          "The view to remove, e.g. \"vw:1\". A view ID is unique in the document, so there is no sheet "
                          "to name beside it. query.drawings lists every view, on the sheet it is placed on."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  const DrawingRemoveViewArguments& fields = argument_fields<DrawingRemoveViewArguments>();
  // Relies on needs_document = true in the definition below; there is no test for an absent
  // document here.
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> view = named(fields.view, document, context.args);
  if (view.refusal) return *view.refusal;
  // Works from the view's number, read off the record before the edit runs. Once it has run,
  // view.record no longer points at anything the document holds, which is why the reply uses only
  // the RemovedView.
  const auto removed = drawing::remove_view(document, doc::number_of(*view.record), context.step<doc::StepOptions>());
  if (removed.refusal) return drawing_refusal_outcome(*removed.refusal);
  const drawing::RemovedView& gone = removed.result;
  // Made an array from the start, because a default json is null: a view with nothing projected
  // from it answers an empty list, and a caller can loop over `projected` without testing it
  // first.
  json projected = json::array();
  // The result holds numbers, and the reply speaks in ids. With vw:2 projected from vw:1 and vw:3
  // from vw:2, removing vw:1 names both vw:2 and vw:3 here.
  for (const doc::ViewNumber child : gone.projected) projected.push_back(doc::id_text(child));
  // One reply and one event cover the whole family: the views that went along are listed in
  // `projected` and get no event of their own.
  return drawing_changed({{"view", doc::id_text(gone.view)},
                          {"name", gone.name},
                          {"sheet", doc::id_text(gone.sheet)},
                          {"drawing", doc::id_text(gone.drawing)},
                          {"projected", std::move(projected)}},
                         gone.drawing);
}

}  // namespace drawing_remove_view_detail

CommandDef drawing_remove_view() {
  using namespace drawing_remove_view_detail;
  const DrawingRemoveViewArguments& fields = argument_fields<DrawingRemoveViewArguments>();
  return {
      .name = "drawing.remove_view",
      .summary =
          "Take a view off its sheet. THE VIEWS PROJECTED FROM IT GO WITH IT, and theirs: a projected view stores no "
          "aim and no place of its own, so an orphan would be a record with nothing to draw and nowhere to sit - the "
          "reply names every one that went. Their dimensions go with them, because a dimension is drawn on a view. "
          "Nothing about the model changes: a view is a picture OF the part, so removing one moves no geometry, no "
          "mass and no export. Undoable: one Ctrl+Z brings the whole family back exactly where it was.",
      .schema = object_schema({fields.view, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
