#pragma once
// Exact solids whose round faces meet one another or are ground flat, made with Open CASCADE's
// primitives and booleans, and the triangles body.to_mesh scans them into: the shapes that both
// the scan fitter's crossing cases and the kernel's crossing groups are read on.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gp_Ax2.hxx>

#include <initializer_list>

#include "kelvo/mesh_triangles.hpp"
#include "kernel/export_meshing.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel::test {

inline TopoDS_Shape with_cut_away(const TopoDS_Shape& from, const TopoDS_Shape& tool) {
  return BRepAlgoAPI_Cut(from, tool).Shape();
}

// A shaft of radius 10 along Z, 60 long.
inline TopoDS_Shape long_shaft_shape() { return BRepPrimAPI_MakeCylinder(10, 60).Shape(); }

// The shaft with a hole of radius 3 across it along Y at half its height.
inline TopoDS_Shape cross_holed_shaft_shape() {
  return with_cut_away(long_shaft_shape(), BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, -15, 30), gp_Dir(0, 1, 0)), 3, 30).Shape());
}

// The shaft with a hole of radius 3 drilled into its side along X at half its height, its flat
// bottom at x = 2.
inline TopoDS_Shape blind_holed_shaft_shape() {
  return with_cut_away(long_shaft_shape(), BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(2, 0, 30), gp_Dir(1, 0, 0)), 3, 10).Shape());
}

// A plane as its unit normal and its offset along it.
struct CutPlane {
  gp_Dir normal;
  double offset;
};

// A ball of radius 10 about the origin with everything beyond each plane cut away.
inline TopoDS_Shape ball_cut_by(std::initializer_list<CutPlane> planes) {
  TopoDS_Shape ball = BRepPrimAPI_MakeSphere(10).Shape();
  for (const CutPlane& plane : planes) {
    const gp_Ax2 frame(gp_Pnt(0, 0, 0).Translated(plane.offset * gp_Vec(plane.normal)), plane.normal);
    const gp_Pnt corner =
        frame.Location().Translated(-15 * gp_Vec(frame.XDirection())).Translated(-15 * gp_Vec(frame.YDirection()));
    ball = with_cut_away(ball, BRepPrimAPI_MakeBox(gp_Ax2(corner, plane.normal, frame.XDirection()), 30, 30, 15).Shape());
  }
  return ball;
}

// The ball with a V-groove along Y ground into its top: the wedge above both planes through the
// line x = 0, z = 4 rising at 45 degrees either way.
inline TopoDS_Shape grooved_ball_shape() {
  const TopoDS_Wire wedge = closed_polygon({gp_Pnt(0, -15, 4), gp_Pnt(10, -15, 14), gp_Pnt(-10, -15, 14)});
  const TopoDS_Shape prism =
      BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wedge, Standard_True).Face(), gp_Vec(0, 30, 0)).Shape();
  return with_cut_away(BRepPrimAPI_MakeSphere(10).Shape(), prism);
}

// The ball bored through along Z by a hole of radius 2 whose axis runs 4 from its centre.
inline TopoDS_Shape bored_ball_shape() {
  return with_cut_away(BRepPrimAPI_MakeSphere(10).Shape(),
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(4, 0, -15), gp_Dir(0, 0, 1)), 2, 30).Shape());
}

// The ball bored through along Z by a cone narrowing from radius 3 to 2 whose axis runs 4 from its
// centre.
inline TopoDS_Shape cone_bored_ball_shape() {
  return with_cut_away(BRepPrimAPI_MakeSphere(10).Shape(),
                BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(4, 0, -15), gp_Dir(0, 0, 1)), 3, 2, 30).Shape());
}

// The ball with a blind hole of radius 2 drilled down along Z at 8.5 from its centre, its flat
// bottom at z = 5 breaking out through the ball's side.
inline TopoDS_Shape ball_hole_breaking_out_shape() {
  return with_cut_away(BRepPrimAPI_MakeSphere(10).Shape(),
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(8.5, 0, 5), gp_Dir(0, 0, 1)), 2, 10).Shape());
}

// The ball with a peg of radius 2 standing in it along Z at 4 from its centre, its flat top at
// z = 9.5 just below the ball's top, so that the top's rim runs into the ball.
inline TopoDS_Shape pegged_ball_shape() {
  return BRepAlgoAPI_Fuse(BRepPrimAPI_MakeSphere(10).Shape(),
                          BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(4, 0, 0), gp_Dir(0, 0, 1)), 2, 9.5).Shape())
      .Shape();
}

// The triangles body.to_mesh makes of a shape at its default 0.01 mm and 10 degrees.
inline mesh::Triangles scanned(const TopoDS_Shape& shape) {
  KernelError error;
  return to_mesh(body(shape), 0.01, 10.0, error).mesh;
}

}  // namespace kelvo::kernel::test
