// body.subdiv_box: a freeform body from a box-shaped cage.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus {
namespace body_subdiv_box_detail {

// Sizes are required and face counts optional. The sizes use a schema for positive lengths, since
// a box with a zero side would have faces without area.
struct SubdivBoxArguments {
  NumberField width{"width", positive_length_schema("The cage's size along X, mm."), true};
  NumberField depth{"depth", positive_length_schema("The cage's size along Y, mm."), true};
  NumberField height{"height", positive_length_schema("The cage's size along Z, mm."), true};
  // The last argument is the default, the 2 faces a side that the summary promises.
  IntegerField width_faces = face_count_field("widthFaces", "Cage faces along X.", 1, 2);
  IntegerField depth_faces = face_count_field("depthFaces", "Cage faces along Y.", 1, 2);
  IntegerField height_faces = face_count_field("heightFaces", "Cage faces along Z.", 1, 2);
};

// Reads the counts and sizes, builds the cage and leaves the body to add_cage_body. A box cut into
// 2, 1 and 3 along X, Y and Z has 2 x (2 x 1 + 1 x 3 + 2 x 3) = 22 outer faces. The origin isn't
// read here; add_cage_body receives the context and with it the arguments.
Outcome make_box(Context& context) {
  const SubdivBoxArguments& fields = argument_fields<SubdivBoxArguments>();
  const json& args = context.args;
  // The cast to unsigned relies on the schema having kept the count at 1 or more: a value of -1
  // would turn into an enormous number of faces.
  const auto nx = static_cast<std::uint64_t>(fields.width_faces.read(args));
  const auto ny = static_cast<std::uint64_t>(fields.depth_faces.read(args));
  const auto nz = static_cast<std::uint64_t>(fields.height_faces.read(args));
  // Counts and sizes are both passed in the order X, Y, Z. All three of each share a type, so a
  // swap would compile and quietly give a box turned on its side.
  return add_cage_body(context, "freeformBox",
                       mesh::make_box_cage(nx, ny, nz, fields.width.read(args), fields.depth.read(args),
                                           fields.height.read(args)));
}

}  // namespace body_subdiv_box_detail

// Joins the fields, the handler and the summary into one definition. The fields listed in the
// schema are the same objects make_box reads, so a new argument has to be added to the struct, to
// this list and to the handler.
CommandDef body_subdiv_box() {
  using namespace body_subdiv_box_detail;
  const SubdivBoxArguments& fields = argument_fields<SubdivBoxArguments>();
  return {
      .name = "body.subdiv_box",
      .summary =
          "Create a SUBDIV body (a freeform, smooth body) from a box-shaped control cage: a Catmull-Clark cage of "
          "width x depth x height, centred on origin, cut into widthFaces, depthFaces and heightFaces faces along X, "
          "Y and Z (2 each by default). The body is the cage's smooth LIMIT surface, which lies inside the cage and "
          "rounds off every corner and edge; more faces along a side keep the surface closer to that side. The cage "
          "is what is stored; query.tessellate draws the surface. A subdiv body has no exact faces, so exact "
          "modelling commands refuse it: convert it with body.from_subdiv for an exact solid. The reply's "
          "cageBoundingBox is the cage's box, which the surface lies inside.",
      .schema = cage_primitive_schema({fields.width, fields.depth, fields.height, fields.width_faces,
                                       fields.depth_faces, fields.height_faces}),
      .handler = make_box,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
