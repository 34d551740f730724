// Fitting the answers worked out on the whole part to the picture actually drawn: the open band
// of a break, the closed circle of a detail window and the pocket of a break-out, with the
// circle drawn as an ellipse for every direction of its axis.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "drawing/picture_fitting.hpp"
#include "drawing/view_snaps.hpp"

namespace kelvo::drawing {
namespace {

PictureFit broken() { return {doc::ViewBreak{false, 40, 70, 5}, {}, {}, {}}; }

// A snap row of one point (a corner) or two (a straight edge), as the view geometry fits them.
struct Row {
  std::vector<Vec2> points;
  double depth = 0;
  bool operator==(const Row&) const = default;
};
Row corner(double x, double y, double depth = 0) { return {{{x, y}}, depth}; }
Row edge(double x1, double y1, double x2, double y2) { return {{{x1, y1}, {x2, y2}}, 0}; }

std::vector<Row> fitted(const PictureFit& fit, std::vector<Row> rows) {
  // Corners and edges through the one rule, each with its own number of points.
  std::vector<Row> corners, edges;
  for (Row& row : rows) (row.points.size() == 1 ? corners : edges).push_back(row);
  fit_rows(fit, corners, [](Row& row) { return std::array{&row.points[0]}; }, [](const Row& row) { return row.depth; });
  fit_rows(fit, edges, [](Row& row) { return std::array{&row.points[0], &row.points[1]}; },
           [](const Row& row) { return row.depth; });
  corners.insert(corners.end(), edges.begin(), edges.end());
  return corners;
}

TEST(PictureFitting, ABreakDropsWhatItsOpenBandRemovesAndSlidesTheRestBack) {
  struct Case {
    const char* name;
    Row row;
    std::optional<Row> kept;  // none: dropped
  };
  const Case cases[] = {
      {"before the band", corner(10, 3), corner(10, 3)},
      {"exactly at from", corner(40, 3), corner(40, 3)},
      {"exactly at to lands at from + gap", corner(70, 3), corner(45, 3)},
      {"beyond to moves by to - from - gap", corner(100, 3), corner(75, 3)},
      {"inside the band", corner(55, 3), std::nullopt},
      {"an edge with one end in the band", edge(10, 0, 55, 0), std::nullopt},
      {"an edge spanning the band", edge(10, 0, 100, 0), edge(10, 0, 75, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted(broken(), {c.row}), c.kept ? std::vector<Row>{*c.kept} : std::vector<Row>{}) << c.name;
  }
  // Across y the same rules read y.
  const PictureFit across_y{doc::ViewBreak{true, 40, 70, 5}, {}, {}, {}};
  EXPECT_EQ(fitted(across_y, {corner(55, 100), corner(100, 55)}), std::vector<Row>{corner(55, 75)});
}

TEST(PictureFitting, AWholePictureAnswersEveryRowExactlyAsBuilt) {
  const std::vector<Row> rows{corner(55, 3), edge(10, 0, 55, 0)};
  EXPECT_EQ(fitted({}, rows), rows);
  std::vector<Vec2> points{{55, 1}};
  fit_points({}, points);
  EXPECT_EQ(points, (std::vector<Vec2>{{55, 1}}));
}

TEST(PictureFitting, PointsOfMarksAndChartsArePulledIntoTheGapNotDropped) {
  std::vector<Vec2> points{{55, 1}, {100, 1}, {10, 1}};
  fit_points(broken(), points);
  EXPECT_EQ(points, (std::vector<Vec2>{{42.5, 1}, {75, 1}, {10, 1}}));
  EXPECT_EQ(fitted_point(broken(), {100, 0}), (Vec2{75, 0}));
  EXPECT_EQ(fitted_point({}, {100, 0}), (Vec2{100, 0}));
}

TEST(PictureFitting, ADetailWindowKeepsWhatItsClosedCircleShows) {
  const PictureFit window{{}, doc::DetailWindow{0, 0, 5}, {}, {}};
  EXPECT_EQ(fitted(window, {corner(3, 4), corner(3.1, 4), edge(3, 0, 50, 0), edge(10, 0, 50, 0)}),
            (std::vector<Row>{corner(3, 4), edge(3, 0, 50, 0)}));
  EXPECT_TRUE(inside_detail_window({}, {1e9, 1e9})) << "no window shows everything";
}

TEST(PictureFitting, APocketDropsOnlyWhatLayBetweenTheEyeAndItsFloor) {
  // A floor 20 behind the eye-side face at height 0: depths below 20 were cut away.
  const PictureFit pocket{{}, {}, doc::ViewBreakout{0, 0, 5, 20}, -20.0};
  struct Case {
    const char* name;
    Row row;
    bool kept;
  };
  const Case cases[] = {
      {"inside and behind the floor", corner(1, 1, 30), true},
      {"inside and nearer than the floor", corner(1, 1, 10), false},
      {"on the window's circle", corner(3, 4, 10), true},
      {"outside the window", corner(10, 0, 10), true},
      {"an edge with one end in the pocket", edge(1, 1, 50, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(fitted(pocket, {c.row}).size(), c.kept ? 1u : 0u) << c.name;
  // Without a floor (the window met nothing) the pocket removed nothing.
  const PictureFit no_floor{{}, {}, doc::ViewBreakout{0, 0, 5, 20}, {}};
  EXPECT_EQ(fitted(no_floor, {corner(1, 1, 10)}).size(), 1u);
}

TEST(ProjectCircle, TheEllipseFollowsTheAxisAgainstTheLineOfSight) {
  const ViewBasis front = standard_view_basis(doc::ViewDirection::front);
  struct Case {
    const char* name;
    Vec3 axis;
    double major_x, major_y, ratio;
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {"along the line of sight", {0, 1, 0}, 1, 0, 1},
      {"against it", {0, -4, 0}, 1, 0, 1},
      {"across it, upright", {1, 0, 0}, 0, 1, 0},
      {"across it, lying", {0, 0, 2}, 1, 0, 0},
      {"at 45 degrees", {s, s, 0}, 0, 1, s},
      {"no axis", {0, 0, 0}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    const ProjectedCircle drawn = project_circle(front, {1, 2, 3}, c.axis);
    EXPECT_NEAR(std::abs(drawn.major_x), c.major_x, 1e-12) << c.name;
    EXPECT_NEAR(std::abs(drawn.major_y), c.major_y, 1e-12) << c.name;
    EXPECT_NEAR(drawn.ratio, c.ratio, 1e-12) << c.name;
    EXPECT_EQ(drawn.centre, (ViewPoint{1, 3, 2})) << c.name;  // y = 2 lies behind y = 0
  }
}

}  // namespace
}  // namespace kelvo::drawing
