// drawing.add_gdt: a datum feature symbol or a feature control frame put on a view.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/gdt_edits.hpp"
#include "drawing_replies.hpp"
#include "gdt_fields.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_add_gdt_detail {

// Puts a datum feature symbol or a feature control frame on a drawing view. One command serves
// both kinds, with a single argument struct that holds the fields of each, and the handler does
// not branch on the kind. It resolves the view, collects the symbol's fields and position into a
// drawing::AddGdt request, and returns what gdt_outcome makes of the edit's answer.
struct DrawingAddGdtArguments {
  IdField<doc::View> view{"view",
    "The view to draw the symbol on, e.g. \"vw:1\". query.drawings lists every view this document holds, on the sheet "
    "it is placed on."};
  // Fields for both kinds live together here, so the schema alone does not tell a caller that
  // label suits a datum while characteristic and tolerance suit a frame.
  GdtFields symbol;
  // The point described is the lower-left corner of the box, whereas the annotation command's x
  // and y place the text. The two coordinates are separate fields, so a caller can send either one
  // without the other.
  NumberField x{"x",
                "Millimetres from the view's own origin, to the right - where the box's lower-left corner sits. The "
                "same coordinates query.view_geometry answers. Left out, where the symbol reads: out beyond the "
                "picture from the corner its leader goes to (one that points at nothing under the picture's "
                "lower-left corner), clear of every other word, line and picture and on the page. A sent y keeps, "
                "and only x is sought."};
  NumberField y{"y",
                "Millimetres from the view's own origin, upward. Left out, where the symbol reads, as for x; a sent x "
                "keeps, and only y is sought."};
  SchemaField group = drawing_group_field();
};

// Whether the characteristic, zone, modifier and datum letters fit together is not decided in this
// function. It passes them on, and a refusal from the edit reaches the caller through gdt_outcome.
Outcome add(Context& context) {
  const DrawingAddGdtArguments& fields = argument_fields<DrawingAddGdtArguments>();
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> named_record = named(fields.view, document, context.args);
  // The record may be used only once this test has passed, as the next statement dereferences it.
  if (named_record.refusal) return *named_record.refusal;
  // The position travels with the symbol's own fields, so gdt_fields receives the group, both
  // coordinates and the raw arguments in one call.
  const drawing::AddGdt request{doc::number_of(*named_record.record),
                            gdt_fields(fields.symbol, fields.x, fields.y, context.args)};
  // This has to exist before the edit runs, since the face reader is built around it. It is not
  // part of the reply.
  Outcome unread;
  // Unlike the annotation and dimension edits, this one takes no replay argument, only the step
  // options and the face reader.
  return gdt_outcome(document, drawing::add_gdt(document, request, context.step<doc::StepOptions>(),
                                                 face_reader(document, unread)));
}

}  // namespace drawing_add_gdt_detail

// A new field in the symbol group has to be added to the schema list below as well, or callers
// will not see it.
CommandDef drawing_add_gdt() {
  using namespace drawing_add_gdt_detail;
  const DrawingAddGdtArguments& fields = argument_fields<DrawingAddGdtArguments>();
  // A short name for the group, used only while the schema list is put together.
  const GdtFields& symbol = fields.symbol;
  return {
      .name = "drawing.add_gdt",
      .summary =
          "Put a GD&T symbol on a drawing view: a datum feature symbol (kind datum - a boxed letter on a leader "
          "whose filled triangle sits on the one corner it names) or a feature control frame (kind frame, the "
          "default - the characteristic's symbol, the tolerance zone with \u2300 and \u24C2 or \u24C1 where sent, "
          "then up to three datum references, in a row of boxes). Everything the symbol says is STORED as sent - "
          "it is a claim about the part that nothing in the model could derive; query.view_geometry adds, on every "
          "read, where each leader lands, whether its corners still exist, the printed cells and which referenced "
          "letters the drawing has no datum for. The fourteen characteristics decide the grammar: form tolerances "
          "take no datum, orientation and runout require one, a \u2300 zone and a material-condition modifier are "
          "legal only where the standards allow them - a frame that can never be right is refused saying why. A "
          "datum references by LETTER: a frame may name datum B before a datum B exists, and prints that cell amber "
          "until it does. x and y are where the box's lower-left corner sits, in the view's own millimetres; left out, "
          "outside the picture beside the corner it points at, clear of everything else on the sheet. " +
          std::string(placement_report) + "Undoable, and it is not a modelling step: it adds nothing to the timeline and changes no geometry, no "
          "mass and no export.",
      .schema = object_schema({fields.view, symbol.kind, symbol.label, symbol.characteristic, symbol.tolerance,
                               symbol.diameter, symbol.modifier, symbol.datums, symbol.entities, fields.x, fields.y,
                               fields.group}),
      .handler = add,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
