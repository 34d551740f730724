// doc.set_canvas_frame: a canvas moved, turned, flipped, recalibrated or re-planed - every field
// absolute, the absent ones left as they are, and a call that changes nothing recorded as nothing.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "canvas_commands.hpp"
#include "document/construction_steps.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace doc_set_canvas_frame_detail {

// Answered when none of the five placement fields is present. A call with only `canvas` and
// `group` ends here too, since `group` does not count as a change.
constexpr Refusal names_nothing{
    ErrorCode::invalid_argument, "canvas.call_names_nothing_change", "This call names nothing to change.",
    "Send at least one of mmPerPixel, origin, rotation, flip and support - each is absolute, and absent fields are left "
    "exactly as they are."};

// One set of these fields serves both the handler, which reads through them, and the command's
// schema, so a field renamed here changes in both. `SchemaField` hands back raw JSON, so the
// handler checks the type of `origin`, `flip` and `support` itself before using them.
struct SetCanvasFrameArguments {
  IdField<doc::Canvas> canvas{"canvas", "Canvas entity ID, e.g. \"cv:1\". query.tree's Reference folder lists them."};
  NumberField mm_per_pixel{"mmPerPixel",
                           {{"type", "number"},
                            {"exclusiveMinimum", 0},
                            {"description",
                             "Millimetres per pixel - the new calibration, absolute. The reply's calibration field "
                             "reads sent from here on. Absent leaves the calibration exactly as it is."}},
                           false};
  SchemaField origin{"origin",
                     {{"type", "array"},
                      {"items", {{"type", "number"}}},
                      {"minItems", 2},
                      {"maxItems", 2},
                      {"description",
                       "Where the image's CENTRE sits, [u, v] millimetres in the support's own axes, absolute. Absent "
                       "leaves it where it is."}}};
  NumberField rotation{"rotation",
                       "Degrees about the image's centre, in the support's plane, absolute - never added to what is "
                       "there. Absent leaves it as it is."};
  SchemaField flip{"flip",
                   {{"type", "boolean"},
                    {"description",
                     "Whether the image is mirrored about its own vertical axis - the state, not a toggle, so sending "
                     "the same value twice is not two different requests. Absent leaves it as it is."}}};
  SchemaField support{"support", [] {
                        json schema = support_object_schema("move the image to");
                        schema["description"] =
                            "A new plane for the image to lie on, named the way a sketch names what it sits on. "
                            "Absent leaves the canvas on the plane it has.";
                        return schema;
                      }()};
  SchemaField group{"group", group_schema()};
};

// Lays the fields sent over a copy of the canvas's placement, compares the copy with what is
// stored, and edits the document only when the two differ.
Outcome set_canvas_frame(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const SetCanvasFrameArguments& fields = argument_fields<SetCanvasFrameArguments>();
  const Found<doc::Canvas> found = fields.canvas.resolve(document, args);
  if (!found.record) return *found.refusal;
  const doc::Canvas& canvas = *found.record;
  if (!fields.mm_per_pixel.present(args) && !fields.origin.present(args) && !fields.rotation.present(args) &&
      !fields.flip.present(args) && !fields.support.present(args)) {
    return Outcome::failure(names_nothing);
  }

  // Everything below writes to this copy. A call with a good mmPerPixel and a support that is
  // refused therefore leaves the canvas as it was, its scale included.
  doc::CanvasFrame placement = canvas.placement;
  // Scale and calibration label change together. The label tells a reader where the scale came
  // from, so setting one without the other would leave a measured scale marked as assumed.
  if (const std::optional<double> scale = fields.mm_per_pixel.find(args)) {
    placement.mm_per_pixel = *scale;
    placement.calibration = "sent";
  }
  if (const json* origin = fields.origin.find(args); origin && origin->is_array() && origin->size() == 2) {
    placement.origin_u = (*origin)[0].get<double>();
    placement.origin_v = (*origin)[1].get<double>();
  }
  // Assigned, never added: a canvas at 30 degrees sent 45 ends at 45, not 75, and the same call
  // sent again leaves it there.
  if (const std::optional<double> rotation = fields.rotation.find(args)) placement.rotation = *rotation;
  if (const json* flip = fields.flip.find(args); flip && flip->is_boolean()) placement.flip = flip->get<bool>();
  // A support that is not an object goes on as an empty one, so the resolver words the refusal. It
  // writes into the copy, and a refusal returns before the document is touched.
  if (const json* support = fields.support.find(args)) {
    Outcome refusal;
    if (!resolve_support(document, support->is_object() ? *support : json::object(), "A canvas",
                         canvas_curved_face_hint, placement.support, refusal)) {
      return refusal;
    }
  }

  // Both values are taken before the edit: the id finds the canvas again afterwards, and the
  // comparison needs the old placement in the document and the new one not yet moved away.
  const std::string id = id_text(canvas);
  const bool changed = !(placement == canvas.placement);
  std::vector<Event> events;
  // With nothing changed there is no edit, no undo step and no event. The reply still carries the
  // whole placement, with `changed` false.
  if (changed) {
    document.edit_canvas_frame(canvas.number, std::move(placement), context.step<doc::StepSource>());
    events.push_back(Event{"geometry.changed", json::object()});
  }
  // Looked up again by id instead of going on with `canvas`, so the reply describes the placement
  // as the document now holds it.
  const doc::Canvas* now = document.find(doc::parse_number<doc::CanvasNumber>(id));
  if (!now) return unknown_canvas_refusal(id);
  json reply = canvas_placement_json(*now);
  // Set after the placement's members, so the reply names the canvas by the text the caller sent.
  reply["canvas"] = fields.canvas.text(args);
  reply["changed"] = changed;
  return Outcome::success(std::move(reply), std::move(events));
}

}  // namespace doc_set_canvas_frame_detail

// Recorded, because the handler edits the document. The fields are listed in the order the schema
// shows them.
CommandDef doc_set_canvas_frame() {
  using namespace doc_set_canvas_frame_detail;
  const SetCanvasFrameArguments& fields = argument_fields<SetCanvasFrameArguments>();
  return {
      .name = "doc.set_canvas_frame",
      .summary = "Move, turn, flip, recalibrate or re-plane a canvas - the whole placement in one command, absolute "
                 "values only. Send the canvas and at least one of mmPerPixel, origin, rotation, flip and support; "
                 "absent fields are left exactly as they are, so a retry is safe and nothing is ever a nudge. "
                 "mmPerPixel is what the Calibrate gesture sends after two points and a typed distance, and the "
                 "reply's calibration then reads sent. Recalibrating rescales the picture about the image's CENTRE, "
                 "so the traced half stays under its sketch. Journaled and undoable, minting no feature.",
      .schema = object_schema({fields.canvas, fields.mm_per_pixel, fields.origin, fields.rotation, fields.flip,
                               fields.support, fields.group}),
      .handler = set_canvas_frame,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
