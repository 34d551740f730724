// body.cylinder: a cylinder standing on its base centre, axis along +Z.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "kernel/primitives.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_cylinder_detail {

// Adds only the two sizes; segments, name, origin, occurrence and group come from the base, which
// is also what lets add_round_primitive take this struct.
struct BodyCylinderArguments : RoundPrimitiveFields {
  NumberField radius{"radius", positive_length_schema("Radius, mm."), true};
  NumberField height{"height", positive_length_schema("Height along Z, mm."), true};
};

Outcome make_cylinder_body(Context& context) {
  const BodyCylinderArguments& fields = argument_fields<BodyCylinderArguments>();
  const json& args = context.args;
  // The callback supplies just the kernel call, with the origin and the error object handed to it.
  // It captures fields and args by reference, so it is valid only while this handler is running
  // and must not be kept for later.
  return add_round_primitive(context, fields, "cylinder", [&](const Vec3& origin, kernel::KernelError& error) {
    return kernel::make_cylinder(origin, fields.radius.read(args), fields.height.read(args), error);
  });
}

}  // namespace body_cylinder_detail

CommandDef body_cylinder() {
  using namespace body_cylinder_detail;
  // The inherited fields have to be listed in the schema by hand beside the cylinder's own;
  // deriving from the base does not put them there.
  const BodyCylinderArguments& fields = argument_fields<BodyCylinderArguments>();
  return {
      .name = "body.cylinder",
      .summary = "Create a cylinder body, axis along +Z from its origin.",
      .schema = object_schema({fields.segments, fields.name, fields.radius, fields.height, fields.origin,
                               fields.occurrence, fields.group}),
      .handler = make_cylinder_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
