// body.box: an axis-aligned box from its lowest corner.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "kernel/primitives.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_box_detail {

// The one declaration of the arguments, used both to publish the schema and to read the values, so
// the keys and limits a client sees are those the handler works with. A new argument has to be
// added here and also to the list in body_box().
struct BodyBoxArguments {
  TextField name = body_name_field();
  NumberField width{"width", positive_length_schema("Size along X, mm."), true};
  NumberField depth{"depth", positive_length_schema("Size along Y, mm."), true};
  NumberField height{"height", positive_length_schema("Size along Z, mm."), true};
  PointField origin = origin_field();
  SchemaField occurrence = occurrence_field();
  SchemaField group = group_field();
};

// A box keeps the default display density: its faces are flat, so nothing is gained by asking.
constexpr std::uint32_t box_segments = 64;

// Runs in three steps: settle the placement, build the solid, then hand both over to become a
// body. The name and the group are not read here; the whole context goes along to
// add_primitive_body.
Outcome make_box_body(Context& context) {
  Resolved placement = resolve_occurrence_argument(context);
  // Leaves before the kernel is called, so a refused occurrence costs no geometry. The handle is
  // used only once this test has passed.
  if (placement.refusal) return std::move(*placement.refusal);
  const BodyBoxArguments& fields = argument_fields<BodyBoxArguments>();
  const json& args = context.args;
  kernel::KernelError error;
  kernel::Solid built = kernel::make_box(fields.origin.read(args), fields.width.read(args), fields.depth.read(args),
                                         fields.height.read(args), error);
  // The kernel's error is not examined here. It travels with the solid, so add_primitive_body must
  // receive the same error object that make_box was given.
  return add_primitive_body(context, "box", std::move(built), error, box_segments, placement.handle);
}

}  // namespace body_box_detail

CommandDef body_box() {
  using namespace body_box_detail;
  const BodyBoxArguments& fields = argument_fields<BodyBoxArguments>();
  return {
      .name = "body.box",
      .summary = "Create a rectangular box body. Dimensions in millimetres along X, Y and Z.",
      .schema = object_schema({fields.name, fields.width, fields.depth, fields.height, fields.origin, fields.occurrence,
                               fields.group}),
      .handler = make_box_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
