// body.relief: a canvas's picture raised as an opaque relief on a plane, construction plane or flat
// face - a mesh body of its own beside whatever it stands on.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "lithophane_commands.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace body_relief_detail {

// Handed to resolve_support as the advice to give when the chosen face is not flat, so the caller
// is told what a relief accepts.
constexpr MessageTemplate curved_face_hint{
    "support_curved_face.relief",
    "A relief sits on a flat face. Pick a flat face, or a base plane or a construction plane."};

// Selects which end of the grey scale gets the greater thickness; make_relief turns it into
// params.brightIsThick.
enum class Raise { light, dark };

// A relief is built by the lithophane code with other settings: base and depth become its minimum
// and maximum thickness, and raise decides the tone direction. There is no shape argument, so
// params.shape keeps its default.
struct BodyReliefArguments {
  SupportFields support{"raise the relief on"};
  IdField<doc::Canvas> canvas{"canvas", picture_canvas_description("raise as a relief")};
  NumberField width{"width", positive_number_schema(picture_width_description), false};
  NumberField base{"base",
                   positive_number_schema("The solid back's thickness in millimetres - the height of the LOWEST point "
                                          "of the picture. Defaults to 2.",
                                          2.0),
                   false};
  NumberField depth{"depth",
                    positive_number_schema("How far in millimetres the HIGHEST point of the picture stands above the "
                                           "base. The relief's tallest point, and a frame, is base + depth. Defaults "
                                           "to 2.",
                                           2.0),
                    false};
  ChoiceField<Raise> raise{"raise",
                           "Which tone stands highest. light (the default): white is tallest and black lowest, the way "
                           "a heightmap or a displacement map is read. dark: black is tallest, the way a lithophane is.",
                           {{"light", Raise::light}, {"dark", Raise::dark}},
                           Raise::light};
  NumberField resolution{"resolution", positive_number_schema(picture_resolution_description, 0.2), false};
  NumberField frame{"frame",
                    {{"type", "number"},
                     {"minimum", 0},
                     {"default", 0},
                     {"description",
                      "A raised border in millimetres around every side of the picture, at base + depth. Defaults to "
                      "0, no border."}},
                    false};
  TextField name{"name", "What to call the new body. Defaults to the canvas's own name followed by \" relief\"."};
  SchemaField group{"group", group_schema()};
};

// Finds the canvas and the support, builds the relief in its own coordinates through the
// lithophane functions, then moves each vertex onto the support. Each check that can refuse comes
// before add_picture_body, so a refusal leaves the document without a new body.
Outcome make_relief(Context& context) {
  const BodyReliefArguments& fields = argument_fields<BodyReliefArguments>();
  const json& args = context.args;
  DocumentSlot& slot = context.document_slot();
  // Must come first: the canvas lookup and the support lookup both dereference slot.document.
  if (!slot.document) return refuse_no_document_short();
  const std::string canvas_id = fields.canvas.text(args);
  const Found<doc::Canvas> found = fields.canvas.resolve(*slot.document, args);
  if (!found.record) return *found.refusal;
  const doc::Canvas& canvas = *found.record;
  // support and refusal are filled in by the calls that follow. refusal is returned only when one
  // of them answers false.
  sketch::Support support;
  Outcome refusal;
  if (!resolve_support(*slot.document, args, "A relief", curved_face_hint, support, refusal)) return refusal;
  // A face's plane frame stands where the plane passes nearest the document's origin; the relief
  // is centred on the face itself.
  Vec3 origin = support.frame.origin;
  // Kind 1 is the case where the support is a face. The face is read for its centroid alone, while
  // the axes and normal still come from support.frame. For the other kinds the origin stays that
  // of the frame.
  if (support.kind == 1) {
    kernel::Face face;
    if (!read_face_argument(*slot.document, support.face, face, refusal)) return refusal;
    origin = face.centroid;
  }

  picture::LithophaneParams params;
  params.minThickness = fields.base.read(args);
  // depth is measured from the top of the base, whereas maxThickness is measured from the back.
  // With the defaults, base 2 and depth 2 give thicknesses from 2 to 4 mm.
  params.maxThickness = params.minThickness + fields.depth.read(args);
  const Raise raise = fields.raise.read(args);
  // With light, white gets maxThickness and black minThickness; with dark it is the other way
  // round.
  params.brightIsThick = raise == Raise::light;
  params.resolution = fields.resolution.read(args);
  params.frame = fields.frame.read(args);
  // The width is optional, so it is passed on as found or absent together with the canvas. The
  // resulting params.width and params.height are what the build and the reply use.
  lithophane_size(fields.width.find(args), canvas, params);
  BuiltLithophane built = build_lithophane(canvas_id, canvas, params, "one body", "relief");
  if (built.refusal) return std::move(*built.refusal);
  // Up to here the mesh lies in local coordinates: x and y across the picture and z through the
  // thickness.
  mesh::Triangles mesh = lithophane_mesh(std::move(built.field));

  const auto& frame = support.frame;
  std::vector<double>& p = mesh.positions;
  // positions is a flat run of x, y, z triples. Testing at + 2 against the size covers an empty
  // mesh, where subtracting 2 from an unsigned size of 0 would wrap round.
  for (std::size_t at = 0; at + 2 < p.size(); at += 3) {
    // The three values are copied first because the lines below overwrite them one at a time, and
    // each new coordinate depends on all three old ones.
    const double x = p[at], y = p[at + 1], z = p[at + 2];
    // Each vertex becomes origin + x * x_axis + y * y_axis + z * normal. With origin (10, 0, 5), x
    // axis (0, 1, 0), y axis (0, 0, 1) and normal (1, 0, 0), the local point (3, 4, 2) lands on
    // (12, 3, 9). A vertex with z 0 stays on the support plane, and larger z moves along the
    // normal. Only positions change; the rest of the mesh is left as built.
    p[at] = origin.x + x * frame.x_axis.x + y * frame.y_axis.x + z * frame.normal.x;
    p[at + 1] = origin.y + x * frame.x_axis.y + y * frame.y_axis.y + z * frame.normal.y;
    p[at + 2] = origin.z + x * frame.x_axis.z + y * frame.y_axis.z + z * frame.normal.z;
  }
  // raise is written back as its word, so a caller who left it out sees light.
  json reply = {{"canvasId", canvas_id}, {"raise", fields.raise.word(raise)}, {"width", params.width}, {"height", params.height}};
  return add_picture_body(context, "relief", fields.name.find(args).value_or(canvas.name + " relief"), std::move(mesh),
                          std::move(reply));
}

}  // namespace body_relief_detail

CommandDef body_relief() {
  using namespace body_relief_detail;
  // Support contributes three separate arguments to the schema: plane, constructionPlane and face.
  // resolve_support receives the whole argument object and settles which of them applies.
  const BodyReliefArguments& fields = argument_fields<BodyReliefArguments>();
  return {
      .name = "body.relief",
      .summary =
          "Raises a canvas's picture as a RELIEF body - an opaque plaque or emboss for printing in one colour. The "
          "picture stands on a solid back base millimetres thick and rises up to depth more: white tallest with raise "
          "light (the default), black with raise dark. It sits on exactly one plane, face or construction plane, "
          "named as sketch.new names one, with its back on that plane and the relief rising along its normal (out of "
          "a face), the picture's top along the plane's y axis, centred on a face's centroid or on the plane's "
          "origin. It is a MESH body, a separate body beside the part it sits on, exported with the part so that a "
          "slicer prints the two together. Transparent areas count as white. One undoable step; undo removes the "
          "body and leaves the canvas. For a picture that shows when light shines through it, use body.lithophane.",
      .schema = object_schema({fields.support.plane, fields.support.construction_plane, fields.support.face,
                               fields.canvas, fields.width, fields.base, fields.depth, fields.raise, fields.resolution,
                               fields.frame, fields.name, fields.group}),
      .readOnly = false,
      .handler = make_relief,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
