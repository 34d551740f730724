#pragma once
// The primitive bodies: box, cylinder, sphere, torus and helix, over the frame their commands share
// with the other bodies made from sizes (modelling/primitive_bodies.hpp).
#include <utility>

#include "bus/command/context.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/primitive_bodies.hpp"

namespace kelvo::bus {

class Registry;

void register_geometry_commands(Registry& registry);

// What the round primitives (cylinder, sphere, torus) share beside their sizes.
struct RoundPrimitiveFields {
  IntegerField segments = segments_field("Tessellation segments around the axis. Display only, not geometry.");
  TextField name = body_name_field();
  PointField origin = origin_field();
  SchemaField occurrence = occurrence_field();
  SchemaField group = group_field();
};

// The body `build` makes about the origin sent (`build(origin, error)`), added where the call's
// occurrence places it, drawn with the segments asked for.
template <typename Build>
Outcome add_round_primitive(Context& context, const RoundPrimitiveFields& fields, const char* shape_word,
                            Build build) {
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  const json& args = context.args;
  kernel::KernelError error;
  kernel::Solid built = build(fields.origin.read(args), error);
  return add_primitive_body(context, shape_word, std::move(built), error, read_segments(fields.segments, args),
                            placement.handle);
}

}  // namespace kelvo::bus
