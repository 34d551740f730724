// body.subdiv_quadball: a freeform ball from a cube's cage pushed onto a sphere.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus {
namespace body_subdiv_quadball_detail {

// Registers the quadball command and runs it: one count and one radius are read by make_quadball,
// turned into a cage by the mesh library and handed to add_cage_body, whose outcome is the
// command's answer.
struct SubdivQuadballArguments {
  NumberField radius{"radius", positive_length_schema("The radius of the sphere the cage's points lie on, mm."), true};
  // The count is per cube edge, so the total grows with its square: 2 gives 6 x 2 x 2 = 24 faces,
  // and 4 gives 6 x 4 x 4 = 96.
  IntegerField faces = face_count_field("faces", "Cage faces along each edge of the cube the cage is made from.", 1, 2);
};

// The count goes before the radius, the reverse of make_sphere_cage. Both are numbers that convert
// silently, so the compiler would not catch a swap.
Outcome make_quadball(Context& context) {
  const SubdivQuadballArguments& fields = argument_fields<SubdivQuadballArguments>();
  const json& args = context.args;
  const auto n = static_cast<std::uint64_t>(fields.faces.read(args));
  return add_cage_body(context, "quadball", mesh::make_quadball_cage(n, fields.radius.read(args)));
}

}  // namespace body_subdiv_quadball_detail

CommandDef body_subdiv_quadball() {
  using namespace body_subdiv_quadball_detail;
  const SubdivQuadballArguments& fields = argument_fields<SubdivQuadballArguments>();
  // The summary's "2 by default" repeats the field's default by hand, so the two must be changed
  // together.
  return {
      .name = "body.subdiv_quadball",
      .summary =
          "Create a SUBDIV body (a freeform, smooth body) from a QUADBALL cage: a cube cut into faces x faces faces a "
          "side (2 by default) with every cage point pushed out onto a sphere of radius about origin. Every face is a "
          "four-sided quad, so it shapes cleanly, and the eight cube corners are the only points where three faces "
          "meet. The body is the cage's smooth LIMIT surface, a near-sphere lying inside the cage, not an exact "
          "sphere (use body.sphere for that). The cage is what is stored; query.tessellate draws the surface. A "
          "subdiv body has no exact faces, so exact modelling commands refuse it: convert it with body.from_subdiv "
          "for an exact solid. The reply's cageBoundingBox is the cage's box, which the surface lies inside.",
      .schema = cage_primitive_schema({fields.radius, fields.faces}),
      .handler = make_quadball,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
