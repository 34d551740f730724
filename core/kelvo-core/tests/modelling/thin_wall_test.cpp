// The thin-wall argument: what its schema lets through, and the two wall offsets each side gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/schema/schema.hpp"
#include "modelling/thin_wall_field.hpp"

namespace kelvo::bus {
namespace {

// Reading and validating are separate steps, so both are tested. The accepted thicknesses include
// 0.000001 and 10000000, and a missing side or an extra member is refused as firmly as a bad
// number.
TEST(ThinWall, TheSchemaBoundsTheWallAndTheSideSetsTheOffsets) {
  const ThinWallField field("A wall instead of the area.");
  const json& schema = field.schema();
  struct Case {
    json thin;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{{"thickness", 0.000001}, {"side", "inside"}}, true},
      {{{"thickness", 10000000}, {"side", "center"}}, true},
      {{{"thickness", 0}, {"side", "inside"}}, false},
      {{{"thickness", 20000000}, {"side", "outside"}}, false},
      {{{"thickness", 2}}, false},
      {{{"thickness", 2}, {"side", "inside"}, {"draft", 1}}, false},
      {{{"thickness", 2}, {"side", "middle"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(schema::validate(c.thin, schema).empty(), c.accepted) << c.thin;

  struct Side {
    std::string side;
    feature::WallOffsets offsets;
  };
  // An absent argument reads as no wall, which is different from a wall with zero offsets.
  EXPECT_EQ(field.read(json::object()), std::nullopt);
  // With thickness 2, outside gives {0, 2}, inside {-2, 0} and center half each way. The reader
  // does not validate: "middle", which the schema refuses, falls back to the centred offsets.
  for (const Side& s : std::vector<Side>{{"outside", {0, 2}}, {"inside", {-2, 0}}, {"center", {-1, 1}}, {"middle", {-1, 1}}}) {
    EXPECT_EQ(field.read({{"thin", {{"thickness", 2}, {"side", s.side}}}}), s.offsets) << s.side;
  }
}

}  // namespace
}  // namespace kelvo::bus
