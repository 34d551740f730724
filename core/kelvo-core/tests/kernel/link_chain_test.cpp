/*
 * Checks the builders of ball and hinge chains, which place one solid link on every pair of
 * neighbouring joints. Accepted chains go through one helper that splits the compound into its
 * links, compares their volumes and intersects neighbours, so a fused or colliding chain fails.
 * Bounding boxes then pin absolute positions. Refusals come from tables, where every row must give
 * an empty solid, an exact message key and the invalid-argument kind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Common.hxx>

#include <cmath>
#include <limits>

#include "kernel/link_chain.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::kNaN;

const BallLinkSizes kBall{.ball_radius = 2, .cavity_radius = 2.5, .outer_radius = 4, .neck_radius = 1, .opening_angle = 0.8};
const HingeLinkSizes kHinge{.pin_radius = 1,
                            .bore_radius = 1.3,
                            .knuckle_radius = 3,
                            .half_thickness = 2,
                            .bar_start = 4,
                            .bar_depth = 3,
                            .gap = 0.5};

std::vector<TopoDS_Shape> links_of(const Solid& chain) {
  std::vector<TopoDS_Shape> links;
  // Visits just the direct children of the compound, and the iterator applies the compound's own
  // placement to each of them.
  for (TopoDS_Iterator it(occt_shape(chain.shape)); it.More(); it.Next()) links.push_back(it.Value());
  return links;
}

// Placed links hold each other without sharing material: each ball or pin sits loose in the next
// link's socket or bore.
void expect_loose_links(const Solid& chain, std::size_t count, const char* name) {
  // A failed ASSERT leaves this helper only, so the calling test goes on with its next chain.
  ASSERT_FALSE(chain.empty()) << name;
  EXPECT_EQ(occt_shape(chain.shape).ShapeType(), TopAbs_COMPOUND) << name;
  const std::vector<TopoDS_Shape> links = links_of(chain);
  ASSERT_EQ(links.size(), count) << name;
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(count_solids(links[i]), 1u) << name;
    EXPECT_NEAR(volume_of(links[i]), volume_of(links[0]), 1e-6 * volume_of(links[0])) << name;
    if (i > 0) {
      EXPECT_NEAR(volume_of(BRepAlgoAPI_Common(links[i - 1], links[i]).Shape()), 0.0, 1e-9) << name;
    }
  }
}

TEST(BallChain, PlacesOneLinkOnEveryPairOfJoints) {
  KernelError error;
  expect_loose_links(ball_chain({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, kBall, error), 2, "three joints in a line");
  expect_loose_links(ball_chain({{0, 0, 0}, {10, 0, 0}}, kBall, error), 1, "two joints");
  // Bent at the middle joint, and a second link within the spacing slack.
  expect_loose_links(ball_chain({{0, 0, 0}, {0, 0, 10}, {0, 2.8, 19.6 + 5e-6}}, kBall, error), 2, "a bend");
  // A square neck whose up direction follows each link.
  const std::vector<Vec3> ups{{1, 0, 0}, {1, 0, 0}};
  // The neck radius may be zero here because a section is passed to form the neck; without a
  // section the same sizes are refused.
  const BallLinkSizes no_neck{2, 2.5, 4, 0, 0.8};
  expect_loose_links(ball_chain({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, no_neck, ups, test::square_region(0.7), error), 2,
                     "a section");
  EXPECT_FALSE(error.reports_failure()) << error.message;

  // The first link's ball sits at the middle joint, its socket round the first, open below.
  const Solid chain = ball_chain({{0, 0, 0}, {0, 0, 10}}, kBall, error);
  // Sideways the socket's outer radius 4 sets the limits. The top is the joint at 10 plus the ball
  // radius 2, and the bottom is the rim of the mouth, 4 x cos 0.8 = 2.79 below the first joint
  // instead of the full 4.
  const Box box = bounding_box(occt_shape(chain.shape));
  test::expect_near_point(box.min, {-4, -4, -4 * std::cos(0.8)}, 1e-6);
  test::expect_near_point(box.max, {4, 4, 12}, 1e-6);
}

TEST(BallChain, RefusesLinksItCannotBuild) {
  struct Case {
    const char* name;
    std::vector<Vec3> joints;
    BallLinkSizes sizes;
    const char* key;
  };
  const std::vector<Vec3> line{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}};
  // Some rows sit right on a limit: a ball of 2.5 in a cavity of 2.5, and joints 4 apart with an
  // outer radius of 4, so equality is refused as well.
  const Case cases[] = {
      {"one joint", {{0, 0, 0}}, kBall, "kernel.chain_needs_least_two_joints_each"},
      {"a joint that is not a number", {{0, 0, 0}, {0, kNaN, 10}}, kBall,
       "kernel.point_three_coordinates_millimetres_given_coordinate"},
      {"a mouth of 1.5", line, {2, 2.5, 4, 1, 1.5}, "kernel.link_sizes_make_no_link_cavity"},
      {"no mouth", line, {2, 2.5, 4, 1, 0}, "kernel.link_sizes_make_no_link_cavity"},
      {"no neck", line, {2, 2.5, 4, 0, 0.8}, "kernel.link_sizes_make_no_link_cavity"},
      {"a ball filling the cavity", line, {2.5, 2.5, 4, 1, 0.8}, "kernel.link_sizes_make_no_link_cavity"},
      {"an infinite socket", line, {2, 2.5, std::numeric_limits<double>::infinity(), 1, 0.8},
       "kernel.link_sizes_make_no_link_cavity"},
      {"joints as far apart as the socket is wide", {{0, 0, 0}, {0, 0, 4}}, kBall,
       "kernel.first_two_joints_closer_socket_wide"},
      {"a second link too long", {{0, 0, 0}, {0, 0, 10}, {0, 0, 20 + 2e-5}}, kBall,
       "kernel.joints_not_equally_spaced_link_cannot"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(ball_chain(c.joints, c.sizes, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument) << c.name;
  }

  struct SectionCase {
    const char* name;
    std::vector<Vec3> ups;
  };
  // The line has two links, so a single up direction is one too few. A length off by 0.001 is
  // already refused, and all four mistakes share one key.
  const SectionCase section_cases[] = {
      {"one up direction short", {{1, 0, 0}}},
      {"an up direction not of unit length", {{1, 0, 0}, {1.001, 0, 0}}},
      {"an up direction along the link", {{1, 0, 0}, {0, 0, 1}}},
      {"an up direction that is not a number", {{1, 0, 0}, {kNaN, 0, 0}}},
  };
  for (const SectionCase& c : section_cases) {
    KernelError error;
    EXPECT_TRUE(ball_chain(line, kBall, c.ups, test::square_region(0.7), error).empty()) << c.name;
    EXPECT_EQ(error.key, "kernel_chain_section.needs_up_square") << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument) << c.name;
  }
  // A section the extrusion refuses answers with the extrusion's own refusal.
  Region unusable = test::square_region(0.7);
  // The sizes and up directions passed below stay valid, so only the section without its outer
  // loop can cause the refusal.
  unusable.outer.clear();
  KernelError error;
  EXPECT_TRUE(ball_chain(line, kBall, {{1, 0, 0}, {1, 0, 0}}, unusable, error).empty());
  EXPECT_TRUE(error.reports_failure());
  EXPECT_NE(error.key, "kernel_chain_section.not_swept");
}

TEST(HingeChain, PlacesForksWithEveryPinAlongTheAxis) {
  KernelError error;
  // The axis gives a direction only, so a length of 2 is accepted. The bent chain runs along y and
  // then z, both square to its x axis.
  expect_loose_links(hinge_chain({{0, 0, 0}, {0, 0, 20}, {0, 0, 40}}, {2, 0, 0}, kHinge, error), 2, "along z");
  expect_loose_links(hinge_chain({{0, 0, 0}, {0, 20, 0}, {0, 20, 20}}, {1, 0, 0}, kHinge, error), 2, "bent about x");
  EXPECT_FALSE(error.reports_failure()) << error.message;
  // The pins and knuckles reach 2 x knuckle + gap either side along the axis.
  const Solid one = hinge_chain({{0, 0, 0}, {0, 0, 20}}, {1, 0, 0}, kHinge, error);
  const Box box = bounding_box(occt_shape(one.shape));
  test::expect_near_point(box.min, {-6.5, -3, -3}, 1e-6);
  test::expect_near_point(box.max, {6.5, 3, 23}, 1e-6);

  struct Case {
    const char* name;
    std::vector<Vec3> joints;
    Vec3 axis;
    HingeLinkSizes sizes;
    const char* key;
    // Number of the link the refusal must name, counted from 1; 0 means the row has no link to
    // check.
    std::uint64_t link;
  };
  const std::vector<Vec3> line{{0, 0, 0}, {0, 0, 20}, {0, 0, 40}};
  HingeLinkSizes pin_in_bore = kHinge;
  pin_in_bore.bore_radius = 1;
  HingeLinkSizes thick = kHinge;
  thick.half_thickness = 3.5;
  HingeLinkSizes endless_gap = kHinge;
  endless_gap.gap = std::numeric_limits<double>::infinity();
  // The leaning rows are slight: an axis tilted by 0.001 against links along z, and a second link
  // 0.01 aside over a length of 20, a slope of 0.0005. Both are still refused.
  const Case cases[] = {
      {"one joint", {{0, 0, 0}}, {1, 0, 0}, kHinge, "kernel.chain_needs_least_two_joints_each", 0},
      {"a bore no larger than the pin", line, {1, 0, 0}, pin_in_bore, "kernel.link_sizes_make_no_hinge_bore", 0},
      {"a link thicker than its knuckles", line, {1, 0, 0}, thick, "kernel.link_sizes_make_no_hinge_bore", 0},
      {"an endless gap", line, {1, 0, 0}, endless_gap, "kernel.link_sizes_make_no_hinge_bore", 0},
      {"no axis", line, {0, 0, 0}, kHinge, "kernel.hinge_chain_needs_axis_hinges_turn", 0},
      {"joints closer than a link", {{0, 0, 0}, {0, 0, 7}}, {1, 0, 0}, kHinge, "kernel.first_two_joints_closer_hinge_link", 0},
      {"a first link leaning along the axis", line, {1, 0, 0.001}, kHinge, "kernel.link_not_square_hinge_axis_hinge", 1},
      {"a second link leaning", {{0, 0, 0}, {0, 0, 20}, {0.01, 0, 40}}, {1, 0, 0}, kHinge,
       "kernel.link_not_square_hinge_axis_hinge", 2},
  };
  for (const Case& c : cases) {
    KernelError refused;
    EXPECT_TRUE(hinge_chain(c.joints, c.axis, c.sizes, refused).empty()) << c.name;
    EXPECT_EQ(refused.key, c.key) << c.name;
    EXPECT_EQ(refused.kind, KernelError::Kind::invalid_argument) << c.name;
    if (c.link != 0) {
      EXPECT_EQ(refused.arguments, (MessageArguments{{"link", c.link}})) << c.name;
    }
  }
}

}  // namespace
}  // namespace kelvo::kernel
