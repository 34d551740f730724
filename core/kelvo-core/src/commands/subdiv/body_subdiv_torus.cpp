// body.subdiv_torus: a freeform ring from a cage about Z.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus {
namespace body_subdiv_torus_detail {

// Registers the torus command and runs it, with one check the other primitives do not need: two
// radii that are each valid alone can still clash. make_torus compares them before it reads the
// counts or builds a cage, so a refused call never reaches add_cage_body.
constexpr Refusal radii_crossed{
    ErrorCode::invalid_argument, "subdiv.torus_radii_crossed",
    "majorRadius must be greater than minorRadius; at or below it the cage's inner points cross the axis and its "
    "surface passes through itself.",
    "Increase majorRadius or reduce minorRadius. For a freeform ball, use body.subdiv_quadball."};

struct SubdivTorusArguments {
  NumberField major_radius{
      "majorRadius", positive_length_schema("The distance from the centre to the middle of the cage's tube, mm."),
      true};
  NumberField minor_radius{"minorRadius", positive_length_schema("The radius of the cage's tube, mm."), true};
  // This count and the next multiply: the defaults 8 and 4 give 8 x 4 = 32 quads. Four faces meet
  // at every point, so there are 32 points as well.
  IntegerField ring_faces = face_count_field("ringFaces", "Cage faces round the ring, about Z.", 3, 8);
  IntegerField tube_faces = face_count_field("tubeFaces", "Cage faces round the tube.", 3, 4);
};

// Passes lengths first, then counts, with ring before tube although they are read the other way
// round.
Outcome make_torus(Context& context) {
  const SubdivTorusArguments& fields = argument_fields<SubdivTorusArguments>();
  const json& args = context.args;
  const double major = fields.major_radius.read(args);
  const double minor = fields.minor_radius.read(args);
  // Each field's schema sees only its own value, so the relation between the radii is checked
  // here. Equal radii are refused too: 10 and 10 would bring the tube's inner side onto the axis,
  // while 10 and 4 leave a hole of radius 6.
  if (major <= minor) return Outcome::failure(radii_crossed);
  const auto tube = static_cast<std::uint64_t>(fields.tube_faces.read(args));
  const auto ring = static_cast<std::uint64_t>(fields.ring_faces.read(args));
  return add_cage_body(context, "freeformTorus", mesh::make_torus_cage(major, minor, ring, tube));
}

}  // namespace body_subdiv_torus_detail

CommandDef body_subdiv_torus() {
  using namespace body_subdiv_torus_detail;
  const SubdivTorusArguments& fields = argument_fields<SubdivTorusArguments>();
  return {
      .name = "body.subdiv_torus",
      .summary = "Create a SUBDIV body (a freeform, smooth body) from a TORUS cage about Z: ringFaces faces round the "
                 "ring (8 by default) and tubeFaces round the tube (4 by default), every cage point on the torus of "
                 "majorRadius (the centre to the middle of the tube) and minorRadius (the tube's own), centred on "
                 "origin. Every face is a quad and four meet at every point, so the surface is smooth everywhere. The "
                 "LIMIT surface is a ring inside the cage, thinner than minorRadius (more so with fewer tubeFaces) and "
                 "not an exact torus (use body.torus). majorRadius must be greater than minorRadius." +
                 std::string(cage_primitive_closing()),
      .schema = cage_primitive_schema({fields.major_radius, fields.minor_radius, fields.ring_faces, fields.tube_faces}),
      .handler = make_torus,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
