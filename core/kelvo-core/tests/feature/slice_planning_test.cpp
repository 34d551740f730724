// Where a body is sliced and how it lays the parts out, apart from the kernel: layer spans and
// their overhang, centred sheet families, the crossings' slot reach, finger counts that round to
// odd numbers, plates set out from outside, and the grid on the sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "feature/slice_planning.hpp"

namespace kelvo::feature {
namespace {

std::vector<double> cuts(const LayerPlan& plan) {
  std::vector<double> at;
  for (const LayerSpan& span : plan.layers) at.push_back(span.at);
  return at;
}

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(SlicePlanning, StackLayersStartFlushAndCutMidMaterial) {
  struct Case {
    const char* what;
    const char* direction;
    double thickness;
    double count;
    double overhang;
    std::vector<double> at;
  };
  // A body from z 0 to 10.
  const Case cases[] = {
      {"proud last layer", "+Z", 3, 4, 2, {1.5, 4.5, 7.5, 9.5}},
      {"whole sheets", "+Z", 2.5, 4, 0, {1.25, 3.75, 6.25, 8.75}},
      {"from the top down", "-Z", 3, 4, 2, {8.5, 5.5, 2.5, 0.5}},
      {"one thick sheet", "+Z", 40, 1, 30, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LayerPlan plan = plan_stack_layers(0, 10, c.thickness, *parse_slice_direction(c.direction));
    EXPECT_EQ(plan.extent, 10);
    EXPECT_EQ(plan.count, c.count);
    EXPECT_NEAR(plan.overhang, c.overhang, 1e-9);
    expect_near_all(cuts(plan), c.at);
  }
  // Too many layers are counted, not listed; a units slip of 1e-300 stays a finite count.
  const LayerPlan many = plan_stack_layers(0, 10, 0.019, *parse_slice_direction("+Z"));
  EXPECT_EQ(many.count, 527);
  EXPECT_TRUE(many.layers.empty());
  EXPECT_EQ(plan_stack_layers(0, 10, 0.02, *parse_slice_direction("+Z")).layers.size(), 500u);
  const LayerPlan absurd = plan_stack_layers(0, 10, 1e-300, *parse_slice_direction("+Z"));
  EXPECT_TRUE(std::isfinite(absurd.count) && absurd.count > 500);
  EXPECT_TRUE(absurd.layers.empty());
  EXPECT_EQ(plan_stack_layers(5, 5, 1, *parse_slice_direction("+Z")).count, 0);
}

TEST(SlicePlanning, DirectionsAreNeverMirrored) {
  for (const char* text : {"+X", "-X", "+Y", "-Y", "+Z", "-Z"}) {
    SCOPED_TRACE(text);
    const SliceFrame f = *parse_slice_direction(text);
    const Vec3 n{f.page_x.y * f.page_y.z - f.page_x.z * f.page_y.y, f.page_x.z * f.page_y.x - f.page_x.x * f.page_y.z,
                 f.page_x.x * f.page_y.y - f.page_x.y * f.page_y.x};
    EXPECT_EQ(n, f.normal);
    EXPECT_EQ(f.normal, (Vec3{f.axis == 0 ? f.sign * 1.0 : 0.0, f.axis == 1 ? f.sign * 1.0 : 0.0,
                              f.axis == 2 ? f.sign * 1.0 : 0.0}));
  }
  for (const char* bad : {"Z", "+z", "+Z ", "", "+W"}) EXPECT_FALSE(parse_slice_direction(bad)) << bad;
}

TEST(SlicePlanning, SheetFamiliesAreCentredOnThePart) {
  expect_near_all(sheet_positions(0, 100, 30).positions, {20, 50, 80});
  expect_near_all(sheet_positions(10, 30, 30).positions, {20});
  EXPECT_TRUE(sheet_positions(0, 0, 30).positions.empty());
  const SheetPositions many = sheet_positions(0, 1000, 1);
  EXPECT_EQ(many.count, 1000);
  EXPECT_TRUE(many.positions.empty());

  const HashFrame up_z = *hash_frame_for("+Z");
  EXPECT_EQ(up_z.a_axis, 0);
  EXPECT_EQ(up_z.b_axis, 1);
  EXPECT_EQ(up_z.a_sheet.page_y, (Vec3{0, 0, 1}));
  EXPECT_EQ(up_z.a_sheet.normal, (Vec3{1, 0, 0}));
  const HashFrame up_x = *hash_frame_for("-X");
  EXPECT_EQ(up_x.a_axis, 1);
  EXPECT_EQ(up_x.b_axis, 2);
  EXPECT_EQ(up_x.b_sheet.page_y, (Vec3{-1, 0, 0}));
}

TEST(SlicePlanning, ProbesAndCrossings) {
  // Material from 1 to 3 and 6 to 9 along a ray starting at 10; the void between is no material.
  const std::vector<RaySpan> ray{{0, 1, false}, {1, 3, true}, {3, 6, false}, {6, 9, true}, {9, 9.0000001, true}};
  EXPECT_EQ(probe_intervals(ray, 10, 1), (std::vector<Interval>{{11, 13}, {16, 19}}));
  EXPECT_EQ(probe_intervals(ray, 10, -1), (std::vector<Interval>{{-19, -16}, {-13, -11}}));

  const std::vector<Interval> centre{{0, 10}, {20, 30}};
  // The A sheet's edge rays reach higher inside the first span; the B's lower.
  const CrossingCut first = crossing_cut(centre, 0, {{{0, 12}}, {}}, {{{-2, 4}}}, 0.5);
  EXPECT_EQ(first.mid, 5);
  EXPECT_EQ(first.top, 12.5);
  EXPECT_EQ(first.bottom, -2.5);
  // The gap to a neighbouring span halves what either side may take.
  const CrossingCut second = crossing_cut(centre, 1, {{{20, 40}}}, {{{12, 30}}}, 0.5);
  EXPECT_EQ(second.top, 40.5);
  EXPECT_EQ(second.bottom, 15);
  EXPECT_EQ(crossing_cut(centre, 0, {{{0, 40}}}, {}, 0.5).top, 15);
}

TEST(SlicePlanning, FingersRoundToTheNearestOddCount) {
  struct Case {
    double length;
    double finger;
    std::uint64_t count;
  };
  const Case cases[] = {{100, 6, 17}, {60, 6, 11}, {40, 6, 7}, {12, 6, 3}, {11.9, 6, 1}, {24, 6, 5}, {6, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(plan_fingers(c.length, c.finger, 0).count, c.count) << c.length;
  EXPECT_EQ(plan_fingers(1e9, 1, 0).count, 4001u);

  // Without clearance the fingers tile the joint; the first plate takes both ends.
  const FingerPlan tiled = plan_fingers(30, 10, 0);
  EXPECT_EQ(tiled.first, (std::vector<Interval>{{0, 10}, {20, 30}}));
  EXPECT_EQ(tiled.second, (std::vector<Interval>{{10, 20}}));
  EXPECT_TRUE(tiled.gaps.empty());
  const FingerPlan clear = plan_fingers(30, 10, 0.4);
  EXPECT_NEAR(clear.first[0].hi, 9.9, 1e-12);
  EXPECT_NEAR(clear.second[0].lo, 10.1, 1e-12);
  EXPECT_NEAR(clear.first[1].lo, 20.1, 1e-12);
  EXPECT_EQ(clear.first[1].hi, 30);
  ASSERT_EQ(clear.gaps.size(), 2u);
  EXPECT_NEAR(clear.gaps[0].lo, 9.9, 1e-12);
  EXPECT_NEAR(clear.gaps[0].hi, 10.1, 1e-12);
}

TEST(SlicePlanning, PlatesAreSetOutWithUpUpThePage) {
  // A side wall facing +X with +Z up: seen from outside, +Z up the page and +Y to the right.
  const SliceFrame side = *set_out_plate({1, 0, 0}, "+Z");
  EXPECT_EQ(side.page_y, (Vec3{0, 0, 1}));
  EXPECT_EQ(side.page_x, (Vec3{0, 1, 0}));
  // A lid has no up on it: the second axis across (+Y with +Z up) goes up the page.
  const SliceFrame lid = *set_out_plate({0, 0, 1}, "+Z");
  EXPECT_EQ(lid.page_y, (Vec3{0, 1, 0}));
  EXPECT_EQ(lid.page_x, (Vec3{1, 0, 0}));
  EXPECT_FALSE(set_out_plate({0, 0, 2}, "+Z"));
  EXPECT_FALSE(set_out_plate({0, 0, 1}, "up"));
}

TEST(SlicePlanning, GridRowsGoUpTheSheet) {
  const std::vector<Vec2> one = lay_out_grid({{40, 40}}, 5);
  EXPECT_EQ(one, (std::vector<Vec2>{{0, 0}}));
  EXPECT_EQ(lay_out_grid({{40, 40}, {10, 20}}, 5), (std::vector<Vec2>{{0, 0}, {45, 0}}));
  EXPECT_EQ(lay_out_grid({{40, 40}, {40, 40}, {40, 40}, {40, 40}}, 5),
            (std::vector<Vec2>{{0, 0}, {45, 0}, {0, 45}, {45, 45}}));
  const std::vector<Vec2> five = lay_out_grid(std::vector<Vec2>(5, {10, 10}), 0);
  EXPECT_EQ(five[2], (Vec2{20, 0}));
  EXPECT_EQ(five[3], (Vec2{0, 10}));
  EXPECT_EQ(slice_layer_name(0), "SLICE_001");
  EXPECT_EQ(hash_layer_name('A', 11), "SLICE_A012");
  EXPECT_EQ(plate_layer_name(999), "PLATE_1000");
}

}  // namespace
}  // namespace kelvo::feature
