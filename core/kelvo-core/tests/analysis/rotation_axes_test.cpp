// The axes a mesh repeats itself about, and the measurements under them.
#include "analysis/rotation_axes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "symmetry_meshes.hpp"

namespace kelvo::analysis {
namespace {

// A tolerance of zero lets the finder choose its own. Round faces are extra hints that most tests
// leave out, so the axes must then come from the samples.
RotationAxesResult axes_of(const mesh::Triangles& mesh, std::vector<RoundFaceAxis> faces = {}) {
  return find_rotation_axes(mesh.positions, mesh.triangles, 0.0, faces);
}

// An axis has no preferred sense, so the absolute value accepts both signs; 0.9999 admits about
// 0.8 degrees. The pointer leads into the result passed in, which has to outlive it, and is null
// when nothing matches.
const RotationAxis* axis_along(const RotationAxesResult& found, const Vec3& direction) {
  for (const RotationAxis& axis : found.axes) {
    if (std::abs(dot3(axis.direction, direction)) > 0.9999) return &axis;
  }
  return nullptr;
}

TEST(RotationAxes, TurnsFollowTheRightHand) {
  const double quarter = test::kPi / 2;
  const Vec3 turned = rotate_about_direction({1, 0, 0}, {0, 0, 1}, std::cos(quarter), std::sin(quarter));
  // The cosine of a quarter turn computed in doubles is not exactly zero, so x and y need a
  // margin, while z is untouched and can be compared exactly.
  EXPECT_NEAR(turned.x, 0.0, 1e-15);
  EXPECT_NEAR(turned.y, 1.0, 1e-15);
  EXPECT_EQ(turned.z, 0.0);
}

TEST(RotationAxes, TheFourByFourSolveReturnsTheRightSideOfTheIdentityAndRefusesAZeroColumn) {
  const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(solve4x4(identity, {1, -2, 3, 4}), (std::array<double, 4>{1, -2, 3, 4}));
  std::array<double, 16> zero_column = identity;
  // The matrix is stored row after row, so this clears the diagonal entry of the third row, the
  // last non-zero value in that column. No row swap can supply a pivot then.
  zero_column[2 * 4 + 2] = 0.0;
  EXPECT_FALSE(solve4x4(zero_column, {1, 2, 3, 4}));
}

TEST(RotationAxes, FoldCountsComeFromEnoughAnglesOnly) {
  // Seven angles are too few however well they fit; eight is the least.
  EXPECT_TRUE(fold_counts_from_angles({60, 120, 180, 60, 120, 180, 60}).empty());
  // The final three are off by 0.5, 0.5 and 1 degree, inside the 2 degree window of a six-fold
  // turn. All twelve then hit, against a chance of 3 x 4 / 180, about 0.07.
  const std::vector<double> six_fold{60, 120, 180, 60, 120, 180, 60, 120, 180, 60.5, 119.5, 179};
  const std::vector<std::int32_t> counts = fold_counts_from_angles(six_fold);
  ASSERT_FALSE(counts.empty());
  EXPECT_LE(counts.size(), 3u);
  EXPECT_NE(std::find(counts.begin(), counts.end(), 6), counts.end());
  // Angles spread evenly explain no count better than chance.
  std::vector<double> spread;
  // Multiples of the golden ratio's fraction fill the range from 0 to 180 evenly without favouring
  // any step, and do so without a random generator.
  for (int i = 0; i < 4000; ++i) spread.push_back(180.0 * std::fmod(i * 0.6180339887498949, 1.0));
  EXPECT_TRUE(fold_counts_from_angles(spread).empty());
}

// Every angle against every multiple of every count: what the counts must stay the same as.
std::vector<std::int32_t> fold_counts_tried_one_by_one(const std::vector<double>& angles) {
  if (angles.size() < 8) return {};
  std::vector<std::pair<double, std::int32_t>> scored;
  for (std::int32_t n = 2; n <= 100; ++n) {
    const double step = 360.0 / n;
    // The window is a quarter of the step, at most 2 degrees, so windows of neighbouring multiples
    // cannot meet. The cap applies up to 45 turns; at 90 the window is 1 degree.
    const double window = std::min(90.0 / n, 2.0);
    std::size_t hits = 0;
    for (const double a : angles) {
      const double k = std::round(a / step);
      // A multiple of zero is left out, since an angle near nothing fits any count. For infinity
      // the difference is no number and the comparison fails, as it does for NaN, so neither is a
      // hit, though both still count in the total.
      if (k * step > 0.0 && std::abs(a - k * step) <= window) ++hits;
    }
    // The share of 0 to 180 degrees that the windows cover, which is what evenly spread angles
    // would hit. For n = 6 there are 3 multiples, each 4 degrees wide: 12 / 180. High counts cover
    // more and would win without this.
    const double chance = static_cast<double>(n / 2) * 2.0 * window / 180.0;
    scored.emplace_back(static_cast<double>(hits) / static_cast<double>(angles.size()) - chance, n);
  }
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    // Equal scores go to the smaller count, which makes the order complete and the comparison with
    // the tested function exact.
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::int32_t> counts;
  for (const auto& [score, n] : scored) {
    // The list is sorted, so the first score that is too low ends it. Written as a negation, the
    // test also stops on a score that is no number.
    if (counts.size() >= 3 || !(score > 0.05)) break;
    counts.push_back(n);
  }
  return counts;
}

// Points round an axis with their normals pointing out vote for the axis, every pair with the turn
// that takes one onto the other: a multiple of the step, whichever pair it is.
TEST(RotationAxes, PairsRoundAnAxisVoteForItWithTheirTurns) {
  const Vec3 axis{3, -2, 0};
  for (const int n : {3, 4, 6, 9}) {
    SCOPED_TRACE(n);
    std::vector<SurfaceSample> samples;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n + 0.3;
      const Vec3 out{std::cos(a), std::sin(a), 0};
      // Each point sits one higher than the last, so the votes have to come from positions seen
      // along the axis and not depend on height.
      samples.push_back({add3(axis, add3(scale3(out, 10), Vec3{0, 0, 1.0 * k})), out});
    }
    const std::vector<AxisPositionVote> votes = vote_axis_positions(samples, {0, 0, 1}, 0.01, 30, {3, -2, 4});
    ASSERT_FALSE(votes.empty());
    EXPECT_NEAR(votes[0].point.x, axis.x, 1e-9);
    EXPECT_NEAR(votes[0].point.y, axis.y, 1e-9);
    // One angle per pair of points: 3 for three points, 36 for nine. A smaller number would mean
    // that some pairs voted elsewhere or not at all.
    ASSERT_EQ(votes[0].angles.size(), static_cast<std::size_t>(n * (n - 1) / 2));
    for (const double angle : votes[0].angles) {
      const double steps = angle / (360.0 / n);
      EXPECT_NEAR(steps, std::round(steps), 1e-9) << angle;
      EXPECT_GT(angle, 1.0);
      // A turn and its reverse describe the same pair, so angles stay within a half turn; for n =
      // 4, a pair three steps apart shows up as 90, not 270.
      EXPECT_LE(angle, 180.0 + 1e-9);
    }
  }
}

TEST(RotationAxes, FoldCountsAreThoseOfEveryAngleTriedAgainstEveryMultiple) {
  // Angles on and a hair either side of the windows' edges, where a shortcut would gain or lose a
  // hit, then sets drawn at random, with angles that are no number among them.
  std::vector<std::vector<double>> sets;
  for (const std::int32_t n : {2, 3, 4, 6, 7, 45, 90, 100}) {
    const double step = 360.0 / n, window = std::min(90.0 / n, 2.0);
    std::vector<double> edges;
    // Running one step past 180 covers angles whose nearest multiple lies beyond the half turn.
    for (double k = 0.0; k * step <= 180.0 + step; k += 1.0) {
      for (const double at : {k * step - window, k * step + window, k * step}) {
        edges.push_back(at);
        // The closest doubles below and above the edge: a fast method that rounds its limits
        // differently from the direct comparison would disagree on one of them.
        edges.push_back(std::nextafter(at, -1e9));
        edges.push_back(std::nextafter(at, 1e9));
      }
    }
    sets.push_back(edges);
  }
  // A fixed seed repeats the same sets from run to run, so a mismatch can be reproduced.
  std::mt19937_64 rng(20261229);
  for (int set = 0; set < 40; ++set) {
    std::vector<double> angles;
    const std::int32_t fold = 2 + static_cast<std::int32_t>(rng() % 12);
    for (int i = 0; i < 50 + set * 40; ++i) {
      const double noise = std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
      const double along = static_cast<double>(rng() % (fold / 2 + 1)) * 360.0 / fold;
      // About a third of the angles are pure noise. The others scatter by up to 3 degrees round a
      // true multiple, wider than the 2 degree window, so hits and near misses are mixed and some
      // angles fall below 0 or above 180.
      angles.push_back(rng() % 3 == 0 ? std::uniform_real_distribution<double>(0.0, 180.0)(rng) : along + noise);
    }
    // These match no multiple but still enlarge the set, so dropping them beforehand would raise
    // the scores.
    if (set % 5 == 0) {
      angles.push_back(std::nan(""));
      angles.push_back(std::numeric_limits<double>::infinity());
    }
    sets.push_back(angles);
  }
  for (const std::vector<double>& angles : sets) {
    EXPECT_EQ(fold_counts_from_angles(angles), fold_counts_tried_one_by_one(angles)) << angles.size() << " angles";
  }
}

// A square bar standing on z = 0 with its long axis on the z axis. The members are initialised in
// the order they are declared, and the index is built from the samples and the samples from the
// bar, so that order must stay.
class SquareBar : public ::testing::Test {
 protected:
  mesh::Triangles bar = test::box_mesh({-5, -5, 0}, {10, 10, 30}, 4);
  SurfaceSamples samples = sample_surface(bar.positions, bar.triangles, 0.0);
  SurfaceIndex index = build_surface_index(samples);
};

TEST_F(SquareBar, AFourFoldScoreMeasuresEachTurnOnceAndSharesTheHalfTurn) {
  AxisCandidate candidate;
  candidate.axis = {{0, 0, 1}, {0, 0, 15}};
  // The context leads back to the candidate: scoring a fold stores the turns it measured in the
  // candidate's cache, which the checks below read.
  const FoldContext context{candidate, samples.samples, samples.area_per_sample, index, samples.tolerance};
  const RotationFoldScore four = score_rotation_fold(4, samples.total_area, 0.6, context);
  ASSERT_TRUE(four.ok);
  EXPECT_NEAR(four.matched_area, samples.total_area, 1e-6);
  // A four-fold axis needs 90, 180 and 270 degrees, but 270 is 90 taken backwards, so two
  // measurements do. The half turn is stored as 1/2, not 2/4.
  ASSERT_EQ(candidate.turn_cache.size(), 2u);
  EXPECT_EQ(candidate.turn_cache[0].numerator, 1);
  EXPECT_EQ(candidate.turn_cache[0].denominator, 4);
  EXPECT_EQ(candidate.turn_cache[1].numerator, 1);
  EXPECT_EQ(candidate.turn_cache[1].denominator, 2);
  const RotationFoldScore two = score_rotation_fold(2, samples.total_area, 0.6, context);
  EXPECT_TRUE(two.ok);
  // Two-fold needs the half turn alone and finds it under 1/2, so nothing is added. Unreduced
  // fractions would have missed it and measured it again.
  EXPECT_EQ(candidate.turn_cache.size(), 2u);
  EXPECT_EQ(two.matched_area, candidate.turn_cache[1].score.matched_area);
  // A third of a turn brings the bar's sides nowhere near its sides.
  EXPECT_FALSE(score_rotation_fold(3, samples.total_area, 0.6, context).ok);
}

TEST_F(SquareBar, AHeldDirectionStaysBitForBitAndTheOriginFindsTheAxis) {
  // The direction leans by 0.0001 and the origin is off by 0.3 and -0.2, so both could be
  // improved; holding the direction must leave the lean as it is.
  AxisLine axis{unit_vector_or_zero({1e-4, 0, 1}), {0.3, -0.2, 15}};
  const Vec3 held = axis.direction;
  // The last argument decides whether the direction may move: false here, true for the stray axis
  // below.
  ASSERT_TRUE(refine_rotation_axis(index, samples.samples, axis, test::kPi, samples.tolerance, 1.0, false));
  EXPECT_EQ(axis.direction, held);
  EXPECT_NEAR(axis.origin.x, 0.0, 0.01);
  EXPECT_NEAR(axis.origin.y, 0.0, 0.01);
  // Turned by nothing, every sample lands on itself.
  const TurnScore still = score_rotation_turn(index, samples.samples, samples.area_per_sample, axis, 0.0, samples.tolerance);
  EXPECT_NEAR(still.matched_area, samples.total_area, 1e-9);
  EXPECT_LT(still.gap_squares, 1e-18);
  // Far from any symmetry too little lands.
  AxisLine astray{{1, 0, 0}, {0, 30, 40}};
  // A quarter turn about this line carries the bar from y between -5 and 5 to y between 40 and 70,
  // so no sample lands near the surface and the refinement gives up.
  EXPECT_FALSE(refine_rotation_axis(index, samples.samples, astray, test::kPi / 2, samples.tolerance, 1.0, true));
}

TEST(RotationAxes, ACubeRepeatsFourTimesAboutEachAxis) {
  const RotationAxesResult found = axes_of(test::box_mesh({0, 0, 0}, {10, 10, 10}, 2));
  EXPECT_EQ(found.sample_count, 4096u);
  // One axis per direction: no two within 2 degrees.
  for (std::size_t i = 0; i < found.axes.size(); ++i) {
    for (std::size_t j = i + 1; j < found.axes.size(); ++j) {
      // The number is the cosine of 2 degrees, and the absolute value treats opposite directions
      // as the same axis.
      EXPECT_LT(std::abs(dot3(found.axes[i].direction, found.axes[j].direction)), 0.9993908270190958);
    }
  }
  for (const Vec3& d : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
    const RotationAxis* axis = axis_along(found, d);
    ASSERT_TRUE(axis) << d.x << d.y << d.z;
    EXPECT_EQ(axis->direction, d);
    // A cube also repeats after a half turn about these axes; the higher count is the one to
    // report.
    EXPECT_EQ(axis->count, 4);
    EXPECT_FALSE(axis->round);
    EXPECT_GT(axis->coverage, 0.99);
    // On the cube's middle line; along it, level with the samples' mean.
    const Vec3 off = sub3(axis->origin, {5, 5, 5});
    // Removing the part along the axis leaves the distance from it. The two are held to different
    // limits because the symmetry fixes the position across the axis, whereas the position along
    // it comes from averaged samples.
    const Vec3 across = sub3(off, scale3(d, dot3(off, d)));
    EXPECT_LT(std::sqrt(dot3(across, across)), 1e-6);
    EXPECT_LT(std::abs(dot3(off, d)), 0.01);
  }
}

TEST(RotationAxes, ABrokenHexagonalPrismStillRepeatsSixTimes) {
  const mesh::Triangles prism = test::prism_mesh(6, 10, 8, 6);
  const mesh::Triangles broken = test::without(prism, [](const Vec3& c) {
    // Takes the surface near the prism's corner at x = 10 in its upper half, so one of six corners
    // is damaged and the turned copies no longer match there.
    return std::hypot(c.x - 10, c.y) < 4 && c.z > 4;
  });
  const RotationAxesResult found = axes_of(broken);
  const RotationAxis* axis = axis_along(found, {0, 0, 1});
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->count, 6);
  EXPECT_GE(axis->coverage, 0.6);
  EXPECT_LT(axis->coverage, 1.0);
  // The axis has to stay on the whole prism's centre line; the mean of the remaining surface would
  // lean away from the damaged corner.
  EXPECT_NEAR(axis->origin.x, 0.0, 0.05);
  EXPECT_NEAR(axis->origin.y, 0.0, 0.05);
  EXPECT_EQ(axis->direction, (Vec3{0, 0, 1}));
}

TEST(RotationAxes, ABallOfRevolutionIsRoundAboutItsAxisLyingOnItsRoundFace) {
  // A 64-sided prism stands in for a cylinder; its side is the round face, given off the axis by a
  // hair that the snap removes.
  const mesh::Triangles drum = test::prism_mesh(64, 10, 30, 2);
  const RotationAxesResult found = axes_of(drum, {{{0, 0, 30}, {0, 0, -30}}});
  const RotationAxis* axis = axis_along(found, {0, 0, 1});
  ASSERT_TRUE(axis);
  EXPECT_TRUE(axis->round);
  // A round axis repeats under any turn, so no number of folds applies and the count stays zero;
  // callers have to look at the flag first.
  EXPECT_EQ(axis->count, 0);
  EXPECT_EQ(axis->direction, (Vec3{0, 0, 1}));
  // The given round face has zero for x and y throughout, and the exact comparison shows that the
  // origin was taken from it, not from the sampled estimate.
  EXPECT_EQ(axis->origin.x, 0.0);
  EXPECT_EQ(axis->origin.y, 0.0);
}

TEST(RotationAxes, AnAsymmetricPartHasNoAxes) {
  mesh::Triangles lump;
  // The six edges of this tetrahedron all differ in length, from 10 to about 26.6, so no turn can
  // bring it back onto itself.
  const std::vector<Vec3> corners{{0, 0, 0}, {10, 0, 0}, {0, 17, 0}, {3, 4, 23}};
  for (const Vec3& c : corners) test::add_vertex(lump, c);
  lump.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
  const RotationAxesResult found = axes_of(lump);
  // A positive area shows that the mesh was really analysed; an input without area would return no
  // axes as well.
  EXPECT_GT(found.total_area, 0.0);
  EXPECT_TRUE(found.axes.empty());
}

TEST(RotationAxes, RunsAreBitIdenticalAndWindingDoesNotMatter) {
  const mesh::Triangles prism = test::prism_mesh(5, 10, 8, 3);
  const RotationAxesResult first = axes_of(prism);
  const RotationAxesResult second = axes_of(prism);
  // Without this, two empty results would agree and the loop would check nothing.
  ASSERT_FALSE(first.axes.empty());
  ASSERT_EQ(first.axes.size(), second.axes.size());
  for (std::size_t i = 0; i < first.axes.size(); ++i) {
    EXPECT_EQ(first.axes[i].direction, second.axes[i].direction);
    EXPECT_EQ(first.axes[i].origin, second.axes[i].origin);
    EXPECT_EQ(first.axes[i].count, second.axes[i].count);
    EXPECT_EQ(first.axes[i].coverage, second.axes[i].coverage);
    EXPECT_EQ(first.axes[i].deviation, second.axes[i].deviation);
  }
  // Backwards triangles are sampled from their other corner: the same axis, to the sampling's
  // precision.
  const RotationAxesResult backwards = axes_of(test::flipped(prism));
  const RotationAxis* five = axis_along(first, {0, 0, 1});
  const RotationAxis* again = axis_along(backwards, {0, 0, 1});
  ASSERT_TRUE(five);
  ASSERT_TRUE(again);
  EXPECT_EQ(five->count, 5);
  EXPECT_EQ(again->count, 5);
  // The direction can be compared exactly, unlike the origin, as both runs settle on the same axis
  // direction although their samples differ.
  EXPECT_EQ(again->direction, five->direction);
  EXPECT_NEAR(again->origin.x, five->origin.x, 1e-6);
  EXPECT_NEAR(again->origin.y, five->origin.y, 1e-6);
}

TEST(RotationAxes, AMeshWithoutAreaGivesTheEmptyResult) {
  // One vertex used three times gives a triangle with no area. The result then comes back with no
  // samples and a tolerance of zero, as no tolerance was derived.
  const RotationAxesResult found = find_rotation_axes({0, 0, 0}, {0, 0, 0}, 0.0, {});
  EXPECT_EQ(found.total_area, 0.0);
  EXPECT_EQ(found.tolerance, 0.0);
  EXPECT_EQ(found.sample_count, 0u);
  EXPECT_TRUE(found.axes.empty());
}

}  // namespace
}  // namespace kelvo::analysis
