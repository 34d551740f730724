// drawing.flat_pattern_view: the blank a sheet-metal part is cut from, laid out on a sheet.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_flat_pattern_view_detail {

// Holds a sheet and a body where a detail holds a parent view: a blank is placed on the sheet
// itself and takes nothing from another view. There are no fields for hidden lines or tangent
// edges.
struct DrawingFlatPatternViewArguments {
  // The sheet, name, x, y and scale come as one bundle from sheet_place_fields, so their keys and
  // descriptions are set there and not here.
  SheetPlaceFields place = sheet_place_fields();
  TextField body{"body",
                 "The sheet-metal part to lay out flat, e.g. \"bd:1\". ONE body, not a list: a blank is what one part "
                 "is cut from, and arranging several blanks on one piece of stock is nesting, which this does not do. "
                 "query.flat_pattern says whether a body has a flat pattern at all.",
                 {.required = true}};
  SchemaField group = drawing_group_field();
};

// Resolves the sheet first and the body second, so when both ids are wrong the caller hears about
// the sheet. The document is changed only by the flat_pattern_view call at the end.
Outcome lay_out(Context& context) {
  const DrawingFlatPatternViewArguments& fields = argument_fields<DrawingFlatPatternViewArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::Sheet> sheet = named(fields.place.sheet, document, args, missing_ids::sheet_for_view);
  if (sheet.refusal) return *sheet.refusal;
  // Stays empty when no body is sent. That case is not refused here; the empty value travels on in
  // the request, and flat_pattern_view decides what to answer.
  std::optional<doc::BodyNumber> body;
  if (fields.body.present(args)) {
    const ViewBodies read = view_body(fields.body, document, args);
    if (read.refusal) return *read.refusal;
    // view_body returns a list, as views in general can draw several bodies, while a blank takes
    // one. The list is opened only after the refusal test, and its first number is the one used.
    body = read.numbers->front();
  }
  // Filled by position: sheet, name, body, x, y, scale. x and y are read the same way, so swapping
  // them would compile and put the blank in the wrong place. A missing name goes in as an empty
  // string, while a missing x or y stays missing, which is different from 0, the sheet's edge.
  const drawing::FlatPatternView request{doc::number_of(*sheet.record), fields.place.name.find(args).value_or(""),
                                         body,                          fields.place.x.find(args),
                                         fields.place.y.find(args),     view_scale(fields.place.scale, args)};
  // A thread's face the sheet's reading cannot read only leaves that callout's words out of what the
  // reply weighs.
  Outcome unread;
  // Success and refusal both leave through view_outcome, so there is no separate refusal test
  // here. The contents of unread are dropped when the handler returns and do not make the call
  // fail.
  return view_outcome(document,
                      drawing::flat_pattern_view(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)));
}

}  // namespace drawing_flat_pattern_view_detail

// The schema takes its fields from the same struct the handler reads, but each must be listed by
// hand: a field added to the struct or to the shared place bundle is not offered to callers until
// it is named in object_schema below.
CommandDef drawing_flat_pattern_view() {
  using namespace drawing_flat_pattern_view_detail;
  const DrawingFlatPatternViewArguments& fields = argument_fields<DrawingFlatPatternViewArguments>();
  return {
      .name = "drawing.flat_pattern_view",
      .summary =
          "Put the FLAT PATTERN of one sheet-metal part on a drawing sheet - the blank it is cut from, before anybody "
          "folds it, with a line down the middle of every bend. This is the drawing a laser or a punch works from, "
          "where drawing.place_view gives the drawing a person reads the folded part from. Say which sheet and which "
          "body; x and y put it on the page in millimetres from the sheet's lower-left corner, and left out it goes "
          "in the middle - or, where something already stands there, the nearest place on the sheet where the blank and the room for its dimensions and caption clear everything on it; with none left, the middle all the same, and the reply's overlaps names what it prints over. scale is the drawn length over the model length and defaults to the SHEET's. There is no "
          "direction to choose: a blank is not a picture of the part from anywhere, so query.view_geometry answers "
          "direction null and says under flatPattern which FACE of the metal it is seen from. There is no "
          "hiddenLines or tangentEdges either - a blank is flat, and a developed sheet has no fillet to run out into "
          "anything. The part must carry a sheet-metal rule, because how much flat a bend eats depends on where the "
          "neutral axis sits inside the metal: build it with feature.base_flange or set one with "
          "doc.set_sheet_metal_rule. THE PICTURE IS NOT STORED: the blank is worked out from the part every time it "
          "is asked for, exactly as query.flat_pattern does and from the same code, so the sheet, the DXF and the "
          "read can never describe three different parts. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a modelling step: it adds nothing "
          "to the timeline and changes no geometry, no mass and no export.",
      .schema = object_schema({fields.place.sheet, fields.body, fields.place.name, fields.place.x, fields.place.y,
                               fields.place.scale, fields.group}),
      .handler = lay_out,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
