// Cones cut along their length, meshed by the kernel from exact shapes and read back by the scan
// fitter: a cut across the wide end only is a hyperbola beside a whole circle at the narrow end, a
// cut along the whole length puts its corners where it crosses each end circle, and the cuts the
// fitter does not build are refused with their reasons.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCone.hxx>

#include <cmath>
#include <initializer_list>

#include "kernel/export_meshing.hpp"
#include "mesh/mesh_planes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace cone_cut_scans_test {

// A cone about Z from radius `bottom` at z = 0 to `top` at z = `height` (0 for its point), with
// everything beyond each plane x . normal = offset cut away.
TopoDS_Shape cut_cone(double bottom, double top, double height, std::initializer_list<std::pair<gp_Dir, double>> cuts) {
  TopoDS_Shape shape = BRepPrimAPI_MakeCone(bottom, top, height).Shape();
  for (const auto& [normal, offset] : cuts) {
    const gp_Ax2 frame(gp_Pnt(0, 0, 0).Translated(offset * gp_Vec(normal)), normal);
    const gp_Pnt corner = frame.Location().Translated(-50 * gp_Vec(frame.XDirection()) - 50 * gp_Vec(frame.YDirection()));
    shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeBox(gp_Ax2(corner, normal, frame.XDirection()), 100, 100, 100).Shape())
                .Shape();
  }
  return shape;
}

// The shape meshed as body.to_mesh meshes it, 0.01 mm and 10 degrees, and fitted at 0.01 mm.
mesh::MeshPlanes scanned(const TopoDS_Shape& shape) {
  KernelError error;
  const TriangulatedShape meshed = to_mesh(test::body(shape), 0.01, 10, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return mesh::fit_mesh_faces(meshed.mesh.positions, meshed.mesh.triangles, {});
}

const gp_Dir kX(1, 0, 0);
const gp_Dir kMinusY(0, -1, 0);

TEST(ConeCutScans, ACutAcrossTheWideEndIsAHyperbolaBesideAWholeCircleAtTheNarrowEnd) {
  // Slope 0.5 from radius 2 to 6, cut 3 from the axis.
  const mesh::MeshPlanes fitted = scanned(cut_cone(2, 6, 8, {{kX, 3}}));
  ASSERT_EQ(fitted.status, mesh::MeshPlanesStatus::fitted) << fitted.reason.key;
  ASSERT_EQ(fitted.round_faces.size(), 1u);
  ASSERT_EQ(fitted.flat_faces.size(), 3u);
  EXPECT_EQ(fitted.corner_count, 2u);
  const mesh::RoundFace& cone = fitted.round_faces[0];
  EXPECT_NEAR(std::abs(cone.slope), 0.5, 1e-4);
  EXPECT_NEAR(cone.span, 2 * std::acos(-1.0), 1e-15);
  // The seam lies opposite the cut; the two ends and the cut each bound the face.
  EXPECT_NEAR(cone.span_start.x, -1.0, 1e-6);
  EXPECT_EQ(cone.cap_planes.size(), 3u);
  std::size_t hyperbolas = 0, whole_circles = 0;
  for (const mesh::FlatFace& face : fitted.flat_faces) {
    for (const auto& edges : face.loop_edges) {
      for (const mesh::LoopEdge& edge : edges) {
        if (edge.hyperbola) {
          ++hyperbolas;
          EXPECT_NEAR(edge.radius, 6, 1e-3);
          EXPECT_NEAR(edge.minor_radius, 3, 1e-4);
          EXPECT_NEAR(std::abs(face.normal.x), 1.0, 1e-9);
        }
        if (edges.size() == 1 && edge.is_curve && !edge.hyperbola) {
          ++whole_circles;
          EXPECT_NEAR(edge.radius, 2, 1e-4);
        }
      }
    }
  }
  EXPECT_EQ(hyperbolas, 1u);
  EXPECT_EQ(whole_circles, 1u);
}

TEST(ConeCutScans, ACutAlongTheWholeLengthHasItsCornersWhereItCrossesEachEndCircle) {
  // From radius 4 to 8, cut 3 from the axis: each corner at phi +- acos(3 / rho) on its end.
  const mesh::MeshPlanes fitted = scanned(cut_cone(4, 8, 8, {{kX, 3}}));
  ASSERT_EQ(fitted.status, mesh::MeshPlanesStatus::fitted) << fitted.reason.key;
  ASSERT_EQ(fitted.round_faces.size(), 1u);
  EXPECT_EQ(fitted.corner_count, 4u);
  const mesh::FlatFace* side = nullptr;
  for (const mesh::FlatFace& face : fitted.flat_faces) {
    if (std::abs(face.normal.x) > 0.5) side = &face;
  }
  ASSERT_NE(side, nullptr);
  ASSERT_EQ(side->loops[0].size(), 4u);
  for (const mesh::Point3& corner : side->loops[0]) {
    const double rho = corner.z < 4 ? 4.0 : 8.0;
    EXPECT_NEAR(std::abs(std::atan2(corner.y, corner.x)), std::acos(3.0 / rho), 1e-4) << corner.z;
    EXPECT_NEAR(std::hypot(corner.x, corner.y), rho, 1e-3) << corner.z;
  }
  std::size_t hyperbola_edges = 0;
  for (const mesh::LoopEdge& edge : side->loop_edges[0]) hyperbola_edges += edge.hyperbola ? 1 : 0;
  EXPECT_EQ(hyperbola_edges, 2u);
  // The face spans the turn between the narrow end's corners, widened for the cut's cap to trim.
  const double narrow = 2 * std::acos(-1.0) - 2 * std::acos(3.0 / 4.0);
  EXPECT_GT(fitted.round_faces[0].span, narrow);
  EXPECT_LT(fitted.round_faces[0].span, 2 * std::acos(-1.0));
}

TEST(ConeCutScans, CutsTheFitterDoesNotBuildAreRefused) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"two cuts whose arcs overlap on the wide end", cut_cone(2, 6, 8, {{kX, 3}, {kMinusY, 3}}),
       "mesh_planes.cone_cut_along_length"},
      {"a cone to its point cut through its axis", cut_cone(6, 0, 12, {{kX, 0}}), "mesh_planes.cone_runs_point"},
  };
  for (const Case& c : cases) {
    const mesh::MeshPlanes fitted = scanned(c.shape);
    ASSERT_EQ(fitted.status, mesh::MeshPlanesStatus::round_unfitted) << c.name << ": " << fitted.reason.key;
    EXPECT_EQ(fitted.reason.key, c.reason) << c.name;
  }
}

}  // namespace cone_cut_scans_test
}  // namespace kelvo::kernel
