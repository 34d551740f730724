// A run of a cage's open rim read from named edges and laid along a target polyline: the limit edge
// must pass through the target at every rim point, keeping the points' shares of the rim's length.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mesh/cage_edit.hpp"
#include "mesh/cage_match.hpp"

namespace kelvo::mesh {
namespace match_test {

WorkingCage named(WorkingCage cage) {
  name_new_edges(cage);
  return cage;
}

std::vector<std::uint64_t> rim_edges_where(const WorkingCage& cage, bool (*keep)(const Vec3&, const Vec3&)) {
  std::vector<std::uint64_t> found;
  for (const NamedCageEdge& edge : named_cage_edges(cage)) {
    if (edge.faces.size() == 1 && keep(cage.points[edge.a], cage.points[edge.b])) found.push_back(edge.number);
  }
  return found;
}

std::vector<Vec3> straight(Vec3 from, Vec3 to, int steps) {
  std::vector<Vec3> samples;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    samples.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)});
  }
  return samples;
}

TEST(RimRun, NamedEdgesAreWalkedAsOneRunOrRefusedByWhatIsWrong) {
  const WorkingCage sheet = named(make_plane_cage(4, 4, 2, 2));
  const auto front = rim_edges_where(sheet, [](const Vec3& a, const Vec3& b) { return a.y == -2 && b.y == -2; });
  const auto back = rim_edges_where(sheet, [](const Vec3& a, const Vec3& b) { return a.y == 2 && b.y == 2; });
  const auto all = rim_edges_where(sheet, [](const Vec3&, const Vec3&) { return true; });
  ASSERT_EQ(front.size(), 2u);
  const RimRun run = find_rim_run(sheet, {front[1], front[0], front[1]});
  EXPECT_EQ(run.status, RimRunStatus::found);
  EXPECT_FALSE(run.closed);
  ASSERT_EQ(run.points.size(), 3u);
  EXPECT_LT(run.points.front(), run.points.back()) << "walked from its smaller-numbered end";
  const RimRun loop = find_rim_run(sheet, all);
  EXPECT_EQ(loop.status, RimRunStatus::found);
  EXPECT_TRUE(loop.closed);
  EXPECT_EQ(loop.points.size(), 8u);
  EXPECT_EQ(loop.points.front(), *std::min_element(loop.points.begin(), loop.points.end()));

  std::uint64_t inner = 0;
  for (const NamedCageEdge& edge : named_cage_edges(sheet)) {
    if (edge.faces.size() == 2) inner = edge.number;
  }
  const struct {
    const char* what;
    std::vector<std::uint64_t> edges;
    RimRunStatus status;
    std::uint64_t runs;
  } cases[] = {
      {"two separate pieces", {front[0], back[0]}, RimRunStatus::several_runs, 2},
      {"an edge between two faces", {inner}, RimRunStatus::edge_between_faces, 0},
      {"past the names", {sheet.edge_names.size()}, RimRunStatus::edge_unknown, 0},
  };
  for (const auto& c : cases) {
    const RimRun refused = find_rim_run(sheet, c.edges);
    EXPECT_EQ(refused.status, c.status) << c.what;
    EXPECT_EQ(refused.runs, c.runs) << c.what;
  }
}

TEST(RimMatch, TheLimitEdgePassesThroughTheTargetAtEveryRimPoint) {
  // The front rim of a 2 x 1 sheet: two corners and a smooth point between them, laid along a longer
  // line that runs the other way, so the run is laid backwards.
  const WorkingCage sheet = named(make_plane_cage(4, 2, 2, 1));
  const auto front = rim_edges_where(sheet, [](const Vec3& a, const Vec3& b) { return a.y == -1 && b.y == -1; });
  const RimRun run = find_rim_run(sheet, front);
  ASSERT_EQ(run.points.size(), 3u);
  const RimMatch match = match_rim_to_target(sheet, run, straight({5, -1, 1}, {-5, -1, 1}, 10), false);
  ASSERT_EQ(match.status, RimMatchStatus::matched) << match.reason.text;
  EXPECT_TRUE(match.reversed);
  EXPECT_LE(match.deviation, 1e-9);
  EXPECT_EQ(match.moved.size(), 3u);
  const SubdivMesh mesh = validate_cage(match.cage);
  const std::vector<Vec3> limit = limit_positions(mesh, cage_topology(mesh));
  const double expected_x[] = {-5, 0, 5};
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(limit[run.points[j]].x, expected_x[j], 1e-12) << j;
    EXPECT_NEAR(limit[run.points[j]].z, 1.0, 1e-12) << j;
  }
  // Matched again, nothing moves.
  EXPECT_TRUE(match_rim_to_target(match.cage, run, straight({5, -1, 1}, {-5, -1, 1}, 10), false).moved.empty());

  // A whole rim loop laid round a circle: every rim point's limit lies on it.
  const RimRun loop = find_rim_run(sheet, rim_edges_where(sheet, [](const Vec3&, const Vec3&) { return true; }));
  std::vector<Vec3> circle;
  for (int i = 0; i <= 4000; ++i) {
    const double a = 2 * std::numbers::pi * i / 4000;
    circle.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
  }
  const RimMatch round = match_rim_to_target(sheet, loop, circle, true);
  ASSERT_EQ(round.status, RimMatchStatus::matched) << round.reason.text;
  const SubdivMesh ring = validate_cage(round.cage);
  const std::vector<Vec3> on_circle = limit_positions(ring, cage_topology(ring));
  for (std::uint64_t p : loop.points) EXPECT_NEAR(std::hypot(on_circle[p].x, on_circle[p].y), 10.0, 1e-4) << p;
  // Between the sheet's corners the limit edge runs along the chord, so it strays inside the circle,
  // never further than the sagitta of the widest span (120 degrees of the rim's 12 mm).
  EXPECT_GT(round.deviation, 0.1);
  EXPECT_LT(round.deviation, 10 * (1 - std::cos(std::numbers::pi / 3)));

  const struct {
    const char* what;
    const RimRun& run;
    std::vector<Vec3> samples;
    bool closed;
    RimMatchStatus status;
  } refusals[] = {
      {"a run against a loop", run, circle, true, RimMatchStatus::run_to_closed_target},
      {"a loop against a run", loop, straight({0, 0, 0}, {1, 0, 0}, 2), false, RimMatchStatus::loop_to_open_target},
      {"a target of one point", run, {{0, 0, 0}}, false, RimMatchStatus::target_without_length},
      {"a target without length", run, {{0, 0, 0}, {0, 0, 0}}, false, RimMatchStatus::target_without_length},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(match_rim_to_target(sheet, r.run, r.samples, r.closed).status, r.status) << r.what;
  }
  WorkingCage soft = sheet;
  for (const NamedCageEdge& edge : named_cage_edges(sheet)) {
    if (edge.faces.size() == 2) soft.creases.push_back({edge.a, edge.b, 2.0});
  }
  const RimMatch creased = match_rim_to_target(soft, run, straight({5, -1, 1}, {-5, -1, 1}, 10), false);
  EXPECT_EQ(creased.status, RimMatchStatus::soft_crease);
  EXPECT_EQ(creased.point, run.points[1]);
}

TEST(RimMatch, MirrorPartnersOffTheRunFollowItsMatchedPoints) {
  const WorkingCage sheet = named(make_plane_cage(4, 4, 2, 2));
  const auto left = rim_edges_where(sheet, [](const Vec3& a, const Vec3& b) { return a.x == -2 && b.x == -2; });
  const RimRun run = find_rim_run(sheet, left);
  const SymmetrySummary mirror{.present = true, .circular = false, .origin = {}, .direction = {1, 0, 0}, .count = 2};
  std::vector<Vec3> moved = sheet.points;
  for (std::uint64_t p : run.points) moved[p].x -= 1;
  const SymmetricMoveTargets follow = follow_rim_symmetry(sheet, mirror, run, moved);
  ASSERT_EQ(follow.targets.size(), 3u);
  for (const CagePointTarget& target : follow.targets) EXPECT_EQ(target.position.x, 3.0);
  EXPECT_TRUE(std::is_sorted(follow.followed.begin(), follow.followed.end()));

  // The whole match carries them along: each point of the right rim lands on the mirror image of
  // its twin's new place on the line the left rim is laid on, and nothing else moves.
  const RimMatch matched = match_rim(sheet, mirror, run, straight({-3, -2, 0}, {-3, 2, 0}, 8), false);
  ASSERT_EQ(matched.status, RimMatchStatus::matched) << matched.reason.text;
  std::vector<std::uint64_t> right;
  for (std::uint64_t p = 0; p < sheet.points.size(); ++p) {
    if (sheet.points[p].x == 2) right.push_back(p);
  }
  EXPECT_EQ(matched.followed, right);
  for (std::uint64_t p = 0; p < sheet.points.size(); ++p) {
    const Vec3& was = sheet.points[p];
    const Vec3& now = matched.cage.points[p];
    if (was.x == -2) {
      EXPECT_DOUBLE_EQ(now.x, -3) << p;
    } else if (was.x == 2) {
      for (std::uint64_t q : run.points) {
        if (sheet.points[q].y != was.y) continue;
        const Vec3& twin = matched.cage.points[q];
        EXPECT_EQ(now, (Vec3{-twin.x, twin.y, twin.z})) << p;
      }
    } else {
      EXPECT_EQ(now, was) << p;
    }
  }
  // Without a symmetry the other side stays, and a refused match is not carried over.
  const RimMatch alone = match_rim(sheet, {}, run, straight({-3, -2, 0}, {-3, 2, 0}, 8), false);
  EXPECT_TRUE(alone.followed.empty());
  for (std::uint64_t p : right) EXPECT_EQ(alone.cage.points[p], sheet.points[p]) << p;
  const RimMatch refused = match_rim(sheet, mirror, run, {{0, 0, 0}}, false);
  EXPECT_EQ(refused.status, RimMatchStatus::target_without_length);
  EXPECT_TRUE(refused.followed.empty());
}

}  // namespace match_test
}  // namespace kelvo::mesh
