// A flat plate of real sheet folded about a line across it: the strip it consumes, the section and
// moving side carried round the fold with the plate's own names, the tool that clears their way,
// and each refusal of a line or a wall the fold cannot be made on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "exact_bodies.hpp"
#include "feature/line_fold.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {
namespace {

using test::box_solid;
using test::solid_volume;

constexpr double kQuarterTurn = std::numbers::pi / 2;
// The flat a quarter turn round a 2 mm radius consumes of 2 mm stock at a K-factor of 0.44.
constexpr double kStrip = kQuarterTurn * (2 + 0.44 * 2);

// A 100 x 50 plate 2 thick, folded 90 degrees up about a line across its top face at x 50, round a
// 2 mm inside radius at a K-factor of 0.44: the side past the line (+X, the line walking +Y with the
// fixed side on its left) stands up.
struct FoldBench {
  kernel::Solid plate = box_solid({0, 0, 0}, 100, 50, 2);
  LineFoldRequest request{.face_normal = {0, 0, 1},
                          .face_centroid = {50, 25, 2},
                          .line_start = {50, -10, 2},
                          .line_end = {50, 60, 2},
                          .thickness = 2};
  std::vector<std::string> section_names{"bend:start", "bend:outer", "bend:end", "bend:inner"};
  std::vector<std::string> tool_names{"bend:tool"};

  FoldBench() {
    LineFoldShape& shape = request.shape;
    shape.width = kStrip;
    shape.reach = 2 + 2 * 2 + 1;
    shape.section = bend_zone_section(2, 2, kQuarterTurn);
    shape.section_names = &section_names;
    shape.landing = {2, 2};
    shape.turn_cos = 0;
    shape.turn_sin = 1;
  }

  LineFold fold() {
    request.body = &plate;
    request.body_names = {};
    for (std::uint64_t i = 0; i < plate.shape.face_count(); ++i) {
      request.body_names.faces.push_back({"f" + std::to_string(i)});
    }
    for (std::uint64_t i = 0; i < plate.shape.edge_count(); ++i) {
      request.body_names.edges.push_back({"e" + std::to_string(i)});
    }
    request.tool_names = &tool_names;
    return fold_about_line(request);
  }
};

TEST(LineFold, TheSidePastTheLineIsCarriedRoundTheBendWithItsNames) {
  FoldBench bench;
  const LineFold fold = bench.fold();
  ASSERT_EQ(fold.status, LineFoldStatus::folded) << fold.error.message;
  const double width = bench.request.shape.width;
  // The bend's quarter ring (radii 2 and 4) the plate's 50 wide, and the 50 - width / 2 beyond it.
  EXPECT_NEAR(solid_volume(fold.carried.solid), kQuarterTurn / 2 * (16 - 4) * 50 + (50 - width / 2) * 50 * 2, 1e-6);
  const Box carried = kernel::bounding_box_or_zero(fold.carried.solid.shape);
  EXPECT_NEAR(carried.min.x, 50 - width / 2, 1e-6);
  EXPECT_NEAR(carried.max.x, 50 - width / 2 + 4, 1e-6) << "the stood-up side leans nowhere";
  EXPECT_NEAR(carried.max.z, 2 + 2 + 50 - width / 2, 1e-6);
  // The tool clears everything from the strip's near edge on.
  const Box tool = kernel::bounding_box_or_zero(fold.tool.solid.shape);
  EXPECT_NEAR(tool.min.x, 50 - width / 2, 1e-6);
  EXPECT_GT(tool.max.x, 100);
  // The moving side's faces keep the plate's names; the bend's carry its section's.
  bool kept = false, section = false;
  for (const std::vector<std::string>& names : fold.carried.names.faces) {
    for (const std::string& name : names) {
      kept = kept || name.starts_with("f");
      section = section || name == "bend:outer";
    }
  }
  EXPECT_TRUE(kept);
  EXPECT_TRUE(section);

  // The fixed side on the right: the near half moves, and the far one stays.
  bench.request.fixed_right = true;
  const LineFold turned = bench.fold();
  ASSERT_EQ(turned.status, LineFoldStatus::folded) << turned.error.message;
  EXPECT_NEAR(kernel::bounding_box_or_zero(turned.tool.solid.shape).max.x, 50 + width / 2, 1e-6);
}

TEST(LineFold, EachLineOrWallItCannotFoldIsRefused) {
  kernel::KernelError error;
  const kernel::Solid ribbed =
      kernel::combine(box_solid({0, 0, 0}, 100, 50, 2), box_solid({48, 0, 2}, 4, 50, 3), kernel::combine_fuse, error,
                      nullptr);
  const struct {
    const char* what;
    Vec3 start;
    Vec3 end;
    const kernel::Solid* plate;
    LineFoldStatus status;
  } cases[] = {
      {"a line of no length", {50, 10, 2}, {50, 10, 2}, nullptr, LineFoldStatus::line_no_length},
      {"a line into the wall", {50, -10, 2}, {50, 60, 12}, nullptr, LineFoldStatus::line_not_parallel},
      {"a line off the plate", {150, -10, 2}, {150, 60, 2}, nullptr, LineFoldStatus::line_meets_nothing},
      {"a line part way across", {50, 10, 2}, {50, 20, 2}, nullptr, LineFoldStatus::line_stops_short},
      {"a rib under the strip", {50, -100, 2}, {50, 150, 2}, &ribbed, LineFoldStatus::metal_not_plain},
      {"a strip that ends the plate", {100 - kStrip / 2, -10, 2}, {100 - kStrip / 2, 60, 2}, nullptr,
       LineFoldStatus::nothing_moves},
  };
  for (const auto& c : cases) {
    FoldBench bench;
    if (c.plate) bench.plate = *c.plate;
    bench.request.line_start = c.start;
    bench.request.line_end = c.end;
    const LineFold fold = bench.fold();
    EXPECT_EQ(fold.status, c.status) << c.what << ": " << fold.error.message;
    EXPECT_TRUE(fold.tool.solid.empty()) << c.what;
    if (c.status == LineFoldStatus::line_stops_short) {
      EXPECT_NEAR(fold.span, 50, 1e-6);
      EXPECT_NEAR(fold.covered, 10, 1e-9);
    }
  }
}

}  // namespace
}  // namespace kelvo::feature
