/*
 * Checks the helpers beneath lofting, stitching, edge junctions and sweeps on small shapes whose
 * answers can be worked out by hand. The loft tests keep edges and their origin numbers in step as
 * a section is rotated or looked up. The stitch test sews two sheets with the real OCCT sewing
 * tool, then records the lineage of each operand into one shared history. The remaining tests
 * cover vertex counting, cached projection and the frame along a path.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepFill_Edge3DLaw.hxx>
#include <BRep_Tool.hxx>
#include <GeomFill_CorrectedFrenet.hxx>
#include <GeomFill_CurveAndTrihedron.hxx>
#include <TopExp.hxx>
#include <TopTools_SequenceOfShape.hxx>

#include <vector>

#include "curves/edge_junctions.hpp"
#include "loft/loft_sections.hpp"
#include "naming/stitch_lineage.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "sweep/location_law_frame.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

// The edges of a closed polygon, in order, the first starting at the first corner.
std::vector<TopoDS_Edge> polygon_edges(std::initializer_list<gp_Pnt> corners) {
  // The explorer yields the wire's edges in the order they are stored, and the tests rely on that
  // when they index edges by corner.
  std::vector<TopoDS_Edge> edges;
  for (TopExp_Explorer explorer(test::closed_polygon(corners), TopAbs_EDGE); explorer.More();
       explorer.Next()) {
    edges.push_back(TopoDS::Edge(explorer.Current()));
  }
  return edges;
}

TEST(LoftSections, RotateEachSectionToStartNearThePreviousStart) {
  const std::vector<TopoDS_Edge> bottom =
      polygon_edges({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  // Starts at (10, 10): its third edge starts over the bottom's first corner.
  const std::vector<TopoDS_Edge> top =
      polygon_edges({{10, 10, 5}, {0, 10, 5}, {0, 0, 5}, {10, 0, 5}});
  const std::vector<TopoDS_Edge> lid =
      polygon_edges({{0, 0, 9}, {10, 0, 9}, {10, 10, 9}, {0, 10, 9}});
  // Each section holds its edges, then a first and a second list of origin numbers matched to the
  // edges by position. The second list may be shorter or empty.
  std::vector<LoftSection> sections{
      {bottom, {0, 1, 2, 3}, {}}, {top, {4, 5, 6, 7}, {40, 50, 60}}, {lid, {8, 9, 10, 11}, {}}};
  // Sections are aligned in sequence, each against the already rotated one before it. The lid
  // stays put only because the top now starts over (0, 0); measured against the top's old start at
  // (10, 10), it would have turned too.
  align_loft_section_starts(sections);
  EXPECT_EQ(sections[0].first_origins, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(sections[1].edges[0].IsSame(top[2]));
  EXPECT_EQ(sections[1].first_origins, (std::vector<std::uint64_t>{6, 7, 4, 5}));
  // Edge 3 had no second number, so the list stops before it.
  EXPECT_EQ(sections[1].second_origins, (std::vector<std::uint64_t>{60}));
  // Already aligned with the section before it.
  EXPECT_TRUE(sections[2].edges[0].IsSame(lid[0]));
  EXPECT_EQ(sections[2].first_origins, (std::vector<std::uint64_t>{8, 9, 10, 11}));
}

TEST(LoftSections, FindsTheSectionEdgeOfAResultEdge) {
  const std::vector<TopoDS_Edge> bottom =
      polygon_edges({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const std::vector<TopoDS_Edge> top =
      polygon_edges({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}});
  TopTools_SequenceOfShape wires;
  for (const auto* edges : {&bottom, &top}) {
    BRepBuilderAPI_MakeWire wire;
    for (const TopoDS_Edge& edge : *edges) wire.Add(edge);
    wires.Append(wire.Wire());
  }
  BRepFill_CompatibleWires compatible(wires);
  // The wires must be made compatible before the lookups, which go through this object to trace a
  // result edge back to its section.
  compatible.Perform();
  ASSERT_TRUE(compatible.IsDone());
  EXPECT_EQ(section_edge_index(top, {4, 5, 6, 7}, compatible, top[2]),
            std::optional<std::uint64_t>{6});
  // Edge 2 has no entry in a list of two numbers, so the answer is no value and not a read past
  // the end. The next check asks the top section about an edge of the bottom one, which also gives
  // no value.
  EXPECT_EQ(section_edge_index(top, {4, 5}, compatible, top[2]), std::nullopt);
  EXPECT_EQ(section_edge_index(top, {4, 5, 6, 7}, compatible, bottom[2]), std::nullopt);
}

TEST(Stitch, AcceptsOnlySheetOperands) {
  const Solid sheet = test::wrapped(test::sheet_shape(10));
  KernelError error;
  EXPECT_TRUE(stitch_operand_ok(error, sheet.shape));
  EXPECT_FALSE(error.reports_failure());
  // The null shape and the solid cube are both refused. They share one error object, so the
  // message checked last must come from the cube's refusal.
  EXPECT_FALSE(stitch_operand_ok(error, Shape{}));
  EXPECT_EQ(error.key, "kernel.stitch_needs_sheet_bodies_sew_operand");
  EXPECT_FALSE(stitch_operand_ok(error, test::ten_mm_cube().shape));
  EXPECT_EQ(error.message,
            "a stitch sews SHEET bodies — faces with no enclosed material — and one operand "
            "already holds a solid. feature.combine is where solids join.");
}

TEST(Stitch, TracesTheSewnResultToBothOperands) {
  const Solid left = test::wrapped(test::sheet_shape(10));
  const Solid right = test::wrapped(
      BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), 10, 20, 0, 10).Shape());
  BRepBuilderAPI_Sewing sewing;
  sewing.Add(occt_shape(left.shape));
  sewing.Add(occt_shape(right.shape));
  sewing.Perform();
  const Solid sewn = test::wrapped(sewing.SewedShape());
  ASSERT_EQ(sewn.shape.face_count(), 2u);
  CombineHistory history;
  // The history is sized to the sewn shape first, because the lineage is recorded by the sewn
  // shape's indices.
  size_history_to(history, sewn.shape);
  const StitchContext context{sewing, faces_of(sewn.shape), edges_of(sewn.shape),
                              vertices_of(sewn.shape), history};
  // The flag chooses which side of each entry is filled: true for the first operand, false for the
  // second. Both calls write to the same history, so an edge common to both sheets can collect an
  // origin on each side.
  record_stitch_lineage(context, left.shape, true, 0, 0, 0);
  record_stitch_lineage(context, right.shape, false, 0, 0, 0);
  // Faces are found by a point near their middle, so the test does not depend on the order in
  // which sewing leaves them.
  const std::uint64_t left_face = test::face_near(sewn, {5, 5, 0});
  const std::uint64_t right_face = test::face_near(sewn, {15, 5, 0});
  EXPECT_EQ(history.faces[left_face].first, IndexList{0});
  EXPECT_TRUE(history.faces[left_face].second.empty());
  EXPECT_EQ(history.faces[right_face].second, IndexList{0});
  // The shared edge is both sheets' edge.
  const CombineOrigins& shared = history.edges[test::edge_near(sewn, {10, 5, 0})];
  EXPECT_EQ(shared.first.size(), 1u);
  EXPECT_EQ(shared.second.size(), 1u);
}

TEST(EdgeJunctions, CountEdgeEndsAtEachVertex) {
  // The cube's 12 edges have 24 ends, shared among 8 corners as 3 each. Vertices that edges have
  // in common must be recognised as the same one, or there would be more than 8 entries.
  const Solid& cube = test::ten_mm_cube();
  VertexJunctions junctions;
  for (std::uint64_t e = 0; e < cube.shape.edge_count(); ++e) {
    TopoDS_Vertex first, last;
    TopExp::Vertices(cube.shape.impl()->edges[e], first, last);
    add_vertex_junction(junctions, first, e);
    add_vertex_junction(junctions, last, e);
  }
  ASSERT_EQ(junctions.vertices.size(), 8u);
  for (std::size_t v = 0; v < 8; ++v) {
    EXPECT_EQ(junctions.counts[v], 3u);
    EXPECT_EQ(junctions.edges[v].size(), 3u);
  }
}

TEST(EdgeJunctions, ProjectsEachVertexOnce) {
  // Projects along (0, 1, 1) onto the plane z = 2. From (10, 10, 10) that means going back 8 in
  // both y and z, which lands on (10, 2, 2).
  ProjectedVertexCache cache(gp_Dir(0, 1, 1), gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1));
  const TopoDS_Vertex& corner = test::ten_mm_cube().shape.impl()->vertices.back();  // (10, 10, 10)
  const TopoDS_Vertex projected = project_vertex_cached(cache, corner);
  EXPECT_TRUE(BRep_Tool::Pnt(projected).IsEqual(gp_Pnt(10, 2, 2), 1e-9));
  // IsSame asks for the same underlying vertex, not merely an equal position, so edges that share
  // a corner still share it after projection.
  EXPECT_TRUE(project_vertex_cached(cache, corner).IsSame(projected));
  EXPECT_EQ(cache.made.size(), 1u);
}

TEST(LocationLaw, FramesAStraightPath) {
  const TopoDS_Wire path =
      BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10)).Edge())
          .Wire();
  // A straight line has zero curvature and so no Frenet normal of its own. The checks below cover
  // only the origin and the main direction, not the turn of the frame about the path.
  const Handle(BRepFill_Edge3DLaw) law =
      new BRepFill_Edge3DLaw(path, new GeomFill_CurveAndTrihedron(new GeomFill_CorrectedFrenet()));
  gp_Ax3 frame;
  ASSERT_TRUE(location_law_frame(*law, 4.0, frame));
  EXPECT_TRUE(frame.Location().IsEqual(gp_Pnt(0, 0, 4), 1e-9));
  // IsParallel also accepts the opposite direction, so this checks the line of the tangent and not
  // its sense.
  EXPECT_TRUE(frame.Direction().IsParallel(gp_Dir(0, 0, 1), 1e-9));
}

}  // namespace
}  // namespace kelvo::kernel
