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

struct BodySphereArguments {
  IntegerField segments = segments_field("Tessellation segments around the axis. Display only, not geometry.");
  TextField name = body_name_field();
  NumberField radius{"radius", positive_length_schema("Radius, mm."), true};
  PointField origin = origin_field();
  SchemaField occurrence = occurrence_field();
  SchemaField group = group_field();
};

Outcome make_sphere_body(Context& context) {
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  const BodySphereArguments& fields = argument_fields<BodySphereArguments>();
  const json& args = context.args;
  kernel::KernelError error;
  kernel::Solid built = kernel::make_sphere(fields.origin.read(args), fields.radius.read(args), error);
  return add_primitive_body(context, "sphere", std::move(built), error,
                            read_segments(fields.segments, args), placement.handle);
}

}  // namespace body_sphere_detail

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
