// A chain of links planned along sampled paths: the links' sizes, a sketch section as a ball link's
// neck, the joints along an open path and round a ring, the plane a hinge chain bends in, and each
// refusal with the place it names.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "mesh/chain_plan.hpp"
#include "sampled_paths.hpp"

namespace kelvo::mesh {
namespace {

constexpr double kPi = std::numbers::pi;

using test::polyline_samples;

// `turns` of a circle of radius `r` from (r, 0, 0), rising `rise` a turn; a whole flat turn ends on
// its first sample.
std::vector<Vec3> arc(double r, double turns, double rise = 0) {
  std::vector<Vec3> samples;
  const int steps = static_cast<int>(std::ceil(2 * kPi * r * turns / 0.05));
  for (int i = 0; i <= steps; ++i) {
    const double a = 2 * kPi * turns * i / steps;
    samples.push_back({r * std::cos(a), r * std::sin(a), rise * turns * i / steps});
  }
  if (turns == 1 && rise == 0) samples.back() = samples.front();
  return samples;
}

SampledPath path_of(const std::vector<Vec3>& samples, bool closed, std::optional<Vec3> plane = Vec3{0, 0, 1}) {
  return {.samples = &samples, .closed = closed, .length = test::samples_length(samples), .plane = plane};
}

TEST(ChainLinks, EachKindIsSizedByItsDiameterAndANeckSectionSetsTheSwing) {
  const ChainLinks ball = chain_links(false, 8, 0.4);
  EXPECT_TRUE(ball.bends());
  EXPECT_EQ(ball.swing, ball.ball.swing_angle);
  EXPECT_EQ(ball.minimum_pitch, ball.ball.socket_span);
  EXPECT_TRUE(ball.spans(ball.minimum_pitch));
  EXPECT_FALSE(ball.spans(ball.minimum_pitch - 1e-6));
  const ChainLinks hinge = chain_links(true, 3, 0.4);
  EXPECT_TRUE(hinge.bends());
  EXPECT_EQ(hinge.swing, hinge.hinge.check_angle);
  EXPECT_EQ(hinge.minimum_pitch, hinge.hinge.check_length);

  // A square neck 1 mm from its centroid to its sides, drawn off the origin: it reaches sqrt(2) from
  // its centroid, so it swings less than the round neck only where it reaches further.
  SketchRegion square;
  square.outer = {line_geometry({4, 4}, {6, 4}), line_geometry({6, 4}, {6, 6}), line_geometry({6, 6}, {4, 6}),
                  line_geometry({4, 6}, {4, 4})};
  ChainLinks necked = ball;
  const NeckSection neck = take_neck_section(necked, square, {5, 5}, 4);
  ASSERT_TRUE(neck.fits);
  EXPECT_NEAR(neck.reach, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(necked.swing, ball.ball.opening_angle - std::asin((neck.reach + 0.4) / ball.ball.cavity_radius), 1e-12);
  EXPECT_EQ(necked.section_area, 4);
  ASSERT_TRUE(necked.section);
  EXPECT_EQ(necked.section->outer[0].start, (Vec2{-1, -1}));

  // Wider than the rim lets pass: refused with the most it may reach, the links as they were.
  SketchRegion wide = square;
  for (CurveGeometry& side : wide.outer) {
    side.start = {side.start.x * 3 - 10, side.start.y * 3 - 10};
    side.end = {side.end.x * 3 - 10, side.end.y * 3 - 10};
  }
  ChainLinks kept = ball;
  const NeckSection too_wide = take_neck_section(kept, wide, {5, 5}, 36);
  EXPECT_FALSE(too_wide.fits);
  EXPECT_GT(too_wide.reach, too_wide.most);
  EXPECT_NEAR(too_wide.most, std::sin(ball.ball.opening_angle) * ball.ball.cavity_radius - 0.4, 1e-12);
  EXPECT_EQ(kept.swing, ball.swing);
  EXPECT_FALSE(kept.section);
}

TEST(ChainPlan, JointsAPitchApartAlongAnOpenPathAndEvenlyRoundARing) {
  const ChainLinks links = chain_links(false, 8, 0.4);
  const std::vector<Vec3> line = polyline_samples({{0, 0, 0}, {100, 0, 0}});
  const ChainPlan open = plan_chain(links, path_of(line, false), 12, 1000);
  ASSERT_EQ(open.status, ChainPlanStatus::planned);
  ASSERT_EQ(open.joints.size(), 9u);
  EXPECT_EQ(open.links, 8u);
  EXPECT_EQ(open.pitch, 12);
  EXPECT_NEAR(open.leftover, 4, 1e-9);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(open.joints[i].x, 12.0 * i, 1e-9) << i;

  // Round a ring of 290 mm the pitch becomes the chord of the whole number of links nearest 12.
  const double radius = 290 / (2 * kPi);
  const std::vector<Vec3> ring = arc(radius, 1);
  const ChainPlan round = plan_chain(links, path_of(ring, true), 12, 1000);
  ASSERT_EQ(round.status, ChainPlanStatus::planned);
  EXPECT_EQ(round.links, 24u);
  EXPECT_EQ(round.joints.front(), round.joints.back());
  EXPECT_NEAR(round.pitch, 2 * radius * std::sin(kPi / 24), 1e-4);
  EXPECT_EQ(round.leftover, 0);

  // A hinge chain bends about the normal of the plane the path was drawn in, or else the plane its
  // links fit.
  const ChainLinks hinge = chain_links(true, 3, 0.4);
  const std::vector<Vec3> bow = arc(60, 0.25);
  EXPECT_EQ(plan_chain(hinge, path_of(bow, false, Vec3{0, 0, -1}), 10, 1000).hinge_axis, (Vec3{0, 0, -1}));
  const Vec3 fitted = plan_chain(hinge, path_of(bow, false, std::nullopt), 10, 1000).hinge_axis;
  EXPECT_NEAR(std::abs(fitted.z), 1, 1e-9);
}

TEST(ChainPlan, EachRefusalNamesWhereThePlanFails) {
  const ChainLinks ball = chain_links(false, 8, 0.4);
  const ChainLinks hinge = chain_links(true, 3, 0.4);
  const std::vector<Vec3> line = polyline_samples({{0, 0, 0}, {100, 0, 0}});
  const std::vector<Vec3> small_ring = arc(2, 1);
  const std::vector<Vec3> loop = arc(5, 0.95);  // open, 30 mm long, but never 12 across
  const std::vector<Vec3> helix = arc(30, 1, 40);
  const std::vector<Vec3> corner = polyline_samples({{0, 0, 0}, {50, 0, 0}, {50, 50, 0}});
  const std::vector<Vec3> overlap = arc(60, 1.05);  // gently round, and on past its start
  const struct {
    const char* what;
    const ChainLinks& links;
    SampledPath path;
    double pitch;
    std::uint64_t most;
    ChainPlanStatus status;
  } cases[] = {
      {"a pitch past the path's end", ball, path_of(line, false), 120, 1000, ChainPlanStatus::path_shorter_than_pitch},
      {"a ring two links go round", ball, path_of(small_ring, true), 6, 1000, ChainPlanStatus::ring_too_few_links},
      {"a path never a pitch across", ball, path_of(loop, false), 12, 1000, ChainPlanStatus::no_chord_of_pitch},
      {"more links than the most", ball, path_of(line, false), 12, 7, ChainPlanStatus::too_many_links},
      {"a hinge chain up a helix", hinge, path_of(helix, false, std::nullopt), 10, 1000,
       ChainPlanStatus::hinge_leaves_plane},
      {"a square corner", ball, path_of(corner, false), 10, 1000, ChainPlanStatus::joint_bent_too_far},
      {"a path that comes round onto itself", ball, path_of(overlap, false), 12, 1000,
       ChainPlanStatus::links_would_fuse},
  };
  for (const auto& c : cases) {
    const ChainPlan plan = plan_chain(c.links, c.path, c.pitch, c.most);
    EXPECT_EQ(plan.status, c.status) << c.what;
    if (plan.status == ChainPlanStatus::too_many_links) {
      EXPECT_EQ(plan.links, 8u) << "placed one past the most";
    }
    if (plan.status == ChainPlanStatus::hinge_leaves_plane) {
      EXPECT_GE(plan.first, 1u);
      EXPECT_GT(plan.angle, 0);
    }
    if (plan.status == ChainPlanStatus::joint_bent_too_far) {
      EXPECT_GT(plan.angle, c.links.swing);
      EXPECT_EQ(plan.second, plan.first + 1);
    }
    if (plan.status == ChainPlanStatus::links_would_fuse) {
      EXPECT_LT(plan.gap, plan.apart);
      EXPECT_EQ(plan.apart, ball.ball.socket_span);
      EXPECT_GE(plan.second, plan.first + 2);
    }
  }
}

}  // namespace
}  // namespace kelvo::mesh
