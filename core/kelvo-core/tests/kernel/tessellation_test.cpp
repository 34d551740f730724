/*
 * Meshes small bodies and checks the triangles, normals and edge polylines drawn from them.
 * Triangulations are kept on a body's faces together with the level they were made for, so many
 * tests take a snapshot of the faces' triangulations and compare it later to see whether anything
 * was meshed again. Bodies can share faces, and the tests on shared faces, handed-over meshes and
 * concurrent readers check that each body still draws the mesh of its own level. The remaining
 * tests cover reversed faces, the tip of a cone, edges with one or two faces, and plain triangle
 * meshes without a shape.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <cmath>

#include "kernel/combine.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/tessellation.hpp"
#include "triangles/mesh_lending.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::cylinder_shape;
using test::face_triangulations;
using test::sheet_shape;
using test::wrapped;
using ::testing::Each;
using ::testing::Gt;

std::uint32_t sum(const std::vector<std::uint32_t>& counts) {
  std::uint32_t total = 0;
  for (std::uint32_t c : counts) total += c;
  return total;
}

Vec3 triple(const std::vector<double>& values, std::size_t i) {
  // Positions and normals are flat lists of x, y, z, so vertex 5 begins at element 15.
  return {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
}

// The lists hang together: one normal per vertex, every index names a vertex, and the face runs
// cover the triangles.
void expect_consistent(const DisplayMesh& mesh, std::size_t faces) {
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.faceTriangleCounts.size(), faces);
  EXPECT_EQ(3 * sum(mesh.faceTriangleCounts), mesh.indices.size());
  // The assertion leaves just this helper at the first bad index; the calling test carries on.
  for (std::uint32_t index : mesh.indices) ASSERT_LT(index, mesh.positions.size() / 3);
}

TEST(LevelDeflections, AreATurnOverTheLevelAndTheSagittaOfTheBoxDiagonal) {
  struct Case {
    std::int32_t level;
    double angular;
    double linear_per_diagonal;
  };
  // The angle is 2 * pi / level. The linear value is the sagitta of one such step on a circle
  // whose diameter is the diagonal, 0.5 * (1 - cos(pi / level)) per unit: level 3 gives 0.5 * (1 -
  // 0.5) = 0.25 and level 8 gives 0.5 * (1 - 0.92388) = 0.03806.
  const Case cases[] = {{3, 2.094395, 0.25},          {8, 0.785398, 0.0380602},
                        {16, 0.392699, 0.00960736},   {32, 0.19635, 0.00240764},
                        {64, 0.098175, 0.000602272},  {512, 0.012272, 9.41236e-06}};
  for (const Case& c : cases) {
    const LevelDeflections deflections = level_deflections(c.level, 1000.0);
    EXPECT_NEAR(deflections.angular, c.angular, 1e-6) << c.level;
    // The tolerance scales with the expected value, which falls from 0.25 to about 0.00001; one
    // fixed tolerance could not suit both ends.
    EXPECT_NEAR(deflections.linear / 1000.0, c.linear_per_diagonal, c.linear_per_diagonal * 1e-5) << c.level;
  }
  // A void box has no diagonal: the finest deflection stands in.
  EXPECT_EQ(level_deflections(64, 0.0).linear, 1e-6);
}

TEST(Tessellate, GivesOneRunPerFaceWithOutwardUnitNormals) {
  const Solid box = wrapped(box_shape(10, 20, 30));
  KernelError error;
  const DisplayMesh mesh = tessellate(box.shape, 64, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  expect_consistent(mesh, 6);
  // Two triangles cover a flat rectangle, and a high level adds none because there is no curve to
  // follow.
  EXPECT_THAT(mesh.faceTriangleCounts, Each(2u));
  // Each face's vertices lie on it and carry its outward normal.
  std::uint32_t first = 0;
  // The runs follow the order of the body's faces, so the start of each run is the sum of the runs
  // before it.
  for (std::size_t f = 0; f < 6; ++f) {
    KernelError face_error;
    const Face face = face_at(box.shape, f, face_error);
    for (std::uint32_t k = first; k < first + 3 * mesh.faceTriangleCounts[f]; ++k) {
      const Vec3 n = triple(mesh.normals, mesh.indices[k]);
      // A vertex has one normal, so a corner of the box cannot be shared by the three faces that
      // meet there, and each face brings its own vertices. The closing check at the end therefore
      // has to match vertices by position and not by index.
      test::expect_near_point(n, face.normal, 1e-12);
      const Vec3 p = triple(mesh.positions, mesh.indices[k]);
      // The dot product of the normal with the offset from the face's centroid is the distance
      // from the face's plane, which is 0 for a point on it.
      const double along = (p.x - face.centroid.x) * n.x + (p.y - face.centroid.y) * n.y + (p.z - face.centroid.z) * n.z;
      EXPECT_NEAR(along, 0.0, 1e-9);
    }
    first += 3 * mesh.faceTriangleCounts[f];
  }
  // Wound with the normals, the triangles close up around the box.
  EXPECT_TRUE(mesh_is_closed_manifold(mesh.positions, mesh.indices));
}

TEST(Tessellate, MeshesOncePerLevelAndRaisesLowLevelsToThree) {
  const Solid cylinder = wrapped(cylinder_shape(5, 10));
  KernelError error;
  const DisplayMesh at_one = tessellate(cylinder.shape, 1, error);
  // A request for level 1 is carried out and recorded as level 3, so later requests for 0, 1 or 3
  // find the same mesh.
  EXPECT_EQ(cylinder.shape.impl()->meshed_level, 3);
  const auto meshed = face_triangulations(cylinder.shape);
  EXPECT_EQ(tessellate(cylinder.shape, 3, error), at_one);
  EXPECT_EQ(tessellate(cylinder.shape, 0, error), at_one);
  EXPECT_EQ(face_triangulations(cylinder.shape), meshed) << "asked again at its level, nothing is meshed";

  const DisplayMesh at_forty = tessellate(cylinder.shape, 40, error);
  EXPECT_EQ(cylinder.shape.impl()->meshed_level, 40);
  // A different level replaces the triangulations on the faces, so the snapshot taken at level 3
  // no longer matches.
  EXPECT_NE(face_triangulations(cylinder.shape), meshed);
  EXPECT_GT(at_forty.indices.size(), at_one.indices.size());
  expect_consistent(at_forty, 3);
  EXPECT_FALSE(error.reports_failure());
}

TEST(Tessellate, ReportsWhatHasNothingToDraw) {
  KernelError empty;
  // Three bodies give the same empty mesh for different reasons, so the mesh alone does not tell a
  // failure from a body without faces; the error does.
  EXPECT_EQ(tessellate(Shape{}, 64, empty), DisplayMesh{});
  EXPECT_EQ(empty.key, "kernel.body_no_solid_tessellate");

  // A wire body has no faces: nothing to draw and nothing wrong.
  const Solid wire = wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Shape());
  KernelError none;
  EXPECT_EQ(tessellate(wire.shape, 64, none), DisplayMesh{});
  EXPECT_FALSE(none.reports_failure());

  // An unbounded plane has a face but nothing the mesher can cover.
  const Solid endless = wrapped(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1))).Shape());
  KernelError nothing;
  EXPECT_EQ(tessellate(endless.shape, 64, nothing), DisplayMesh{});
  EXPECT_EQ(nothing.key, "kernel.produced_no_triangles_body");
  EXPECT_EQ(nothing.message, "the geometry kernel produced no triangles for that body");
}

// A boolean's result keeps the faces its operands did not touch, so meshing one body re-meshes
// faces the other shows. Neither may then draw the other's triangles, nor none, from its level.
TEST(Tessellate, BodiesSharingFacesEachDrawTheirOwnMesh) {
  // The cylinder reaches x = 5 and the box begins at x = 30. They do not touch, so the union can
  // take over the cylinder's faces as they are.
  const Solid tall = wrapped(cylinder_shape(5, 40));
  const Solid beside = wrapped(box_shape(10, 10, 10, gp_Pnt(30, 0, 0)));
  KernelError error;
  const Solid joined = combine_without_history(tall, beside, combine_fuse, error);
  ASSERT_FALSE(joined.empty()) << error.message;
  std::size_t shared = 0;
  for (const TopoDS_Face& face : joined.shape.impl()->faces) {
    // IsSame holds when two faces share their underlying data, which is also where the
    // triangulation is stored. That makes a shared face open to meshing from either body.
    for (const TopoDS_Face& other : tall.shape.impl()->faces) shared += face.IsSame(other) ? 1 : 0;
  }
  ASSERT_GT(shared, 0u) << "the fixture needs faces the two bodies share";

  const DisplayMesh tall_coarse = tessellate(tall.shape, 3, error);
  const std::vector<EdgePolyline> tall_edges = edge_polylines(tall.shape, 3, error);
  // Drawing the union at level 64 comes between the two drawings of the cylinder at level 3. The
  // repeated calls below must give the coarse mesh again and then the fine one, whichever body
  // meshed the shared faces last.
  const DisplayMesh joined_fine = tessellate(joined.shape, 64, error);
  EXPECT_EQ(tessellate(tall.shape, 3, error), tall_coarse);
  EXPECT_EQ(edge_polylines(tall.shape, 3, error), tall_edges);
  EXPECT_EQ(tessellate(joined.shape, 64, error), joined_fine);
  EXPECT_THAT(joined_fine.faceTriangleCounts, Each(Gt(0u)));
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

// A body meshed apart, on its deep copy, and handed the copy's meshes draws and traces its edges
// exactly as it would have meshed itself, and meshes nothing more for them; a copy meshed at another
// level, or of another body, hands nothing over.
// A 40 x 40 x 5 block drilled through.
TopoDS_Shape drilled_block() {
  KernelError error;
  // The drill runs from z = -1 to z = 6, one unit past the block on both sides, so its ends do not
  // coincide with the block's faces and the hole goes right through.
  const Solid drill = wrapped(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -1), gp_Dir(0, 0, 1)), 4, 7).Shape());
  const Solid cut = combine_without_history(wrapped(box_shape(40, 40, 5)), drill, combine_cut, error);
  EXPECT_FALSE(cut.empty()) << error.message;
  // Returns the bare shape so that a test can wrap it more than once, giving separate bodies made
  // from the same geometry.
  return cut.shape.impl()->shape;
}

TEST(AdoptMeshes, ABodyHandedItsCopysMeshesDrawsAsIfItHadMeshedItself) {
  const TopoDS_Shape drilled = drilled_block();
  const Solid alone = wrapped(drilled);
  KernelError error;
  // The reference result: a body that meshes itself at level 24, compared below with one that is
  // handed its meshes.
  const DisplayMesh own = tessellate(alone.shape, 24, error);
  const std::vector<EdgePolyline> own_edges = edge_polylines(alone.shape, 24, error);

  const Solid apart = wrapped(drilled);
  const Shape copy = deep_copy_shape(apart.shape);
  ASSERT_TRUE(copy);
  // This body still has to mesh, although another body wrapped from the same shape was drawn at
  // level 24 just above.
  EXPECT_TRUE(meshes_afresh(apart.shape, 24));
  EXPECT_EQ(tessellate(copy, 24, error), own);
  EXPECT_TRUE(meshes_afresh(apart.shape, 24)) << "meshing the copy leaves the body as it was";
  // Both refusals come before the accepted call, and the body can still adopt the right meshes
  // afterwards. The level must match as well as the body: the copy was meshed at 24, so 12 is
  // turned down.
  EXPECT_FALSE(adopt_meshes(apart.shape, copy, 12)) << "the copy holds no meshes at that level";
  EXPECT_FALSE(adopt_meshes(wrapped(box_shape(1, 1, 1)).shape, copy, 24)) << "the copy is of another body";
  ASSERT_TRUE(adopt_meshes(apart.shape, copy, 24));
  EXPECT_FALSE(meshes_afresh(apart.shape, 24));
  // Taken after the handover, so the comparison below would show a mesh made by the drawing or by
  // the edges.
  const auto handed = face_triangulations(apart.shape);
  EXPECT_EQ(tessellate(apart.shape, 24, error), own);
  EXPECT_EQ(edge_polylines(apart.shape, 24, error), own_edges);
  EXPECT_EQ(face_triangulations(apart.shape), handed) << "its drawing and edges read the meshes it was handed";
  // Adopted meshes serve their own level only; even the next level up has to be meshed.
  EXPECT_TRUE(meshes_afresh(apart.shape, 25));
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

// Work beside the command thread reads shapes the model shares with it: meanwhile a drawing of
// one is made on a private copy, alike, and nothing is written onto the shape.
TEST(SharedShapesReader, WhileShapesAreReadBesideADrawingWritesNothingOntoTheShape) {
  const TopoDS_Shape drilled = drilled_block();
  KernelError error;
  const Solid alone = wrapped(drilled);
  const DisplayMesh own = tessellate(alone.shape, 24, error);
  const std::vector<EdgePolyline> own_edges = edge_polylines(alone.shape, 24, error);
  const Solid shared = wrapped(drilled);
  const Shape copy = deep_copy_shape(shared.shape);
  ASSERT_TRUE(copy);
  // The copy now holds meshes at level 24. Without a reader they could be adopted, so the refusal
  // inside the block below comes from the reader alone.
  ASSERT_EQ(tessellate(copy, 24, error), own);
  const auto untouched = face_triangulations(shared.shape);
  {
    // The reader counts for as long as this object lives. The inner braces end it, after which the
    // same body is drawn again and keeps its meshes.
    const SharedShapesReader reader;
    EXPECT_TRUE(shapes_read_beside());
    EXPECT_EQ(tessellate(shared.shape, 24, error), own);
    EXPECT_EQ(edge_polylines(shared.shape, 24, error), own_edges);
    EXPECT_EQ(face_triangulations(shared.shape), untouched);
    // The drawing above was correct but left no mesh behind, so the body would still have to mesh
    // at the level it was just drawn at.
    EXPECT_TRUE(meshes_afresh(shared.shape, 24));
    EXPECT_FALSE(adopt_meshes(shared.shape, copy, 24));
    EXPECT_EQ(face_triangulations(shared.shape), untouched);
  }
  EXPECT_FALSE(shapes_read_beside());
  EXPECT_EQ(tessellate(shared.shape, 24, error), own);
  EXPECT_FALSE(meshes_afresh(shared.shape, 24)) << "with nothing beside, the shape keeps its meshes";
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

TEST(ReadFaceTriangles, AReversedPlanarFaceTurnsItsNormalsAndWinding) {
  const TopoDS_Face face = TopoDS::Face(sheet_shape(10));
  const Solid sheet = wrapped(face);
  KernelError error;
  // The returned mesh is not needed. The call puts a triangulation on the face, which the reads
  // below use through the same underlying data, also for the reversed face.
  tessellate(sheet.shape, 8, error);
  DisplayMesh forward, backward;
  read_face_triangles(face, forward);
  read_face_triangles(TopoDS::Face(face.Reversed()), backward);
  ASSERT_FALSE(forward.indices.empty());
  EXPECT_EQ(backward.positions, forward.positions);
  for (std::size_t i = 0; i < forward.positions.size() / 3; ++i) {
    EXPECT_EQ(triple(forward.normals, i), (Vec3{0, 0, 1}));
    EXPECT_EQ(triple(backward.normals, i), (Vec3{0, 0, -1}));
  }
  // Swapping the second and third corners turns a triangle over while its first corner stays, so
  // (a, b, c) becomes (a, c, b). The winding then agrees with the flipped normals.
  for (std::size_t t = 0; t < forward.indices.size(); t += 3) {
    EXPECT_EQ(backward.indices[t], forward.indices[t]);
    EXPECT_EQ(backward.indices[t + 1], forward.indices[t + 2]);
    EXPECT_EQ(backward.indices[t + 2], forward.indices[t + 1]);
  }

  // Appending goes on from the vertices already there; a face never meshed adds nothing.
  DisplayMesh both = forward;
  read_face_triangles(face, both);
  // Indices of an appended face are moved up by the number of vertices already present. With 4
  // vertices in the mesh, an index of 0 in the second copy would become 4.
  EXPECT_EQ(both.indices[forward.indices.size()], forward.indices[0] + forward.positions.size() / 3);
  DisplayMesh untouched = forward;
  read_face_triangles(TopoDS::Face(sheet_shape(5)), untouched);
  EXPECT_EQ(untouched, forward);
}

TEST(ReadFaceTriangles, TheApexOfAConeFallsBackOnlyThere) {
  const Solid cone = wrapped(BRepPrimAPI_MakeCone(5.0, 0.0, 10.0).Shape());
  KernelError error;
  tessellate(cone.shape, 16, error);
  std::size_t apex_nodes = 0;
  // Each face is read into a mesh of its own, so the slope and the flat base are checked
  // separately.
  for (const TopoDS_Face& face : cone.shape.impl()->faces) {
    DisplayMesh mesh;
    read_face_triangles(face, mesh);
    for (std::size_t i = 0; i < mesh.positions.size() / 3; ++i) {
      const Vec3 p = triple(mesh.positions, i);
      const Vec3 n = triple(mesh.normals, i);
      // At the tip the cone's surface has no single normal, so a replacement is used. Its sign is
      // left open here; only its direction along z is checked.
      if (std::abs(p.z - 10.0) < 1e-9) {
        ++apex_nodes;
        EXPECT_NEAR(std::abs(n.z), 1.0, 1e-12) << "the fallback points along z";
      } else if (p.z > 1e-9) {
        // On the slope the surface's normal leans out at the cone's half angle.
        EXPECT_NEAR(n.z, std::sin(std::atan(0.5)), 1e-9);
      }
    }
  }
  EXPECT_GT(apex_nodes, 0u);
}

TEST(EdgePolylines, TraceEdgesOnTheirFacetsWithBisectorsBetweenTwoFaces) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  KernelError error;
  const std::vector<EdgePolyline> edges = edge_polylines(box.shape, 16, error);
  ASSERT_EQ(edges.size(), 12u) << error.message;
  for (const EdgePolyline& edge : edges) {
    EXPECT_EQ(edge.curve, "line");
    // Six numbers are two points: a straight edge needs just its ends.
    EXPECT_EQ(edge.points.size(), 6u);
    EXPECT_FALSE(edge.closed);
    EXPECT_NEAR(edge.length, 10.0, 1e-9);
    ASSERT_TRUE(edge.has_bisector);
    // Midway between two axis normals: two components of 1/sqrt(2) pointing away from the centre.
    const Vec3& d = edge.bisector_direction;
    const Vec3& o = edge.bisector_origin;
    int leaning = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      if (std::abs(d[k]) < 1e-12) {
        EXPECT_NEAR(o[k], 5.0, 1e-9) << "the origin is the edge's middle";
        continue;
      }
      ++leaning;
      EXPECT_NEAR(std::abs(d[k]), std::sqrt(0.5), 1e-12);
      // The box spans 0 to 10, so its centre is at 5 on each axis. An origin above 5 needs a
      // positive component and one below needs a negative one, which makes the direction point
      // outwards.
      EXPECT_EQ(d[k] > 0, o[k] > 5.0);
    }
    EXPECT_EQ(leaning, 2);
  }

  const Solid cylinder = wrapped(cylinder_shape(5, 10));
  const std::vector<EdgePolyline> round = edge_polylines(cylinder.shape, 8, error);
  // Two circular rims and the straight seam, where the side face meets itself.
  ASSERT_EQ(round.size(), 3u);
  int rims = 0;
  for (const EdgePolyline& edge : round) {
    if (edge.curve == "circle") {
      ++rims;
      EXPECT_TRUE(edge.closed);
      // A closed edge is marked by its flag and does not repeat its first point at the end, so
      // code that draws it has to join the last point to the first.
      EXPECT_EQ(edge.points.size() % 3, 0u);
      EXPECT_NE(triple(edge.points, 0), triple(edge.points, edge.points.size() / 3 - 1)) << "no repeated point";
      EXPECT_TRUE(edge.has_bisector);
      // The length is that of the true circle, about 31.416, and not of the traced points; a
      // regular polygon with eight sides in that circle measures only about 30.61.
      EXPECT_NEAR(edge.length, 2 * M_PI * 5, 1e-9);
    } else {
      EXPECT_FALSE(edge.has_bisector) << "the seam has one face";
    }
  }
  EXPECT_EQ(rims, 2);

  const std::vector<EdgePolyline> rim = edge_polylines(wrapped(sheet_shape(10)).shape, 8, error);
  // A lone sheet has four edges, each with a face on one side only, so there is no second normal
  // to form a bisector with.
  ASSERT_EQ(rim.size(), 4u);
  for (const EdgePolyline& edge : rim) EXPECT_FALSE(edge.has_bisector);
  EXPECT_FALSE(error.reports_failure());
}

TEST(EdgePolylines, LowLevelsAreThreeAndAShapelessBodyHasNoEdges) {
  const Solid cylinder = wrapped(cylinder_shape(5, 10));
  KernelError error;
  // Meshing at level 3 first gives a snapshot to compare with. Asking for edges at level 1 must
  // then reuse those meshes, because 1 is raised to 3.
  tessellate(cylinder.shape, 3, error);
  const auto meshed = face_triangulations(cylinder.shape);
  const std::vector<EdgePolyline> at_one = edge_polylines(cylinder.shape, 1, error);
  EXPECT_EQ(face_triangulations(cylinder.shape), meshed);
  EXPECT_EQ(at_one, edge_polylines(cylinder.shape, 3, error));
  EXPECT_FALSE(error.reports_failure());

  EXPECT_TRUE(edge_polylines(Shape{}, 8, error).empty());
  EXPECT_EQ(error.key, "kernel.body_no_solid_no_edges");
}

TEST(MeshDisplayMesh, DrawsEveryTriangleFlatOnItsOwnVertices) {
  // Four points and three triangles: an ordinary one, one whose points 0, 1 and 3 lie on a line,
  // and one that names point 9, which does not exist.
  const mesh::Triangles triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0}, {0, 1, 2, 0, 1, 3, 0, 1, 9}};
  const DisplayMesh mesh = mesh_display_mesh(triangles);
  // Three triangles with three vertices of three coordinates each make 27 numbers, since no vertex
  // is shared.
  EXPECT_EQ(mesh.positions.size(), 27u);
  EXPECT_EQ(mesh.normals.size(), 27u);
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(mesh.faceTriangleCounts.empty());
  EXPECT_EQ(triple(mesh.normals, 0), (Vec3{0, 0, 1}));
  // Vertex 5 is the last corner of the second triangle, which is point 3 at (2, 0, 0). In the same
  // way, vertex 3 below begins the second triangle and vertex 8 is the last corner of the third.
  EXPECT_EQ(triple(mesh.positions, 5), (Vec3{2, 0, 0}));
  // Three points on one line have no normal of their own; an index past the points reads as the
  // origin.
  EXPECT_EQ(triple(mesh.normals, 3), (Vec3{0, 0, 1}));
  EXPECT_EQ(triple(mesh.positions, 8), (Vec3{0, 0, 0}));
}

}  // namespace
}  // namespace kelvo::kernel
