// construct.coordinate_system: a named right-handed frame given as numbers. It refers to nothing
// in the model, so nothing can break it.
#include <cmath>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "document/construction_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/point_arguments.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace construct_coordinate_system_detail {

// Absolute, in the units of the vectors sent: a direction shorter than this has none to keep.
constexpr double kShortestFrameAxis = 1e-7;

constexpr Refusal unknown_system_type{ErrorCode::invalid_argument, "sketch.unknown_coordinate_system_type",
                                      "Unknown coordinate system type \"{type}\".", "The types are: coordinates."};
// {example} is filled by the handler with a JSON object. Its own braces stay out of the template,
// where braces mark placeholders.
constexpr Refusal system_needs_origin{ErrorCode::invalid_argument, "sketch.coordinate_system_type_coordinates",
                                      "A coordinate system of type coordinates needs an origin, and none was "
                                      "given.",
                                      "Pass origin - millimetres in the document's own axes, e.g. {example}."};
// {given} names the axis that did arrive, not the one that is absent.
constexpr Refusal axes_not_together{
    ErrorCode::invalid_argument, "sketch.coordinates_axes_together",
    "A coordinate system needs xAxis and yAxis together, and only {given} was "
    "given.",
    "Send both xAxis and yAxis - one axis leaves the turn about itself unchosen, and a guessed second axis would be a "
    "frame you did not ask for. Leave both out for the world's own axes."};
constexpr Refusal x_axis_no_length{
    ErrorCode::invalid_argument, "sketch.xaxis_sent_length", "The xAxis sent has no length.",
    "A direction needs some length - only the direction is kept, so any comfortably nonzero vector works."};
constexpr Refusal y_axis_parallel{
    ErrorCode::invalid_argument, "sketch.yaxis_sent_parallel_xaxis",
    "The yAxis sent is parallel to xAxis, so it cannot fix the +Y direction.",
    "yAxis only has to LEAN toward +Y - its component square to xAxis is what is stored - and parallel to xAxis it "
    "has no such component. Send any direction out of line with xAxis."};

// The fields leave xAxis and yAxis optional one by one; that they come as a pair is enforced by
// the handler, which refuses one without the other.
struct ConstructCoordinateSystemArguments {
  TextField type{"type",
                 "Which construction to perform. coordinates: the frame given directly as numbers - an origin, and "
                 "optionally xAxis and yAxis.",
                 {.choices = {"coordinates"}, .required = true}};
  SchemaField origin{"origin",
                     point3_schema_described(
                         "Where the coordinate system's origin sits, in millimetres in the document's own axes."),
                     true};
  SchemaField x_axis{"xAxis", point3_schema_described(
                                  "Which way +X points. Optional, as a pair with yAxis - leave both out for the "
                                  "world's own axes. Only the direction is kept: the length carries no meaning, and "
                                  "the stored +X is this vector normalised.")};
  SchemaField y_axis{"yAxis", point3_schema_described(
                                  "Which way +Y leans. Optional, as a pair with xAxis. The stored +Y is this vector's "
                                  "component square to xAxis, normalised - so the two need not be perpendicular to "
                                  "the last digit: send an exact xAxis and a rough up, and when the pair you send IS "
                                  "perpendicular it is stored exactly. +Z is not an argument: it is always xAxis "
                                  "cross yAxis, right-handed.")};
  TextField name{"name", "Optional coordinate system name. Defaults to CS<n>."};
  BoolField preview{"preview",
                    "Answer with the frame this call would produce, and create nothing. Every argument is validated "
                    "and every refusal is written exactly as it would be for a real call - only the last step "
                    "differs. The reply carries coordinateSystemId: null and name: null, no "
                    "coordinate_system.changed event is emitted and the document is unchanged.",
                    false};
  SchemaField group{"group", group_schema()};
};

// The three-argument std::hypot avoids the overflow or underflow that squaring very large or very
// small components could cause.
double frame_axis_length(const Vec3& v) { return std::hypot(v.x, v.y, v.z); }

// The sent pair as a unit +X and the unit part of +Y square to it; false with the refusal when
// either gives no direction.
bool orthonormal_axes(const Vec3& x_sent, const Vec3& y_sent, Vec3& x_axis, Vec3& y_axis, Outcome& refusal) {
  const double x_length = frame_axis_length(x_sent);
  // This has to come before the division below: an xAxis of {0, 0, 0} stops here instead of
  // dividing by zero.
  if (x_length < kShortestFrameAxis) {
    refusal = Outcome::failure(x_axis_no_length);
    return false;
  }
  // x_axis is already written if the +Y check further down fails, so a caller may use the two
  // outputs only after a true result.
  x_axis = scale3(x_sent, 1.0 / x_length);
  // Projection onto the unit x_axis, not onto x_sent, whose length would scale the part taken
  // away. With xAxis {2, 0, 0} and yAxis {3, 4, 0}, x_axis is {1, 0, 0}, along is 3, square is {0,
  // 4, 0} and y_axis ends as {0, 1, 0}.
  const double along = dot3(y_sent, x_axis);
  const Vec3 square{y_sent.x - along * x_axis.x, y_sent.y - along * x_axis.y, y_sent.z - along * x_axis.z};
  const double y_length = frame_axis_length(square);
  // What is measured is the length left over, not an angle. Against +X, {5, 0, 0} leaves nothing
  // and is refused, while {1000, 0.001, 0} leaves 0.001 and is accepted as {0, 1, 0}. A yAxis of
  // zero length leaves nothing either and gets the same answer.
  if (y_length < kShortestFrameAxis) {
    refusal = Outcome::failure(y_axis_parallel);
    return false;
  }
  y_axis = scale3(square, 1.0 / y_length);
  return true;
}

// The frame is built up in `system`, starting from the world's axes, and is complete before
// preview is looked at. Preview and creation therefore describe the same numbers and differ only
// in whether the document is changed.
Outcome construct_coordinate_system_from(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const ConstructCoordinateSystemArguments& fields = argument_fields<ConstructCoordinateSystemArguments>();
  const std::string type = fields.type.find(context.args).value_or("");
  if (type != "coordinates") return Outcome::failure(unknown_system_type, {{"type", type}});
  // Presence is tested apart from reading, so a missing origin gets an answer with an example in
  // it, while an origin that was sent but cannot be read gets the refusal from
  // read_vector_argument.
  if (!fields.origin.present(context.args)) {
    return Outcome::failure(system_needs_origin, {{"example", "{\"x\": 10, \"y\": 0, \"z\": 5}"}});
  }
  // The world's axes are the defaults and stay in place unless both vectors are sent. Only +X and
  // +Y are set, since +Z follows from them as their cross product.
  doc::CoordinateSystem system{.type = type, .x_axis = {1, 0, 0}, .y_axis = {0, 1, 0}};
  Outcome refusal;
  if (!read_vector_argument(context, fields.origin, system.origin, refusal)) return refusal;
  const bool has_x = fields.x_axis.present(context.args);
  const bool has_y = fields.y_axis.present(context.args);
  // True when exactly one of the two was sent. Past this point has_x speaks for both, which is why
  // the next test looks at has_x alone.
  if (has_x != has_y) {
    return Outcome::failure(axes_not_together, {{"given", has_x ? "xAxis" : "yAxis"}});
  }
  if (has_x) {
    Vec3 x_sent;
    Vec3 y_sent;
    if (!read_vector_argument(context, fields.x_axis, x_sent, refusal)) return refusal;
    if (!read_vector_argument(context, fields.y_axis, y_sent, refusal)) return refusal;
    // The results go straight into `system`; if the second axis fails, the half-changed frame is
    // dropped with the return and never reaches the document.
    if (!orthonormal_axes(x_sent, y_sent, system.x_axis, system.y_axis, refusal)) return refusal;
  }

  // This must stay below every check and above add_coordinate_system: higher up a preview could
  // accept what a real call refuses, and lower down it would create something.
  if (fields.preview.read(context.args)) {
    return preview_reply(doc::coordinate_system_to_json(system), "coordinateSystemId");
  }
  // Filled from the checked frame, so the unit, square pair is what gets stored and not the
  // vectors as they were sent.
  doc::CoordinateSystemDraft draft{
      .type = type, .origin = system.origin, .x_axis = system.x_axis, .y_axis = system.y_axis};
  // with_creation_texts is given the name field along with the draft. The draft is moved from and
  // must not be read again.
  const std::uint64_t number =
      document.add_coordinate_system(with_creation_texts(std::move(draft), context, fields.name));
  // The reply describes the record the document holds, found by its new number, rather than the
  // draft it was made from.
  const doc::CoordinateSystem* added = document.find(doc::CoordinateSystemNumber{number});
  if (!added) {
    return unknown_coordinate_system_refusal(
        doc::format_entity_id(doc::make_entity_id(doc::EntityKind::coordinate_system, number)));
  }
  return created_reply(doc::coordinate_system_to_json(*added), "coordinateSystemId", "coordinate_system.changed");
}

}  // namespace construct_coordinate_system_detail

// needs_document has to stay true, because the handler uses slot.document without testing it. The
// preview flag does not change the command's class: a trial call comes through this same recorded
// command and handler.
CommandDef construct_coordinate_system() {
  using namespace construct_coordinate_system_detail;
  return {
      .name = "construct.coordinate_system",
      .summary =
          "Create a user coordinate system - a named, right-handed frame you choose, to measure and report against. "
          "Unlike a construction plane, whose in-plane axes and origin are conventions Kelvo derives, every number "
          "here is yours: where the origin sits and which way +X and +Y point, with +Z always their right-handed cross "
          "product. This is what a mass-properties reference frame or an export alignment will name. It appears in the "
          "browser, can be renamed with doc.rename and hidden with doc.set_visible, and query.coordinate_system reads "
          "one back.",
      .schema = [] {
        const ConstructCoordinateSystemArguments& fields = argument_fields<ConstructCoordinateSystemArguments>();
        // A field left out of this list would still be read by the handler but would be absent
        // from the schema callers see.
        return object_schema(
            {fields.type, fields.origin, fields.x_axis, fields.y_axis, fields.name, fields.preview, fields.group});
      }(),
      .handler = construct_coordinate_system_from,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
