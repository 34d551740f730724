/*
 * Declares the `thin` argument as a JSON schema and reads it back as wall offsets. The reader
 * tests neither member for presence or type, so arguments must have been checked against this
 * schema before it runs.
 */
#include "modelling/thin_wall_field.hpp"

#include <string>

namespace kelvo::bus {
namespace thin_wall_field_detail {

json thin_schema(std::string_view description) {
  json thickness = json::object();
  thickness["type"] = "number";
  thickness["description"] = "The wall's thickness, in millimetres.";
  // The least value is above zero, so a wall of no thickness does not satisfy the schema.
  thickness["minimum"] = 0.000001;
  thickness["maximum"] = 10000000.0;
  json side = json::object();
  side["type"] = "string";
  side["description"] =
      "Which side of the boundary the wall sits on: outside grows away from the material, inside eats into it, center "
      "takes half of each.";
  side["enum"] = json::array({"inside", "outside", "center"});
  json properties = json::object();
  properties["thickness"] = std::move(thickness);
  properties["side"] = std::move(side);
  json schema = json::object();
  schema["type"] = "object";
  schema["description"] = std::string(description);
  schema["properties"] = std::move(properties);
  schema["required"] = json::array({"thickness", "side"});
  schema["additionalProperties"] = false;
  return schema;
}

}  // namespace thin_wall_field_detail

ThinWallField::ThinWallField(std::string_view description)
    : ArgumentField("thin", thin_wall_field_detail::thin_schema(description), false) {}

// Returns nothing when the argument was not given, which lets the caller tell a solid without a
// wall from one with a wall.
std::optional<feature::WallOffsets> ThinWallField::read(const json& args) const {
  // Once `thin` is given, `at` and `get` throw on a missing or mistyped member; `required` and the
  // types in the schema rule that out beforehand.
  const json* thin = given(args);
  if (!thin) return std::nullopt;
  const std::string side = thin->at("side").get<std::string>();
  // Any side but "outside" and "inside" straddles the boundary.
  const feature::WallSide wall = side == "outside"  ? feature::WallSide::outside
                                 : side == "inside" ? feature::WallSide::inside
                                                    : feature::WallSide::center;
  return feature::wall_offsets(thin->at("thickness").get<double>(), wall);
}

}  // namespace kelvo::bus
