/*
 * Checks how a closed boundary is filled with a surface patch, and which error comes back when it
 * can't be. Boundaries arrive in three ways: as sketch curves, as ready-made PatchBound edges
 * given straight to the ring check, and as edge positions in an existing shape with one continuity
 * for each. Refusals are compared by error key, and in places also by kind, by the positions of
 * the edges at fault and by the first message argument.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>

#include "kernel/patch.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "surface/patch_boundary.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;

// A right triangle with legs of 10, so its area is 10 * 10 / 2 = 50. Each line starts where the
// one before it ends, which closes the ring.
std::vector<Curve2d> triangle() {
  return {test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 0, 10),
          test::line_curve(0, 10, 0, 0)};
}

// Reads the first face only, and needs there to be one, so callers assert that the patch isn't
// empty first.
GeomAbs_SurfaceType patch_surface(const Solid& patch) {
  TopExp_Explorer face(occt_shape(patch.shape), TopAbs_FACE);
  return BRepAdaptor_Surface(TopoDS::Face(face.Current())).GetType();
}

TEST(Patch, APlanarRingIsAnExactPlaneAndAPointMakesItAFill) {
  KernelError error;
  const Solid flat = patch_from_curves(test::kWorld, triangle(), {}, {}, error);
  ASSERT_FALSE(flat.empty()) << error.message;
  EXPECT_EQ(patch_surface(flat), GeomAbs_Plane);
  EXPECT_NEAR(area_of(occt_shape(flat.shape)), 50.0, 1e-9);

  // The point lies 2 above the plane of the triangle, so no plane can hold both and the patch has
  // to be a curved fill.
  const Solid raised = patch_from_curves(test::kWorld, triangle(), {}, {{3, 3, 2}}, error);
  ASSERT_FALSE(raised.empty()) << error.message;
  EXPECT_NE(patch_surface(raised), GeomAbs_Plane);
  const TopoDS_Vertex above = BRepBuilderAPI_MakeVertex(gp_Pnt(3, 3, 2)).Vertex();
  BRepExtrema_DistShapeShape distance(occt_shape(raised.shape), above);
  // The extrema value is the least distance between patch and vertex, so a value near zero means
  // the surface reaches the point. The fill is approximate, hence the looser tolerance than for
  // the exact plane.
  EXPECT_LT(distance.Value(), 1e-3) << "the fill passes through the point";

  const Solid ring = patch_from_curves(test::kWorld, {test::circle_curve(0, 0, 4)}, {}, {}, error);
  ASSERT_FALSE(ring.empty()) << "a circle is one ring, its vertex reached twice";
}

// The ring check works on how edge ends meet at vertices. Three ends at one vertex make a
// junction, an end alone leaves the chain open, and edges that all pair up may still form more
// than one ring.
TEST(Patch, BoundariesThatAreNotOneRingNameTheEdgesAtFault) {
  // Vertices made once, so that edges meeting at a point share it.
  const auto vertex = [](double x, double y) {
    return BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, 0)).Vertex();
  };
  const TopoDS_Vertex o = vertex(0, 0), a = vertex(5, 0), b = vertex(0, 5), c = vertex(-5, 0),
                      d = vertex(5, 5), e = vertex(20, 0), f = vertex(25, 0), g = vertex(20, 5);
  const auto edge = [](const TopoDS_Vertex& from, const TopoDS_Vertex& to) {
    return PatchBound{BRepBuilderAPI_MakeEdge(from, to).Edge(), {}, 0};
  };
  struct Case {
    const char* name;
    std::vector<PatchBound> bounds;
    std::string_view key;
    // Positions in bounds, in ascending order.
    std::vector<std::uint64_t> culprits;
    // How many edge ends meet at the shared vertex, or 0 where the case doesn't check it.
    std::uint64_t junction;
  };
  // In the second case edges 0, 2 and 3 touch o, so they are named and the count is 3; edge 1 runs
  // from a to d and isn't at fault. In the open chain o and d are the loose ends, which names
  // edges 0 and 1. With two rings no single edge is to blame, so the list is empty.
  const Case cases[] = {
      {"a T", {edge(o, a), edge(o, b), edge(o, c)}, "kernel.endpoint_shared_edge_ends_closed_loop",
       {0, 1, 2}, 3},
      {"a T with a closing edge", {edge(o, a), edge(a, d), edge(d, o), edge(o, c)},
       "kernel.endpoint_shared_edge_ends_closed_loop", {0, 2, 3}, 3},
      {"an open chain", {edge(o, a), edge(a, d)}, "kernel.end_meets_nothing", {0, 1}, 0},
      {"two rings", {edge(o, a), edge(a, d), edge(d, o), edge(e, f), edge(f, g), edge(g, e)},
       "kernel.boundary_more_ring_patch_fills_closed", {}, 0},
  };
  // Inside the loop c is the case and hides the vertex of the same name.
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_FALSE(patch_boundary_closes(c.bounds, error)) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::boundary_not_one_loop) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.edges, c.culprits) << c.name;
    if (c.junction != 0) {
      ASSERT_FALSE(error.arguments.empty()) << c.name;
      EXPECT_EQ(std::get<std::uint64_t>(error.arguments.begin()->value), c.junction) << c.name;
    }
  }
  KernelError error;
  // The same three edges that fail above once edge o-c joins them pass on their own.
  EXPECT_TRUE(patch_boundary_closes({edge(o, a), edge(a, d), edge(d, o)}, error)) << error.message;
}

// The cases show the order of the checks: list lengths, then positions, then the face rule for
// tangency, then the ring.
TEST(Patch, EdgeBoundariesCheckTheirFacesBeforeFilling) {
  const Solid box = test::wrapped(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
  // Every edge of a box is shared by two faces.
  struct Case {
    const char* name;
    std::vector<std::uint64_t> edges;
    std::vector<int> continuities;
    std::string_view key;
  };
  // A box has 12 edges, positions 0 to 11, so 12 is the first one out of range. Edge 0 alone is
  // refused for G1 because it has two faces; with G0 the faces don't matter, and it fails later
  // because its ends stay open.
  const Case cases[] = {
      {"a continuity short", {0, 1}, {0}, "kernel.patch_needs_boundary_edges_each_continuity"},
      {"no edges", {}, {}, "kernel.patch_needs_boundary_edges_each_continuity"},
      {"an edge past the end", {0, 12}, {0, 0}, "kernel.patch_boundary_edge_position_out_range"},
      {"G1 on a shared edge", {0}, {1}, "kernel.g1_g2_boundary_edge_needs_exactly"},
      {"G0 on the same edge passes to the ring check", {0}, {0}, "kernel.end_meets_nothing"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(patch_from_edges(box.shape, c.edges, c.continuities, {}, {}, error).empty())
        << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
  }
  KernelError error;
  // The lists match in length here, so the missing body is what gets reported.
  EXPECT_TRUE(patch_from_edges(Shape{}, {0}, {0}, {}, {}, error).empty());
  EXPECT_EQ(error.key, "kernel.patch_needs_sheet_body_whose_edges");
}

TEST(Patch, TangentFillsOverASheetsOpenEdge) {
  // The side of a cylinder alone: its top circle has one face, which rises straight up there, so a
  // tangent cap would have to fold back over itself.
  TopoDS_Shape side;
  for (TopExp_Explorer face(BRepPrimAPI_MakeCylinder(5, 10).Shape(), TopAbs_FACE); face.More();
       face.Next()) {
    // The primitive also has two flat discs, so the surface type picks out the side.
    if (BRepAdaptor_Surface(TopoDS::Face(face.Current())).GetType() == GeomAbs_Cylinder) {
      side = face.Current();
    }
  }
  const Solid sheet = test::wrapped(side);
  std::vector<std::uint64_t> circles;
  for (std::uint64_t i = 0; i < sheet.shape.edge_count(); ++i) {
    // The seam joins the side face to itself and counts as closed on it, so it is skipped. That
    // leaves the two circles, each with one face.
    if (!BRep_Tool::IsClosed(sheet.shape.impl()->edges[i], TopoDS::Face(side)) &&
        sheet.shape.faces_of_edge(i) == 1) {
      circles.push_back(i);
    }
  }
  ASSERT_EQ(circles.size(), 2u);
  KernelError flat;
  // The same edge can be filled with plain contact, so the refusals below come from the continuity
  // asked for.
  EXPECT_FALSE(patch_from_edges(sheet.shape, {circles[0]}, {0}, {}, {}, flat).empty())
      << flat.message;
  for (const int continuity : {1, 2}) {
    KernelError error;
    const Solid tangent = patch_from_edges(sheet.shape, {circles[0]}, {continuity}, {}, {}, error);
    EXPECT_TRUE(tangent.empty()) << continuity;
    EXPECT_EQ(error.kind, KernelError::Kind::continuity_unmet) << error.message;
    ASSERT_FALSE(error.arguments.empty());
    // The first argument names the continuity that couldn't be met.
    EXPECT_EQ(std::get<std::string>(error.arguments.begin()->value), continuity == 1 ? "g1" : "g2");
  }
}

}  // namespace
}  // namespace kelvo::kernel
