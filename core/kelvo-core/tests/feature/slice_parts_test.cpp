// A real box cut into parts of sheet stock: the layers' outlines and places on the sheet, a box's
// plates and joints, and the limits checked before anything is cut.
#include <gtest/gtest.h>

#include "exact_bodies.hpp"
#include "feature/slice_parts.hpp"

namespace kelvo::feature {
namespace {

// The request keeps only a pointer to the shape, so the solid behind it must outlive the request;
// each test holds its box in a named local for that reason.
SliceRequest request_for(const kernel::Shape& shape, SliceMode mode, double thickness) {
  SliceRequest request;
  request.shape = &shape;
  request.mode = mode;
  request.direction = "+Z";
  // Dereferenced unchecked, so the text has to be one the parser accepts, and it must match the
  // direction set above.
  request.frame = *parse_slice_direction("+Z");
  request.thickness = thickness;
  request.finger = 2 * thickness;
  request.spacing = 5;
  return request;
}

TEST(SliceParts, StacksLayersOfTheBoxsSectionSideBySide) {
  const kernel::Solid box = test::box_solid({0, 0, 0}, 20, 10, 10);
  const SlicePlan plan = plan_slices(request_for(box.shape, SliceMode::stack, 3));
  ASSERT_FALSE(plan.refusal);
  ASSERT_EQ(plan.parts.size(), 4u);
  EXPECT_NEAR(plan.extent, 10, 1e-9);
  // Height 10 in stock of 3 takes four layers, 12 in all, which stands 2 past the box.
  EXPECT_NEAR(plan.overhang, 2, 1e-9);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(plan.parts[i].area, 200, 1e-6) << i;
    EXPECT_EQ(plan.parts[i].pieces, 1u) << i;
    EXPECT_NEAR(plan.parts[i].size.x, 20, 1e-9) << i;
  }
  EXPECT_EQ(plan.parts[0].layer, "SLICE_001");
  // Two cells of 25 by 15 a row: the sheet reaches the far edge of the last part placed.
  EXPECT_NEAR(plan.sheet.x, 45, 1e-9);
  // Two rows of 10 with one gap of 5 make 25, as 20 + 5 + 20 makes 45 across: no spacing follows
  // the last part.
  EXPECT_NEAR(plan.sheet.y, 25, 1e-9);
}

TEST(SliceParts, CutsABoxIntoSixPlatesEachJointedFourWays) {
  const kernel::Solid box = test::box_solid({0, 0, 0}, 40, 30, 20);
  const SlicePlan plan = plan_slices(request_for(box.shape, SliceMode::plates, 3));
  ASSERT_FALSE(plan.refusal) << plan.refusal->error.message;
  ASSERT_EQ(plan.plates.size(), 6u);
  // Six plates with four joints each, every joint shared by two plates: 6 * 4 / 2 = 12.
  EXPECT_EQ(plan.joints.size(), 12u);
  for (const SlicePlate& plate : plan.plates) EXPECT_EQ(plate.joints, 4u);
  EXPECT_TRUE(plan.open_faces.empty());
  ASSERT_EQ(plan.parts.size(), 6u);
  for (const SlicedPart& part : plan.parts) EXPECT_GT(part.area, 0.0) << part.layer;
}

TEST(SliceParts, RefusesLimitsBeforeCutting) {
  const kernel::Solid box = test::box_solid({0, 0, 0}, 20, 10, 10);
  struct Case {
    const char* what;
    SliceMode mode;
    double thickness;
    double pitch;
    SliceFault fault;
  };
  // At 0.003 the height of 10 would need 3334 layers. The second row puts pitch equal to
  // thickness, so equality itself is refused; the third keeps pitch above thickness, so only the
  // sheet count can fail.
  const Case cases[] = {
      {"a thickness in metres", SliceMode::stack, 0.003, 0, SliceFault::too_many_layers},
      {"a pitch no wider than a slot", SliceMode::hash, 3, 3, SliceFault::pitch_not_above_slot},
      {"a pitch in metres", SliceMode::hash, 0.001, 0.02, SliceFault::too_many_sheets},
  };
  for (const Case& c : cases) {
    SliceRequest request = request_for(box.shape, c.mode, c.thickness);
    request.pitch = c.pitch;
    const SlicePlan plan = plan_slices(request);
    // Stops the test here when there is no refusal, since the next line dereferences it.
    ASSERT_TRUE(plan.refusal) << c.what;
    EXPECT_EQ(plan.refusal->fault, c.fault) << c.what;
  }
}

}  // namespace
}  // namespace kelvo::feature
