// query.canvas: one canvas whole, its picture's bytes included, for a client to draw the underlay.
#include "base/base64.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "canvas_commands.hpp"

namespace kelvo::bus {
namespace query_canvas_detail {

// The handler resolves the canvas through this field and the definition publishes its schema from
// the same one, so the name a client sends and the name looked up cannot drift apart.
struct QueryCanvasArguments {
  IdField<doc::Canvas> canvas{"canvas",
                              "Canvas entity ID, e.g. \"cv:1\". A reference mesh (\"rm:1\") is not one - its triangles "
                              "come from query.reference_mesh instead."};
};

Outcome query_canvas_of(Context& context) {
  DocumentSlot& slot = context.document_slot();
  // The definition below does not set needs_document, so the handler tests for a document itself
  // before the slot is dereferenced.
  if (!slot.document) return refuse_no_document_short();
  const Found<doc::Canvas> found = argument_fields<QueryCanvasArguments>().canvas.resolve(*slot.document, context.args);
  if (!found.record) return *found.refusal;
  const doc::Canvas& canvas = *found.record;
  // The placement object is the base of the reply and the other keys are added to it, so a key
  // below that shared a name with one of its own would overwrite it.
  json reply = canvas_placement_json(canvas);
  reply["canvasId"] = id_text(canvas);
  reply["name"] = canvas.name;
  reply["format"] = canvas.format;
  reply["widthPx"] = canvas.width_px;
  reply["heightPx"] = canvas.height_px;
  reply["visible"] = canvas.visible;
  // JSON text cannot hold raw bytes, so the picture goes out encoded, four characters for every
  // three bytes: 3 MB becomes about 4 MB of text.
  reply["content"] = base64url_encode(canvas.picture);
  return Outcome::success(std::move(reply));
}

}  // namespace query_canvas_detail

CommandDef query_canvas() {
  using namespace query_canvas_detail;
  return {
      .name = "query.canvas",
      .summary = "One canvas, whole: its pixel dimensions, its calibration, the support and frame it lies in, and the "
                 "image's own bytes as base64url in content - what a client draws the underlay from. The bytes are the "
                 "imported file's, undecoded, for the client's own image decoder; they never change for a given "
                 "canvas, so fetch them once per document and keep them. query.tree lists the canvases as the "
                 "Reference folder's cv: rows.",
      .schema = object_schema({argument_fields<QueryCanvasArguments>().canvas}),
      .readOnly = true,
      .handler = query_canvas_of,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
