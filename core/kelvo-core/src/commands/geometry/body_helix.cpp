// body.helix: a helical curve as a wire body, the path a coil profile is swept along.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "kernel/helix.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_helix_detail {

// Radius and pitch are held apart from each other by the schema, one value at a time. Whatever
// depends on several of them, such as the height or a taper, is worked out in the handler.
struct BodyHelixArguments {
  // The bounds keep the curve from having no turns at all and from growing without limit.
  // Fractions are read as they are: 2.5 turns at a pitch of 4 mm climb 10 mm.
  NumberField turns{"turns",
                    "How many revolutions the curve makes. Need not be a whole number. The height that results is "
                    "turns times pitch.",
                    {.minimum = 0.001, .maximum = 1000.0, .required = true}};
  BoolField right_handed{
      "rightHanded",
      "True (the default) for an ordinary right-handed helix: seen from the far end along the axis, it turns "
      "anticlockwise as it climbs. False mirrors the winding. BOTH hands climb the same way - which direction it "
      "winds is the only difference, and the pitch never carries a sign.",
      true};
  // This number goes to add_primitive_body and is never put in the HelixSpec, so changing it
  // cannot move the curve.
  IntegerField segments = segments_field(
      "How finely the curve is drawn: the angular step is a full turn over this number, and the mesher refines an "
      "edge's polyline at HALF that step, so query.edges' answer carries twice this many points around a full turn "
      "(a circle at 8 answers 16 points; it is the same rule query.tessellate's segments follow, so the two line "
      "up). Display only, never the geometry - the curve itself is exact.");
  TextField name = body_name_field();
  NumberField pitch{"pitch",
                    positive_length_schema("How far the helix climbs each turn, mm. Always positive - which way it "
                                           "winds is what rightHanded says."),
                    true};
  NumberField radius{"radius",
                     length_schema("The radius at the START, mm. With no endRadius this is the radius the whole way. "
                                   "Zero is legal and is a cone's apex - a spiral that starts on the axis - as long as "
                                   "endRadius is not zero too."),
                     true};
  // Not required, because a missing value has a meaning of its own: the handler replaces it with
  // the start radius.
  NumberField end_radius{
      "endRadius",
      length_schema("The radius after `turns` turns, mm, for a TAPERED helix - a conical spring, an auger, a scroll. "
                    "Leave it out for a plain cylindrical helix, where it is `radius`. May be smaller or larger than "
                    "`radius`, and may be zero (the apex at the far end) as long as `radius` is not zero too: a helix "
                    "of no radius at either end is a straight line, and is refused."),
      false};
  PointField origin = origin_field();
  PointField axis{"axis", point3_schema_described("The axis the helix climbs along. Its length does not matter, only "
                                                  "its direction. Left out, the document's +Z.")};
  PointField start_direction{
      "startDirection",
      point3_schema_described("Which way OUT from the axis the curve starts, so the start point is origin plus radius "
                              "along it. Only the part perpendicular to `axis` is used, and its length does not "
                              "matter. Left out, the document's +X - or +Y when the axis is along X. The answer's "
                              "startPoint says where the curve actually began.")};
  SchemaField occurrence = occurrence_field();
  SchemaField group = group_field();
};

// Checks come first and building second: the frame, then the placement, each able to end the
// command with its own refusal before the kernel does any work. After a successful build the
// answer gains two values computed from the same frame and spec the kernel was given, so they
// describe the curve that was made.
Outcome make_helix_body(Context& context) {
  const json& args = context.args;
  const BodyHelixArguments& fields = argument_fields<BodyHelixArguments>();
  // Origin, axis and start direction are read together because they depend on one another: the
  // start direction counts only by its part perpendicular to the axis, and its default changes
  // when the axis lies along X.
  HelixFrame frame = read_helix_frame(args, {fields.origin, fields.axis, fields.start_direction});
  if (frame.refusal) return std::move(*frame.refusal);
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);

  kernel::HelixSpec helix;
  helix.turns = fields.turns.read(args);
  helix.pitch = fields.pitch.read(args);
  helix.radius = fields.radius.read(args);
  // Only a missing endRadius falls back to the start radius. An explicit 0 is kept, so radius 10
  // with endRadius 0 tapers to a point and does not become a cylinder of radius 10. The start
  // radius must already be set when this line runs.
  helix.end_radius = fields.end_radius.find(args).value_or(helix.radius);
  // The spec takes the hand as a number, 1 for right and 0 for left. The pitch stays positive for
  // both, so the hand alone decides the winding.
  helix.right_handed = fields.right_handed.read(args) ? 1 : 0;
  kernel::KernelError error;
  // The frame goes in as origin, x, y, axis, in that order. The result is a wire although its type
  // is kernel::Solid, which here carries a curve with no material.
  kernel::Solid built =
      kernel::make_helix({frame.origin, frame.x_direction, frame.y_direction, frame.axis}, helix, error);
  // The solid is moved away here and must not be used afterwards; the lines below need only the
  // frame and the spec.
  Outcome outcome = add_primitive_body(context, "helix", std::move(built), error,
                                       read_segments(fields.segments, args), placement.handle);
  // A failed outcome is returned just as it came, so a refusal never carries a start point or
  // height for a curve that does not exist.
  if (outcome.ok) {
    const Vec3& o = frame.origin;
    const Vec3& x = frame.x_direction;
    // The start lies one start radius from the origin along x_direction: origin (0, 0, 5), radius
    // 10 and direction (0, 1, 0) give (0, 10, 5). The direction must have length 1 for this
    // distance to be right. The end radius plays no part.
    outcome.result["startPoint"] =
        point_json(o.x + helix.radius * x.x, o.y + helix.radius * x.y, o.z + helix.radius * x.z);
    outcome.result["height"] = helix.pitch * helix.turns;
  }
  return outcome;
}

}  // namespace body_helix_detail

// Binds the argument fields to the handler. Since the height is derived, it is left out of the
// schema and appears only in the answer.
CommandDef body_helix() {
  using namespace body_helix_detail;
  const BodyHelixArguments& fields = argument_fields<BodyHelixArguments>();
  return {
      .name = "body.helix",
      .summary =
          "Create a helix - a spring's path - as a WIRE body: one curve, no faces and no material. This is what a coil "
          "is swept along: draw a closed profile on a plane through the helix's start point, then feature.sweep with "
          "this body's edge as the path. There is no separate coil command because the sweep already is one. The "
          "height is turns times pitch and is not an argument; the answer carries it as height, and startPoint says "
          "exactly where the curve begins so a profile can be put there. Give endRadius as well as radius for a "
          "tapered helix (a conical spring, an auger, a scroll). A flat spiral is not this shape and is not built. A "
          "wire body has no volume, no mass and no mesh - query.edges is how it is drawn, query.measure answers its "
          "length, and the commands that need material or faces refuse it by name.",
      .schema = object_schema({fields.turns, fields.right_handed, fields.segments, fields.name, fields.pitch,
                               fields.radius, fields.end_radius, fields.origin, fields.axis, fields.start_direction,
                               fields.occurrence, fields.group}),
      .handler = make_helix_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
