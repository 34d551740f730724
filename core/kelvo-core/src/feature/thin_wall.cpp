#include "feature/thin_wall.hpp"

#include <string>

namespace kelvo::feature {

json thin_schema(std::string_view description) {
  json thickness = json::object();
  thickness["type"] = "number";
  thickness["description"] = "The wall's thickness, in millimetres.";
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

WallOffsets read_thin_wall(const json& thin) {
  const double thickness = thin.at("thickness").get<double>();
  const std::string side = thin.at("side").get<std::string>();
  WallOffsets offsets;
  if (side == "outside") {
    offsets.outer = thickness;
  } else if (side == "inside") {
    offsets.inner = -thickness;
  } else {
    offsets.inner = -thickness / 2;
    offsets.outer = thickness / 2;
  }
  return offsets;
}

}  // namespace kelvo::feature
