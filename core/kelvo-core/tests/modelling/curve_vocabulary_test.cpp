// The 2-D curve vocabulary written and read back: angles in degrees on the wire, reversal marked
// only where a loop runs a curve backwards, lenient reading, and lengths summed exactly.
#include <gtest/gtest.h>

#include <numbers>

#include "modelling/curve_vocabulary.hpp"

namespace kelvo::bus {
namespace {

constexpr double kPi = std::numbers::pi;

// Angles are radians in the record and degrees in the JSON, so the round trip is split: angles are
// compared with a tolerance and the other fields exactly.
TEST(CurveVocabulary, WritesAndReadsBackEveryKind) {
  kernel::Curve2d ellipse;
  ellipse.kind = kernel::Curve2dKind::ellipse;
  ellipse.center = {1, 2};
  ellipse.radius = 5;
  ellipse.minor_radius = 3;
  ellipse.rotation = kPi / 6;
  kernel::Curve2d spline;
  spline.kind = kernel::Curve2dKind::spline;
  spline.degree = 2;
  spline.periodic = true;
  spline.poles = {0, 0, 1, 1, 2, 0};
  spline.weights = {1, 2, 1};
  spline.knots = {0, 1};
  spline.multiplicities = {3, 3};
  kernel::Curve2d circle;
  circle.kind = kernel::Curve2dKind::circle;
  circle.center = {3, 4};
  circle.radius = 2;
  // A curve run backwards, so the list writer has something to mark with "reversed".
  circle.forward = false;
  const std::vector<kernel::Curve2d> curves{line_geometry({0, 0}, {10, 0}), arc_geometry({0, 0}, 5, kPi / 2, kPi, false),
                                            circle, ellipse, spline};
  const json written = curve2d_list_to_json(curves);
  // kPi / 2 must come out as exactly 90; there is no tolerance on the written degrees.
  EXPECT_EQ(written[1]["startAngle"], 90.0);
  EXPECT_EQ(written[1]["endAngle"], 180.0);
  EXPECT_EQ(written[3]["majorRadius"], 5.0);
  // Poles lie flat as x, y pairs, so control point 1 is poles[2] and poles[3], here 1 and 1.
  EXPECT_EQ(written[4]["controlPoints"][1], json({{"x", 1.0}, {"y", 1.0}}));
  for (std::size_t i = 0; i < curves.size(); ++i) EXPECT_EQ(written[i].contains("reversed"), !curves[i].forward) << i;
  // With false as the second argument the mark is left out, although this circle's forward is
  // false.
  EXPECT_FALSE(curve2d_to_json(circle, false).contains("reversed"));

  const std::vector<kernel::Curve2d> read = curve2d_list_from_json(written);
  ASSERT_EQ(read.size(), curves.size());
  for (std::size_t i = 0; i < curves.size(); ++i) {
    kernel::Curve2d expected = curves[i];
    // The reader gives forward curves even for records marked "reversed", so direction does not
    // survive the round trip.
    expected.forward = true;
    EXPECT_EQ(read[i].kind, expected.kind) << i;
    EXPECT_NEAR(read[i].start_angle, expected.start_angle, 1e-15) << i;
    EXPECT_NEAR(read[i].rotation, expected.rotation, 1e-15) << i;
    // Conversion to degrees and back may change the last bits of an angle. Taking the angles as
    // read lets the whole-record comparison below stay exact for the remaining fields.
    expected.start_angle = read[i].start_angle;
    expected.end_angle = read[i].end_angle;
    expected.rotation = read[i].rotation;
    EXPECT_EQ(read[i], expected) << i;
  }
}

// What is drawn from a typed curve must be what is drawn from its record: the export writes the
// curves a query answers without reading that answer back.
TEST(CurveVocabulary, AsWrittenIsTheRecordReadBack) {
  kernel::Curve2d ellipse;
  ellipse.kind = kernel::Curve2dKind::ellipse;
  ellipse.center = {1, 2};
  ellipse.radius = 5;
  ellipse.minor_radius = 3;
  ellipse.rotation = 0.1;  // not the same double once through degrees
  ellipse.start_angle = 0.3;  // not a member an ellipse writes
  kernel::Curve2d spline;
  spline.kind = kernel::Curve2dKind::spline;
  spline.degree = 2;
  spline.poles = {0, 0, 1, 1, 2, 0, 7};  // a half point the record cannot hold
  spline.weights = {1, 2, 1};
  spline.knots = {0, 1};
  spline.multiplicities = {3, 3};
  spline.forward = false;
  kernel::Curve2d circle;
  circle.kind = kernel::Curve2dKind::circle;
  circle.center = {3, 4};
  circle.radius = 2;
  circle.rotation = 0.2;
  kernel::Curve2d line = line_geometry({0, 0}, {10, 0});
  line.radius = 4;
  line.forward = false;
  const std::vector<kernel::Curve2d> curves{line, arc_geometry({0, 0}, 5, 0.1, 2.9, false), circle, ellipse, spline};
  // Guards the test itself: if 0.1 came through degrees unchanged, this arc could not tell
  // curve2d_as_written from a plain copy.
  ASSERT_NE(curve2d_as_written(curves[1]).start_angle, 0.1);
  const std::vector<kernel::Curve2d> read = curve2d_list_from_json(curve2d_list_to_json(curves));
  ASSERT_EQ(read.size(), curves.size());
  // No tolerance here: curve2d_as_written has to make the same rounding, drop the same members and
  // reset forward just as writing and reading do.
  for (std::size_t i = 0; i < curves.size(); ++i) EXPECT_EQ(curve2d_as_written(curves[i]), read[i]) << i;
}

// Of six entries three survive, in order: the arc, the spline and the last line. An unknown type,
// a bare string and "LINE" in capitals are skipped, while a bad member inside a known type only
// falls back to a default.
TEST(CurveVocabulary, ReadsLeniently) {
  const json given = json::array({
      {{"type", "hyperbola"}, {"center", {{"x", 1}, {"y", 1}}}},
      {{"type", "arc"}, {"startAngle", 90}, {"endAngle", "a lot"}},
      {{"type", "spline"}, {"controlPoints", {{{"x", 1}}, 7}}, {"knots", {0, "x"}}, {"multiplicities", {2, 1.5}}},
      "line",
      {{"type", "LINE"}},
      {{"type", "line"}, {"start", 4}},
  });
  const std::vector<kernel::Curve2d> read = curve2d_list_from_json(given);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_DOUBLE_EQ(read[0].start_angle, kPi / 2);
  EXPECT_EQ(read[0].end_angle, 0.0);
  // A spline without a degree is read as cubic.
  EXPECT_EQ(read[1].degree, 3u);
  EXPECT_FALSE(read[1].periodic);
  // The missing y becomes 0 and the bad point 7 becomes (0, 0), so a bad entry keeps its place and
  // later poles do not shift.
  EXPECT_EQ(read[1].poles, (std::vector<double>{1, 0, 0, 0}));
  EXPECT_TRUE(read[1].weights.empty());
  EXPECT_EQ(read[1].knots, (std::vector<double>{0, 0}));
  // A fractional multiplicity is cut to its whole part: 1.5 gives 1.
  EXPECT_EQ(read[1].multiplicities, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(read[2], line_geometry({0, 0}, {0, 0}));
  EXPECT_TRUE(curve2d_list_from_json(json::object()).empty());
}

TEST(CurveVocabulary, LengthsSumOnlyWhatCanBeMeasured) {
  kernel::Curve2d hole;
  hole.kind = kernel::Curve2dKind::circle;
  hole.center = {50, 25};
  hole.radius = 5;
  kernel::Curve2d nothing;
  nothing.kind = kernel::Curve2dKind::circle;
  const std::vector<kernel::Curve2d> rim{line_geometry({0, 0}, {100, 0}), line_geometry({100, 0}, {100, 50}),
                                         arc_geometry({0, 0}, 2, 0, kPi / 2, true), hole, nothing,
                                         line_geometry({1, 1}, {1, 1})};
  // The lines give 100 + 50, the quarter arc of radius 2 gives 2 * kPi / 2 = kPi, and the circle
  // of radius 5 gives 10 * kPi. The circle with no radius set and the line from a point to itself
  // add nothing.
  EXPECT_NEAR(curve2d_list_length(rim), 150 + kPi + 10 * kPi, 1e-9);
  EXPECT_EQ(curve2d_list_length({}), 0.0);
}

}  // namespace
}  // namespace kelvo::bus
