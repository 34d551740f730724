#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>

#include "naming/face_keys.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::face_near;
using test::wrapped;

constexpr double kQuarterTurn = 1.5707963267948966;

const TopoDS_Face& face_of(const Solid& solid, std::uint64_t index) {
  return solid.shape.impl()->faces.at(index);
}

// A square face parallel to XY at height z.
TopoDS_Face level_face(double z) {
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face();
}

TEST(PrismFaceKey, CapsByNearnessToTheEndsOfTheTravel) {
  // A box swept from z = 0 to z = 10.
  const Solid box = wrapped(box_shape(10, 10, 10));
  const gp_Pnt start(0, 0, 0);
  const gp_Dir up(0, 0, 1);
  EXPECT_EQ(prism_face_key(face_of(box, face_near(box, {5, 5, 10})), start, up, 10).role, 1);
  EXPECT_EQ(prism_face_key(face_of(box, face_near(box, {5, 5, 0})), start, up, 10).role, 0);
  EXPECT_EQ(prism_face_key(face_of(box, face_near(box, {0, 5, 5})), start, up, 10).role, 2);
  // Halfway is a tie, which counts as near; the opposite direction finds the same caps reversed.
  EXPECT_EQ(prism_face_key(level_face(5), start, up, 10).role, 0);
  EXPECT_EQ(prism_face_key(level_face(10), gp_Pnt(0, 0, 10), gp_Dir(0, 0, -1), 10).role, 0);

  const FaceKey top = prism_face_key(level_face(10), start, up, 10);
  EXPECT_EQ(top.z, order_key_units(10));
  EXPECT_EQ(top.y, order_key_units(5));
  EXPECT_EQ(top.area, order_key_units(100));
  // A curved face is never a cap.
  const Solid cylinder = wrapped(BRepPrimAPI_MakeCylinder(2, 10).Shape());
  EXPECT_EQ(prism_face_key(face_of(cylinder, 2), start, up, 10).role, 2);
}

TEST(RevolveFaceKey, CapsByAngularNearnessToTheStartOrEnd) {
  // A square in the XZ plane swept a quarter turn about Z, from angle 0 to pi/2.
  const TopoDS_Face profile =
      BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, -1, 0), gp_Dir(1, 0, 0))), 2,
                              4, 0, 2)
          .Face();
  const Solid swept = wrapped(
      BRepPrimAPI_MakeRevol(profile, gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), kQuarterTurn).Shape());
  const AxisFrame frame{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  int starts = 0, ends = 0, others = 0;
  for (std::uint64_t i = 0; i < swept.shape.face_count(); ++i) {
    const FaceKey key = revolve_face_key(face_of(swept, i), frame, 0.0, 0.0, kQuarterTurn);
    (key.role == 0 ? starts : key.role == 1 ? ends : others) += 1;
    if (key.role == 1) {
      EXPECT_GT(key.y, order_key_units(2.0));  // the end cap lies along +Y
    }
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(others, 4);
}

TEST(CapFaceKey, FindsCapsByPlaneOrByShape) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const TopoDS_Face& bottom = face_of(box, face_near(box, {5, 5, 0}));
  const TopoDS_Face& top = face_of(box, face_near(box, {5, 5, 10}));
  const TopoDS_Face& side = face_of(box, face_near(box, {5, 0, 5}));
  CapFaces by_plane;
  by_plane.by_plane = true;
  by_plane.start_plane = gp_Pln(gp_Pnt(3, 3, 0), gp_Dir(0, 0, -1));
  by_plane.end_plane = gp_Pln(gp_Pnt(0, 0, 10), gp_Dir(0, 0, 1));
  EXPECT_EQ(cap_face_key(bottom, by_plane).role, 0);
  EXPECT_EQ(cap_face_key(top, by_plane).role, 1);
  EXPECT_EQ(cap_face_key(side, by_plane).role, 2);
  EXPECT_EQ(plane_cap_face_key(top, false, by_plane.start_plane, by_plane.end_plane).role, 2);

  CapFaces by_shape;
  by_shape.last_cap = top;
  EXPECT_EQ(cap_face_key(top, by_shape).role, 1);
  EXPECT_EQ(cap_face_key(bottom, by_shape).role, 2);  // a null first cap matches nothing
  by_shape.first_cap = bottom;
  EXPECT_EQ(cap_face_key(bottom, by_shape).role, 0);
}

}  // namespace
}  // namespace kelvo::kernel
