/*
 * Checks the path of a sketch's numbers to a solver and back. A ParamBlock is filled in a fixed
 * order, the solver changes values through pointers into it, and Sketch::write_back takes the
 * values into the sketch. The block therefore must not reallocate, and its layout must match the
 * sketch that reads it. The tests cover the block alone, the parameter counts, and then write-back
 * with equal, unusable and changed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "param_block.hpp"
#include "sketch/spline.hpp"
#include "sketch_fixture.hpp"

namespace kelvo::sketch {
namespace {

using test::thrown_by;

// A block holding every parameter of the sketch as it stands.
ParamBlock block_of(const Sketch& sketch) {
  ParamBlock block(sketch.parameter_count());
  for (const SketchCurve& curve : sketch.curves) {
    for (const double value : curve.params) block.add(value);
  }
  for (const double value : sketch.auxiliary_parameters()) block.add(value);
  return block;
}

// Ties the start of curve 0 to the spline named in curves. Each such constraint brings one
// auxiliary parameter, the place on the spline where the point sits; curves may be left empty or
// name a wrong curve to test the fallback.
SketchConstraint point_on_spline(std::uint64_t number, std::vector<std::uint64_t> curves) {
  SketchConstraint constraint;
  constraint.number = number;
  constraint.kind = ConstraintKind::point_on_spline;
  constraint.points = {{0, PointSelector::start}};
  constraint.curves = std::move(curves);
  return constraint;
}

// A line, then an open cubic through three fit points with a handle on the last, and one point on
// the spline.
Sketch line_and_fit_spline() {
  Sketch sketch(1, "S", Support{});
  sketch.add_line(0, 0, 1, 0, false);
  sketch.add_spline({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {1, 1, 1, 1}, {2, 6}, {4, 4}, 3, false, false,
                    {0, 0, 2, 1.5, 4, 0}, {2, 4, 6}, {{2, {1, -1}, 0.25}});
  sketch.constraints = {point_on_spline(0, {1})};
  return sketch;
}

TEST(ParamBlock, NeverGrowsPastItsCapacity) {
  // With no capacity even the first add must throw, and the message must quote that capacity.
  ParamBlock empty(0);
  EXPECT_EQ(thrown_by<std::length_error>([&] { empty.add(1); }),
            "kelvo::sketch::ParamBlock: refused to grow past its reserved capacity of 0 parameters. Growing would "
            "reallocate the block and dangle every pointer the solver holds; size the block from "
            "Sketch::parameter_count() instead.");

  ParamBlock block(3);
  double* a = block.add(1);
  double* b = block.add(2);
  double* c = block.add(3);
  EXPECT_EQ(a, block.base());
  // The refused add must leave the size and the three earlier pointers as they were, which the
  // checks below rely on.
  EXPECT_NE(thrown_by<std::length_error>([&] { block.add(4); }), "nothing thrown");
  EXPECT_EQ(block.size(), 3u);
  *b = 20;  // what a solver does through its pointer
  EXPECT_EQ(block.values(), (std::vector<double>{1, 20, 3}));
  EXPECT_EQ(block.pointers(), (std::vector<double*>{a, b, c}));

  // A move hands the same storage over.
  ParamBlock moved = std::move(block);
  // The solver's pointers must survive a move of the block, so the base address has to be the same
  // one.
  EXPECT_EQ(moved.base(), a);
  EXPECT_EQ(moved.pointers(), (std::vector<double*>{a, b, c}));
  EXPECT_EQ(moved.capacity(), 3u);
}

TEST(ParamBlock, RefusesNumbersThatAreNotFinite) {
  ParamBlock block(3);
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    // Only the first 50 characters are compared, which stops before the end of the message. The
    // index is 0 both times because a refused value takes no slot.
    EXPECT_EQ(thrown_by<std::invalid_argument>([&] { block.add(bad); }).substr(0, 50),
              "kelvo::sketch::ParamBlock: parameter 0 is not fini");
  }
  EXPECT_EQ(block.size(), 0u);
}

TEST(SketchParameters, LayoutCountsAndStartingSplineParameters) {
  Sketch sketch = line_and_fit_spline();
  // The line gives 4 values. The spline gives 3 for each of its 4 poles (x, y and weight), then 2,
  // then 4 for its end points.
  EXPECT_EQ(sketch.geometry_parameter_count(), 22u);  // 4 + 3 * 4 + 2 + 4
  EXPECT_EQ(sketch.auxiliary_parameter_count(), 1u);
  EXPECT_EQ(sketch.parameter_count(), 23u);
  EXPECT_EQ(sketch.auxiliary_parameters(), std::vector<double>{4}) << "the middle of knots 2 and 6";

  sketch.constraints.push_back(point_on_spline(1, {99}));
  sketch.constraints.push_back(point_on_spline(2, {}));
  sketch.constraints.push_back(point_on_spline(3, {0}));  // a line has no knots
  SketchConstraint distance;
  distance.kind = ConstraintKind::distance;
  sketch.constraints.push_back(distance);
  // A missing curve, an empty list and a line each still take a slot, filled with 0.5, so that the
  // layout keeps one value per point_on_spline constraint. The distance constraint adds none, and
  // the total becomes 22 + 4 = 26.
  EXPECT_EQ(sketch.auxiliary_parameters(), (std::vector<double>{4, 0.5, 0.5, 0.5}));
  EXPECT_EQ(sketch.parameter_count(), 26u);

  // A curve of a kind the solver does not know takes no part.
  sketch.curves.push_back(SketchCurve{7, static_cast<CurveKind>(9), false, false, {}, {1, 2}, {}});
  EXPECT_EQ(sketch.geometry_parameter_count(), 22u);
}

TEST(SketchWriteBack, TheSameValuesChangeNothing) {
  Sketch sketch = line_and_fit_spline();
  // Fit data deliberately off the curve: a refresh would show.
  sketch.curves[1].spline->fit_points[2] = 100;
  sketch.record_solve(3, {0});
  const Sketch before = sketch;
  sketch.write_back(block_of(sketch));
  EXPECT_EQ(sketch, before);
}

TEST(SketchWriteBack, AWrongBlockIsRefusedWhole) {
  Sketch sketch = line_and_fit_spline();
  const Sketch before = sketch;
  ParamBlock short_block(22);
  // These values differ from the sketch's own, so even a partly applied block would show in the
  // comparison.
  for (std::size_t i = 0; i < 22; ++i) short_block.add(static_cast<double>(i));
  EXPECT_EQ(thrown_by<std::invalid_argument>([&] { sketch.write_back(short_block); }),
            "kelvo::sketch::Sketch::write_back: the block holds 22 parameters but this sketch needs 23 (22 for its "
            "geometry and 1 for its constraints). Writing back a block built from different geometry would scramble "
            "the sketch without saying so.");
  EXPECT_EQ(sketch, before);

  // A number that went bad through the solver's pointers never lands in the sketch.
  ParamBlock block = block_of(sketch);
  *block.pointers()[0] = 5;
  *block.pointers()[21] = std::nan("");
  // The first value is a good change and the last geometry value is NaN, so every value has to be
  // checked before the first one is written. Setting it through the pointer bypasses the check in
  // add.
  EXPECT_NE(thrown_by<std::invalid_argument>([&] { sketch.write_back(block); }), "nothing thrown");
  EXPECT_EQ(sketch, before);
}

TEST(SketchWriteBack, AMovedFitSplineKeepsItsFitPointsOnTheCurve) {
  Sketch sketch = line_and_fit_spline();
  ParamBlock block = block_of(sketch);
  // The line fills p[0] to p[3] and the poles follow as x, y pairs, so p[7] and p[9] are the y
  // values of the second and third poles.
  std::vector<double*> p = block.pointers();
  // Raise the two inner poles and move the line; nothing else.
  *p[0] = -1;
  *p[7] = 4;
  *p[9] = 5;
  sketch.write_back(block);
  EXPECT_EQ(sketch.curves[0].params[0], -1);
  const SketchCurve& spline = sketch.curves[1];
  const SplineData& data = *spline.spline;
  std::vector<Vec2> fit;
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec2 on_curve = spline_evaluate(spline, data.fit_parameters[i]).point;
    EXPECT_EQ((Vec2{data.fit_points[2 * i], data.fit_points[2 * i + 1]}), on_curve) << i;
    fit.push_back(on_curve);
  }
  EXPECT_EQ(fit[0], (Vec2{0, 0}));
  // At the middle parameter the cubic weighs its poles 1, 3, 3, 1 over 8. The height was (3 * 2 +
  // 3 * 2) / 8 = 1.5 and is now (3 * 4 + 3 * 5) / 8 = 3.375.
  EXPECT_GT(fit[1].y, 1.5) << "the middle fit point rose with the poles";

  // The last handle: the curve's derivative over the speed of the last chord.
  const SplineEvaluation end = spline_evaluate(spline, 6);
  // The last chord runs from (2, 3.375) to (4, 0) over 2 units of parameter, a speed of about
  // 1.96. The end derivative (0.75, -3.75) divided by it gives a handle near (0.38, -1.91).
  const double speed = std::hypot(fit[2].x - fit[1].x, fit[2].y - fit[1].y) / (6 - 4);
  const FitTangent& handle = data.fit_tangents[0];
  EXPECT_NEAR(handle.tangent.x, end.first.x / speed, 1e-12);
  EXPECT_NEAR(handle.tangent.y, end.first.y / speed, 1e-12);
  const double d = std::hypot(end.first.x, end.first.y);
  ASSERT_TRUE(handle.curvature);
  // Signed curvature, the cross product of the first and second derivatives over the cubed speed;
  // positive bends left. Here it is about -3.09 / 55.9, or -0.055, replacing the 0.25 the spline
  // was made with.
  EXPECT_NEAR(*handle.curvature, (end.first.x * end.second.y - end.first.y * end.second.x) / (d * d * d), 1e-12);
  EXPECT_LT(*handle.curvature, 0) << "the curve bends right as it comes down to its last pole";
}

}  // namespace
}  // namespace kelvo::sketch
