// drawing.add_balloons: the auto-balloon of an assembly drawing view.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "document/drawing_records.hpp"
#include "drawing/annotations.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::bus {
namespace drawing_add_balloons_detail {

// Balloons a whole view with a single call to drawing::add_balloons, then describes each balloon
// made. The edit answers with annotation numbers, and the handler looks each one up in the
// document again to build its JSON. There are two ways to succeed: an empty result returns a plain
// success, while a result with balloons goes through drawing_changed with the number of the
// drawing concerned. Both replies carry view, alreadyBallooned and balloons, so a caller reads
// them the same way.
struct DrawingAddBalloonsArguments {
  IdField<doc::View> view{"view",
    "The view to balloon, e.g. \"vw:1\". query.drawings lists every view this document holds, on the sheet it is "
    "placed on."};
  // This is a raw schema fragment, not a NumberField, which is how it can state an exclusive
  // minimum: 0 is outside the schema and 0.1 is inside. The price is that the handler gets raw
  // JSON back and has to check its type itself.
  SchemaField standoff{"standoff",
                       {{"type", "number"},
                        {"exclusiveMinimum", 0},
                        {"description",
                         "How far each balloon sits up and to the right of the corner it points at, in millimetres "
                         "on the SHEET, converted by the view's effective scale into the model millimetres the "
                         "balloon's x and y are stored in. Left out, 10 where the balloon stands clear there of "
                         "every other word, line and picture and on the page, else the nearest place out beyond "
                         "the picture at the end of its leader where it does, each balloon weighed with the ones "
                         "before it."}}};
  SchemaField group = drawing_group_field();
};

Outcome add(Context& context) {
  const DrawingAddBalloonsArguments& fields = argument_fields<DrawingAddBalloonsArguments>();
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> view = named(fields.view, document, context.args);
  if (view.refusal) return *view.refusal;
  // The number is taken once, before the edit, and then serves the request, the reply and the
  // later lookup. Nothing after the edit goes back to view.record.
  const doc::ViewNumber number = doc::number_of(*view.record);
  // A null pointer here means that standoff was not sent, so the pointer is tested before
  // is_number() is called on it.
  const json* standoff = fields.standoff.find(context.args);
  Outcome face_refusal;
  // With standoff 6 the edit receives an optional holding 6.0, since is_number() accepts integers
  // as well as fractions. Left out, it receives nullopt, which is how the edit knows to choose the
  // distance itself. The value is still in sheet millimetres at this point; the handler does no
  // scaling.
  const auto made = drawing::add_balloons(
      document, {number, standoff && standoff->is_number() ? std::optional(standoff->get<double>()) : std::nullopt},
      context.step<doc::StepOptions>(), face_reader(document, face_refusal));
  if (made.refusal) return drawing_refusal_outcome(*made.refusal);
  json result = {{"view", doc::id_text(number)}, {"alreadyBallooned", made.result.already_ballooned}};
  // Nothing to balloon changed nothing, so nothing is announced.
  if (made.result.balloons.empty()) {
    // An explicit array makes the reply hold [] and not null, so a caller can loop over balloons
    // without a special case.
    result["balloons"] = json::array();
    return Outcome::success(std::move(result));
  }
  // Every balloon made here belongs to the one view, so a single lookup supplies the sheet and
  // drawing ids for the whole list.
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(number.value);
  json balloons = json::array();
  for (const drawing::Placed<doc::AnnotationNumber>& balloon : made.result.balloons) {
    // The entry is built from the record as it now stands in the document. The view, sheet and
    // drawing ids are added by hand below, from values shared by all entries.
    json listed =
        drawing::annotation_record_json(*document.drawings().locate<doc::Annotation>(balloon.record.value).item);
    listed["view"] = doc::id_text(number);
    listed["sheet"] = doc::id_of(*place.sheet);
    listed["drawing"] = doc::id_of(*place.drawing);
    // What a balloon overlaps or how far it leaves the page comes from the edit's own answer, so
    // the whole Placed value is passed and not just its record number.
    add_sheet_findings(listed, balloon);
    balloons.push_back(std::move(listed));
  }
  result["balloons"] = std::move(balloons);
  // Only this path announces a change, and it does so once for the drawing, however many balloons
  // were added.
  return drawing_changed(std::move(result), doc::number_of(*place.drawing));
}

}  // namespace drawing_add_balloons_detail

// The handler is registered with the same struct whose fields make up the schema, so a new
// argument needs a member, an entry in this list and a read in add.
CommandDef drawing_add_balloons() {
  using namespace drawing_add_balloons_detail;
  const DrawingAddBalloonsArguments& fields = argument_fields<DrawingAddBalloonsArguments>();
  return {
      .name = "drawing.add_balloons",
      .summary =
          "Balloon a whole drawing view at once: one balloon for each placement the view draws that is on the parts "
          "list and has no balloon on this view yet, pointing at the placement's topmost corner in the picture and "
          "standing off it up and to the right by `standoff` millimetres on the sheet (converted by the view's "
          "scale, since a standoff is a drafting distance and not a model one). Left out, each balloon stands 10 "
          "mm off where that is clear of everything else on the sheet, else out beyond the picture at the end of "
          "its leader where it is. Two placements of one part get two balloons with one number, which is how an "
          "assembly print reads. A placement already ballooned on this view is left alone, so sending this twice "
          "fills in what a person did by hand and moves nothing. A part excluded from the BOM gets none, and loose "
          "bodies, which are not placements, get none. "
          "Each balloon is an ordinary annotation afterwards - drawing.set_annotation moves it, "
          "drawing.remove_annotation takes it off - and the whole set is one undo step. A view with nothing to "
          "balloon answers an empty list and is not an error. Each balloon listed carries overlaps, what it prints "
          "over - each item's id and name - and offSheet, how many millimetres it reaches past the page's left, "
          "right, bottom or top edge, where it does; neither where it stands clear and on the page.",
      .schema = object_schema({fields.view, fields.standoff, fields.group}),
      .handler = add,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
