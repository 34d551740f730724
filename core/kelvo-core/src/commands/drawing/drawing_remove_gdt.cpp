// drawing.remove_gdt: a datum symbol or a feature control frame off its view.
#include "bus/command/command_def.hpp"
#include "drawing/gdt_edits.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_gdt_detail {

// Removes a GD&T symbol by its ID, using one command and one ID type for datum symbols and feature
// control frames alike.
struct DrawingRemoveGdtArguments {
  IdField<doc::GdtSymbol> gdt{"gdt",
    "The symbol to remove, e.g. \"gt:1\". A GD&T id is unique in the document, so there is no view to name beside it. "
    "query.drawings lists every one, on the view it is drawn on."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  // Nothing here asks whether other frames refer to the datum being removed. That is intended, as
  // the summary says: the removal goes ahead and those frames report the missing letter. A check
  // added here would break that promise.
  return run_removal(context, argument_fields<DrawingRemoveGdtArguments>().gdt, drawing::remove_gdt);
}

}  // namespace drawing_remove_gdt_detail

CommandDef drawing_remove_gdt() {
  using namespace drawing_remove_gdt_detail;
  const DrawingRemoveGdtArguments& fields = argument_fields<DrawingRemoveGdtArguments>();
  // The amber cell and the missing letter described here show up in later reads, not in this
  // command's reply.
  return {
      .name = "drawing.remove_gdt",
      .summary =
          "Take a datum symbol or a feature control frame off its view. Nothing about the model changes. A datum "
          "other frames reference is removed all the same, and those frames report its letter missing on "
          "query.view_geometry and print that cell amber until a datum with the letter exists again. Undoable: one "
          "Ctrl+Z puts it back exactly as it was.",
      .schema = object_schema({fields.gdt, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
