// query.drawings: every drawing of the open document with its sheets, views and tables.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace query_drawings_detail {

// Serialises the document afresh on each call and keeps nothing between calls, so the answer
// reflects the drawings as they stand at that moment. No argument is read, which matches the empty
// schema below.
Outcome list_drawings(Context& context) {
  // The document pointer is dereferenced without a test, which is why the definition below sets
  // needs_document. The doubled braces build an object with the single key "drawings", so the list
  // sits under a name and more keys could be added beside it.
  return Outcome::success({{"drawings", drawing::drawings_to_json(*context.document_slot().document)}});
}

}  // namespace query_drawings_detail

// Ties the handler to its name, its description and its flags. readOnly fits because the handler
// only turns the document into JSON; a handler that changed anything would need that flag
// revisited. The using directive stays inside the function so that the detail names do not spread
// into kelvo::bus.
CommandDef query_drawings() {
  using namespace query_drawings_detail;
  // Designated initialisers have to appear in the order CommandDef declares its members, so a new
  // one cannot simply go at the end. The summary is one string joined from adjacent literals: each
  // piece needs its own trailing space, or two words run together. Its wording describes what
  // drawings_to_json writes, so the two have to be changed together.
  return {
      .name = "query.drawings",
      .summary =
          "Every drawing this document holds, in the order they were made, each giving its name, its drafting "
          "standard, its projection angle and its sheets in order. Each sheet gives its width and height in "
          "millimetres as drawn, its default drawing scale, the views placed on it and the BOM tables placed on it - "
          "each table a recipe saying where its header sits, which way its rows stack, which query.bom mode and which "
          "columns it prints, with the layout every column is drawn to, and never the rows, which query.bom answers; "
          "and the revision tables placed on it - each a REV block whose rows ARE stored, a person's words about the "
          "print, with the layout its five columns are drawn to; and its titleBlock, or null - the record's five "
          "stored words beside every derived cell (title, drawing number, material, latest rev, sheet n of m, scale, "
          "size, projection) with its label, value and place, worked out afresh on every read; there is no "
          "orientation field, because comparing the two lengths says which way round it is and a square sheet is "
          "neither. Each view gives the RECIPE that draws it - which bodies (an empty list meaning every solid body "
          "in the document), which direction it looks from, where on the page it sits in millimetres from the "
          "lower-left corner, its own scale or null for the sheet's, the effective scale either way, and whether "
          "hidden lines are drawn - the annotations drawn on it, each with the words it says, which corners of the "
          "model it points at (none, for a general note) and where its text sits - the GD&T symbols drawn on it, each "
          "a datum feature symbol with its letter or a feature control frame with its characteristic, tolerance, "
          "modifiers and datum references, all stored - and the dimensions drawn on it, each saying which corners of "
          "the model it measures between, which distance it states, where its text sits, the tolerance and the "
          "decimal precision it is written with (stored - a shop's allowance is nobody's measurement) and whether it "
          "prints dual units, but never the number. Neither the curves nor the measurements are here: "
          "query.view_geometry works both out afresh on every call, so a view never goes stale and a drawing can "
          "never state a length the part does not have. A build with no geometry kernel cannot place a view, and "
          "answers an empty list on every sheet. A drawing has no geometry of its own and no row in query.tree, so "
          "this is how you find out what prints a document carries.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_drawings,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
