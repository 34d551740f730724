// body.subdiv_plane: an open freeform sheet from a flat grid of cage faces.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus {
namespace body_subdiv_plane_detail {

// Registers the plane command and runs it: body_subdiv_plane publishes the fields as a schema, and
// make_plane reads the same fields from the arguments and passes the finished cage to
// add_cage_body. No state outlives a call.
struct SubdivPlaneArguments {
  NumberField width{"width", positive_length_schema("The cage's size along X, mm."), true};
  NumberField depth{"depth", positive_length_schema("The cage's size along Y, mm."), true};
  // The last number is the default that the summary quotes as "2 each".
  IntegerField width_faces = face_count_field("widthFaces", "Cage faces along X.", 1, 2);
  IntegerField depth_faces = face_count_field("depthFaces", "Cage faces along Y.", 1, 2);
};

// Each count belongs with the length of the same axis: widthFaces cuts the X size and depthFaces
// the Y size.
Outcome make_plane(Context& context) {
  const SubdivPlaneArguments& fields = argument_fields<SubdivPlaneArguments>();
  const json& args = context.args;
  // Read Y first but passed X first below. Both counts have the same type, so a swap would compile
  // and only show on uneven grids: widthFaces 3 with depthFaces 2 gives 6 faces either way, but
  // cut along the wrong axes.
  const auto along_y = static_cast<std::uint64_t>(fields.depth_faces.read(args));
  const auto along_x = static_cast<std::uint64_t>(fields.width_faces.read(args));
  return add_cage_body(context, "freeformPlane",
                       mesh::make_plane_cage(fields.width.read(args), fields.depth.read(args), along_x, along_y));
}

}  // namespace body_subdiv_plane_detail

CommandDef body_subdiv_plane() {
  using namespace body_subdiv_plane_detail;
  const SubdivPlaneArguments& fields = argument_fields<SubdivPlaneArguments>();
  // The schema lists its fields by hand, so a field added to the struct has to be added there too
  // before callers can see it.
  return {
      .name = "body.subdiv_plane",
      .summary =
          "Create a SUBDIV body (a freeform, smooth body) from a flat PLANE cage: width along X by depth along Y, cut "
          "into widthFaces x depthFaces faces (2 each by default), centred on origin and facing +Z. The cage is OPEN, "
          "a sheet with an edge and no inside, so until its points are moved its LIMIT surface is the flat rectangle "
          "itself, edge and corners included. The cage is what is stored and query.tessellate draws the surface. "
          "Exact modelling commands refuse the body; body.from_subdiv converts it to an exact SHEET (a surface with "
          "an edge, not a solid, since an open cage has no inside). The reply's cageBoundingBox is the cage's box.",
      .schema = cage_primitive_schema({fields.width, fields.depth, fields.width_faces, fields.depth_faces}),
      .handler = make_plane,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
