/*
 * Checks how a curve in one sketch plane is projected square onto another plane and how the result
 * is added to a target sketch. project_onto fills a ProjectedGeometry and returns a status:
 * projected, collapsed when the image has no length, or undescribable when no finite curve can be
 * given. add_projected_geometry and add_curve_geometry then turn such a record into a linked
 * curve, or return nothing and leave the sketch as it was. Most tests reuse one output record, so
 * they assert the status before reading it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sketch/geometry_adders.hpp"
#include "sketch/plane_frames.hpp"
#include "sketch/projection.hpp"
#include "sketch/region_geometry.hpp"
#include "sketch/spline.hpp"
#include "sketch_fixture.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kProjectionPi = std::numbers::pi;
constexpr double kProjectionNaN = std::numeric_limits<double>::quiet_NaN();

const PlaneFrame kFlatXY = base_plane_frame(Plane::xy);

// The XY plane turned about x by `degrees`.
PlaneFrame tilted(double degrees) {
  // Only the y axis tilts, so a flat point (x, y) lands at (x, y * cos a). At 60 degrees y is
  // halved, and at 90 degrees it vanishes, which is the edge-on case.
  const double a = degrees * kProjectionPi / 180.0;
  return {{0, 0, 0}, {1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
}

// The XY plane seen from below: x reversed.
const PlaneFrame kXYFromBehind{{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};

// Hands back a copy of the curve added last; the sketch must hold at least one, since back() on an
// empty list is undefined.
SketchCurve only_curve(const Sketch& sketch) { return sketch.curves.back(); }

// Places the source curve on the flat XY plane whatever the sketch's own support is, so the target
// frame alone decides the result.
ProjectionStatus project(const Sketch& sketch, const PlaneFrame& target, ProjectedGeometry& piece) {
  return only_curve(sketch).project_onto(kFlatXY, target, piece);
}

TEST(Projection, LinesKeepTheirLengthOnParallelPlanesAndCollapseEndOn) {
  Sketch sketch(1, "S", Support{});
  sketch.add_line(1, 2, 4, 6, false);
  ProjectedGeometry piece;
  PlaneFrame raised = kFlatXY;
  // The target is parallel but shifted: the 10 along x comes off both ends, 1 - 10 = -9 and 4 - 10
  // = -6, and the 7 along the normal leaves no trace.
  raised.origin = {10, 0, 7};
  ASSERT_EQ(project(sketch, raised, piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::line);
  EXPECT_EQ(piece.geometry.start, (Vec2{-9, 2}));
  EXPECT_EQ(piece.geometry.end, (Vec2{-6, 6}));

  Sketch along_x(1, "S", Support{});
  along_x.add_line(0, 3, 5, 3, false);
  // The line runs along x, the normal of the YZ plane, so both ends land on one point.
  EXPECT_EQ(project(along_x, base_plane_frame(Plane::yz), piece), ProjectionStatus::collapsed);

  Sketch point(1, "S", Support{});
  point.add_point(2, 3, false);
  // A point has no length to lose, so it projects even onto a tilted plane: y = 3 * cos 60 = 1.5.
  ASSERT_EQ(project(point, tilted(60), piece), ProjectionStatus::projected);
  EXPECT_TRUE(piece.is_point);
  EXPECT_NEAR(piece.point.x, 2.0, 1e-15);
  EXPECT_NEAR(piece.point.y, 1.5, 1e-15);
}

TEST(Projection, CirclesBecomeEllipsesUnlessSeenSquareOnOrEdgeOn) {
  Sketch sketch(1, "S", Support{});
  sketch.add_circle(1, 2, 4, false);
  ProjectedGeometry piece;
  ASSERT_EQ(project(sketch, tilted(60), piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::ellipse);
  // The diameter along x keeps its length and gives the major radius 4, while the one along y
  // shrinks to 4 * cos 60 = 2. The centre moves from y = 2 to 1 in the same way.
  EXPECT_NEAR(piece.geometry.radius, 4.0, 1e-14);
  EXPECT_NEAR(piece.geometry.minor_radius, 2.0, 1e-14);
  EXPECT_EQ(piece.geometry.rotation, 0.0);
  EXPECT_NEAR(piece.geometry.center.y, 1.0, 1e-15);

  // From behind the planes are still parallel, so the circle stays a circle and only the centre's
  // x changes sign.
  ASSERT_EQ(project(sketch, kXYFromBehind, piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::circle);
  EXPECT_EQ(piece.geometry.radius, 4.0);
  EXPECT_EQ(piece.geometry.center, (Vec2{-1, 2}));

  EXPECT_EQ(project(sketch, tilted(90), piece), ProjectionStatus::collapsed);

  // An ellipse turned a quarter turn with the plane: its rotation stays in (-pi/2, pi/2].
  Sketch ellipse(1, "S", Support{});
  ellipse.add_ellipse(0, 0, 3, 0, 4, false);
  // In this frame the source's x direction reads as (0, -1), an angle of -pi/2. An axis has no
  // sense of direction, so it is reported as +pi/2, the end that the range includes.
  const PlaneFrame quarter{{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  ASSERT_EQ(project(ellipse, quarter, piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::ellipse);
  EXPECT_EQ(piece.geometry.radius, 5.0);
  EXPECT_EQ(piece.geometry.minor_radius, 4.0);
  EXPECT_EQ(piece.geometry.rotation, kProjectionPi / 2.0);
}

TEST(Projection, ArcsOnParallelPlanesStayArcsRunningCounterClockwise) {
  Sketch sketch(1, "S", Support{});
  sketch.add_arc(0, 0, 1, 0, kProjectionPi / 2.0, false);
  ProjectedGeometry piece;
  // Reversing x sends the start (1, 0) to angle pi and leaves the end (0, 1) at pi/2. To run
  // counter-clockwise the arc must go from pi/2 to pi, so the ends are swapped and forward is
  // false.
  ASSERT_EQ(project(sketch, kXYFromBehind, piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::arc);
  EXPECT_FALSE(piece.geometry.forward);
  EXPECT_NEAR(piece.geometry.start_angle, kProjectionPi / 2.0, 1e-15) << "the ends swap, the points stay";
  EXPECT_NEAR(piece.geometry.end_angle, kProjectionPi, 1e-15);

  Sketch across_zero(1, "S", Support{});
  // The start -pi/4 is brought into one turn as 7 pi/4 while the end stays at pi/4. An end angle
  // below the start is therefore valid and means that the arc crosses zero.
  across_zero.add_arc(0, 0, 2, -kProjectionPi / 4.0, kProjectionPi / 4.0, false);
  ASSERT_EQ(project(across_zero, kFlatXY, piece), ProjectionStatus::projected);
  EXPECT_TRUE(piece.geometry.forward);
  EXPECT_NEAR(piece.geometry.start_angle, 7.0 * kProjectionPi / 4.0, 1e-15);
  EXPECT_NEAR(piece.geometry.end_angle, kProjectionPi / 4.0, 1e-15);

  EXPECT_EQ(project(sketch, tilted(90), piece), ProjectionStatus::collapsed);
}

TEST(Projection, ArcsSeenObliquelyBecomeExactRationalSplines) {
  // A sweep of 100 degrees is more than a quarter turn, so it is cut into two spans of 50. That
  // gives 5 poles, 10 numbers in the flat list, and each middle weight is the cosine of half a
  // span, 25 degrees.
  const double start = 0.2, sweep = 100.0 * kProjectionPi / 180.0;
  Sketch sketch(1, "S", Support{});
  sketch.add_arc(1, 2, 3, start, start + sweep, false);
  ProjectedGeometry piece;
  ASSERT_EQ(project(sketch, tilted(60), piece), ProjectionStatus::projected);
  const CurveGeometry& g = piece.geometry;
  ASSERT_EQ(g.kind, CurveGeometryKind::spline);
  EXPECT_EQ(g.degree, 2u);
  EXPECT_FALSE(g.periodic);
  EXPECT_EQ(g.poles.size(), 10u);
  const double middle = std::cos(25.0 * kProjectionPi / 180.0);
  ASSERT_EQ(g.weights.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(g.weights[i], i % 2 == 0 ? 1.0 : middle, 1e-15) << i;
  EXPECT_EQ(g.knots, (std::vector<double>{0, 0.5, 1}));
  // The multiplicities add up to 8, the 5 poles + degree 2 + 1 of a clamped spline; the inner knot
  // counts twice where the two spans join.
  EXPECT_EQ(g.multiplicities, (std::vector<std::int32_t>{3, 2, 3}));

  // Every point of the spline is the image of a point of the arc: read back in the source plane
  // (y stretched by 1 / cos 60) it lies on the circle, within the arc's sweep.
  Sketch target(2, "T", Support{});
  // The new curve has number 0, yet the assertion holds because it tests whether a number was
  // returned, not its value.
  ASSERT_TRUE(add_curve_geometry(target, g, "cu:1.0"));
  for (int i = 0; i <= 20; ++i) {
    const Vec2 p = spline_evaluate(target.curves.back(), i / 20.0).point;
    // Undoes the projection: dividing y by cos 60 = 0.5 restores the source height, and then the
    // centre (1, 2) is taken off.
    const Vec2 back{p.x - 1.0, p.y / 0.5 - 2.0};
    EXPECT_NEAR(std::hypot(back.x, back.y), 3.0, 1e-12) << i;
    const double angle = std::atan2(back.y, back.x);
    EXPECT_GE(angle, start - 1e-12) << i;
    EXPECT_LE(angle, start + sweep + 1e-12) << i;
  }

  // A whole circle is never a spline.
  Sketch circle(1, "S", Support{});
  circle.add_circle(0, 0, 1, false);
  ASSERT_EQ(project(circle, tilted(30), piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::ellipse);
}

TEST(Projection, RationalArcsSpanAtMostAQuarterTurn) {
  // Just past a quarter turn a second span is needed. Equal angles count as a full turn, hence 4
  // spans. From 3 to 1 the sweep is taken forward, 1 - 3 + 2 pi = 4.28, which is 2.73 quarter
  // turns and so 3 spans.
  const struct {
    double from, to;
    std::size_t spans;
  } cases[] = {{0, kProjectionPi / 2.0, 1}, {0, kProjectionPi / 2.0 + 1e-9, 2}, {1, 1 + 2 * kProjectionPi, 4}, {1, 1, 4}, {3, 1, 3}};
  for (const auto& c : cases) {
    const RationalArc arc = arc_to_rational_bspline({5, 6}, 2, c.from, c.to);
    ASSERT_EQ(arc.poles.size(), 2 * c.spans + 1) << c.from << " " << c.to;
    EXPECT_EQ(arc.knots.size(), c.spans + 1);
    EXPECT_EQ(arc.multiplicities.front(), 3);
    // Only the even poles are tested because they are the ends of the spans and lie on the circle.
    // The odd ones are the corners where the end tangents meet, outside it.
    for (std::size_t i = 0; i < arc.poles.size(); i += 2) {
      EXPECT_NEAR(std::hypot(arc.poles[i].x - 5, arc.poles[i].y - 6), 2.0, 1e-14) << i;
    }
  }
  // A radius that is not a number gives an empty record, not poles that are not numbers.
  EXPECT_EQ(arc_to_rational_bspline({0, 0}, kProjectionNaN, 0, 1), RationalArc{});
}

TEST(Projection, SplinesMapPoleByPoleAndBadInputIsNoCurve) {
  Sketch sketch(1, "S", Support{});
  sketch.add_spline({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {1, 2, 2, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  ProjectedGeometry piece;
  ASSERT_EQ(project(sketch, tilted(60), piece), ProjectionStatus::projected);
  EXPECT_EQ(piece.geometry.kind, CurveGeometryKind::spline);
  // A parallel projection moves the poles and leaves the weights alone. The pole list is flat, so
  // entry 3 is the second pole's y, 2 * 0.5 = 1.
  EXPECT_EQ(piece.geometry.weights, (std::vector<double>{1, 2, 2, 1}));
  ASSERT_EQ(piece.geometry.poles.size(), 8u);
  EXPECT_NEAR(piece.geometry.poles[3], 1.0, 1e-15);

  // What comes out goes into the target sketch as it stands, open or periodic, and lies where the
  // source curve's points land.
  for (const SketchCurve& source : {test::rational_open_cubic(), test::periodic_cubic()}) {
    ASSERT_EQ(source.project_onto(kFlatXY, tilted(60), piece), ProjectionStatus::projected);
    Sketch target(2, "T", Support{});
    ASSERT_TRUE(add_projected_geometry(target, piece, "cu:1.0")) << source.spline->periodic;
    // Source and image can be compared at the same parameter because projecting changes neither
    // weights nor knots.
    for (const double u : {0.3, 1.7}) {
      const Vec2 p = spline_evaluate(source, u).point;
      const Vec2 q = spline_evaluate(target.curves.back(), u).point;
      EXPECT_NEAR(q.x, p.x, 1e-12) << u;
      EXPECT_NEAR(q.y, p.y * 0.5, 1e-12) << u;
    }
  }

  PlaneFrame broken = kFlatXY;
  // One coordinate of the frame that is not a number is enough to refuse the projection.
  broken.origin.z = kProjectionNaN;
  EXPECT_EQ(project(sketch, broken, piece), ProjectionStatus::undescribable);
  // The record still held the last successful piece, so this shows that a failure resets it and
  // leaves nothing stale to be added.
  EXPECT_EQ(piece, ProjectedGeometry{});
  Sketch huge(1, "S", Support{});
  huge.add_line(0, 0, 1e308, 0, false);
  PlaneFrame stretched = kFlatXY;
  // An x axis of length 10 turns the finite end 1e308 into 1e309, which overflows to infinity.
  stretched.x_axis = {10, 0, 0};
  EXPECT_EQ(project(huge, stretched, piece), ProjectionStatus::undescribable) << "an image past the largest double";
  Sketch no_data(1, "S", Support{});
  no_data.add_curve(CurveKind::spline, {0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1}, false, std::nullopt);
  EXPECT_EQ(project(no_data, kFlatXY, piece), ProjectionStatus::undescribable);
}

// Passes its lists on unchecked, so that the tests can also build records that are not valid
// splines.
CurveGeometry spline_record(std::vector<double> poles, std::vector<double> weights, std::vector<double> knots,
                            std::vector<std::int32_t> multiplicities, std::uint32_t degree) {
  CurveGeometry g;
  g.kind = CurveGeometryKind::spline;
  g.degree = degree;
  g.poles = std::move(poles);
  g.weights = std::move(weights);
  g.knots = std::move(knots);
  g.multiplicities = std::move(multiplicities);
  return g;
}

TEST(ProjectedCurves, RecordsAreAddedAsLinkedOrdinaryCurves) {
  Sketch sketch(1, "S", Support{});
  CurveGeometry ellipse;
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.center = {1, 2};
  ellipse.radius = 5;
  ellipse.minor_radius = 3;
  ellipse.rotation = 0.5;
  EXPECT_EQ(add_curve_geometry(sketch, ellipse, "ed:1.7"), 0u);
  // This refers into the sketch's own list, and its reads all come before the next curve is added,
  // as growing that list may move its elements.
  const SketchCurve& added = sketch.curves.back();
  EXPECT_EQ(added.projected_from, "ed:1.7");
  EXPECT_FALSE(added.construction);
  CurveGeometry back;
  ASSERT_TRUE(curve_geometry(added, true, back));
  // The sketch stores centre, focus and minor radius, so the major radius and the rotation are
  // worked out again from the focus, 4 away from the centre. Hence a tolerance instead of
  // equality.
  EXPECT_NEAR(back.radius, 5.0, 1e-14);
  EXPECT_NEAR(back.minor_radius, 3.0, 1e-14);
  EXPECT_NEAR(back.rotation, 0.5, 1e-14);

  CurveGeometry arc;
  arc.kind = CurveGeometryKind::arc;
  arc.radius = 2;
  arc.end_angle = kProjectionPi;
  EXPECT_EQ(add_curve_geometry(sketch, arc, "cu:2.0"), 1u);
  // Entries 7 and 8 are the arc's end point. The record gave only radius 2 and end angle pi, so x
  // = 2 * cos pi = -2 was computed while adding.
  EXPECT_NEAR(sketch.curves.back().params[7], -2.0, 1e-15) << "the adder works out the end points";

  ProjectedGeometry point;
  // The flag makes the adder read the point instead of the curve geometry.
  point.is_point = true;
  point.point = {3, 4};
  EXPECT_EQ(add_projected_geometry(sketch, point, "vx:1.2"), 2u);
  EXPECT_EQ(sketch.curves.back().kind, CurveKind::point);
  EXPECT_EQ(sketch.curves.back().projected_from, "vx:1.2");
}

TEST(ProjectedCurves, RecordsThatMakeNoCurveAddNothing) {
  CurveGeometry not_finite;
  not_finite.end = {kProjectionNaN, 1};
  CurveGeometry unknown;
  unknown.kind = static_cast<CurveGeometryKind>(9);
  // Several records are wrong in one respect only. The unclamped one has 7 knots for 4 poles of
  // degree 2, the right count, and fails for lack of repeated end knots; the one with weight zero
  // has matching multiplicities, 2 + 2 = 2 poles + 1 + 1.
  const struct {
    const char* name;
    CurveGeometry record;
  } cases[] = {
      {"two weights, three poles", spline_record({0, 0, 1, 1, 2, 0}, {1, 1}, {0, 1}, {2, 2}, 1)},
      {"one pole", spline_record({0, 0}, {1}, {0, 1}, {1, 1}, 0)},
      {"no knots", spline_record({0, 0, 1, 1}, {1, 1}, {}, {}, 1)},
      {"unclamped", spline_record({0, 0, 1, 1, 2, 0, 3, 1}, {1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1},
                                  2)},
      {"negative multiplicity", spline_record({0, 0, 1, 1}, {1, 1}, {0, 1}, {-2, 4}, 1)},
      {"weight zero", spline_record({0, 0, 1, 1}, {1, 0}, {0, 1}, {2, 2}, 1)},
      {"not finite", not_finite},
      {"unknown kind", unknown},
  };
  for (const auto& c : cases) {
    Sketch sketch(1, "S", Support{});
    EXPECT_EQ(add_curve_geometry(sketch, c.record, "ed:1.1"), std::nullopt) << c.name;
    EXPECT_TRUE(sketch.curves.empty()) << c.name;
    // A refused record uses up no curve number, so the next curve that is accepted still gets 0.
    EXPECT_EQ(sketch.next_curve_number, 0u) << c.name;
  }
  Sketch sketch(1, "S", Support{});
  ProjectedGeometry nowhere;
  nowhere.is_point = true;
  nowhere.point = {kProjectionNaN, 0};
  EXPECT_EQ(add_projected_geometry(sketch, nowhere, "vx:1.1"), std::nullopt);
  // Added to the sketch that has just refused a point, this curve gets number 0, so that refusal
  // left no trace either.
  EXPECT_EQ(add_curve_geometry(sketch, spline_record({0, 0, 1, 1}, {1, 1}, {0, 1}, {2, 2}, 1), "ed:1.1"), 0u)
      << "a clamped line of degree 1 is a spline a sketch may hold";
}

}  // namespace
}  // namespace kelvo::sketch
