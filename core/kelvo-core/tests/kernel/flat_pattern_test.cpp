/*
 * Checks how sheet metal parts unfold into a flat blank, and the smaller steps and edge readings
 * around that. The first tests run `flat_pattern` on bent strips, a drilled blank, a drilled
 * bracket, a tray and bodies it must refuse. Others call wall pairing and bend line placement
 * directly with hand-made input, then `flange_seat` and `flange_end` on edges and faces found by
 * position or normal. A blank may come out along x or y and from either end, so the tests first
 * work out which way it lies and then compare. Most parts share the same bend radius, thickness
 * and allowance factor.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/flat_pattern.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "sheet_metal/wall_unfolding.hpp"
#include "sheet_strips.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::strip_prism;
using test::wrapped;

// A bend's allowance is its angle times (inside radius + this factor times the thickness). The
// factor therefore places the line whose length is kept as a share of the way through the stock,
// measured from the inside.
constexpr double kK = 0.44;
constexpr double kInside = 1.0;
constexpr double kStock = 2.0;

// The lowest x and y any curve of the outline reaches (lines by their ends, arcs and circles by
// their whole circle, splines by their poles).
Vec2 outline_minimum(const FlatPattern& pattern) {
  // Starts far above any real coordinate so that the first point taken replaces it. A pattern
  // without curves returns these values unchanged.
  Vec2 low{1e300, 1e300};
  const auto take = [&](double x, double y) {
    low.x = std::min(low.x, x);
    low.y = std::min(low.y, y);
  };
  std::vector<const std::vector<Curve2d>*> loops{&pattern.boundary};
  for (const auto& hole : pattern.holes) loops.push_back(&hole);
  for (const auto* loop : loops) {
    for (const Curve2d& curve : *loop) {
      if (curve.kind == Curve2dKind::line) {
        take(curve.start.x, curve.start.y);
        take(curve.end.x, curve.end.y);
      } else if (curve.kind == Curve2dKind::spline) {
        // Poles are stored flat as x, y, x, y, and the bound `k + 1` keeps the pair read inside
        // the array.
        for (std::size_t k = 0; k + 1 < curve.poles.size(); k += 2) take(curve.poles[k], curve.poles[k + 1]);
      } else {
        // For an arc this can lie below what the arc itself reaches, so the result is a lower
        // bound. A circle at (30, 20) of radius 5 gives (25, 15).
        take(curve.center.x - curve.radius, curve.center.y - curve.radius);
      }
    }
  }
  return low;
}

// A bent strip develops to its flats plus one allowance per bend, in one piece, each bend line down
// the middle of its band, and bends folded the same way agree on `up`.
TEST(FlatPattern, DevelopsBentStripsToTheirFlatLength) {
  const double allowance = test::right_angle_allowance(kK, kInside, kStock);
  // (pi / 2) * (1 + 0.44 * 2) = 1.5708 * 1.88 = 2.953.
  ASSERT_NEAR(allowance, 2.953, 1e-3);
  struct Case {
    const char* name;
    std::vector<double> flats;
    std::vector<int> turns;
  };
  // Each row has one turn fewer than it has flats, and the sign of a turn is the side it folds to.
  // The L develops to 20 + 30 + 2.953 = 52.953, the staircase to 50 + 4 * 2.953 = 61.812.
  const Case cases[] = {
      {"L bracket", {20, 30}, {1}},
      {"channel", {20, 30, 20}, {1, 1}},
      {"Z", {20, 30, 20}, {1, -1}},
      {"staircase", {10, 10, 10, 10, 10}, {1, -1, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid part = wrapped(strip_prism(c.flats, c.turns, kInside, kStock, 10));
    KernelError error;
    const FlatPattern pattern = flat_pattern(part, kK, kStock, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    double length = allowance * static_cast<double>(c.turns.size());
    for (const double flat : c.flats) length += flat;
    // The strips are 10 wide and each develops to more than 50, so the longer side is the
    // developed length whichever way the blank lies.
    const bool along_x = pattern.width > pattern.height;
    EXPECT_NEAR(along_x ? pattern.width : pattern.height, length, 1e-6);
    EXPECT_NEAR(along_x ? pattern.height : pattern.width, 10.0, 1e-6);
    EXPECT_EQ(pattern.pieces, 1u);
    // Four curves mean a plain rectangle: the outline is not broken where a flat passes into a
    // bend.
    EXPECT_EQ(pattern.boundary.size(), 4u);
    EXPECT_TRUE(pattern.holes.empty());
    EXPECT_EQ(pattern.unreached_walls, 0u);
    EXPECT_EQ(pattern.unplaced_bends, 0u);
    EXPECT_TRUE(pattern.joined_edges.empty());
    const Vec2 low = outline_minimum(pattern);
    EXPECT_GE(low.x, -1e-9);
    EXPECT_GE(low.y, -1e-9);
    ASSERT_EQ(pattern.bend_lines.size(), c.turns.size());
    // Where each line crosses the blank's length, from either end.
    std::vector<double> expected, mirrored;
    // `run` is the developed length used up before each bend. For the L it is 20, so the line lies
    // at 20 + 1.477 = 21.477 from one end, or 31.477 from the other.
    double run = 0.0;
    for (std::size_t b = 0; b < c.turns.size(); ++b) {
      run += c.flats[b];
      expected.push_back(run + allowance / 2);
      mirrored.push_back(length - run - allowance / 2);
      run += allowance;
    }
    // Measured from the far end the positions come out descending, while the lines they are
    // compared with are sorted ascending.
    std::sort(mirrored.begin(), mirrored.end());
    std::vector<std::pair<double, bool>> lines;  // where each line crosses, and whether it is up
    for (const FlatBendLine& line : pattern.bend_lines) {
      EXPECT_NEAR(line.allowance, allowance, 1e-9);
      EXPECT_NEAR(line.radius, kInside, 1e-9);
      EXPECT_NEAR(line.angle, std::numbers::pi / 2, 1e-9);
      // Both ends share one position along the blank, so the line runs straight across it. The
      // next check gives it the full width of 10.
      EXPECT_NEAR(along_x ? line.start.x - line.end.x : line.start.y - line.end.y, 0.0, 1e-9);
      EXPECT_NEAR(std::hypot(line.end.x - line.start.x, line.end.y - line.start.y), 10.0, 1e-6);
      lines.emplace_back(along_x ? line.start.x : line.start.y, line.up);
    }
    // Sorting pairs orders the lines by position and keeps each `up` flag with its line.
    std::sort(lines.begin(), lines.end());
    const auto matches = [&](const std::vector<double>& want) {
      for (std::size_t k = 0; k < want.size(); ++k) {
        if (std::abs(lines[k].first - want[k]) > 1e-6) return false;
      }
      return true;
    };
    // A symmetric strip such as the channel matches both lists and is read as forwards. That does
    // no harm, because its turns compare the same way in either order.
    const bool forwards = matches(expected);
    ASSERT_TRUE(forwards || matches(mirrored)) << "first line at " << lines.front().first;
    // Along the blank, bends that turn the same way fold to the same side.
    std::vector<int> turns = c.turns;
    // Lines matched from the far end meet the bends in reverse, so the turns have to be reversed
    // with them.
    if (!forwards) std::reverse(turns.begin(), turns.end());
    for (std::size_t b = 1; b < turns.size(); ++b) {
      // Compared only with the first bend, so it does not matter which side the pattern calls up.
      // The channel's two flags must agree and the Z's must differ.
      EXPECT_EQ(lines[b].second == lines[0].second, turns[b] == turns[0]) << "bend " << b;
    }
  }
}

TEST(FlatPattern, LaysAFlatBlankOutAsItselfWithItsHole) {
  // The drill runs from z = -1 to z = 3, past both faces of the 2 mm blank.
  const TopoDS_Shape drill =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 20, -1), gp_Dir(0, 0, 1)), 5, 4).Shape();
  const Solid blank = wrapped(BRepAlgoAPI_Cut(box_shape(100, 50, 2), drill).Shape());
  KernelError error;
  const FlatPattern pattern = flat_pattern(blank, kK, kStock, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(pattern.pieces, 1u);
  EXPECT_TRUE(pattern.bend_lines.empty());
  EXPECT_EQ(pattern.unreached_walls, 0u);
  const bool along_x = pattern.width > pattern.height;
  EXPECT_NEAR(along_x ? pattern.width : pattern.height, 100.0, 1e-6);
  EXPECT_NEAR(along_x ? pattern.height : pattern.width, 50.0, 1e-6);
  EXPECT_EQ(pattern.boundary.size(), 4u);
  ASSERT_EQ(pattern.holes.size(), 1u);
  ASSERT_EQ(pattern.holes[0].size(), 1u);
  const Curve2d& hole = pattern.holes[0][0];
  EXPECT_EQ(hole.kind, Curve2dKind::circle);
  EXPECT_NEAR(hole.radius, 5.0, 1e-9);
  const double long_way = along_x ? hole.center.x : hole.center.y;
  const double short_way = along_x ? hole.center.y : hole.center.x;
  // The blank may be laid out turned or mirrored, so the distance is taken to the nearer end: a
  // centre at 70 of 100 counts as 30.
  EXPECT_NEAR(std::min(long_way, 100.0 - long_way), 30.0, 1e-6);
  EXPECT_NEAR(std::min(short_way, 50.0 - short_way), 20.0, 1e-6);
  const Vec2 low = outline_minimum(pattern);
  EXPECT_NEAR(low.x, 0.0, 1e-9);
  EXPECT_NEAR(low.y, 0.0, 1e-9);
  KernelError face_error;
  // The viewing face must be the top or the bottom, whose normals lie along z, and not one of the
  // narrow sides.
  EXPECT_NEAR(std::abs(face_at(blank.shape, pattern.viewing_face, face_error).normal.z), 1.0, 1e-12);
}

// Holes through the walls on either side of a bend come back as holes of the one blank, whichever
// way round their circles run in the part.
TEST(FlatPattern, CarriesHolesAcrossABend) {
  // The strip's first flat lies along x between z = -1 and 1. The bend then turns up into a wall
  // between x = 21 and 23 whose flat part starts at z = 2, which is why drilling at z = 12 and 22
  // gives 10 and 20 along that wall.
  TopoDS_Shape part = strip_prism({20, 30}, {1}, kInside, kStock, 10);
  // Drilled from either side of each wall, so that the circles' axes point both ways.
  for (const gp_Ax2& axis : {gp_Ax2(gp_Pnt(6, 5, -5), gp_Dir(0, 0, 1)),
                             gp_Ax2(gp_Pnt(14, 5, 5), gp_Dir(0, 0, -1)),
                             gp_Ax2(gp_Pnt(30, 5, 12), gp_Dir(-1, 0, 0)),
                             gp_Ax2(gp_Pnt(15, 5, 22), gp_Dir(1, 0, 0))}) {
    part = BRepAlgoAPI_Cut(part, BRepPrimAPI_MakeCylinder(axis, 2, 20).Shape()).Shape();
  }
  KernelError error;
  const FlatPattern pattern = flat_pattern(wrapped(part), kK, kStock, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(pattern.pieces, 1u);
  EXPECT_EQ(pattern.boundary.size(), 4u);
  ASSERT_EQ(pattern.holes.size(), 4u);
  std::vector<double> along;
  for (const std::vector<Curve2d>& hole : pattern.holes) {
    ASSERT_EQ(hole.size(), 1u);
    EXPECT_EQ(hole[0].kind, Curve2dKind::circle);
    EXPECT_NEAR(hole[0].radius, 2.0, 1e-9);
    along.push_back(pattern.width > pattern.height ? hole[0].center.x : hole[0].center.y);
  }
  std::sort(along.begin(), along.end());
  // 6 and 14 from the short wall's end; 10 and 20 up the long wall from its tangent line.
  const double length = 50 + test::right_angle_allowance(kK, kInside, kStock);
  // The blank is 52.953 long, so the wall's holes fall at 32.953 and 42.953 from the short wall's
  // end.
  std::vector<double> want{6, 14, length - 20, length - 10};
  // Laid out from the other end, the first hole is at 10 instead of 6. The expected positions are
  // then mirrored to 10, 20, 38.953 and 46.953 and sorted again, as mirroring reverses their
  // order.
  if (std::abs(along[0] - want[0]) > 1e-6) {
    for (double& at : want) at = length - at;
    std::sort(want.begin(), want.end());
  }
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(along[k], want[k], 1e-6) << k;
}

// Sharp corners leave the sides joined to the floor without a bend: only the floor lays out.
TEST(FlatPattern, TrayWithSharpCornersLaysOutOnlyItsFloor) {
  // The cavity starts at (2, 2, 2) and rises to z = 22, past the rim at 20. That leaves the tray
  // open at the top with a floor and four sides, all 2 thick.
  const Solid tray = wrapped(
      BRepAlgoAPI_Cut(box_shape(60, 40, 20), box_shape(56, 36, 20, gp_Pnt(2, 2, 2))).Shape());
  KernelError error;
  const FlatPattern pattern = flat_pattern(tray, kK, kStock, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(pattern.unreached_walls, 4u);
  EXPECT_EQ(pattern.pieces, 1u);
  EXPECT_NEAR(std::max(pattern.width, pattern.height), 60.0, 1e-6);
  EXPECT_NEAR(std::min(pattern.width, pattern.height), 40.0, 1e-6);
  // Floor to side and side to side, inside and out; the rim along the top belongs to no wall.
  EXPECT_EQ(pattern.joined_edges.size(), 16u);
  // The sixteen are four edges around the floor and four upright corners, counted once outside and
  // once inside. The eight rim edges lie at z = 20 and are the ones this check excludes; an
  // upright corner has its middle at about half height.
  for (const std::uint64_t edge : pattern.joined_edges) {
    KernelError edge_error;
    EXPECT_LT(measure_edge(tray.shape, edge, edge_error).centroid.z, 20.0 - 1e-6) << edge;
  }
}

TEST(FlatPattern, RefusesWhatHasNothingFlatToLayOut) {
  struct Case {
    const char* name;
    Solid body;
    std::string_view key;
    KernelError::Kind kind;
  };
  const Case cases[] = {
      {"no shape", Solid{}, "kernel.body_no_solid_nothing_lay_out", KernelError::Kind::failed},
      {"sphere", wrapped(test::sphere_shape(10)), "kernel.body_no_flat_face_nothing_lay",
       KernelError::Kind::invalid_argument},
  };
  for (const Case& c : cases) {
    KernelError error;
    // A refusal must return a default pattern, with nothing of a partial layout left in it. The
    // two cases also differ in kind: no body at all is a failure, a body without a flat face is an
    // invalid argument.
    EXPECT_EQ(flat_pattern(c.body, kK, kStock, error), FlatPattern{}) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
  }
}

// The faces of one wall pair across the wall's thickness when they border a common face; faces
// that border none pair only when one lies over the other.
TEST(WallPairing, PairsFacesAcrossTheWall) {
  const Solid plate = wrapped(box_shape(10, 10, 2));
  const Solid tray = wrapped(
      BRepAlgoAPI_Cut(box_shape(60, 40, 20), box_shape(56, 36, 20, gp_Pnt(2, 2, 2))).Shape());
  const std::uint64_t top = test::face_near(plate, {5, 5, 2});
  const std::uint64_t bottom = test::face_near(plate, {5, 5, 0});
  const std::uint64_t floor = test::face_near(tray, {30, 20, 2});
  const std::uint64_t underside = test::face_near(tray, {30, 20, 0});
  struct Case {
    const char* name;
    const Solid* body;
    std::uint64_t from;
    double thickness;
    std::uint64_t bordering;  // opposite_wall_face's answer
    std::uint64_t overlapping;  // opposite_wall_face_by_overlap's
  };
  // The plate's top and bottom both border its four sides, so either search finds the partner. At
  // 2.1 the faces, 2.0 apart, miss the thickness by far more than the 1e-6 tolerance. The tray's
  // floor borders the inner sides and its underside the outer ones; they share no neighbour, and
  // only the overlap search pairs them.
  const Case cases[] = {
      {"top of a plate", &plate, top, 2.0, bottom, bottom},
      {"its bottom", &plate, bottom, 2.0, top, top},
      {"a thicker wall", &plate, top, 2.1, kNoFace, kNoFace},
      {"a tray's floor", &tray, floor, 2.0, kNoFace, underside},
  };
  for (const Case& c : cases) {
    // The survey, the neighbours and the wall list are all built from this one vector, so a face
    // index means the same face in each of them.
    const std::vector<TopoDS_Face> faces = c.body->shape.impl()->faces.to_vector();
    const std::vector<FaceSurvey> survey = survey_faces(faces);
    TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
    TopExp::MapShapesAndAncestors(occt_shape(c.body->shape), TopAbs_EDGE, TopAbs_FACE, edge_faces);
    const FaceNeighbours neighbours = face_neighbours(edge_faces, faces);
    // Marks each face as belonging to no wall yet, so no earlier pairing takes part in the overlap
    // search.
    const std::vector<std::uint64_t> no_walls(faces.size(), kNoWall);
    EXPECT_EQ(opposite_wall_face(survey, 1e-6, neighbours, c.from, c.thickness), c.bordering) << c.name;
    EXPECT_EQ(opposite_wall_face_by_overlap(survey, no_walls, c.thickness, 1e-6, neighbours, faces, c.from),
              c.overlapping)
        << c.name;
  }
}

// A plate at z = 0 whose material lies towards -x, and a bend along y above its edge at x = 0.
TEST(BendLineOnBlank, DrawsTheBendFromThePlateItHangsFrom) {
  // The face's centroid at x = -10 tells which side of the bend the plate is on, and the line's
  // expected normal, +x, points away from it.
  FaceSurvey plate_face;
  plate_face.planar = true;
  plate_face.plane = gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  plate_face.normal = gp_Dir(0, 0, 1);
  plate_face.centroid = gp_Pnt(-10, 5, 0);
  const std::vector<FaceSurvey> survey{plate_face};
  // The axis passes 1 above the plate, which equals the bend radius, so the bend touches the plate
  // directly below its axis, along x = 0.
  SheetBend bend;
  bend.radius = 1;
  bend.thickness = 2;
  bend.angle = std::numbers::pi / 2;
  bend.axis_point = {0, 5, 1};
  bend.axis_direction = {0, 1, 0};
  WallPlacement laid;
  laid.origin = gp_Pnt(0, 0, 0);
  laid.x_dir = gp_Dir(1, 0, 0);
  laid.y_dir = gp_Dir(0, 1, 0);
  laid.placed = true;
  WallPlacement turned = laid;
  // `turn` holds the cosine and sine of a rotation, here a quarter turn that sends (x, y) to (-y,
  // x), and `offset` is added afterwards. The point (0, 5) becomes (-5, 0) and then (-2, 4).
  // Directions are turned but not moved, so (0, 1) becomes (-1, 0).
  turned.turn = {0, 1};
  turned.offset = {3, 4};
  // An axis along the plate's normal does not lie along the plate, so there is no bend line to
  // draw.
  SheetBend upright = bend;
  upright.axis_direction = {0, 0, 1};
  struct Case {
    const char* name;
    const SheetBend* bend;
    const WallPlacement* plate;
    bool ok;
    Vec2 point, direction, normal;
  };
  const Case cases[] = {
      {"plate in place", &bend, &laid, true, {0, 5}, {0, 1}, {1, 0}},
      {"plate turned and moved", &bend, &turned, true, {-2, 4}, {-1, 0}, {0, 1}},
      {"axis square to the plate", &upright, &laid, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const BendInFlat line = bend_line_on_blank(survey, 0.5, *c.bend, *c.plate);
    ASSERT_EQ(line.ok, c.ok) << c.name;
    if (!c.ok) continue;
    // (pi / 2) * (1 + 0.5 * 2) = pi, with the factor 0.5 passed in above.
    EXPECT_NEAR(line.allowance, std::numbers::pi, 1e-12) << c.name;
    for (const auto& [got, want] : {std::pair{line.point, c.point}, std::pair{line.direction, c.direction},
                                    std::pair{line.normal, c.normal}}) {
      EXPECT_NEAR(got.x, want.x, 1e-12) << c.name;
      EXPECT_NEAR(got.y, want.y, 1e-12) << c.name;
    }
  }
}

TEST(FlangeSeat, ReadsWhetherAnEdgeSeatsAFlange) {
  const Solid blank = wrapped(box_shape(100, 50, 2));
  const TopoDS_Shape drill =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 20, -1), gp_Dir(0, 0, 1)), 5, 4).Shape();
  const Solid drilled = wrapped(BRepAlgoAPI_Cut(box_shape(100, 50, 2), drill).Shape());
  const Solid sheet = wrapped(test::sheet_shape(10));
  const Solid bracket = wrapped(strip_prism({20, 30}, {1}, kInside, kStock, 10));
  // A 10 x 10 square with one corner cut off at 45 degrees, made 3 thick. The side and the bevel
  // meet at 135 degrees along the upright edge whose middle is (10, 5, 1.5).
  const Solid bevelled = wrapped(
      BRepPrimAPI_MakePrism(
          BRepBuilderAPI_MakeFace(test::closed_polygon(
                                      {gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 5, 0),
                                       gp_Pnt(5, 10, 0), gp_Pnt(0, 10, 0)}))
              .Face(),
          gp_Vec(0, 0, 3))
          .Shape());
  struct Case {
    const char* name;
    const Solid* body;
    Vec3 edge_at;
    FlangeSeat::Status status;
  };
  // Each row reaches a different status. The rim of the hole is looked up by the circle's centre,
  // which is the middle of that edge although it does not lie on it.
  const Case cases[] = {
      {"blank's long edge", &blank, {50, 0, 2}, FlangeSeat::Status::seated},
      {"hole's rim", &drilled, {30, 20, 2}, FlangeSeat::Status::not_straight},
      {"sheet's free edge", &sheet, {5, 0, 0}, FlangeSeat::Status::not_two_faces},
      {"where a bend meets a flat", &bracket, {20, 5, 1}, FlangeSeat::Status::not_flat},
      {"bevelled corner", &bevelled, {10, 5, 1.5}, FlangeSeat::Status::not_square},
  };
  for (const Case& c : cases) {
    KernelError error;
    const FlangeSeat seat = flange_seat(*c.body, test::edge_near(*c.body, c.edge_at), error);
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    EXPECT_EQ(seat.status, c.status) << c.name;
    // A curved edge gives nothing beyond its status, while the other refusals still report the
    // edge's length.
    if (c.status == FlangeSeat::Status::not_straight) {
      EXPECT_EQ(seat, FlangeSeat{}) << c.name;
    } else {
      EXPECT_GT(seat.length, 0.0) << c.name;
    }
  }
  KernelError error;
  // The seated edge read in full: the width is the blank's thickness, the rim normal points out of
  // the side at y = 0 and the wall normal out of the top. The direction may run either way along
  // x, hence the absolute value.
  const FlangeSeat seat = flange_seat(blank, test::edge_near(blank, {50, 0, 2}), error);
  EXPECT_NEAR(seat.width, 2.0, 1e-6);
  EXPECT_NEAR(seat.length, 100.0, 1e-9);
  EXPECT_NEAR(std::abs(seat.direction.x), 1.0, 1e-12);
  test::expect_near_point(seat.rim_normal, {0, -1, 0}, 1e-12);
  test::expect_near_point(seat.wall_normal, {0, 0, 1}, 1e-12);
}

TEST(FlangeSeat, RefusesAnEdgeTheBodyDoesNotHave) {
  // A lone edge makes a body with exactly one edge, so index 1 is the first out of range and the
  // message has to use the singular.
  const Solid one_edge = wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge());
  KernelError missing;
  EXPECT_EQ(flange_seat(one_edge, 1, missing), FlangeSeat{});
  EXPECT_EQ(missing.key, "kernel.body_only_edges_no_edge_index");
  EXPECT_EQ(missing.message, "that body has only 1 edge, so there is no edge at index 1");
  KernelError empty;
  EXPECT_EQ(flange_seat(Solid{}, 0, empty), FlangeSeat{});
  EXPECT_EQ(empty.key, "kernel.body_no_solid_no_edges_fold");
}

// The face of the part with this outward normal.
std::uint64_t face_facing(const Solid& part, const Vec3& normal) {
  // Takes the first match in face order, and asks `has_normal` before reading the normal. With no
  // match it records a test failure and returns 0, so the caller carries on but the test still
  // fails.
  for (std::uint64_t f = 0; f < part.shape.face_count(); ++f) {
    KernelError error;
    const Face face = face_at(part.shape, f, error);
    if (face.has_normal && test::near_point(face.normal, normal)) return f;
  }
  ADD_FAILURE() << "no face facing that way";
  return 0;
}

TEST(FlangeEnd, ReadsTheSectionAtAFlangesEnd) {
  // Rim at x = 0, a bend of inside radius 1 up to flats at x = 1 (inner) and x = 3 (outer).
  const Solid flange = wrapped(strip_prism({0, 30}, {1}, kInside, kStock, 10));
  KernelError error;
  // The bend's axis is at x = 0, z = 2, so the wall's inner face stands at x = 1 and the outer at
  // 1 + 2 = 3. The 30 mm flat runs from z = 2, where the bend ends, to z = 32 at the free edge.
  const FlangeEnd end = flange_end(flange, face_facing(flange, {0, -1, 0}), error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(end.status, FlangeEnd::Status::found);
  test::expect_near_point(end.normal, {0, -1, 0}, 1e-12);
  test::expect_near_point(end.inner_bend, {1, 0, 2}, 1e-9);
  test::expect_near_point(end.inner_free, {1, 0, 32}, 1e-9);
  test::expect_near_point(end.outer_bend, {3, 0, 2}, 1e-9);
  test::expect_near_point(end.outer_free, {3, 0, 32}, 1e-9);

  const Solid blank = wrapped(box_shape(100, 50, 2));
  const Solid two_bends = wrapped(strip_prism({0, 30, 5}, {1, 1}, kInside, kStock, 10));
  struct Case {
    const char* name;
    const Solid* body;
    std::uint64_t face;
    FlangeEnd::Status status;
    Vec3 normal;
  };
  // A plain end and a section crossing two bends are both flat, so their normals are still
  // reported even though they are no flange's section. The bend's cylinder is not flat and leaves
  // the normal at its default.
  const Case cases[] = {
      {"unbent blank's end", &blank, face_facing(blank, {-1, 0, 0}), FlangeEnd::Status::not_section,
       {-1, 0, 0}},
      {"section of two bends", &two_bends, face_facing(two_bends, {0, -1, 0}),
       FlangeEnd::Status::not_section, {0, -1, 0}},
      {"bend's cylinder", &flange, test::cylinder_face(flange, 1.0), FlangeEnd::Status::not_flat, {}},
  };
  for (const Case& c : cases) {
    KernelError case_error;
    const FlangeEnd read = flange_end(*c.body, c.face, case_error);
    EXPECT_FALSE(case_error.reports_failure()) << c.name;
    EXPECT_EQ(read.status, c.status) << c.name;
    test::expect_near_point(read.normal, c.normal, 1e-12);
    EXPECT_EQ(read.inner_bend, Vec3{}) << c.name;
  }
  KernelError missing;
  // The face count is the first index out of range, and the refusal returns a default result.
  EXPECT_EQ(flange_end(blank, blank.shape.face_count(), missing), FlangeEnd{});
  EXPECT_EQ(missing.key, "kernel.body_only_faces_no_face_index");
  KernelError empty;
  EXPECT_EQ(flange_end(Solid{}, 0, empty), FlangeEnd{});
  EXPECT_EQ(empty.key, "kernel.body_no_solid_no_faces_carry");
}

}  // namespace
}  // namespace kelvo::kernel
