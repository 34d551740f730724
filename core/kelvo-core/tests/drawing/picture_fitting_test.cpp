// Fitting the answers worked out on the whole part to the picture actually drawn: the open band
// of a break, the closed circle of a detail window and the pocket of a break-out, with the
// circle drawn as an ellipse for every direction of its axis.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing_frame/picture_fitting.hpp"
#include "drawing/view_snaps.hpp"

namespace kelvo::drawing {
namespace {

PictureFit broken() { return {doc::ViewBreak{false, 40, 70, 5}, {}, {}, {}}; }

json corner(double x, double y, double depth = 0) { return {{"id", "vx:1.1"}, {"x", x}, {"y", y}, {"depth", depth}}; }
json edge(double x1, double y1, double x2, double y2) {
  return {{"id", "eg:1.1"}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"depth", 0}};
}

TEST(PictureFitting, ABreakDropsWhatItsOpenBandRemovesAndSlidesTheRestBack) {
  struct Case {
    const char* name;
    json row;
    json fitted;  // null: dropped
  };
  const Case cases[] = {
      {"before the band", corner(10, 3), corner(10, 3)},
      {"exactly at from", corner(40, 3), corner(40, 3)},
      {"exactly at to lands at from + gap", corner(70, 3), corner(45, 3)},
      {"beyond to moves by to - from - gap", corner(100, 3), corner(75, 3)},
      {"inside the band", corner(55, 3), nullptr},
      {"an edge with one end in the band", edge(10, 0, 55, 0), nullptr},
      {"an edge spanning the band", edge(10, 0, 100, 0), edge(10, 0, 75, 0)},
      {"a row without a point", json{{"id", "x"}}, json{{"id", "x"}}},
  };
  for (const Case& c : cases) {
    const json fitted = fit_snap_rows(broken(), json::array({c.row}));
    EXPECT_EQ(fitted, c.fitted.is_null() ? json::array() : json::array({c.fitted})) << c.name;
  }
  // Across y the same rules read y.
  const PictureFit across_y{doc::ViewBreak{true, 40, 70, 5}, {}, {}, {}};
  EXPECT_EQ(fit_snap_rows(across_y, json::array({corner(55, 100), corner(100, 55)})), json::array({corner(55, 75)}));
}

TEST(PictureFitting, AWholePictureAnswersEveryListExactlyAsBuilt) {
  const json rows = json::array({corner(55, 3), edge(10, 0, 55, 0), json{{"points", {{{"x", 55}, {"y", 1}}}}}});
  EXPECT_EQ(fit_snap_rows({}, rows), rows);
  EXPECT_EQ(shorten_row_points({}, rows), rows);
  EXPECT_EQ(shorten_hole_table_points({}, rows), rows);
}

TEST(PictureFitting, PointsOfDimensionsAndHoleTablesArePulledIntoTheGapNotDropped) {
  const json dimensions = {{{"id", "dm:1"},
                            {"x", 55},
                            {"y", 20},
                            {"value", 100},
                            {"points", {{{"x", 55}, {"y", 1}}, {{"x", 100}, {"y", 1}}, {{"x", "text"}, {"y", 1}}}}}};
  const json fitted = shorten_row_points(broken(), dimensions);
  EXPECT_EQ(fitted[0]["points"][0], (json{{"x", 42.5}, {"y", 1.0}}));
  EXPECT_EQ(fitted[0]["points"][1], (json{{"x", 75.0}, {"y", 1.0}}));
  EXPECT_EQ(fitted[0]["points"][2], dimensions[0]["points"][2]);
  EXPECT_EQ(fitted[0]["x"], 55);
  EXPECT_EQ(fitted[0]["value"], 100);

  const json tables = {{{"originPoint", {{"x", 100}, {"y", 0}}},
                        {"rows",
                         {{{"x", 60}, {"y", 0}, {"landing", {{"x", 100}, {"y", 0}}}},
                          {{"x", 10}, {"y", 0}, {"landing", {{"x", 55}, {"y", 0}}}}}}}};
  const json shortened = shorten_hole_table_points(broken(), tables);
  EXPECT_EQ(shortened[0]["originPoint"]["x"], 75.0);
  ASSERT_EQ(shortened[0]["rows"].size(), 2u);
  EXPECT_EQ(shortened[0]["rows"][0]["landing"]["x"], 75.0);
  EXPECT_EQ(shortened[0]["rows"][0]["x"], 60);
  EXPECT_EQ(shortened[0]["rows"][1]["landing"]["x"], 42.5);
}

TEST(PictureFitting, ADetailWindowKeepsWhatItsClosedCircleShows) {
  const PictureFit window{{}, doc::DetailWindow{0, 0, 5}, {}, {}};
  const json rows = json::array(
      {corner(3, 4), corner(3.1, 4), edge(3, 0, 50, 0), edge(10, 0, 50, 0), json{{"id", "no point"}}});
  EXPECT_EQ(fit_snap_rows(window, rows), json::array({corner(3, 4), edge(3, 0, 50, 0), json{{"id", "no point"}}}));
}

TEST(PictureFitting, APocketDropsOnlyWhatLayBetweenTheEyeAndItsFloor) {
  // A floor 20 behind the eye-side face at height 0: depths below 20 were cut away.
  const PictureFit pocket{{}, {}, doc::ViewBreakout{0, 0, 5, 20}, -20.0};
  struct Case {
    const char* name;
    json row;
    bool kept;
  };
  const Case cases[] = {
      {"inside and behind the floor", corner(1, 1, 30), true},
      {"inside and nearer than the floor", corner(1, 1, 10), false},
      {"on the window's circle", corner(3, 4, 10), true},
      {"outside the window", corner(10, 0, 10), true},
      {"without a depth", json{{"x", 1}, {"y", 1}}, true},
      {"an edge with one end in the pocket", edge(1, 1, 50, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_snap_rows(pocket, json::array({c.row})).size(), c.kept ? 1u : 0u) << c.name;
  }
  // Without a floor (the window met nothing) the pocket removed nothing.
  const PictureFit no_floor{{}, {}, doc::ViewBreakout{0, 0, 5, 20}, {}};
  EXPECT_EQ(fit_snap_rows(no_floor, json::array({corner(1, 1, 10)})).size(), 1u);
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
