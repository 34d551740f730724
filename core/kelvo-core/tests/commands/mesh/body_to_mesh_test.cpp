// body.to_mesh in process where the bus cannot easily reach: a sheet, whose mesh is open and has no
// volume on either side, and the coarser tolerance its size refusal suggests.
#include <gtest/gtest.h>

#include "bus/command/command_def.hpp"
#include "mesh_commands.hpp"
#include "geometry_family.hpp"
#include "kelvo/number_text.hpp"
#include "kernel/mesh_size.hpp"
#include "modelling/new_body_reply.hpp"
#include "test_shapes.hpp"

namespace kelvo::bus::test {
namespace {

TEST(CoarserTolerance, RoundsUpToTwoSignificantDigitsWithoutOvershooting) {
  struct Case {
    std::uint64_t triangles;
    double tolerance;
    const char* suggested;
  };
  const Case cases[] = {
      {12000000, 0.05, "0.12"}, {5000001, 0.05, "0.051"}, {8000000, 2, "3.2"},   {14000000, 0.05, "0.14"},
      {28000000, 0.05, "0.28"}, {56000000, 0.05, "0.56"}, {14000000, 0.1, "0.28"}, {7000000, 0.2, "0.28"},
      {5000001, 10, "11"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed4(kernel::coarser_tolerance(c.triangles, c.tolerance, 5000000)), c.suggested) << c.triangles;
  }
}

struct ToMesh : GeometryFamily {};

TEST_F(ToMesh, ASheetMeshesOpenWithNoVolumeOnEitherSide) {
  Context adding = context(json::object());
  const CommandDef adder{.name = "test.add_sheet"};
  adding.command = &adder;
  ASSERT_TRUE(add_built_body(adding, {.base_name = "sheet", .built = kernel::test::wrapped(kernel::test::sheet_shape(5))})
                  .ok);
  const json meshed = made("body.to_mesh", {{"body", "bd:1"}});
  EXPECT_EQ(meshed["closed"], false);
  EXPECT_NEAR(meshed["area"].get<double>(), 25, 1e-9);
  EXPECT_TRUE(meshed["volume"].is_null());
  EXPECT_TRUE(meshed["exactArea"].is_null());
  EXPECT_TRUE(meshed["exactVolume"].is_null());
  EXPECT_EQ(meshed["triangles"], 2);
  EXPECT_EQ(meshed["vertices"], 4);
}

}  // namespace
}  // namespace kelvo::bus::test
