#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <gp_Trsf.hxx>

#include <cmath>

#include "offset/offset_lineage.hpp"
#include "scripted_builder.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::ScriptedBuilder;
using test::wrapped;

TopoDS_Shape moved(const TopoDS_Shape& shape, double dz) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(0, 0, dz));
  return shape.Moved(TopLoc_Location(shift));
}

// Where a face of the thickened channel came from: the wall its centre lies on or 2 outward of
// (left x 0, right x 10, bottom z 0), or nothing for the walls along the channel's free edges,
// which the builders generate from edges.
IndexList wall_beside(const Vec3& centre, const Solid& channel) {
  const auto at = [](double value, double wall, double outward) {
    return std::abs(value - wall) < 1e-6 || std::abs(value - outward) < 1e-6;
  };
  if (at(centre.x, 0, -2)) return {test::face_near(channel, {0, 5, 5})};
  if (at(centre.x, 10, 12)) return {test::face_near(channel, {10, 5, 5})};
  if (at(centre.z, 0, -2)) return {test::face_near(channel, {5, 5, 0})};
  return {};
}

TEST(CaptureThickenHistory, TracesEveryFaceOfAThickenedSheetToTheFaceBesideIt) {
  const Solid sheet = test::open_channel();
  BRepOffsetAPI_MakeThickSolid simple;
  simple.MakeThickSolidBySimple(occt_shape(sheet.shape), 2.0);
  ASSERT_TRUE(simple.IsDone());
  BRepOffset_MakeOffset joined;
  joined.Initialize(occt_shape(sheet.shape), 2.0, 1e-6, BRepOffset_Skin, Standard_False, Standard_False,
                    GeomAbs_Intersection, Standard_True);
  joined.MakeOffsetShape();
  ASSERT_TRUE(joined.IsDone());
  const struct {
    const char* name;
    BuilderHistory builder;
    TopoDS_Shape shape;
  } cases[] = {{"simple thickening", simple, simple.Shape()}, {"offset builder", joined, joined.Shape()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid result = wrapped(c.shape);
    ASSERT_EQ(result.shape.face_count(), 14u);
    OffsetHistory history;
    history.edges.resize(2);
    capture_thicken_history(c.builder, sheet.shape, result.shape, history);
    ASSERT_EQ(history.faces.size(), 14u);
    ASSERT_EQ(history.faces_generated.size(), 14u);
    ASSERT_EQ(history.edges_generated.size(), result.shape.edge_count());
    ASSERT_EQ(history.vertices.size(), result.shape.vertex_count());
    for (std::size_t f = 0; f < 14; ++f) {
      // A kept face is an image of itself; its offset copy was generated from it.
      const IndexList origins = test::face_origins(history, f);
      KernelError error;
      EXPECT_EQ(origins, wall_beside(face_at(result.shape, f, error).centroid, sheet)) << "face " << f;
    }
  }
}

// Faces and edges on geometry objects the test owns, so that sharing is certain.
struct SharedGeometry {
  Handle(Geom_Plane) floor = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  Handle(Geom_Plane) wall = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
  Handle(Geom_Line) axis = new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
  TopoDS_Face floor_a = BRepBuilderAPI_MakeFace(floor, 0, 5, 0, 5, 1e-7).Face();
  TopoDS_Face floor_b = BRepBuilderAPI_MakeFace(floor, 5, 9, 0, 5, 1e-7).Face();
  TopoDS_Face floor_c = BRepBuilderAPI_MakeFace(floor, 0, 9, 5, 8, 1e-7).Face();
  TopoDS_Face wall_a = BRepBuilderAPI_MakeFace(wall, 0, 5, 0, 5, 1e-7).Face();
  TopoDS_Edge axis_a = BRepBuilderAPI_MakeEdge(axis, 0, 1).Edge();
  TopoDS_Edge axis_b = BRepBuilderAPI_MakeEdge(axis, 2, 3).Edge();
  TopoDS_Edge other = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
};

TEST(MatchByGeometry, NamesEveryInputOnTheVerySameObjectWhateverItsLocation) {
  const SharedGeometry g;
  // Both floor inputs sit on one plane object; a located copy of a floor face still shares it, a
  // face on an equal but separate plane does not.
  const TopoDS_Face equal_plane = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 5, 0, 5).Face();
  const std::vector<TopoDS_Shape> faces{g.floor_a, g.wall_a, g.floor_b};
  const std::vector<TopoDS_Shape> result_faces{moved(g.floor_c, 4), g.wall_a, equal_plane};
  IndexLists face_matches(result_faces.size());
  match_faces_by_surface(faces, result_faces, face_matches);
  EXPECT_THAT(face_matches, ElementsAre(ElementsAre(0, 2), ElementsAre(1), IsEmpty()));

  const std::vector<TopoDS_Shape> edges{g.other, g.axis_a, g.axis_b};
  const std::vector<TopoDS_Shape> result_edges{g.other, moved(g.axis_b, 1)};
  IndexLists edge_matches(result_edges.size());
  match_edges_by_curve(edges, result_edges, edge_matches);
  EXPECT_THAT(edge_matches, ElementsAre(ElementsAre(0), ElementsAre(1, 2)));
}

TEST(CaptureThickenHistory, SharedSurfacesNameOnlyWhatTheBuilderDidNotGenerate) {
  const SharedGeometry g;
  const Solid input = wrapped(test::compound_of({g.floor_a, g.wall_a}));
  const TopoDS_Shape lifted_floor = moved(g.floor_b, 3);
  const Solid result = wrapped(test::compound_of({g.floor_c, lifted_floor, g.wall_a}));
  const ShapePositionIndex in(faces_of(input.shape));
  const ShapePositionIndex out(faces_of(result.shape));
  const std::uint64_t floor = in.position_of(g.floor_a), wall = in.position_of(g.wall_a);
  ScriptedBuilder builder;
  // The builder says one floor face of the result was generated from the input floor and says
  // nothing of the other.
  builder.generate(g.floor_a, g.floor_c);
  OffsetHistory history;
  capture_thicken_history(builder, input.shape, result.shape, history);
  EXPECT_THAT(history.faces[out.position_of(g.floor_c)], IsEmpty());
  EXPECT_THAT(history.faces_generated[out.position_of(g.floor_c)], ElementsAre(floor));
  EXPECT_THAT(history.faces[out.position_of(lifted_floor)], ElementsAre(floor));
  // The kept wall is found both as kept and by its shared surface, and listed once.
  EXPECT_THAT(history.faces[out.position_of(g.wall_a)], ElementsAre(wall));
}

TEST(CaptureStageHistory, WithoutABuilderEachResultElementIsItsInput) {
  const auto& cube = test::ten_mm_cube().shape.impl()->faces;
  const std::vector<TopoDS_Shape> inputs(cube.begin(), cube.begin() + 5);
  const std::vector<TopoDS_Shape> results(cube.begin() + 3, cube.end());
  const StageLists stage = capture_stage_history(std::nullopt, inputs, results);
  EXPECT_THAT(stage.images, ElementsAre(ElementsAre(0), ElementsAre(1), ElementsAre(2)));
  EXPECT_THAT(stage.generated, ElementsAre(IsEmpty(), IsEmpty(), IsEmpty()));
}

TEST(CaptureOffsetHistory, CarriesEachListByHowTheFinalBuilderMadeTheElement) {
  const auto& f = test::ten_mm_cube().shape.impl()->faces;
  const std::vector<TopoDS_Shape> intermediate{f[0], f[1], f[2], f[3]};
  const std::vector<TopoDS_Shape> final_faces{f[4], f[5], f[2], f[3].Reversed(), f[0]};
  // Lists for the first three intermediate elements only.
  const IndexLists images{{10}, {11}, {12}}, generated{{20}, {21}, {22}};
  ScriptedBuilder builder;
  builder.modify(f[0], f[4]);    // modified: both lists as they are
  builder.generate(f[1], f[5]);  // generated: both lists as generated
  builder.modify(f[3], f[0]);    // past the lists: lands, carries nothing, and f[3] is not kept
  IndexLists final_images(final_faces.size()), final_generated(final_faces.size());
  capture_offset_history(builder, intermediate, final_faces, images, generated, final_images, final_generated);
  EXPECT_THAT(final_images, ElementsAre(ElementsAre(10), IsEmpty(), ElementsAre(12), IsEmpty(), IsEmpty()));
  EXPECT_THAT(final_generated, ElementsAre(ElementsAre(20), ElementsAre(11, 21), ElementsAre(22), IsEmpty(), IsEmpty()));
}

TEST(RemapStageLists, TranslatesThroughTheTableAndDropsWhatFallsOutside) {
  const auto& f = test::ten_mm_cube().shape.impl()->faces;
  const std::vector<TopoDS_Shape> piece{f[0], f[1], f[2]};
  const std::vector<TopoDS_Shape> whole{f[2].Reversed(), f[5], f[0]};
  // Index 5 is past the table; index 2 translates to 9, not below the limit of 8.
  const IndexLists images{{0, 5}, {1}, {2, 1}}, generated{{1}, {}, {0}};
  IndexLists whole_images(whole.size()), whole_generated(whole.size());
  whole_images[2] = {4};
  remap_stage_lists(piece, images, generated, {7, 3, 9}, 8, ShapePositionIndex(whole), whole_images,
                    whole_generated);
  EXPECT_THAT(whole_images, ElementsAre(ElementsAre(3), IsEmpty(), ElementsAre(4, 7)));
  EXPECT_THAT(whole_generated, ElementsAre(ElementsAre(7), IsEmpty(), ElementsAre(3)));
}

}  // namespace
}  // namespace kelvo::kernel
