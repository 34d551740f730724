// body.subdiv_sphere: a freeform ball from a globe-lined cage about Z.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus {
namespace body_subdiv_sphere_detail {

// Registers the UV sphere command and runs it: make_sphere reads the radius and the two counts
// through the fields that body_subdiv_sphere publishes, then passes the cage on to add_cage_body.
struct SubdivSphereArguments {
  NumberField radius{"radius", positive_length_schema("The radius of the sphere the cage's points lie on, mm."), true};
  IntegerField longitude_faces = face_count_field("longitudeFaces", "Cage faces round Z, between the poles.", 3, 8);
  // Two of these bands are the pole fans, and the rest are quads. At 2 the cage is just two fans
  // meeting at one ring.
  IntegerField latitude_faces = face_count_field("latitudeFaces", "Cage faces from the north pole to the south.", 2, 4);
};

// With the defaults, 8 round and 4 from pole to pole, there are 2 fans of 8 triangles and 2 bands
// of 8 quads, 32 faces in all.
Outcome make_sphere(Context& context) {
  const SubdivSphereArguments& fields = argument_fields<SubdivSphereArguments>();
  const json& args = context.args;
  // Latitude is read first but passed last. The two counts share a type, so their order in the
  // call below is the only thing that keeps them apart.
  const auto latitude = static_cast<std::uint64_t>(fields.latitude_faces.read(args));
  const auto longitude = static_cast<std::uint64_t>(fields.longitude_faces.read(args));
  return add_cage_body(context, "freeformSphere",
                       mesh::make_sphere_cage(fields.radius.read(args), longitude, latitude));
}

}  // namespace body_subdiv_sphere_detail

CommandDef body_subdiv_sphere() {
  using namespace body_subdiv_sphere_detail;
  const SubdivSphereArguments& fields = argument_fields<SubdivSphereArguments>();
  return {
      .name = "body.subdiv_sphere",
      .summary = "Create a SUBDIV body (a freeform, smooth body) from a UV SPHERE cage about Z: longitudeFaces faces "
                 "round Z (8 by default) and latitudeFaces from pole to pole (4 by default), every cage point on a "
                 "sphere of radius about origin. The bands between the rings are quads and each pole is a fan of "
                 "three-sided faces, like a globe's lines - good for a shape pulled out along its axis; for a ball of "
                 "quads only, use body.subdiv_quadball. The LIMIT surface is a near-sphere inside the cage, not an "
                 "exact sphere (use body.sphere)." +
                 std::string(cage_primitive_closing()),
      .schema = cage_primitive_schema({fields.radius, fields.longitude_faces, fields.latitude_faces}),
      .handler = make_sphere,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
