// drawing.set_gdt: what a datum symbol or a feature control frame says, changed.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/gdt_edits.hpp"
#include "drawing_replies.hpp"
#include "gdt_fields.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_gdt_detail {

// Registers the command that changes a datum symbol or feature control frame and decides whether
// the call enters the timeline. The handler resolves the id, builds a SetGdt request, and compares
// the document's revision before and after the edit. A successful call that left the revision
// alone is marked unrecorded.
struct DrawingSetGdtArguments {
  IdField<doc::GdtSymbol> gdt{"gdt",
    "The symbol to change, e.g. \"gt:1\". A GD&T id is unique in the document, so there is no view to name beside it."};
  GdtFields symbol;
  // x and y sit here rather than in GdtFields, which is why gdt_fields takes them as separate
  // arguments.
  NumberField x{"x",
                "Millimetres from the view's own origin, to the right - where the box's lower-left corner sits."};
  NumberField y{"y", "Millimetres from the view's own origin, upward."};
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetGdtArguments& fields = argument_fields<DrawingSetGdtArguments>();
  doc::Document& document = *context.document_slot().document;
  const Named<doc::GdtSymbol> named_record = named(fields.gdt, document, context.args);
  // The record is dereferenced on the next line, so a refused id has to leave first.
  if (named_record.refusal) return *named_record.refusal;
  const drawing::SetGdt request{doc::number_of(*named_record.record),
                            gdt_fields(fields.symbol, fields.x, fields.y, context.args)};
  // Read before the edit; taken afterwards it would equal the final revision each time and every
  // successful call would go unrecorded. With 7 here, a successful edit that leaves 7 is
  // unrecorded, while one that ends on 8 is not marked.
  const std::uint64_t revision = document.revision();
  // Declared outside the edit call because the face reader is given it and works while the edit
  // runs.
  Outcome unread;
  Outcome outcome = gdt_outcome(document, drawing::set_gdt(document, request, context.step<doc::StepOptions>(),
                                                           face_reader(document, unread)));
  // Nothing changed, so nothing joins the timeline: replayed after the step that made the symbol
  // was undone and discarded, the record would name a symbol no longer there.
  if (outcome.ok && document.revision() == revision) outcome.unrecorded = true;
  // A refused edit arrives here with ok false and is returned as gdt_outcome made it, without the
  // unrecorded mark.
  return outcome;
}

}  // namespace drawing_set_gdt_detail

CommandDef drawing_set_gdt() {
  using namespace drawing_set_gdt_detail;
  const DrawingSetGdtArguments& fields = argument_fields<DrawingSetGdtArguments>();
  // Short name for the nested group; the schema below lists its fields one by one, so a new
  // GdtFields member has to be added there too.
  const GdtFields& symbol = fields.symbol;
  return {
      .name = "drawing.set_gdt",
      .summary =
          "Change what a datum symbol or a feature control frame says, or where it sits - absolute values only, and "
          "any subset; absent fields are left exactly as they are, so a retry is always safe. The call is judged as "
          "the record it PRODUCES: a characteristic that forbids the datums the frame already stores is refused "
          "naming them, and the fix is to send both in one call. Sending entities is how a dangling symbol is "
          "reattached; sending an empty list on a frame takes its leaders off. Turning a datum into a frame needs a "
          "characteristic and a tolerance in the same call. Re-lettering a datum other frames reference is allowed "
          "- those frames report the old letter missing. " +
          std::string(placement_report) + "Undoable, and a call that changes nothing records no step.",
      .schema = object_schema({fields.gdt, symbol.kind, symbol.label, symbol.characteristic, symbol.tolerance,
                               symbol.diameter, symbol.modifier, symbol.datums, symbol.entities, fields.x, fields.y,
                               fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
