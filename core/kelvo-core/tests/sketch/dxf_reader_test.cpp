// DXF drawings read back as the curves they draw: units, polylines with bulges, ellipses, splines,
// exploded blocks with their placement, what is skipped and why, and the files that must not reach
// the parsing library as they are (cut lines, lying counts, binary, blocks that insert themselves).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sketch/dxf_reader.hpp"
#include "plot/dxf_writer.hpp"
#include "sketch/plot_curves.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace dxf_reading {

constexpr double kPi = std::numbers::pi;
using Pairs = std::vector<std::pair<int, std::string>>;

std::string text_of(const Pairs& pairs) {
  std::string text;
  for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

// A drawing with an optional unit, layers, blocks (name, then their entities' pairs) and entities.
std::string drawing(const Pairs& entities, std::optional<int> units = std::nullopt,
                    const std::vector<std::string>& layers = {},
                    const std::vector<std::pair<std::string, Pairs>>& blocks = {}) {
  Pairs all = {{0, "SECTION"}, {2, "HEADER"}};
  // Without a unit the variable is left out altogether, which is a different case from writing it
  // as 0, though the reader reports both as undeclared.
  if (units) all.insert(all.end(), {{9, "$INSUNITS"}, {70, std::to_string(*units)}});
  all.insert(all.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}});
  for (const std::string& layer : layers) all.insert(all.end(), {{0, "LAYER"}, {2, layer}, {70, "0"}});
  all.insert(all.end(), {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}});
  for (const auto& [name, pairs] : blocks) {
    // The base point is the origin, so an insert moves the block's geometry by exactly its own
    // insertion point. These seven pairs also count towards the expected line numbers of entities
    // inside blocks.
    all.insert(all.end(), {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}});
    all.insert(all.end(), pairs.begin(), pairs.end());
    all.insert(all.end(), {{0, "ENDBLK"}});
  }
  all.insert(all.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
  all.insert(all.end(), entities.begin(), entities.end());
  all.insert(all.end(), {{0, "ENDSEC"}, {0, "EOF"}});
  return text_of(all);
}

// std::to_string writes six decimals, so 10 becomes "10.000000" and anything below half a
// millionth becomes zero. Tests that need very small values, or need to find the value again in
// the text, depend on that form.
Pairs line(double x1, double y1, double x2, double y2, const std::string& layer = "0") {
  return {{0, "LINE"}, {8, layer}, {10, std::to_string(x1)}, {20, std::to_string(y1)}, {30, "0"},
          {11, std::to_string(x2)}, {21, std::to_string(y2)}, {31, "0"}};
}
// A bulge follows the vertex it belongs to and bends the segment that starts there. A list shorter
// than the points leaves the remaining segments straight, as {0, 1} does for the third side of a
// triangle.
Pairs lwpolyline(const std::vector<std::pair<double, double>>& points, bool closed, std::vector<double> bulges = {}) {
  Pairs pairs = {{0, "LWPOLYLINE"}, {8, "0"}, {90, std::to_string(points.size())}, {70, closed ? "1" : "0"}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    pairs.insert(pairs.end(), {{10, std::to_string(points[i].first)}, {20, std::to_string(points[i].second)}});
    if (i < bulges.size()) pairs.push_back({42, std::to_string(bulges[i])});
  }
  return pairs;
}
Pairs joined(std::initializer_list<Pairs> parts) {
  Pairs all;
  for (const Pairs& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// With no key given, any error fails the test and its sentence is printed. So a test about skipped
// entities adds a plain line to its drawing: without one curve to keep, the reader would report an
// error instead of just filling the skipped list.
DxfDrawing read(const std::string& text, const char* expected_key = nullptr) {
  DxfReadError error;
  DxfDrawing read = read_dxf(text, error);
  if (expected_key) {
    EXPECT_EQ(error.reason.key, expected_key);
  } else {
    EXPECT_TRUE(error.reason.empty()) << error.reason.text;
  }
  return read;
}

// Only the leading parameters are compared, so a caller can check an arc's centre and radius and
// leave its angles out. The default tolerance allows for the six decimals the helpers write.
void expect_params(const DxfCurve& curve, CurveKind kind, const std::vector<double>& params, double tolerance = 1e-5) {
  EXPECT_EQ(curve.kind, kind);
  // This guards the indexing below. A fatal assertion leaves only this helper, so the calling test
  // goes on to its next check.
  ASSERT_GE(curve.params.size(), params.size());
  for (std::size_t i = 0; i < params.size(); ++i) EXPECT_NEAR(curve.params[i], params[i], tolerance) << "param " << i;
}

TEST(DxfReader, UnitsScaleEveryPositionToMillimetres) {
  // Unit 1 is the inch, so a line of length 1 comes back 25.4 long and the factor itself is
  // reported.
  const DxfDrawing inches = read(drawing(line(0, 0, 1, 0), 1));
  ASSERT_EQ(inches.curves.size(), 1u);
  expect_params(inches.curves[0], CurveKind::line, {0, 0, 25.4, 0});
  EXPECT_EQ(inches.scale_to_mm, 25.4);
  EXPECT_TRUE(inches.unit_declared);
  const DxfDrawing plain = read(drawing(line(0, 0, 1, 0)));
  expect_params(plain.curves[0], CurveKind::line, {0, 0, 1, 0});
  EXPECT_EQ(plain.scale_to_mm, 1.0);
  EXPECT_FALSE(plain.unit_declared);
  // A unit of 0 is present in the file but says nothing about size, so it counts as not declared.
  const DxfDrawing unitless = read(drawing(line(0, 0, 1, 0), 0));
  EXPECT_FALSE(unitless.unit_declared);
  // The resolution is a single-precision step at the drawing's size: 2^-14 mm at 1000 mm.
  EXPECT_EQ(read(drawing(line(0, 0, 1000, 0))).coordinate_resolution_mm, std::ldexp(1.0, -14));
}

TEST(DxfReader, PolylinesBecomeLinesAndCounterClockwiseArcs) {
  const std::vector<std::pair<double, double>> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The same four points give four sides when closed and three when open: the closing side comes
  // from the flag, not from a repeated vertex.
  EXPECT_EQ(read(drawing(lwpolyline(square, true))).curves.size(), 4u);
  EXPECT_EQ(read(drawing(lwpolyline(square, false))).curves.size(), 3u);

  // A bulge is the tangent of a quarter of the arc's angle. Bulge 1 gives 4 * atan(1), a half
  // turn, so the chord of 10 is a diameter: centre (5, 0), radius 5.
  const DxfDrawing bulged = read(drawing(lwpolyline({{0, 0}, {10, 0}}, false, {1})));
  ASSERT_EQ(bulged.curves.size(), 1u);
  // Counter-clockwise from (0, 0) through (5, -5) to (10, 0); with the bulge negative, from (10, 0)
  // through (5, 5) to (0, 0).
  const auto expect_arc = [](const DxfCurve& arc, Vec2 start, Vec2 middle, Vec2 end) {
    // An arc's parameters are centre x and y, radius, start and end angle, then the start and end
    // points. Only the first three are checked here; the angles are checked through the points
    // they reach.
    expect_params(arc, CurveKind::arc, {5, 0, 5});
    const std::vector<double>& p = arc.params;
    // The sweep is brought into the range above 0 up to a full turn, so the halfway angle lies on
    // the arc even when the end angle is the smaller number. From pi to 0 the remainder is -pi,
    // which becomes pi, and halfway is 3 pi / 2, the lowest point.
    double sweep = std::fmod(p[4] - p[3], 2 * kPi);
    if (sweep <= 0) sweep += 2 * kPi;
    const double half = p[3] + sweep / 2;
    EXPECT_NEAR(5 + 5 * std::cos(half), middle.x, 1e-9);
    EXPECT_NEAR(5 * std::sin(half), middle.y, 1e-9);
    EXPECT_NEAR(5 + 5 * std::cos(p[3]), start.x, 1e-9);
    EXPECT_NEAR(5 + 5 * std::cos(p[4]), end.x, 1e-9);
    // The stored end points are compared with == and no tolerance: they have to be the polyline's
    // own vertices, not points worked out again from the angles, so that neighbouring curves meet
    // exactly.
    EXPECT_EQ((Vec2{p[5], p[6]}), start);
    EXPECT_EQ((Vec2{p[7], p[8]}), end);
  };
  expect_arc(bulged.curves[0], {0, 0}, {5, -5}, {10, 0});
  const DxfDrawing reversed = read(drawing(lwpolyline({{0, 0}, {10, 0}}, false, {-1})));
  expect_arc(reversed.curves[0], {10, 0}, {5, 5}, {0, 0});

  // Four open vertices make three segments, and the first has no length. It is dropped and named
  // while the other two are kept. The newer LWPOLYLINE is reported under the same name as the
  // older form.
  const DxfDrawing repeated = read(drawing(lwpolyline({{0, 0}, {0, 0}, {5, 0}, {5, 5}}, false)));
  EXPECT_EQ(repeated.curves.size(), 2u);
  EXPECT_EQ(repeated.skipped, std::vector<std::string>{"POLYLINE zero-length segment"});

  // In the older form the vertices are entities of their own, ended by SEQEND. Flag 1 closes the
  // polyline, and the bulge on the second vertex bends the side from (4, 0) to (4, 4), so the
  // curves are line, arc, line.
  const Pairs old_style = {{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "1"}, {0, "VERTEX"}, {8, "0"}, {10, "0"},
                           {20, "0"},       {0, "VERTEX"}, {8, "0"}, {10, "4"}, {20, "0"}, {42, "1"}, {0, "VERTEX"},
                           {8, "0"},        {10, "4"}, {20, "4"}, {0, "SEQEND"}};
  const DxfDrawing polyline = read(drawing(old_style));
  ASSERT_EQ(polyline.curves.size(), 3u);
  EXPECT_EQ(polyline.curves[1].kind, CurveKind::arc);
  Pairs mesh = old_style;
  // Index 3 is the flags pair. With 64 there the entity is a mesh, and it is named once as a
  // whole, with no separate entry for its vertices.
  mesh[3].second = "64";
  EXPECT_EQ(read(drawing(joined({mesh, line(0, 0, 1, 1)}))).skipped, std::vector<std::string>{"POLYLINE mesh"});
}

TEST(DxfReader, WhatIsNotGeometryIsNamedOnce) {
  const Pairs text = {{0, "TEXT"}, {8, "NOTES"}, {10, "0"}, {20, "0"}, {40, "2"}, {1, "hello"}};
  const Pairs hatch = {{0, "HATCH"}, {8, "0"}, {10, "0"}, {20, "0"}};
  DxfReadError error;
  // Three texts and a hatch give two names, in the order first met. The skipped list and the
  // layers are filled in even though the read ends in an error, so a caller can still show them.
  const DxfDrawing notes = read_dxf(drawing(joined({text, text, text, hatch}), std::nullopt, {"0", "NOTES"}), error);
  EXPECT_EQ(error.reason.key, "dxf_read.no_geometry");
  EXPECT_EQ(error.kind, DxfReadError::Kind::no_geometry);
  EXPECT_EQ(notes.skipped, (std::vector<std::string>{"TEXT", "HATCH"}));
  EXPECT_EQ(notes.layers, (std::vector<std::string>{"0", "NOTES"}));

  // Groups 11 and 21 give the end of the major axis measured from the centre, 40 the ratio of
  // minor to major, and 41 and 42 the parameter range drawn.
  const auto ellipse = [](double end) {
    return Pairs{{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}, {40, "0.6"},
                 {41, "0"},      {42, std::to_string(end)}};
  };
  const DxfDrawing partial = read(drawing(joined({ellipse(kPi), line(0, 0, 1, 0)})));
  EXPECT_EQ(partial.skipped, std::vector<std::string>{"ELLIPSE partial (elliptical arc)"});
  // The end 6.2832 lies about 0.000015 past a full turn. Files round this number, so the reader
  // has to take a near-full range as the whole ellipse instead of calling it partial.
  const DxfDrawing whole = read(drawing(ellipse(6.2832)));
  ASSERT_EQ(whole.curves.size(), 1u);
  // Major 5, minor 3: the focus 4 along the major axis.
  expect_params(whole.curves[0], CurveKind::ellipse, {0, 0, 4, 0, 3});

  const DxfDrawing cases = read(drawing(joined({line(1, 1, 1, 1), {{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "0"}},
                                                line(0, 0, 1, 0)})));
  EXPECT_EQ(cases.skipped, (std::vector<std::string>{"LINE zero length", "CIRCLE zero radius"}));
}

TEST(DxfReader, SplinesKeepTheirKnotRunsAndWeights) {
  // The order of these seven pairs matters: the code below changes the knot count at index 4 and
  // the control point count at index 5, and cuts the list after index 6. The 8 knots are 4 control
  // points plus degree 3 plus 1.
  Pairs spline = {{0, "SPLINE"}, {8, "0"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}};
  for (const char* knot : {"0", "0", "0", "0", "1", "1", "1", "1"}) spline.push_back({40, knot});
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {3, 2}, {4, 0}}) {
    spline.insert(spline.end(), {{10, std::to_string(x)}, {20, std::to_string(y)}, {30, "0"}});
  }
  const DxfDrawing read_back = read(drawing(spline));
  ASSERT_EQ(read_back.curves.size(), 1u);
  const DxfCurve& curve = read_back.curves[0];
  ASSERT_TRUE(curve.spline);
  EXPECT_EQ(curve.spline->degree, 3);
  // The flat run 0 0 0 0 1 1 1 1 is stored as two distinct knots, each with multiplicity 4.
  EXPECT_EQ(curve.spline->multiplicities, (std::vector<std::int32_t>{4, 4}));
  EXPECT_FALSE(curve.spline->periodic);
  // The layout is four control points as x and y, four weights, the two distinct knots, and four
  // last values that the reader leaves at 0. The file gives no weights, so each is 1.
  EXPECT_EQ(curve.params, (std::vector<double>{0, 0, 1, 2, 3, 2, 4, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0}));

  // A count of two thousand million control points is set to the four the entity holds.
  Pairs lying = spline;
  lying[5].second = "2147483647";
  lying[4].second = "2147483647";
  EXPECT_EQ(read(drawing(lying)).curves.size(), 1u);
  // Keeps the seven header pairs and jumps over the eight knots at indices 7 to 14, so the control
  // points remain but there is nothing to place them by. The reader names the spline and does not
  // invent knots.
  Pairs bare = spline;
  bare.resize(7);
  bare.insert(bare.end(), spline.begin() + 15, spline.end());
  EXPECT_EQ(read(drawing(joined({bare, line(0, 0, 1, 0)}))).skipped, std::vector<std::string>{"SPLINE no knots"});
}

// How near the spline comes to a point, over a dense sampling of it.
double nearest(const DxfCurve& read, double x, double y) {
  // The spline functions take a sketch curve, so the three fields they need are copied from the
  // curve that was read.
  SketchCurve curve;
  curve.kind = read.kind;
  curve.params = read.params;
  curve.spline = read.spline;
  const std::vector<double> knots = spline_flat_knots(curve);
  // With no knots there is nothing to evaluate. An infinite distance makes each "less than" check
  // fail, where a zero would let it pass.
  if (knots.empty()) return INFINITY;
  const auto distance = [&](double u) {
    const Vec2 at = spline_evaluate(curve, knots, u).point;
    return std::hypot(at.x - x, at.y - y);
  };
  const double from = knots.front(), step = (knots.back() - knots.front()) / 2000;
  double best = from;
  // Keeps the parameter of the nearest sample, not its distance, because the narrowing below needs
  // to know where on the spline to look.
  for (int i = 1; i <= 2000; ++i) best = distance(from + i * step) < distance(best) ? from + i * step : best;
  // Then narrowed down between the samples either side.
  double low = std::max(from, best - step), high = std::min(knots.back(), best + step);
  // Each round compares two inner points and drops the outer third beside the farther one. The
  // bracket shrinks to two thirds each time, so 100 rounds bring it down to the limit of a double.
  // This finds the minimum as long as the bracket holds just one.
  for (int i = 0; i < 100; ++i) {
    const double a = low + (high - low) / 3, b = high - (high - low) / 3;
    (distance(a) < distance(b) ? high : low) = distance(a) < distance(b) ? b : a;
  }
  return distance((low + high) / 2);
}

// A spline given by the points it passes through alone, as most programs write one drawn through
// points: it comes in through every one of them, in the drawing's unit and placement.
TEST(DxfReader, ASplineOfFitPointsAloneIsReadThroughThem) {
  const std::vector<std::pair<double, double>> points = {{0, 0}, {10, 5}, {20, 0}, {30, 5}};
  const auto fit_spline = [&](const Pairs& more) {
    // Knot and control point counts are 0 and only the fit point count is set, so the reader has
    // to compute the curve itself. Extra pairs go in before the points.
    Pairs spline = {{0, "SPLINE"}, {8, "0"}, {70, "0"}, {71, "3"}, {72, "0"}, {73, "0"}, {74, "4"}};
    spline.insert(spline.end(), more.begin(), more.end());
    for (const auto& [x, y] : points) spline.insert(spline.end(), {{11, std::to_string(x)}, {21, std::to_string(y)}, {31, "0"}});
    return spline;
  };
  const DxfDrawing inches = read(drawing(fit_spline({}), 1));
  ASSERT_EQ(inches.curves.size(), 1u);
  EXPECT_TRUE(inches.skipped.empty());
  const DxfCurve& curve = inches.curves[0];
  ASSERT_TRUE(curve.spline);
  EXPECT_EQ(curve.spline->degree, 3);
  // The points are scaled by hand to millimetres, so this checks the unit and the fit together,
  // each point to within a thousandth of a millimetre.
  for (const auto& [x, y] : points) EXPECT_LT(nearest(curve, 25.4 * x, 25.4 * y), 1e-3) << x << ", " << y;

  // With the tangents the file gives at its ends, it leaves the first point along the first one.
  const DxfDrawing steered = read(drawing(fit_spline({{12, "0"}, {22, "1"}, {32, "0"}, {13, "1"}, {23, "0"}, {33, "0"}})));
  ASSERT_EQ(steered.curves.size(), 1u);
  const std::vector<double>& poles = steered.curves[0].params;
  // A spline leaves its first control point along the leg to the second. No change in x together
  // with a rise in y fixes both the direction and its sense, which a zero x alone would not.
  EXPECT_NEAR(poles[2] - poles[0], 0, 1e-9) << "the first leg runs along +y";
  EXPECT_GT(poles[3] - poles[1], 0);
  for (const auto& [x, y] : points) EXPECT_LT(nearest(steered.curves[0], x, y), 1e-3) << x << ", " << y;

  // Two points make a line's worth of spline; one point is none.
  Pairs two = {{0, "SPLINE"}, {8, "0"}, {70, "0"}, {71, "3"}, {74, "2"}, {11, "0"}, {21, "0"}, {11, "4"}, {21, "3"}};
  // The file asks for degree 3, but two points cannot carry more than degree 1, so the degree is
  // lowered and the spline is kept.
  EXPECT_EQ(read(drawing(two)).curves.at(0).spline->degree, 1);
  Pairs one = {{0, "SPLINE"}, {8, "0"}, {70, "0"}, {71, "3"}, {74, "1"}, {11, "0"}, {21, "0"}};
  EXPECT_EQ(read(drawing(joined({one, line(0, 0, 1, 0)}))).skipped, std::vector<std::string>{"SPLINE too few control points"});
}

TEST(DxfReader, BlocksAreExplodedWithTheirWholePlacement) {
  const Pairs ring = {{0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "0"}, {40, "1"}};
  // One scale is written for both x and y, at indices 5 and 6, which the scale 0 cases below
  // overwrite. The angle is in degrees.
  const auto insert = [](const std::string& name, double x, double y, double scale, double angle) {
    return Pairs{{0, "INSERT"}, {8, "0"},  {2, name}, {10, std::to_string(x)}, {20, std::to_string(y)},
                 {41, std::to_string(scale)}, {42, std::to_string(scale)}, {50, std::to_string(angle)}};
  };
  // The second insert writes the name in lower case, so block names have to match without regard
  // to case.
  const DxfDrawing twice =
      read(drawing(joined({insert("RING", 10, 0, 1, 0), insert("ring", 0, 20, 2, 90)}), std::nullopt, {}, {{"RING", ring}}));
  ASSERT_EQ(twice.curves.size(), 2u);
  expect_params(twice.curves[0], CurveKind::circle, {11, 0, 1});
  // Scale 2 and a quarter turn: the centre (1, 0) lands at (0, 2) from the insert, the radius doubles.
  expect_params(twice.curves[1], CurveKind::circle, {0, 22, 2});

  const Pairs arc = {{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}};
  const Pairs mirrored = {{0, "INSERT"}, {8, "0"}, {2, "QUARTER"}, {10, "0"}, {20, "0"}, {41, "-1"}, {42, "1"}};
  const DxfDrawing flipped = read(drawing(mirrored, std::nullopt, {}, {{"QUARTER", arc}}));
  ASSERT_EQ(flipped.curves.size(), 1u);
  // Mirrored in y: the quarter from +x to +y becomes the one from +y to -x, still counter-clockwise.
  expect_params(flipped.curves[0], CurveKind::arc, {0, 0, 1, kPi / 2, kPi, 0, 1, -1, 0});

  // An arc drawn from below the XY plane arrives mirrored; one scaled unevenly is named, not bent.
  Pairs under = arc;
  // Index 2 is the centre's x, moved to 1 so that the mirroring shows in the position too. An
  // extrusion direction of (0, 0, -1) flips x: the centre goes to -1, and the quarter from 0 to 90
  // degrees becomes the one from 90 to 180.
  under[2].second = "1";
  under.insert(under.end(), {{210, "0"}, {220, "0"}, {230, "-1"}});
  const DxfDrawing seen_from_below = read(drawing(under));
  ASSERT_EQ(seen_from_below.curves.size(), 1u);
  expect_params(seen_from_below.curves[0], CurveKind::arc, {-1, 0, 1, kPi / 2, kPi});
  Pairs stretched = mirrored;
  // Index 5 is the x scale. At 2 by 1 a circular arc would become part of an ellipse, which the
  // reader does not bring in from an ELLIPSE either.
  stretched[5].second = "2";
  EXPECT_EQ(read(drawing(joined({stretched, line(0, 0, 1, 0)}), std::nullopt, {}, {{"QUARTER", arc}})).skipped,
            std::vector<std::string>{"ARC scaled unevenly"});

  // The block's own line is read once, and the insert of SELF inside SELF is refused at the first
  // nesting. With the line outside the block that makes two curves.
  const DxfDrawing looped = read(drawing(joined({insert("SELF", 0, 0, 1, 0), line(0, 0, 1, 0)}), std::nullopt, {},
                                         {{"SELF", joined({line(0, 0, 0, 1), insert("SELF", 1, 1, 1, 0)})}}));
  EXPECT_EQ(looped.curves.size(), 2u);
  EXPECT_EQ(looped.skipped, std::vector<std::string>{"INSERT of a block inside itself"});
  EXPECT_EQ(read(drawing(joined({insert("NONE", 0, 0, 1, 0), line(0, 0, 1, 0)}))).skipped,
            std::vector<std::string>{"INSERT of an undefined block"});
  // Ten thousand million cells of an empty block: the work stops at the budget.
  Pairs array = insert("EMPTY", 0, 0, 1, 0);
  // An array of 100000 columns by 100000 rows. The block is empty, so a limit on curves alone
  // would never be reached; the cells visited have to be counted. The plain line stands first, so
  // it is read before the budget is spent.
  array.insert(array.end(), {{70, "100000"}, {71, "100000"}, {44, "1"}, {45, "1"}});
  EXPECT_EQ(read(drawing(joined({line(0, 0, 1, 0), array}), std::nullopt, {}, {{"EMPTY", {}}})).skipped,
            std::vector<std::string>{"INSERT past the visit budget"});
  // Scaled to nothing in either direction, a block is named rather than read at any other scale.
  for (const auto& [sx, sy] : {std::pair{"0", "1"}, std::pair{"1", "0"}, std::pair{"0.0", "0"}}) {
    Pairs flat = insert("RING", 10, 0, 1, 0);
    flat[5].second = sx;
    flat[6].second = sy;
    const DxfDrawing read_back = read(drawing(joined({flat, line(0, 0, 1, 0)}), std::nullopt, {}, {{"RING", ring}}));
    EXPECT_EQ(read_back.curves.size(), 1u) << sx << " " << sy;
    EXPECT_EQ(read_back.skipped, std::vector<std::string>{"INSERT at scale 0"}) << sx << " " << sy;
  }
}

// A drawing whose every curve the reader leaves out says what it left out and why, the bounds it
// holds a file to stated; lengths are held to the least a sketch holds once scaled, and every
// point to the model's reach, named by the entity and the line that drew it.
TEST(DxfReader, WhatIsLeftOutIsNamedAndEveryPointHeldToTheModelsReach) {
  // The scale is passed as text because std::to_string would write 1e-9 and 1e-15 as "0.000000",
  // which is the scale 0 case and not the tiny one.
  const auto insert = [](const std::string& name, const std::string& scale) {
    return Pairs{{0, "INSERT"}, {8, "0"}, {2, name}, {10, "0"}, {20, "0"}, {41, scale}, {42, scale}};
  };
  const Pairs far_line = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1e18"}, {21, "0"}};
  Pairs many = {{0, "SPLINE"}, {8, "0"}, {70, "0"}, {71, "3"}, {74, "1001"}};
  // The loop runs from 0 to 1000 inclusive, which makes 1001 points, one more than the limit the
  // message states.
  for (int i = 0; i <= 1000; ++i) many.insert(many.end(), {{11, std::to_string(i)}, {21, std::to_string(i % 7)}});
  const struct {
    const char* what;
    std::string text;
    const char* key;
    const char* message;
  } cases[] = {
      {"only a block at scale 0", drawing(insert("RING", "0"), std::nullopt, {}, {{"RING", line(0, 0, 5000, 0)}}),
       "dxf_read.everything_left_out",
       "that DXF holds no geometry Kelvo can import: all it draws was left out (INSERT at scale 0)"},
      {"only a spline through 1001 fit points", drawing(many), "dxf_read.everything_left_out",
       "that DXF holds no geometry Kelvo can import: all it draws was left out (SPLINE through more than 1000 fit points, "
       "the most a spline is fitted through)"},
      {"a block at a scale a billionth of a nanometre",
       drawing(insert("RING", "1e-15"), std::nullopt, {}, {{"RING", line(0, 0, 5000, 0)}}), "dxf_read.everything_left_out",
       "that DXF holds no geometry Kelvo can import: all it draws was left out (LINE shorter than 1e-06 mm, the least a "
       "sketch holds)"},
      {"a line to 1e18 mm", drawing(far_line), "import.point_past_model_reach",
       "that DXF file puts the LINE on line 30 at (9.999999843067494e+17, 0, 0) mm, farther from the origin than the 10000000 mm any "
       "model reaches — it would come in where no model can hold it, so the file is not read"},
      {"a block placing a line past the reach",
       drawing(insert("FAR", "1e6"), std::nullopt, {}, {{"FAR", line(0, 0, 50, 0)}}), "import.point_past_model_reach",
       "that DXF file puts the LINE on line 38, as the INSERT on line 62 places it, at (50000000, 0, 0) mm"},
      {"a circle reaching past it in metres", drawing({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "20000"}}, 6),
       "import.point_past_model_reach", "that DXF file puts the CIRCLE on line 34 at (20000000, 0, 0) mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DxfReadError error;
    read_dxf(c.text, error);
    EXPECT_EQ(error.reason.key, c.key);
    // Only the start of the sentence is compared, as long as the expected text, so a case may
    // leave out an ending that another case already spells out.
    EXPECT_EQ(error.reason.text.substr(0, std::string(c.message).size()), c.message);
  }
  // Scaled by a billionth, a 5 m line is 5 micrometres long: a length a sketch holds, read as drawn.
  const DxfDrawing small = read(drawing(insert("RING", "1e-9"), std::nullopt, {}, {{"RING", line(0, 0, 5000, 0)}}));
  ASSERT_EQ(small.curves.size(), 1u);
  // 5000 times 1e-9 is 5e-6 mm, five times the least length of 1e-06 mm, whereas the 1e-15 case
  // above falls far below it.
  EXPECT_NEAR(small.curves[0].params[2], 5e-6, 1e-12);
  // Lines ended by lone CRs read as any others.
  std::string lone = drawing(line(0, 0, 10, 0));
  std::replace(lone.begin(), lone.end(), '\n', '\r');
  EXPECT_EQ(read(lone).curves.size(), 1u);
}

// Every group that holds a number is read whole, or the drawing is refused naming its line: the
// library would take "10abc" as 10 and "10,5" as 10.5.
TEST(DxfReader, ANumberThatIsNotOneIsRefusedByItsLine) {
  const std::string good =
      drawing(joined({line(0, 0, 10, 0), {{0, "CIRCLE"}, {8, "0"}, {62, "1"}, {10, "0"}, {20, "0"}, {40, "40.0"}}}));
  // Adding 4 steps over the newline, the two digits of the group code and the next newline, so the
  // position is that of the value's first character. The circle's radius is written "40.0" so that
  // the same search finds it alone.
  const std::size_t end_x = good.find("\n11\n10.000000\n") + 4;
  const std::size_t radius = good.find("\n40\n40.0\n") + 4;
  // Counts the line breaks before a position and adds one. It uses the undamaged text, which works
  // because the replacements contain no line break.
  const auto line_of = [&](std::size_t at) { return 1 + std::count(good.begin(), good.begin() + at, '\n'); };
  struct Case {
    std::size_t at, length;
    const char* value;
  };
  // Beside trailing letters and a decimal comma, an empty value, "nan" and a number too large for
  // a double are refused too: a coordinate has to be a finite number.
  const Case cases[] = {{end_x, 9, "10abc"}, {end_x, 9, "10,5"}, {radius, 4, "40.0abc"}, {radius, 4, ""},
                        {radius, 4, "nan"},   {radius, 4, "1e999"}};
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes.replace(c.at, c.length, c.value);
    DxfReadError error;
    // One bad number refuses the whole drawing, including the entity that is still intact, so a
    // caller never gets half a file without being told.
    EXPECT_TRUE(read_dxf(bytes, error).curves.empty()) << c.value;
    EXPECT_EQ(error.reason.key, "dxf_read.number_unreadable") << c.value;
    EXPECT_EQ(error.kind, DxfReadError::Kind::unreadable);
    EXPECT_EQ(error.reason.text, "line " + std::to_string(line_of(c.at)) + " of that DXF gives group " +
                                     (c.at == end_x ? "11" : "40") + " the value \"" + c.value + "\", which is not a number");
  }
  // A whole-number group takes no fraction or junk either; padding is no part of a number.
  std::string flag = good;
  // Group 62 takes a whole number, so "1.0" is refused even though its value is 1.
  flag.replace(flag.find("\n62\n1\n") + 4, 1, "1.0");
  EXPECT_EQ(read(flag, "dxf_read.number_unreadable").curves.size(), 0u);
  std::string padded = good;
  padded.replace(end_x, 9, "  10.0  ");
  EXPECT_EQ(read(padded).curves.size(), 2u);
  EXPECT_EQ(read("\xEF\xBB\xBF" + good).curves.size(), 2u) << "after a byte-order mark";
}

TEST(DxfReader, BytesThatAreNoDrawing) {
  DxfReadError error;
  EXPECT_TRUE(read_dxf("", error).curves.empty());
  EXPECT_EQ(error.reason.key, "dxf_read.empty_bytes");
  EXPECT_EQ(error.kind, DxfReadError::Kind::unreadable);
  // Plain words, a file that ends after a group code, a group code that is not a number, and the
  // first bytes of a ZIP archive. The same error object is used throughout, so the reader has to
  // set its key anew on each call.
  for (const std::string& bytes : {std::string("garbage"), std::string("0\nSECTION\n2"), std::string("x\ny\n"),
                                  std::string("PK\x03\x04", 4)}) {
    read_dxf(bytes, error);
    EXPECT_EQ(error.reason.key, "dxf_read.unreadable") << bytes;
  }
  // A line far longer than the library can take is cut, not handed over.
  const DxfDrawing long_text = read(drawing(joined({{{0, "TEXT"}, {8, "0"}, {1, std::string(5000, 'x')}},
                                                    line(0, 0, 1, 0)})));
  EXPECT_EQ(long_text.curves.size(), 1u);
}

// The binary form of the same drawing reads the same.
TEST(DxfReader, BinaryDrawingsReadAsTheirText) {
  // The length of 22 is given because the marker ends in a zero byte, which belongs to it and
  // which a plain string conversion would drop.
  std::string binary("AutoCAD Binary DXF\r\n\x1a\0", 22);
  const auto code = [&](int value) {
    const auto wide = static_cast<std::int16_t>(value);
    binary.append(reinterpret_cast<const char*>(&wide), 2);
  };
  // Nothing in the binary form says what type a value has; the reader tells from the group code.
  // Text ends in a zero byte and coordinates are eight-byte doubles, so using the wrong helper for
  // a code would shift everything after it.
  const auto text = [&](int c, const std::string& value) {
    code(c);
    binary += value;
    binary += '\0';
  };
  const auto real = [&](int c, double value) {
    code(c);
    binary.append(reinterpret_cast<const char*>(&value), 8);
  };
  text(0, "SECTION");
  text(2, "ENTITIES");
  text(0, "LINE");
  text(8, "0");
  real(10, 1.5);
  real(20, 2);
  real(30, 0);
  real(11, 3);
  real(21, 4);
  real(31, 0);
  text(0, "ENDSEC");
  text(0, "EOF");
  // This drawing has no header section, so no unit is declared and the coordinates come back
  // unscaled.
  const DxfDrawing read_back = read(binary);
  ASSERT_EQ(read_back.curves.size(), 1u);
  expect_params(read_back.curves[0], CurveKind::line, {1.5, 2, 3, 4});
}

// What the writer puts out comes back curve for curve, guides on their layers.
TEST(DxfReader, TheWritersOwnFilesComeBack) {
  std::vector<SketchCurve> curves(7);
  const auto set = [&](std::size_t i, CurveKind kind, std::vector<double> params) {
    curves[i].number = i;
    curves[i].kind = kind;
    curves[i].params = std::move(params);
  };
  set(0, CurveKind::line, {0, 0, 10, 0});
  set(1, CurveKind::line, {0, 1, 10, 1});
  curves[1].construction = true;
  set(2, CurveKind::line, {0, -5, 0, 5});
  // A centerline is also marked as construction, yet it is expected on the CENTERLINE layer, so
  // that mark has to win when the layer is chosen.
  curves[2].construction = curves[2].centerline = true;
  set(3, CurveKind::arc, {0, 0, 3, 0, kPi / 2, 3, 0, 0, 3});
  set(4, CurveKind::circle, {20, 0, 2.5});
  set(5, CurveKind::ellipse, {0, 20, 4, 20, 3});
  set(6, CurveKind::spline, {0, 0, 1, 2, 3, 2, 4, 0, 1, 1, 1, 1, 0, 1, 0, 0, 4, 0});
  curves[6].spline = SplineData{.degree = 3, .periodic = false, .multiplicities = {4, 4}};
  Reason reason;
  const std::string text = plot::write_curves_dxf(plot_curves(curves), reason);
  const DxfDrawing back = read(text);
  ASSERT_EQ(back.curves.size(), 7u);
  EXPECT_TRUE(back.unit_declared);
  const char* layers[] = {"0", "CONSTRUCTION", "CENTERLINE", "0", "0", "0", "0"};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.curves[i].layer, layers[i]);
    // For the spline the first 14 values are compared: eight coordinates, four weights and two
    // knots. The last four are left out because the reader leaves them at 0, while this curve has
    // 4 in one of them.
    const std::size_t compared = curves[i].kind == CurveKind::spline ? 14 : curves[i].params.size();
    expect_params(back.curves[i], curves[i].kind, std::vector<double>(curves[i].params.begin(),
                                                                      curves[i].params.begin() + compared));
  }
}

// Random and mutated drawings from a fixed seed: each is read, every number it gives finite, or
// refused with a sentence; never a crash.
TEST(DxfReader, MutatedDrawingsAreReadOrRefusedInWords) {
  const Pairs block = joined({line(0, 0, 1, 0), {{0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "0"}, {40, "1"}}});
  Pairs fit = {{0, "SPLINE"}, {8, "0"}, {70, "0"}, {71, "3"}, {74, "4"}};
  // Only "10" starts with a 1, so the fit points are (0, 0), (10, 5), (20, 0) and (30, 0).
  for (const char* x : {"0", "10", "20", "30"}) fit.insert(fit.end(), {{11, x}, {21, x[0] == '1' ? "5" : "0"}});
  // The seed holds a line, a polyline with a bulge, a fitted spline, and a scaled and turned
  // block, so that random edits can land in many different parts of the reader.
  const std::string seed = drawing(
      joined({line(0, 0, 10, 0), lwpolyline({{0, 0}, {10, 0}, {10, 10}}, true, {0, 1}), fit,
              {{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "5"}, {20, "5"}, {41, "2"}, {42, "2"}, {50, "30"}}}),
      4, {"0", "CUT"}, {{"B", block}});
  const std::string bytes = "0123456789.-+eE,\n \x00\xff" "abcSPLINELINE";
  // The standard fixes this generator's sequence for a given seed, so a failing round can be
  // repeated. Both loops draw from it, and changing the number of draws in the first also changes
  // the noise in the second.
  std::mt19937_64 random(242);
  for (int round = 0; round < 1500; ++round) {
    std::string damaged = seed;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0: damaged[at] = bytes[random() % bytes.size()]; break;
        // An erase that runs past the end stops there, so any position is valid for any length.
        case 1: damaged.erase(at, 1 + random() % 8); break;
        default: damaged.insert(at, 1, bytes[random() % bytes.size()]); break;
      }
      // An empty text would make the next position a remainder by zero, so the damage starts again
      // from the seed.
      if (damaged.empty()) damaged = seed;
    }
    DxfReadError error;
    const DxfDrawing read_back = read_dxf(damaged, error);
    if (!error.reason.empty()) {
      EXPECT_FALSE(error.reason.key.empty());
      // Only an unreadable file promises no curves. Other refusals are held just to giving a key.
      if (error.kind == DxfReadError::Kind::unreadable) {
        EXPECT_TRUE(read_back.curves.empty());
      }
      continue;
    }
    for (const DxfCurve& curve : read_back.curves) {
      for (const double value : curve.params) ASSERT_TRUE(std::isfinite(value)) << round;
    }
  }
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 399, so the empty input can come up here too.
    std::string noise(random() % 400, '\0');
    for (char& c : noise) c = bytes[random() % bytes.size()];
    DxfReadError error;
    read_dxf(noise, error);
    EXPECT_FALSE(error.reason.key.empty()) << "noise holds no drawing";
  }
}

}  // namespace dxf_reading
}  // namespace kelvo::sketch
