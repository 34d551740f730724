#pragma once
// The `thin` argument of a sweep feature as a field: a wall along the profile's boundary in place
// of its area, described in the feature's own words.
#include <optional>
#include <string_view>

#include "bus/command/arguments.hpp"
#include "feature/thin_wall.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class ThinWallField : public ArgumentField {
public:
  explicit ThinWallField(std::string_view description);
  // The wall the arguments ask for; nothing when they sweep the whole area.
  std::optional<feature::WallOffsets> read(const json& args) const;
};

}  // namespace kelvo::bus
