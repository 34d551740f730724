// body.subdiv_cylinder: a freeform column from a cage about Z.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus {
namespace body_subdiv_cylinder_detail {

// Registers the command and runs it: body_subdiv_cylinder builds the definition with its schema,
// and make_cylinder later reads the same field objects out of the call's arguments. The cage goes
// straight from mesh::make_cylinder_cage into add_cage_body, which gives the outcome. Nothing is
// kept between calls.
struct SubdivCylinderArguments {
  NumberField radius{"radius", positive_length_schema("The radius of the circle the wall's cage points lie on, mm."),
                     true};
  NumberField height{"height", positive_length_schema("The cage's height along Z, mm."), true};
  IntegerField diameter_faces =
      face_count_field("diameterFaces", "Cage faces across each cap; 4 times this many run round the wall.", 1, 2);
  IntegerField height_faces = face_count_field("heightFaces", "Cage faces up the wall, along Z.", 1, 2);
};

// The two counts go before the two lengths here, while the plane, sphere and torus builders take
// lengths first. Number types convert silently, so a swapped pair would still compile. With
// diameterFaces 2 and heightFaces 2, the wall has 4 x 2 x 2 = 16 faces and the caps 2 x 2 x 2 = 8,
// 24 in all.
Outcome make_cylinder(Context& context) {
  const SubdivCylinderArguments& fields = argument_fields<SubdivCylinderArguments>();
  const json& args = context.args;
  const auto across = static_cast<std::uint64_t>(fields.diameter_faces.read(args));
  const auto up = static_cast<std::uint64_t>(fields.height_faces.read(args));
  return add_cage_body(context, "freeformCylinder",
                       mesh::make_cylinder_cage(across, up, fields.radius.read(args), fields.height.read(args)));
}

}  // namespace body_subdiv_cylinder_detail

CommandDef body_subdiv_cylinder() {
  using namespace body_subdiv_cylinder_detail;
  const SubdivCylinderArguments& fields = argument_fields<SubdivCylinderArguments>();
  // The defaults quoted in the summary are typed by hand and must follow the field declarations.
  return {
      .name = "body.subdiv_cylinder",
      .summary = "Create a SUBDIV body (a freeform, smooth body) from a CYLINDER cage about Z: radius and height, "
                 "centred on origin. Each cap is cut into diameterFaces x diameterFaces faces laid onto a disc, so 4 x "
                 "diameterFaces faces run around the wall, and the wall is cut into heightFaces faces along Z (2 each "
                 "by default); every face is a quad. The LIMIT surface is a rounded column inside the cage, not an "
                 "exact cylinder (use body.cylinder for that)." +
                 std::string(cage_primitive_closing()),
      .schema = cage_primitive_schema({fields.radius, fields.height, fields.diameter_faces, fields.height_faces}),
      .handler = make_cylinder,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
