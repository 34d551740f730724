// drawing.create: a new, empty drawing of this model.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "document/drawing_records.hpp"
#include "drawing/vocabulary.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_create_detail {

// One set of field objects serves both the schema and the handler, so a key or a choice word
// changed here changes in both places at once.
struct DrawingCreateArguments {
  TextField name{"name",
                 "What to call it. Left out, it is named Drawing<n>. This is the name worth setting when a document "
                 "holds several - \"Machining print\", \"Weldment\" - and doc.rename can change it later."};
  ChoiceField<doc::DraftingStandard> standard{
      "standard",
      "The drafting standard this drawing is drawn to. Left out, ISO - which is what this document's millimetres "
      "imply. It decides the projection angle unless you say otherwise, and later the dimension, tolerance and symbol "
      "conventions.",
      {{"iso", doc::DraftingStandard::iso}, {"asme", doc::DraftingStandard::asme}}};
  // Independent of standard: an asme drawing with first angle is accepted as given, and no
  // cross-check is made between the two.
  ChoiceField<doc::ProjectionAngle> projection{
      "projection",
      "How the views are arranged: \"first\" angle puts the view looking from the left on the right, \"third\" puts "
      "it on the left. Left out, it follows the standard - ISO first, ASME third. Say it only when the shop's "
      "convention differs from the standard's, which is a real combination and not a mistake.",
      {{"first", doc::ProjectionAngle::first}, {"third", doc::ProjectionAngle::third}}};
  // Appears in the schema but is not read by the handler, so it has no influence on the drawing
  // that is made.
  SchemaField group = drawing_group_field();
};

// Has no refusal path of its own: there is no existing record to look up, and each argument may be
// left out. The defaults are not filled in here either; they are left to create_drawing, and the
// handler reports what came of them.
Outcome create(Context& context) {
  const DrawingCreateArguments& fields = argument_fields<DrawingCreateArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  // A missing name becomes the empty string, so leaving it out and sending "" look the same to
  // create_drawing. Standard and projection are passed on as found, which keeps "not given"
  // distinct from any choice; that is what lets the projection follow the standard.
  const doc::DrawingNumber made = drawing::create_drawing(
      document, {fields.name.find(args).value_or(""), fields.standard.find(args), fields.projection.find(args)},
      context.step<doc::StepOptions>());
  // Reads the stored record back instead of echoing the arguments, so the reply shows the settled
  // values. A call with only standard "asme" still gets a name and a projection in its reply. The
  // dereference relies on create_drawing having stored the drawing under the number it returned.
  const doc::Drawing& record = *document.drawings().find(made.value);
  return drawing_changed({{"drawing", doc::id_text(made)},
                          {"name", record.name},
                          {"standard", drawing::drafting_standard_name(record.standard)},
                          {"projection", drawing::projection_angle_name(record.projection)}},
                         made);
}

}  // namespace drawing_create_detail

// Being of the recorded class, this command is given lenient reference replay when
// add_drawing_command registers it.
CommandDef drawing_create() {
  using namespace drawing_create_detail;
  const DrawingCreateArguments& fields = argument_fields<DrawingCreateArguments>();
  return {
      .name = "drawing.create",
      .summary =
          "Start a drawing of this model - the 2D print a shop works from, and the thing a supplier package is made "
          "of. A drawing lives inside this document and is saved with it, so opening the part opens its drawings and "
          "there is no second file to keep in step. Say which drafting standard it is drawn to - ISO or ASME - and, "
          "if the shop's convention differs from the standard's, which projection angle arranges its views; left "
          "out, the projection follows the standard, ISO being first-angle and ASME third-angle. A drawing carries no "
          "units of its own: dimensions read in the document's units, so a print always measures the same as the "
          "part. A document may hold as many drawings as you like - a machining print beside a weldment - each to "
          "its own standard. Undoable, and it is not a modelling step: it adds nothing to the timeline and changes "
          "no geometry, no mass and no export. A new drawing has no sheets yet.",
      .schema = object_schema({fields.name, fields.standard, fields.projection, fields.group}),
      .handler = create,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
