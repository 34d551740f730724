// The bends a contour flange puts into its spine: a square corner costs each neighbour the mid
// radius, a run too short for its two bends, a kink too small to bend, an arc carried through, and
// the corners no bend can turn.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "contour_flange_bends.hpp"

namespace kelvo::bus {
namespace {

CurveGeometry line(double x1, double y1, double x2, double y2, bool forward = true) {
  CurveGeometry curve = line_geometry({x1, y1}, {x2, y2});
  curve.forward = forward;
  return curve;
}

std::vector<std::string> names(std::size_t count) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back("cu:1." + std::to_string(i));
  return ids;
}

// Where the run's curves travel from and to, end to end.
double bent_run_length(const std::vector<CurveGeometry>& run) {
  double length = 0;
  for (const CurveGeometry& curve : run) {
    length += curve.kind == CurveGeometryKind::line
                  ? std::hypot(curve.end.x - curve.start.x, curve.end.y - curve.start.y)
                  : curve.radius * (curve.end_angle - curve.start_angle);
  }
  return length;
}

TEST(ContourFlangeBends, ASquareUBendsBothCornersAtTheMidRadius) {
  // Drawn down, across and up, the last line stored backwards: both corners turn left.
  const std::vector<CurveGeometry> u = {line(0, 30, 0, 0), line(0, 0, 40, 0), line(40, 30, 40, 0, false)};
  std::vector<CurveGeometry> run;
  ASSERT_FALSE(contour_flange_bends(u, names(3), 2.5, run));
  ASSERT_EQ(run.size(), 5u);
  EXPECT_EQ(run[0].end.y, 2.5);
  EXPECT_EQ(run[2].start.x, 2.5);
  EXPECT_EQ(run[2].end.x, 37.5);
  EXPECT_EQ(run[4].start.y, 2.5);
  for (const int bend : {1, 3}) {
    EXPECT_EQ(run[bend].kind, CurveGeometryKind::arc);
    EXPECT_EQ(run[bend].radius, 2.5);
    EXPECT_TRUE(run[bend].forward);
    EXPECT_NEAR(run[bend].end_angle - run[bend].start_angle, std::numbers::pi / 2, 1e-15);
  }
  EXPECT_NEAR(bent_run_length(run), 90 + std::numbers::pi * 2.5, 1e-12);

  // Travelled the other way both corners turn right: each bend is stored from its far end.
  const std::vector<CurveGeometry> back = {line(40, 30, 40, 0), line(40, 0, 0, 0), line(0, 0, 0, 30)};
  ASSERT_FALSE(contour_flange_bends(back, names(3), 2.5, run));
  EXPECT_FALSE(run[1].forward);
  EXPECT_NEAR(run[1].center.x, 37.5, 1e-12);
  EXPECT_NEAR(run[1].center.y, 2.5, 1e-12);
}

TEST(ContourFlangeBends, RunsKinksArcsAndReversals) {
  struct Case {
    const char* what;
    std::vector<CurveGeometry> members;
    const char* refusal;  // null: accepted
    std::size_t curves = 0;
  };
  const double kink = 1e-7;
  const Case cases[] = {
      {"a middle run its bends eat", {line(0, 30, 0, 0), line(0, 0, 4, 0), line(4, 0, 4, 30)},
       "sketch.contour_run_eaten_by_bends"},
      {"a middle run a hair longer", {line(0, 30, 0, 0), line(0, 0, 5.000002, 0), line(5.000002, 0, 5.000002, 30)},
       nullptr, 5},
      {"a kink too small to bend", {line(0, 0, 10, 0), line(10, 0, 20, 10 * kink)}, nullptr, 2},
      {"a line into a tangent arc", {line(0, 0, 10, 0), arc_geometry({10, 5}, 5, -std::numbers::pi / 2, 0, true)},
       nullptr, 2},
      {"a line into an arc at an angle", {line(0, 0, 10, 0), arc_geometry({10, 5}, 5, 0, std::numbers::pi / 2, true)},
       "sketch.contour_corner_not_straight"},
      {"a line back along itself", {line(0, 0, 10, 0), line(10, 0, 0, 0)}, "sketch.contour_doubles_back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CurveGeometry> run;
    const std::optional<Outcome> refusal = contour_flange_bends(c.members, names(c.members.size()), 2.5, run);
    if (!c.refusal) {
      ASSERT_FALSE(refusal) << refusal->error.message;
      EXPECT_EQ(run.size(), c.curves);
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->error.messageMark->id, c.refusal);
  }

  std::vector<CurveGeometry> run;
  const std::optional<Outcome> eaten =
      contour_flange_bends({line(0, 30, 0, 0), line(0, 0, 4, 0), line(4, 0, 4, 30)}, names(3), 2.5, run);
  ASSERT_TRUE(eaten);
  EXPECT_EQ(eaten->error.messageArgs, json({{"curve", "cu:1.1"}, {"length", "4"}, {"eaten", "5"}}));
  EXPECT_EQ(eaten->error.entities, std::vector<std::string>{"cu:1.1"});
}

}  // namespace
}  // namespace kelvo::bus
