#include "modelling/thin_wall_field.hpp"

namespace kelvo::bus {

ThinWallField::ThinWallField(std::string_view description)
    : ArgumentField("thin", feature::thin_schema(description), false) {}

std::optional<feature::WallOffsets> ThinWallField::read(const json& args) const {
  const json* thin = given(args);
  if (!thin) return std::nullopt;
  return feature::read_thin_wall(*thin);
}

}  // namespace kelvo::bus
