/*
 * Converts JSON into vectors, points and spline tangents with two ways of failing.
 * read_vector_argument answers bad client input with a refusal, while the point and tangent
 * readers throw the JSON library's exceptions. The two point readers share coordinate_or_zero,
 * which takes a missing coordinate as 0 but throws on one that is not a number.
 */
#include "modelling/point_arguments.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "document/record_numbers.hpp"

namespace kelvo::bus {

namespace point_arguments_detail {

constexpr Refusal vector_not_xyz{
    ErrorCode::invalid_argument, "sketch.plane_vector_not_xyz",
    "`{key}` must be an object with numeric x, y and z.",
    "Send millimetres in the document''s own axes, e.g. '{\"x\": 10, \"y\": 0, \"z\": 5}'."};
// The quoted example is literal text to the formatter, braces included.
constexpr Refusal vector_not_finite{
    ErrorCode::invalid_argument, "sketch.finite_number_triple",
    "`{key}` is not a finite number triple.",
    "Every coordinate must be a finite number."};

bool has_number_member(const json& value, const char* axis) {
  const auto found = value.find(axis);
  return found != value.end() && found->is_number();
}

// The JSON library reads a boolean as 0 or 1 where a number is asked for; a coordinate must
// really be a number.
double coordinate_or_zero(const json& value, const char* axis) {
  const auto found = value.find(axis);
  if (found == value.end()) return 0.0;
  if (!found->is_number()) {
    // The number and wording follow the JSON library's own type error, so a caller that catches
    // those handles this one the same way.
    throw json::type_error::create(302, std::string("type must be number, but is ") + found->type_name(), &*found);
  }
  return found->get<double>();
}

}  // namespace point_arguments_detail

// The caller must already know the field was sent: a missing one throws logic_error, as a mistake
// in the calling command and not in the client's input.
bool read_vector_argument(const Context& context, const SchemaField& field, Vec3& point, Outcome& refusal) {
  using namespace point_arguments_detail;
  const json* given = field.find(context.args);
  if (!given) throw std::logic_error("`" + field.name() + "` is read as a vector but was not sent");
  const json& value = *given;
  const json key = {{"key", field.name()}};
  // The types are checked before get<double>, which would accept true as 1 and throw on a string
  // instead of producing a refusal.
  if (!value.is_object() || !has_number_member(value, "x") || !has_number_member(value, "y") ||
      !has_number_member(value, "z")) {
    refusal = Outcome::failure(vector_not_xyz, key);
    return false;
  }
  // The point is written before the finite check, so after a false return it may hold infinite or
  // NaN values. Use it only when the result is true.
  point = {value["x"].get<double>(), value["y"].get<double>(), value["z"].get<double>()};
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
    refusal = Outcome::failure(vector_not_finite, key);
    return false;
  }
  return true;
}

// {"x": 5} reads as (5, 0, 0). An empty object is the origin, but a value that is not an object
// throws.
Vec3 point3_from_json(const json& value) {
  using namespace point_arguments_detail;
  if (!value.is_object()) {
    throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
  }
  return {coordinate_or_zero(value, "x"), coordinate_or_zero(value, "y"), coordinate_or_zero(value, "z")};
}

// A z member is ignored here, so a 3D point is read as its x and y.
Vec2 point2_from_json(const json& value) {
  using namespace point_arguments_detail;
  if (!value.is_object()) {
    throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
  }
  return {coordinate_or_zero(value, "x"), coordinate_or_zero(value, "y")};
}

// A missing index, tangent, x or y throws through at(). Curvature alone may be absent, which
// leaves the handle's initial value; if the key is there it must convert to a number, so an
// explicit null throws.
sketch::FitTangent parse_spline_tangent(const json& item) {
  sketch::FitTangent handle;
  // A schema-checked index is never negative; the cast keeps the library's own 32-bit reading.
  handle.index = static_cast<std::uint32_t>(item.at("index").get<std::int32_t>());
  const json& tangent = item.at("tangent");
  handle.tangent = {tangent.at("x").get<double>(), tangent.at("y").get<double>()};
  if (const auto curvature = item.find("curvature"); curvature != item.end()) {
    handle.curvature = curvature->get<double>();
  }
  return handle;
}

// Zero means no feature and becomes null, so no client is given an ID that points at nothing.
json feature_id_or_null(std::uint64_t feature) {
  return feature == 0 ? json(nullptr) : json(doc::id_text(doc::FeatureNumber{feature}));
}

}  // namespace kelvo::bus
