/*
 * Checks two things worked out from a shape: its cached size, and the cylindrical walls among its
 * faces together with how their ends open. The size tests reach into Shape::Impl and overwrite a
 * slot to tell a cached answer from a fresh one. The cylinder tests cut and fuse Open CASCADE
 * primitives, then read the list from find_cylindrical_faces by face number, as it holds one entry
 * per face of the body. The same numbers are what wall_ends takes, so the body must be the same in
 * both calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

#include "kernel/cylindrical_faces.hpp"
#include "shape/shape_impl.hpp"
#include "shape/size_measure.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::face_near;
using test::near_point;
using test::sheet_shape;
using test::wrapped;

TEST(EnsureSizeMeasure, FillsTheSlotOfTheShapesOwnKindOnce) {
  // The slot follows the dimension measured: 1 for length, 2 for area, 3 for volume. The sheet is
  // 3 x 3, hence 9.
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    int slot;
    double value;
  };
  const Case cases[] = {
      {"a solid by volume", box_shape(1, 2, 3), 3, 6},
      {"a sheet by area", sheet_shape(3), 2, 9},
      {"a wire by length", BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 4, 0)).Edge(), 1, 4},
  };
  for (const Case& c : cases) {
    const Solid solid = wrapped(c.shape);
    Shape::Impl& impl = *solid.shape.impl();
    ensure_size_measure(solid.shape);
    for (int slot = 1; slot <= 3; ++slot)
      EXPECT_EQ(impl.measures[slot].held, slot == c.slot) << c.name;
    EXPECT_NEAR(impl.measures[c.slot].value, c.value, 1e-9) << c.name;
    // A second request reads the slot instead of measuring again.
    impl.measures[c.slot].value = -1;
    ensure_size_measure(solid.shape);
    EXPECT_EQ(impl.measures[c.slot].value, -1) << c.name;
    // No real size is -1, so getting it back shows that Solid::measure reads the same slot instead
    // of measuring the shape.
    EXPECT_EQ(solid.measure(measure_kind_of(solid.shape.solidity())), -1) << c.name;
  }
}

TEST(EnsureSizeMeasure, LeavesARecordWhoseCacheIsOffUntouched) {
  const Solid solid = wrapped(box_shape(1, 2, 3));
  // With the cache off a measurement must still give the right 6, yet leave slot 3 unfilled.
  solid.shape.impl()->measures_off = true;
  ensure_size_measure(solid.shape);
  EXPECT_NEAR(solid.measure(measure_kind_of(Solidity::solid)), 6, 1e-9);
  EXPECT_FALSE(solid.shape.impl()->measures[3].held);
  // An empty shape has to be accepted quietly, and an empty solid measures zero.
  ensure_size_measure(Shape{});
  EXPECT_EQ(Solid{}.measure(measure_kind_of(Solidity::solid)), 0.0);
}

TEST(FindCylindricalFaces, ListsWholeBoresAndBossesOnly) {
  // A 20 x 20 x 5 plate with a through hole of radius 3 and a boss of radius 2 standing on it.
  const TopoDS_Shape hole =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 3, 7).Shape();
  const TopoDS_Shape boss =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(14, 14, 5), gp_Dir(0, 0, 1)), 2, 4).Shape();
  const TopoDS_Shape drilled = BRepAlgoAPI_Cut(box_shape(20, 20, 5), hole).Shape();
  const Solid plate = wrapped(BRepAlgoAPI_Fuse(drilled, boss).Shape());
  const std::vector<CylindricalFace> faces = find_cylindrical_faces(plate.shape);
  // Flat faces have entries too, with present false; that is what allows indexing by face number
  // below.
  ASSERT_EQ(faces.size(), plate.shape.face_count());

  const CylindricalFace& bore = faces[face_near(plate, {5, 5, 2.5})];
  ASSERT_TRUE(bore.present);
  EXPECT_TRUE(bore.bore);
  EXPECT_NEAR(bore.diameter, 6, 1e-9);
  // Only the distance between the ends is fixed for the bore, because its axis may run up or down.
  // For the boss the start and end are pinned as well.
  EXPECT_NEAR(std::fabs(bore.axis_end[2] - bore.axis_start[2]), 5, 1e-9);
  EXPECT_NEAR(bore.axis_start[0], 5, 1e-9);

  const CylindricalFace& outside = faces[face_near(plate, {14, 14, 7})];
  ASSERT_TRUE(outside.present);
  EXPECT_FALSE(outside.bore);
  EXPECT_NEAR(outside.diameter, 4, 1e-9);
  EXPECT_TRUE(near_point(outside.axis_start, {14, 14, 5}));
  EXPECT_TRUE(near_point(outside.axis_end, {14, 14, 9}));

  std::size_t present = 0;
  for (const CylindricalFace& face : faces) present += face.present ? 1 : 0;
  EXPECT_EQ(present, 2u);
}

TEST(FindCylindricalFaces, ReadsAPartialTurnAsAPieceOfAWall) {
  // The last argument is the angle, half a turn, so the curved face does not close on itself and
  // may not be listed as a whole cylinder.
  const Solid half = wrapped(BRepPrimAPI_MakeCylinder(2, 5, 3.141592653589793).Shape());
  int pieces = 0;
  for (const CylindricalFace& face : find_cylindrical_faces(half.shape)) {
    EXPECT_FALSE(face.present);
    // The flat faces are neither present nor a piece; the count after the loop shows that just the
    // curved one is.
    if (!face.piece) continue;
    ++pieces;
    EXPECT_EQ(face.diameter, 4.0);
    EXPECT_FALSE(face.bore);
  }
  EXPECT_EQ(pieces, 1);
  EXPECT_TRUE(find_cylindrical_faces(Shape{}).empty());
}

// How each whole bore of a plate ends, lowest end first: a plate drilled down from its top face
// (z = 10) at (10, 10) with a radius 2 hole, cut as each case says.
TEST(WallEnds, ABoreOpensWhereTheFacesAtItsEndLeadOutOfTheMaterial) {
  using End = WallEnd;
  const auto drill = [](double from, double to) {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, from), gp_Dir(0, 0, 1)), 2, to - from).Shape();
  };
  const auto cut = [](TopoDS_Shape body, const TopoDS_Shape& tool) { return BRepAlgoAPI_Cut(body, tool).Shape(); };
  const TopoDS_Shape plate = box_shape(20, 20, 10);
  // A 118 degree drill point below a shank ending at z = 4.
  const TopoDS_Shape point =
      BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(10, 10, 4), gp_Dir(0, 0, -1)), 2, 0, 2 / std::tan(59 * M_PI / 180)).Shape();
  // Radius 3 round z = 3 reaches up to z = 6, so this cross hole swallows the blind floor at z = 4
  // and the bore ends in open space.
  const TopoDS_Shape across = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 10, 3), gp_Dir(1, 0, 0)), 3, 22).Shape();
  struct Case {
    const char* what;
    TopoDS_Shape body;
    End bottom;
    End top;
  };
  const std::vector<Case> cases = {
      {"through", cut(plate, drill(-1, 11)), End::open, End::open},
      {"through, exactly the plate's height", cut(plate, drill(0, 10)), End::open, End::open},
      {"blind, flat floor", cut(plate, drill(4, 11)), End::closed, End::open},
      {"blind, drill point", cut(cut(plate, drill(4, 11)), point), End::closed, End::open},
      {"into a cross hole below", cut(cut(plate, drill(4, 11)), across), End::open, End::open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Solid body = wrapped(c.body);
    const std::vector<CylindricalFace> faces = find_cylindrical_faces(body.shape);
    std::vector<std::uint64_t> bores;
    for (std::uint64_t i = 0; i < faces.size(); ++i) {
      // The diameter keeps the cross hole, 6 wide, out of the list. There may be more than one
      // wall left if the bore came out in several faces.
      if (faces[i].present && faces[i].bore && std::abs(faces[i].diameter - 4) < 1e-6) bores.push_back(i);
    }
    ASSERT_FALSE(bores.empty());
    // Of the hole's walls, the lowest end of the lowest and the highest end of the highest.
    const std::vector<WallEnds> ends = wall_ends(body.shape, bores);
    double low = 1e9, high = -1e9;
    End bottom = End::unknown, top = End::unknown;
    for (std::size_t k = 0; k < bores.size(); ++k) {
      const CylindricalFace& face = faces[bores[k]];
      // Start and end follow the axis, which may point down; this turns them into bottom and top
      // before comparing.
      const bool upward = face.axis_end[2] > face.axis_start[2];
      const double lowest = std::min(face.axis_start[2], face.axis_end[2]);
      const double highest = std::max(face.axis_start[2], face.axis_end[2]);
      if (lowest < low) low = lowest, bottom = upward ? ends[k].start : ends[k].end;
      if (highest > high) high = highest, top = upward ? ends[k].end : ends[k].start;
    }
    EXPECT_EQ(bottom, c.bottom);
    EXPECT_EQ(top, c.top);
  }
  const Solid plain = wrapped(plate);
  // The answer has one entry per number asked for, left at its default where the face is flat or
  // does not exist.
  EXPECT_EQ(wall_ends(plain.shape, {0, 99}), (std::vector<WallEnds>{{}, {}})) << "a flat face, and none";
  EXPECT_EQ(wall_ends(Shape{}, {0}).size(), 1u);
}

}  // namespace
}  // namespace kelvo::kernel
