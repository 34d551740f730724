// body.sphere: a sphere about its centre.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "kernel/primitives.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_sphere_detail {

// The radius is the only size of its own; everything else the schema lists is inherited from the
// fields the round primitives share.
struct BodySphereArguments : RoundPrimitiveFields {
  NumberField radius{"radius", positive_length_schema("Radius, mm."), true};
};

Outcome make_sphere_body(Context& context) {
  const BodySphereArguments& fields = argument_fields<BodySphereArguments>();
  const json& args = context.args;
  // The radius is read inside the callback, when add_round_primitive asks for the solid. The
  // references it captures live as long as this call, which is enough because the result is
  // returned directly.
  return add_round_primitive(context, fields, "sphere", [&](const Vec3& origin, kernel::KernelError& error) {
    return kernel::make_sphere(origin, fields.radius.read(args), error);
  });
}

}  // namespace body_sphere_detail

// Schema and handler both take their fields from BodySphereArguments, so a key renamed there
// changes in both places at once.
CommandDef body_sphere() {
  using namespace body_sphere_detail;
  const BodySphereArguments& fields = argument_fields<BodySphereArguments>();
  return {
      .name = "body.sphere",
      .summary = "Create a sphere body, centred on its origin.",
      .schema = object_schema(
          {fields.segments, fields.name, fields.radius, fields.origin, fields.occurrence, fields.group}),
      .handler = make_sphere_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
