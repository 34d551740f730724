// body.torus: a ring about the +Z axis through its centre.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "kernel/primitives.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_torus_detail {

// Kept as a constant of this command because the rule ties two arguments together, which the
// schema of a single field cannot express.
constexpr Refusal torus_radii_crossed{
    ErrorCode::invalid_argument, "body.torus_radii_crossed",
    "majorRadius must be greater than minorRadius; at or below it the hole closes and the result is a "
    "self-intersecting surface rather than a solid.",
    "Increase majorRadius or reduce minorRadius. For a ball, use body.sphere."};

struct BodyTorusArguments : RoundPrimitiveFields {
  NumberField major_radius{
      "majorRadius", positive_length_schema("Distance from the centre to the middle of the tube, mm."), true};
  NumberField minor_radius{"minorRadius", positive_length_schema("Radius of the tube itself, mm."), true};
};

// Unlike a cylinder or a sphere, this shape can be refused for its sizes before
// add_round_primitive is reached, so crossed radii are reported ahead of anything that call would
// refuse.
Outcome make_torus_body(Context& context) {
  const BodyTorusArguments& fields = argument_fields<BodyTorusArguments>();
  const json& args = context.args;
  // Both radii are read up front, since the comparison and the build must use the same two values.
  const double major_radius = fields.major_radius.read(args);
  const double minor_radius = fields.minor_radius.read(args);
  // The schema checks each radius alone; only here can the two be compared.
  if (!(major_radius > minor_radius)) {
    // Equal radii end here too: 10 and 10 are refused, while 10 and 9.9 go on with a hole 0.1 mm
    // in radius. The test is written as a negation, so a value that cannot be compared is refused
    // as well.
    return Outcome::failure(torus_radii_crossed);
  }
  // By now the major radius is known to be the greater, which is the condition make_torus is
  // called under. The major radius goes first; swapping the two would undo the check above.
  return add_round_primitive(context, fields, "torus", [&](const Vec3& origin, kernel::KernelError& error) {
    return kernel::make_torus(origin, major_radius, minor_radius, error);
  });
}

}  // namespace body_torus_detail

// The schema states only that each radius is a positive length; how they relate is left to the
// handler, so arguments that fit the schema can still be refused.
CommandDef body_torus() {
  using namespace body_torus_detail;
  const BodyTorusArguments& fields = argument_fields<BodyTorusArguments>();
  return {
      .name = "body.torus",
      .summary = "Create a torus body, centred on its origin with its axis along +Z.",
      .schema = object_schema({fields.segments, fields.name, fields.major_radius, fields.minor_radius, fields.origin,
                               fields.occurrence, fields.group}),
      .handler = make_torus_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
