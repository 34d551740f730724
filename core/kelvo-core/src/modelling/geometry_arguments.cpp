/*
 * Builds JSON schemas for coordinates, lengths, points and axes, reads such arguments back, and
 * does the small vector work they need. The schemas share one coordinate limit, which
 * within_modelling_volume also applies to computed points and boxes. The largest piece,
 * read_helix_frame, turns an optional axis and start direction into perpendicular unit vectors, or
 * into a refusal held in the frame it returns.
 */
#include "modelling/geometry_arguments.hpp"

#include <cmath>

#include "kelvo/number_text.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {

namespace geometry_arguments_detail {

constexpr Refusal helix_axis_zero{
    ErrorCode::invalid_argument, "body.helix_axis_zero",
    "`axis` has no length, so it names no direction for the helix to climb.",
    "Give axis a direction, e.g. {example} for a helix about the document's Z axis, which is also what you get by "
    "leaving axis out."};
constexpr Refusal start_along_axis{
    ErrorCode::invalid_argument, "body.startdirection_points_along_axis",
    "`startDirection` points along `axis`, so it names no direction ACROSS the helix for the curve to start in.",
    "startDirection is measured out from the axis, so it has to be at an angle to it - only the part perpendicular "
    "to axis is used. Leave it out for the document's +X (or +Y when the axis is X)."};

json coordinate_described(const char* axis) {
  return coordinate_schema(std::string("Millimetres along the document's ") + axis + " axis.");
}

// Nested hypot calls avoid the overflow that squaring very large components could cause.
double frame_length(const Vec3& v) { return std::hypot(std::hypot(v.x, v.y), v.z); }

// The part of `v` at right angles to the unit `axis`.
Vec3 across_axis(const Vec3& v, const Vec3& axis) {
  // This is the length of v along axis only if axis has length 1. With the Z axis, (3, 0, 4) has 4
  // along it and leaves (3, 0, 0).
  const double along = dot3(v, axis);
  return {v.x - along * axis.x, v.y - along * axis.y, v.z - along * axis.z};
}

// Only the refusal is filled in, so callers must look at it before using the directions.
HelixFrame refused_frame(const Refusal& refusal, json args) {
  HelixFrame frame;
  frame.refusal = Outcome::failure(refusal, std::move(args));
  return frame;
}

}  // namespace geometry_arguments_detail

json coordinate_schema(std::string description) {
  return {{"type", "number"},
          {"description", std::move(description)},
          {"minimum", -kCoordinateLimit},
          {"maximum", kCoordinateLimit}};
}

json coordinate_default_schema() {
  return {{"type", "number"}, {"default", 0}, {"minimum", -kCoordinateLimit}, {"maximum", kCoordinateLimit}};
}

// Zero is allowed here, unlike in positive_length_schema, which starts at the smallest length
// counted as positive.
json length_schema(std::string description) {
  return {{"type", "number"}, {"description", std::move(description)}, {"minimum", 0.0}, {"maximum", kCoordinateLimit}};
}

json positive_length_schema(std::string description) {
  return {{"type", "number"},
          {"description", std::move(description)},
          {"minimum", kSmallestPositiveLength},
          {"maximum", kCoordinateLimit}};
}

bool within_modelling_volume(const Vec3& point) {
  // Written so that a number that is not finite lies outside.
  const auto within = [](double value) { return value >= -kCoordinateLimit && value <= kCoordinateLimit; };
  return within(point.x) && within(point.y) && within(point.z);
}

// Testing two corners is enough, because every other point of the box has coordinates between
// theirs.
bool within_modelling_volume(const Box& box) { return within_modelling_volume(box.min) && within_modelling_volume(box.max); }

std::string modelling_limit_text() { return format_double_f(kCoordinateLimit); }

// The coordinates of a point whose omitted ones are 0.
struct DefaultedPointMembers {
  NumberField x{"x", coordinate_default_schema(), false};
  NumberField y{"y", coordinate_default_schema(), false};
  NumberField z{"z", coordinate_default_schema(), false};
};

// Schema and reader take their members from the same struct, so the default of 0 that is
// advertised belongs to the fields read_defaulted_point uses.
json point3_schema() {
  const DefaultedPointMembers& members = argument_fields<DefaultedPointMembers>();
  return object_schema("A point in document space, millimetres, Z-up.", {members.x, members.y, members.z});
}

Vec3 read_defaulted_point(const json& value) {
  const DefaultedPointMembers& members = argument_fields<DefaultedPointMembers>();
  return {members.x.read(value), members.y.read(value), members.z.read(value)};
}

// Stricter than point3_schema: all three coordinates must be sent, and no other keys are allowed.
json point3_schema_described(std::string description) {
  using namespace geometry_arguments_detail;
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties", {{"x", coordinate_described("X")}, {"y", coordinate_described("Y")}, {"z", coordinate_described("Z")}}},
          {"required", {"x", "y", "z"}},
          {"additionalProperties", false}};
}

// A missing member or one that is not an object gives a default point and no error, so a caller
// that must tell the two apart has to test for presence itself.
Vec3 read_point_member(const json& args, std::string_view member) {
  if (!args.is_object()) return {};
  const auto found = args.find(member);
  if (found == args.end() || !found->is_object()) return {};
  return point3_from_json(*found);
}

Vec3 unit_vector(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  // Written as a negated comparison so that a length that is not a number is caught along with
  // zero. Otherwise (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  if (!(length > 0.0)) return {};
  return {x / length, y / length, z / length};
}

// This weighted form gives exactly a at t = 0 and exactly b at t = 1 for finite points. Between 10
// and 20, t = 0.25 gives 12.5. t is not clamped, so values outside 0 to 1 run past the ends.
Vec3 lerp_point(const Vec3& a, const Vec3& b, double t) {
  return {(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z};
}

HelixFrame read_helix_frame(const json& args, const HelixFrameFields& fields) {
  using namespace geometry_arguments_detail;
  const bool has_axis = fields.axis.present(args);
  Vec3 axis = has_axis ? fields.axis.read(args) : Vec3{0.0, 0.0, 1.0};
  const double axis_length = frame_length(axis);
  // The finite test is needed on its own, since an infinite or undefined length would not compare
  // as smaller than the limit.
  if (!std::isfinite(axis_length) || axis_length < kSmallestPositiveLength) {
    return refused_frame(helix_axis_zero, {{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}});
  }
  // Must come before across_axis, which expects a unit axis.
  axis = scale3(axis, 1.0 / axis_length);

  const bool has_start = fields.start_direction.present(args);
  Vec3 start = across_axis(has_start ? fields.start_direction.read(args) : Vec3{1.0, 0.0, 0.0}, axis);
  // Almost nothing is left when the start runs along the axis. A direction the caller chose is
  // then refused, while the default is quietly replaced: for an axis along X, +X leaves (0, 0, 0)
  // and +Y takes over.
  if (frame_length(start) < kSmallestPositiveLength) {
    if (has_start) return refused_frame(start_along_axis, json::object());
    start = across_axis(Vec3{0.0, 1.0, 0.0}, axis);
  }
  HelixFrame frame;
  frame.x_direction = scale3(start, 1.0 / frame_length(start));
  // The axis and x_direction are perpendicular unit vectors, so their cross product already has
  // length 1. The order makes the frame right-handed: Z crossed with X gives Y.
  frame.y_direction = cross3(axis, frame.x_direction);
  frame.axis = axis;
  frame.origin = fields.origin.read(args);
  return frame;
}

PointField::PointField(std::string name, json fragment, bool required)
    : ArgumentField(std::move(name), std::move(fragment), required) {}

// Keeps the order sent and any repeated points.
std::vector<Vec3> PointListField::read(const json& args) const {
  std::vector<Vec3> points;
  for (const json& point : list(args)) points.push_back(point3_from_json(point));
  return points;
}

// Within the axis object the direction is required and the origin is optional, whatever required
// says about the axis as a whole.
AxisField::AxisField(std::string name, AxisWords words, bool required)
    : AxisField(std::move(name), std::move(words.description),
                PointField(std::move(words.vector_name), point3_schema_described(std::move(words.direction)), true),
                PointField("origin", point3_schema_described(std::move(words.origin))), required) {}

// The base class is initialised before the members, so the schema is built from copies of vector
// and origin before they are moved from.
AxisField::AxisField(std::string name, std::string description, PointField vector, PointField origin, bool required)
    : ArgumentField(std::move(name), object_schema(std::move(description), {vector, origin}), required),
      vector_(std::move(vector)),
      origin_(std::move(origin)) {}

// An empty result means no axis was sent. An origin left out stays unset in the result, so the
// caller can tell it from one sent as (0, 0, 0).
std::optional<AxisSent> AxisField::read(const json& args) const {
  const json* axis = given(args);
  if (!axis) return std::nullopt;
  AxisSent sent{.direction = vector_.read(*axis)};
  if (origin_.present(*axis)) sent.origin = origin_.read(*axis);
  return sent;
}

}  // namespace kelvo::bus
