/*
 * Checks how the loops of a region become a flat OCCT face, and the helpers around that step. A
 * region carries a plane frame, an outer loop and holes; its loops are turned into wires, and the
 * wires into a face that comes back with a point and a normal of its plane. Areas are compared
 * with their sign, so the direction of a wire counts as much as its shape. The last test goes
 * further and compares the serialised face with one built by the library's own face maker.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepLib.hxx>
#include <BinTools.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "curves/boundary_wire.hpp"
#include "region/region_face.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::circle_curve;
using test::kNaN;
using test::kWorld;
using test::line_curve;
using test::rectangle_loop;
using test::region_on;

// The sign follows the way the wires run: a face whose outer wire runs backwards measures
// negative, so comparing with a positive area checks direction and size together.
double signed_area(const TopoDS_Face& face) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(face, properties);
  return properties.Mass();
}

TEST(RegionFace, FaceLiesOnThePlaneMovedAlongTheUnitNormal) {
  PlaneFrame frame = kWorld;
  frame.origin = {1, 2, 3};
  // A length of 2 shows whether the offset follows the unit normal: 5 along it takes z from 3 to
  // 8, whereas the raw vector would take it to 13.
  frame.normal = {0, 0, 2};
  KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  const TopoDS_Face face =
      make_region_face(region_on(frame, rectangle_loop(0, 0, 4, 3)), 5.0, point, normal, error, nullptr);
  ASSERT_FALSE(face.IsNull()) << error.message;
  EXPECT_TRUE(normal.IsEqual(gp_Dir(0, 0, 1), 1e-15));
  EXPECT_LT(point.Distance(gp_Pnt(1, 2, 8)), 1e-12);
  EXPECT_NEAR(signed_area(face), 12.0, 1e-9);
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(face, properties);
  // The 4 by 3 rectangle starts at the frame's origin (1, 2), so its centre is (1 + 2, 2 + 1.5) at
  // height 8.
  EXPECT_LT(properties.CentreOfMass().Distance(gp_Pnt(3, 3.5, 8)), 1e-9);
}

TEST(RegionFace, HolesAreCutOutAndRunOppositeTheOuterWire) {
  const Region region =
      region_on(kWorld, rectangle_loop(0, 0, 10, 10), {rectangle_loop(2, 2, 2, 2), {circle_curve(7, 7, 1)}});
  KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  std::vector<TopoDS_Shape> edges;
  const TopoDS_Face face = make_region_face(region, 0.0, point, normal, error, &edges);
  ASSERT_FALSE(face.IsNull()) << error.message;
  // Four edges for the outer square, four for the square hole and one for the circle.
  EXPECT_EQ(edges.size(), 9u);
  EXPECT_NEAR(signed_area(face), 100.0 - 4.0 - 3.141592653589793, 1e-6);
  int wires = 0;
  for (TopExp_Explorer explorer(face, TopAbs_WIRE); explorer.More(); explorer.Next()) ++wires;
  EXPECT_EQ(wires, 3);

  // The same region taken only as far as its wires must give the same nine edges.
  RegionWires loops;
  KernelError wire_error;
  ASSERT_TRUE(region_wires(region, loops, wire_error)) << wire_error.message;
  EXPECT_EQ(loops.edges.size(), 9u);
  // The edges sit in one flat list, and only the holes' starts are recorded, as the outer loop
  // begins at 0. The square hole takes 4 to 7 and the circle 8.
  EXPECT_THAT(loops.loop_starts, ElementsAre(4, 8));
  EXPECT_EQ(loops.holes.size(), 2u);
  EXPECT_TRUE(loops.normal.IsEqual(gp_Dir(0, 0, 1), 1e-15));
}

TEST(RegionFace, BoundaryAndFrameRefusalsStand) {
  KernelError gap;
  gp_Pnt point;
  gp_Dir normal;
  // The first line ends at (1, 0) and the second begins at (2, 0), so the boundary has a gap of 1.
  EXPECT_TRUE(make_region_face(region_on(kWorld, {line_curve(0, 0, 1, 0), line_curve(2, 0, 2, 1)}),
                               0.0, point, normal, gap, nullptr)
                  .IsNull());
  EXPECT_EQ(gap.key, "kernel.boundary_not_join_up_curve_not");

  PlaneFrame broken = kWorld;
  // One bad number in the origin is enough for a refusal, although the axes and the loop are in
  // order.
  broken.origin.z = kNaN;
  KernelError not_finite;
  EXPECT_TRUE(make_region_face(region_on(broken, rectangle_loop(0, 0, 1, 1)), 0.0, point, normal,
                               not_finite, nullptr)
                  .IsNull());
  EXPECT_EQ(not_finite.key, "kernel.region_plane_needs_finite_frame");
  EXPECT_EQ(not_finite.kind, KernelError::Kind::invalid_argument);
  RegionWires wires;
  KernelError wires_error;
  // Asking for the wires alone meets the same refusal, so neither way in gets past the frame
  // check.
  EXPECT_FALSE(region_wires(region_on(broken, rectangle_loop(0, 0, 1, 1)), wires, wires_error));
  EXPECT_EQ(wires_error.key, "kernel.region_plane_needs_finite_frame");
}

TEST(RegionFace, WireLaidOnASurfaceComesBackAsTheFaceRunsIt) {
  RegionWires loops;
  KernelError error;
  ASSERT_TRUE(region_wires(region_on(kWorld, rectangle_loop(0, 0, 2, 2)), loops, error));
  // A default gp_Ax3 is the world XY plane facing +Z, so a counter-clockwise wire encloses a
  // positive area on it.
  const Handle(Geom_Surface) plane = new Geom_Plane(gp_Ax3());
  // Given clockwise, the wire comes back counter-clockwise: the way round its face runs.
  const TopoDS_Wire laid = make_face_on_surface(TopoDS::Wire(loops.outer.Reversed()), plane);
  EXPECT_EQ(laid.Orientation(), TopAbs_FORWARD);
  // Standard_False turns off the library's own check of which side is inside. With it on, a
  // backwards wire would be turned round on the way in, and the area would be 4 whichever way the
  // wire ran.
  EXPECT_NEAR(signed_area(BRepBuilderAPI_MakeFace(plane, laid, Standard_False).Face()), 4.0, 1e-9);
}

TEST(RegionFace, LineOnLinesNeedsBothEndsOnOneLine) {
  const Curve2d line = line_curve(0, 0, 1, 0);
  EXPECT_TRUE(line_on_lines(line, {line_curve(-1, 0, 2, 0)}));
  // Only the start lies on the shorter line; the end is 0.5 past it.
  EXPECT_FALSE(line_on_lines(line, {line_curve(0, 0, 0.5, 0)}));
  EXPECT_FALSE(line_on_lines(line, {circle_curve(0, 0, 1)}));
  // Together the halves cover the line, but neither holds both of its ends.
  EXPECT_FALSE(line_on_lines(line, {line_curve(0, 0, 0.5, 0), line_curve(0.5, 0, 1, 0)}));
  // Small misfits are allowed: one end is 1e-7 to the side and the other 5e-7 beyond the end of
  // the line.
  EXPECT_TRUE(line_on_lines(line_curve(0, 1e-7, 1.0000005, 0), {line_curve(0, 0, 1, 0)}));
  // A line of no length has no direction to measure against, so it carries nothing.
  EXPECT_FALSE(line_on_lines(line, {line_curve(3, 3, 3, 3)}));
}

TEST(RegionFace, TrackedShapesMoveByTheLocation) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(0, 0, 4));
  TrackedShapes tracked;
  tracked.vertices.push_back({BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0, 0)).Vertex(), {3}, true, false});
  // Only the geometry moves, from (1, 0, 0) to (1, 0, 4). The origins and the start flag, which
  // say where the vertex came from, must come through unchanged.
  move_tracked_shapes(tracked, TopLoc_Location(shift));
  EXPECT_LT(BRep_Tool::Pnt(TopoDS::Vertex(tracked.vertices[0].shape)).Distance(gp_Pnt(1, 0, 4)), 1e-12);
  EXPECT_THAT(tracked.vertices[0].origins, ElementsAre(3));
  EXPECT_TRUE(tracked.vertices[0].at_start);
}

// The face as the library makes it from the boundary wires: its test of the point at infinity
// left to decide which side of the outer wire is the face. What every region face was, and must
// still be, byte for byte, whichever way the outer loop runs.
TopoDS_Face library_region_face(const Region& region) {
  const gp_Dir normal(region.frame.normal[0], region.frame.normal[1], region.frame.normal[2]);
  const Handle(Geom_Plane) plane = new Geom_Plane(
      gp_Ax3(gp_Pnt(region.frame.origin[0], region.frame.origin[1], region.frame.origin[2]), normal,
             gp_Dir(region.frame.x_axis[0], region.frame.x_axis[1], region.frame.x_axis[2])));
  KernelError error;
  // Standard_True asks for the library's test of the inside, which turns the face the right way
  // when the outer loop is clockwise.
  BRepBuilderAPI_MakeFace face(plane, make_boundary_wire(region.outer, plane, error, nullptr), Standard_True);
  for (const std::vector<Curve2d>& hole : region.holes) {
    // Hole loops are given in the same sense as an outer loop, and `Add` takes a wire as it
    // stands, so each is reversed first to bound a hole.
    face.Add(TopoDS::Wire(make_boundary_wire(hole, plane, error, nullptr).Reversed()));
  }
  TopoDS_Face made = face.Face();
  // Gives a 3D curve to edges that so far have only their curve on the plane. These curves are
  // part of what is written out, so the bytes depend on this call.
  BRepLib::BuildCurves3d(made);
  return made;
}

// Triangles and normals are left out and the format version is fixed, so the bytes depend on the
// shape and not on a mesh or on the library's default format.
std::string face_bytes(const TopoDS_Shape& shape) {
  std::ostringstream stream;
  BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
  return stream.str();
}

TEST(RegionFace, IsTheLibrarysFaceByteForByte) {
  std::vector<Curve2d> clockwise = test::polygon_loop(100, 40);
  // Reversing the list alone would leave each curve pointing the old way and the ends no longer
  // meeting. Clearing `forward` on each as well gives a joined loop that runs clockwise.
  std::reverse(clockwise.begin(), clockwise.end());
  for (Curve2d& curve : clockwise) curve.forward = false;
  // A slot 4 long with round ends of radius 1: along the bottom to (4, 0), round to (4, 2), back
  // to (0, 2) and round to the start.
  const std::vector<Curve2d> slot = {line_curve(0, 0, 4, 0), test::arc_curve(4, 1, 1, -1.5707963267948966, 1.5707963267948966),
                                     line_curve(4, 2, 0, 2), test::arc_curve(0, 1, 1, 1.5707963267948966, 4.71238898038469)};
  // The regions range over both directions, holes, arcs joined to lines, a single closed curve,
  // and a strip 1000 by 0.01.
  const std::vector<Region> regions = {
      region_on(kWorld, test::polygon_loop(100, 40)),
      region_on(kWorld, clockwise),
      region_on(kWorld, {circle_curve(0, 0, 10)}, {{circle_curve(3, 0, 1)}, test::polygon_loop(6, 1, -3, 0)}),
      region_on(kWorld, slot),
      region_on(kWorld, {test::ellipse_curve(0, 0, 5, 2, 0.4)}),
      region_on(kWorld, rectangle_loop(0, 0, 1000, 0.01)),
  };
  for (std::size_t i = 0; i < regions.size(); ++i) {
    KernelError error;
    gp_Pnt point;
    gp_Dir normal;
    const TopoDS_Face face = make_region_face(regions[i], 0.0, point, normal, error, nullptr);
    ASSERT_FALSE(face.IsNull()) << i << ": " << error.message;
    EXPECT_EQ(face_bytes(face), face_bytes(library_region_face(regions[i]))) << i;
  }
}

}  // namespace
}  // namespace kelvo::kernel
