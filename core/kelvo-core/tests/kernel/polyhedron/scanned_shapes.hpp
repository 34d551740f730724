#pragma once
// Exact solids whose round faces meet one another, are ground flat or end in slanted and stepped
// flat faces, made with Open CASCADE's primitives and booleans; the triangles body.to_mesh scans
// them into; and the fitter's records turned into the faces the kernel builds and sews, as
// body.from_mesh turns them.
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
#include <utility>
#include <vector>

#include "kelvo/mesh_triangles.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/polyhedron.hpp"
#include "mesh/mesh_planes.hpp"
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

// Everything of `from` on the far side of the outline drawn in the XZ plane (x, z pairs), cut
// away right through along Y.
inline TopoDS_Shape cut_beyond(const TopoDS_Shape& from, const std::vector<std::pair<double, double>>& outline) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const auto& [x, z] : outline) polygon.Add(gp_Pnt(x, -30, z));
  polygon.Close();
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face();
  return with_cut_away(from, BRepPrimAPI_MakePrism(face, gp_Vec(0, 60, 0)).Shape());
}

// The fitter's faces as the kernel builds them.
struct KernelRecords {
  std::vector<FlatFace> flat;
  std::vector<RoundFace> round;
  std::vector<SphereFace> spheres;
};
inline std::vector<kernel::CutPlane> kernel_planes(const std::vector<mesh::PlaneItem>& planes) {
  std::vector<kernel::CutPlane> out;
  for (const mesh::PlaneItem& plane : planes) out.push_back({plane.point, plane.normal});
  return out;
}
inline std::vector<std::vector<kernel::CutPlane>> kernel_notches(const std::vector<std::vector<mesh::PlaneItem>>& notches) {
  std::vector<std::vector<kernel::CutPlane>> out;
  for (const auto& notch : notches) out.push_back(kernel_planes(notch));
  return out;
}
// A sphere's loops are cut by planes, so their curved edges are circles.
inline std::vector<std::vector<LoopEdge>> kernel_edges(const std::vector<std::vector<mesh::LoopEdge>>& loops,
                                                       bool circles_only = false) {
  std::vector<std::vector<LoopEdge>> out;
  for (const auto& loop : loops) {
    std::vector<LoopEdge>& edges = out.emplace_back();
    for (const mesh::LoopEdge& e : loop) {
      edges.push_back({e.is_curve, e.centre, e.axis, e.radius, circles_only ? Vec3{} : e.major_direction,
                       circles_only ? 0.0 : e.minor_radius, !circles_only && e.hyperbola});
    }
  }
  return out;
}
inline KernelRecords kernel_records(const mesh::MeshPlanes& fitted) {
  KernelRecords made;
  for (const mesh::FlatFace& face : fitted.flat_faces) made.flat.push_back({face.normal, face.loops, kernel_edges(face.loop_edges)});
  for (const mesh::RoundFace& face : fitted.round_faces) {
    made.round.push_back({face.base, face.axis, face.span_start, face.radius, face.span, face.axial_min, face.axial_max,
                          face.hole, face.slope, kernel_planes(face.cap_planes), face.crossings,
                          kernel_notches(face.notches)});
  }
  for (const mesh::Sphere& s : fitted.spheres) {
    made.spheres.push_back({s.centre, s.pole, s.span_start, s.radius, s.latitude_min, s.latitude_max, s.hole, s.loops,
                            kernel_edges(s.loop_edges, true), s.inside_point, kernel_notches(s.notches), s.rounds_met});
  }
  return made;
}
// The solid the kernel builds and sews of the fitter's faces, at the fitter's tolerance.
inline Solid solid_of(const mesh::MeshPlanes& fitted, double tolerance, KernelError& error) {
  const KernelRecords records = kernel_records(fitted);
  return polyhedron_solid(records.flat, records.round, records.spheres, tolerance, error);
}

// The triangles body.to_mesh makes of a shape at its default 0.01 mm and 10 degrees.
inline mesh::Triangles scanned(const TopoDS_Shape& shape) {
  KernelError error;
  return to_mesh(body(shape), 0.01, 10.0, error).mesh;
}

// The scan fitter's reading of those triangles, at its default tolerance.
inline mesh::MeshPlanes fitted_scan(const TopoDS_Shape& shape) {
  const mesh::Triangles scan = scanned(shape);
  return mesh::fit_mesh_faces(scan.positions, scan.triangles, mesh::MeshPlanesOptions{});
}

}  // namespace kelvo::kernel::test
