// body.lithophane: a canvas's picture made into a lithophane mesh body - the very solid
// export.lithophane writes with the same arguments.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "lithophane_commands.hpp"

namespace kelvo::bus {
namespace body_lithophane_detail {

// The picture and shape settings sit in the nested LithophaneFields, and only the name and group
// are added here. The handler does not read group itself; it appears in this file only as part of
// the schema.
struct BodyLithophaneArguments {
  LithophaneFields lithophane;
  TextField name{"name",
                 "What to call the new body. Defaults to the canvas's own name followed by \" lithophane\"."};
  SchemaField group{"group", group_schema()};
};

// Control passes through four stages: read the request, build the field, turn it into a mesh, add
// the body. The first two can refuse, and each refusal is returned before add_picture_body is
// reached, so a refused call adds no body.
Outcome make_lithophane(Context& context) {
  const BodyLithophaneArguments& fields = argument_fields<BodyLithophaneArguments>();
  const json& args = context.args;
  // canvas, params and canvas_id below are references into or through request, so request must
  // stay alive and unmoved until the body has been added. The canvas pointer is followed only
  // after the refusal check.
  LithophaneRequest request = read_lithophane_request(context, fields.lithophane);
  if (request.refusal) return std::move(*request.refusal);
  const doc::Canvas& canvas = *request.canvas;
  const picture::LithophaneParams& params = request.params;
  const std::string& canvas_id = request.canvas_id;
  BuiltLithophane built = build_lithophane(canvas_id, canvas, params, "one body", "lithophane");
  // Checked before built.field is moved into the mesh, since the field is usable only when there
  // is no refusal.
  if (built.refusal) return std::move(*built.refusal);
  // Sizes are taken from params and not from the arguments, so the reply states the values the
  // build was given even where the caller left them out.
  json reply = {{"canvasId", canvas_id},
                {"shape", fields.lithophane.shape.word(params.shape)},
                {"width", params.width},
                {"height", params.height}};
  // Without a name argument, a canvas called Harbour gives a body called Harbour lithophane.
  return add_picture_body(context, "lithophane", fields.name.find(args).value_or(canvas.name + " lithophane"),
                          lithophane_mesh(std::move(built.field)), std::move(reply));
}

}  // namespace body_lithophane_detail

CommandDef body_lithophane() {
  using namespace body_lithophane_detail;
  // The schema lists the same field objects the handler reads through, so an argument's name and
  // default are declared in one place. A field added to the struct must also be added to this list
  // to be offered to callers.
  const BodyLithophaneArguments& fields = argument_fields<BodyLithophaneArguments>();
  const LithophaneFields& shared = fields.lithophane;
  return {
      .name = "body.lithophane",
      .summary =
          "Makes a canvas's picture into a lithophane BODY in the model, there to look at, measure, move and export "
          "before printing. It is exactly the solid export.lithophane writes with the same arguments: dark is thick "
          "and bright thin, between minThickness and maxThickness; a flat plate lies with its back on the XY plane "
          "centred on the origin, a cylinder or a dome stands on it. The picture is read as the canvas's file holds "
          "it, before any rotation or flip the canvas has in the model. It is a MESH body (query.tree marks it "
          "representation \"mesh\"): move, mirror, pattern, measure and export.stl work on it, and commands that act "
          "on faces and edges refuse it by name. One undoable step in the timeline; undo removes the body and leaves "
          "the canvas. To write a file without adding anything, use export.lithophane.",
      .schema = object_schema({shared.canvas, shared.width, shared.min_thickness, shared.max_thickness,
                               shared.resolution, shared.frame, shared.shape, shared.angle, fields.name, fields.group}),
      .readOnly = false,
      .handler = make_lithophane,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
