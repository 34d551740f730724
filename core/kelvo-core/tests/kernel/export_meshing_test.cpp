/*
 * Checks how bodies become triangles for export and how triangles become bodies again. Solids are
 * meshed on copies, so the triangles kept for display must come through untouched; mesh bodies
 * carry their own triangles and are passed on as they are. Welding then joins the nodes of
 * separate faces into one indexed mesh, which the tests judge by counts, closedness and volume.
 * Size estimates are held against what the mesher really makes. Many tests run a table of named
 * cases, and the refusals are told apart by their error keys.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <numbers>
#include <optional>

#include "exchange/export_meshing.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/mesh_size.hpp"
#include "kernel/primitives.hpp"
#include "kernel/tessellation.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_meshes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::body;
using test::box_shape;
using test::compound_of;
using test::cylinder_shape;
using test::face_triangulations;
using test::sheet_shape;
using test::sphere_shape;
using test::wrapped;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both arrays are flat: three numbers to a point and three corner indices to a triangle, counted
// from 0.
mesh::Triangles cube_triangles() {
  const test::TestMesh cube = test::cube_mesh(10.0);
  return {cube.positions, cube.triangles};
}

// The cube with its last triangle taken out: a hole.
mesh::Triangles holed_cube_triangles() {
  mesh::Triangles holed = cube_triangles();
  // Three indices are one triangle. The points all stay, so only the closedness changes: the three
  // edges of the removed triangle are left with one neighbour each.
  holed.triangles.resize(holed.triangles.size() - 3);
  return holed;
}

// A refusal is recorded as a test failure but the shape is still returned, because the fatal
// assertions cannot be used in a function that returns a value.
Shape mesh_body(const mesh::Triangles& triangles) {
  KernelError error;
  Shape shape = mesh_body_shape(triangles, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return shape;
}

// A box whose shell lacks its last face, closed into a solid all the same: the checker refuses it.
TopoDS_Shape open_shelled_solid() {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  TopExp_Explorer faces(box_shape(5, 5, 5), TopAbs_FACE);
  // Five of the box's six faces go in. The builder only assembles and checks nothing, which is
  // what lets the open shell into a solid.
  for (int i = 0; i < 5; ++i, faces.Next()) builder.Add(shell, faces.Current());
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

// Only the direct children are visited, in the order they were added, so a compound of bodies
// gives one entry for each body whatever is inside it.
std::vector<TopoDS_Shape> children_of(const TopoDS_Shape& compound) {
  std::vector<TopoDS_Shape> children;
  for (TopoDS_Iterator child(compound); child.More(); child.Next()) children.push_back(child.Value());
  return children;
}

// A face carrying only the triangles given, nodes counted from 1.
TopoDS_Face triangle_face(std::initializer_list<gp_Pnt> nodes,
                          std::initializer_list<std::array<int, 3>> triangles) {
  // The last argument says that the nodes carry no surface parameters; the face made from them has
  // triangles but no surface.
  Handle(Poly_Triangulation) triangulation =
      new Poly_Triangulation(static_cast<int>(nodes.size()), static_cast<int>(triangles.size()), Standard_False);
  int n = 1;
  for (const gp_Pnt& node : nodes) triangulation->SetNode(n++, node);
  int t = 1;
  for (const auto& corners : triangles) triangulation->SetTriangle(t++, Poly_Triangle(corners[0], corners[1], corners[2]));
  TopoDS_Face face;
  BRep_Builder().MakeFace(face, triangulation);
  return face;
}

// The location is dropped, so the nodes are read as stored, not as placed. Callers compare the
// handle itself or read corner numbers, for which the placement does not matter.
Handle(Poly_Triangulation) triangulation_of(const TopoDS_Shape& face) {
  TopLoc_Location location;
  return BRep_Tool::Triangulation(TopoDS::Face(face), location);
}

// Several rows break more than one rule at once, and the expected key shows which check comes
// first: the body, then whether it is already triangles, then the chordal tolerance, then the
// angle. Each refusal must also return an empty result.
TEST(ToMesh, RefusesInTheOrderOfItsChecks) {
  const Shape box = wrapped(box_shape(10, 10, 10)).shape;
  const Shape cube_mesh = mesh_body(cube_triangles());
  struct Case {
    const char* name;
    Shape body;
    double chordal;
    double angular;
    const char* key;
  };
  // NaN fails every comparison, so a check written as "refuse if at most zero" would let it
  // through. Both tolerances therefore have a row for it. The angle is in degrees, and 90 itself
  // is accepted by the next test.
  const Case cases[] = {
      {"no body", Shape(), 0.0, 0.0, "kernel.body_no_behind"},
      {"triangles, whatever the tolerances", cube_mesh, 0.0, 200.0, "kernel.body_already_triangles"},
      {"chordal zero before a bad angle", box, 0.0, 200.0, "kernel.tolerance_must_greater_zero_largest_distance"},
      {"chordal not a number", box, test::kNaN, 10.0, "kernel.tolerance_must_greater_zero_largest_distance"},
      {"angle zero", box, 0.1, 0.0, "kernel.angular_tolerance_must_more_0_most"},
      {"angle just past 90", box, 0.1, 90.000001, "kernel.angular_tolerance_must_more_0_most"},
      {"angle not a number", box, 0.1, test::kNaN, "kernel.angular_tolerance_must_more_0_most"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_EQ(to_mesh(c.body, c.chordal, c.angular, error), TriangulatedShape{}) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
  }
}

TEST(ToMesh, MeshesACopyLeavingTheBodysDisplayTrianglesAlone) {
  const Shape box = wrapped(box_shape(10, 10, 10)).shape;
  KernelError error;
  ASSERT_FALSE(tessellate(box, 16, error).indices.empty());
  // These are handles to the triangle sets, not copies of them, so the later comparison asks
  // whether each face still holds the very same object. Meshing the body again would fail it even
  // if the new triangles were equal.
  const std::vector<Handle(Poly_Triangulation)> shown = face_triangulations(box);

  const TriangulatedShape meshed = to_mesh(box, 0.1, 90.0, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // Six faces with four corners each bring 24 nodes, and welding leaves the 8 corners of the box.
  // Two triangles on each face make 12.
  EXPECT_EQ(meshed.mesh.positions.size(), 3u * 8u) << "corners shared by faces are one vertex";
  EXPECT_EQ(meshed.mesh.triangles.size(), 3u * 12u);
  EXPECT_EQ(meshed.untriangulated_faces, 0u);
  EXPECT_TRUE(mesh_is_closed_manifold(meshed.mesh.positions, meshed.mesh.triangles));
  EXPECT_NEAR(*mesh_measure(meshed.mesh.positions, meshed.mesh.triangles).volume, 1000.0, 1e-9)
      << "every triangle faces out";

  EXPECT_EQ(face_triangulations(box), shown);
  EXPECT_EQ(box.impl()->meshed_level, 16);
}

// The estimate has to be roughly right without meshing, so each case is also meshed for real and
// the two counts compared. A change to the mesher's settings in to_mesh can therefore break this
// test as well as a change to the estimate.
TEST(EstimateMeshSize, TellsTheMeshersCountFromCurvatureBeforeAnyMeshing) {
  KernelError error;
  const Solid ball = make_sphere({0, 0, 0}, 3, error);
  const Solid ring = make_torus({0, 0, 0}, 50, 5, error);
  const Solid rod = make_cylinder({0, 0, 0}, 10, 100, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const Shape rounded = body(test::rounded_box_shape(20, 20, 20, 2, 2));
  struct Case {
    const char* name;
    // The row refers to the shape without owning it, so the bodies above must outlive the table.
    const Shape& shape;
    double tolerance;
  };
  const Case cases[] = {
      {"a small sphere, coarse", ball.shape, 0.1},    {"a small sphere, fine", ball.shape, 0.001},
      {"a torus", ring.shape, 0.01},                   {"a cylinder, fine", rod.shape, 0.001},
      {"a box rounded round its sides and bottom", rounded, 0.001},
  };
  // The estimate takes its angle in radians and to_mesh in degrees: pi / 12 is the 15 passed
  // below. Changing one without the other makes the comparison meaningless.
  const double angle = std::numbers::pi / 12;
  for (const Case& c : cases) {
    const MeshSizeEstimate estimate = estimate_mesh_size(c.shape, c.tolerance, angle);
    // The division is done on whole numbers, three indices to a triangle, before the count becomes
    // a double.
    const double made = static_cast<double>(to_mesh(c.shape, c.tolerance, 15, error).mesh.triangles.size() / 3);
    ASSERT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    // Never far under, so a cap is met before the mesher runs for minutes; never so far over that
    // a sensible request is refused.
    EXPECT_GT(estimate.triangles, made / 2) << c.name << ", made " << made;
    EXPECT_LT(estimate.triangles, made * 3) << c.name << ", made " << made;
    // The largest face is one part of the total, so it can equal the total but not pass it.
    EXPECT_LE(estimate.largest_face, estimate.triangles) << c.name;
  }
  // Flat faces do not grow; a mesh body, no shape and no tolerance are told as nothing.
  const Shape box = wrapped(box_shape(10, 10, 10)).shape;
  EXPECT_EQ(estimate_mesh_size(box, 0.001, angle).triangles, estimate_mesh_size(box, 0.1, angle).triangles);
  // A box needs only 12 triangles at any tolerance; the bound leaves room for a rough estimate
  // while still catching one that grows as the tolerance shrinks.
  EXPECT_LT(estimate_mesh_size(box, 1e-6, angle).triangles, 100);
  EXPECT_EQ(estimate_mesh_size(Shape(), 0.001, angle).triangles, 0.0);
  EXPECT_EQ(estimate_mesh_size(ball.shape, 0.0, angle).triangles, 0.0);
  const Shape triangles = mesh_body_shape(to_mesh(ball.shape, 0.1, 15, error).mesh, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(estimate_mesh_size(triangles, 0.001, angle).triangles, 0.0);
  // A ring ten kilometres round, one millimetre thick: billions of triangles, told at once.
  const Solid huge = make_torus({0, 0, 0}, 1e7, 1, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_GT(estimate_mesh_size(huge.shape, 0.05, angle).largest_face, 1e6);
  // The display's levels grow the count about as the square of the segments.
  const double at_64 = estimate_display_mesh_size(ball.shape, 64).triangles;
  // Doubling the segments doubles the divisions in both directions over the sphere, so about 2 * 2
  // = 4 times the triangles; anything from 3 to 5 passes.
  EXPECT_NEAR(estimate_display_mesh_size(ball.shape, 128).triangles / at_64, 4.0, 1.0);
}

// An empty list counts as a fault of its own, although zero is a multiple of three: it gets the
// same key as a list of the wrong length. The first row also shows that the points are checked
// before the corners that would name them.
TEST(MeshBodyShape, RefusesWhatIsNotWholeTriangles) {
  struct Case {
    const char* name;
    mesh::Triangles triangles;
    const char* key;
  };
  const mesh::Triangles cube = cube_triangles();
  // Ten values are three points and one number left over. Likewise the seven indices below are two
  // triangles and one corner over, and index 8 is the first past the cube's corners 0 to 7.
  const std::vector<double> ten_values(cube.positions.begin(), cube.positions.begin() + 10);
  const Case cases[] = {
      {"no points", {{}, cube.triangles}, "kernel.mesh_body_points_not_whole_number"},
      {"ten values", {ten_values, cube.triangles}, "kernel.mesh_body_points_not_whole_number"},
      {"no indices", {cube.positions, {}}, "kernel.mesh_body_no_whole_triangles_write"},
      {"seven indices", {cube.positions, {0, 1, 2, 0, 2, 3, 4}}, "kernel.mesh_body_no_whole_triangles_write"},
      {"index at the vertex count", {cube.positions, {0, 1, 8}}, "kernel.mesh_body_names_corner_not"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_FALSE(mesh_body_shape(c.triangles, error)) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
  }
}

// A mesh with a hole is still accepted as a body; the hole is only recorded, so that an export can
// list it as open.
TEST(MeshBodyShape, HoldsTheTrianglesAndWhetherTheyClose) {
  const Shape closed = mesh_body(cube_triangles());
  const Shape holed = mesh_body(holed_cube_triangles());
  ASSERT_TRUE(closed && holed);
  EXPECT_TRUE(closed.impl()->triangles && holed.impl()->triangles);
  EXPECT_TRUE(closed.impl()->closed_triangles);
  EXPECT_FALSE(holed.impl()->closed_triangles);
  EXPECT_EQ(closed.face_count(), 0u) << "no indexed faces, edges or vertices";
  // Going into a shape and back must give the same points and corners in the same order, with no
  // face left without triangles.
  EXPECT_EQ(shape_triangles(occt_shape(closed)), (TriangulatedShape{cube_triangles(), 0}));
}

// Each request after the first hands back the kept shape while the triangles are those it holds;
// a change of any kind (a point moved by one bit, a corner renumbered, a triangle more or fewer)
// gets a shape made of the new triangles, closedness worked out again.
TEST(KeptMeshBodyShape, HandsBackItsShapeOnlyForTheTrianglesItHolds) {
  struct Case {
    const char* name;
    mesh::Triangles triangles;
    bool closed;
  };
  const mesh::Triangles cube = cube_triangles();
  mesh::Triangles nudged = cube;
  // One step of a double is far below any modelling tolerance, so a comparison with a tolerance
  // would wrongly hand back the old shape.
  nudged.positions[4] = std::nextafter(nudged.positions[4], 1e9);
  mesh::Triangles turned = cube;
  // Swapping two corners reverses the first triangle. Its edges then run the same way as those of
  // its neighbours, so the mesh no longer counts as closed although no triangle is gone.
  std::swap(turned.triangles[1], turned.triangles[2]);
  mesh::Triangles negative_zero = cube;
  for (double& value : negative_zero.positions) {
    // 0.0 and -0.0 compare equal, so this finds both, and for the same reason a plain comparison
    // of the values could not tell this case from the cube. The kept shape has to notice the sign
    // bit.
    if (value == 0.0) value = -0.0;
  }
  const Case cases[] = {
      {"a point moved by one bit", nudged, true},
      {"one triangle turned over", turned, false},
      {"zeros signed", negative_zero, true},
      {"a triangle taken out", holed_cube_triangles(), false},
  };
  for (const Case& c : cases) {
    // Each case starts with nothing kept, so no case depends on the one before.
    KeptMeshBodyShape kept;
    KernelError error;
    const Shape first = kept.get(cube, error);
    ASSERT_TRUE(first) << error.message;
    EXPECT_EQ(kept.get(cube, error).impl(), first.impl()) << c.name << ": the same triangles, the same shape";
    const Shape changed = kept.get(c.triangles, error);
    ASSERT_TRUE(changed) << c.name;
    EXPECT_NE(changed.impl(), first.impl()) << c.name;
    EXPECT_EQ(changed.impl()->closed_triangles, c.closed) << c.name;
    EXPECT_EQ(shape_triangles(occt_shape(changed)).mesh.positions, c.triangles.positions) << c.name;
    EXPECT_EQ(kept.get(c.triangles, error).impl(), changed.impl()) << c.name << ": kept in turn";
    // There is room for one shape only. The first shape is still held by the test, so a different
    // pointer here really means that a new one was made.
    EXPECT_NE(kept.get(cube, error).impl(), first.impl()) << c.name << ": the first is not kept beside it";
  }
  KeptMeshBodyShape kept;
  KernelError error;
  EXPECT_FALSE(kept.get({{}, cube.triangles}, error));
  EXPECT_EQ(error.key, "kernel.mesh_body_points_not_whole_number") << "a refusal is given each time, not kept";
  // A fresh error is used so that the key can only have come from the second request.
  KernelError again;
  EXPECT_FALSE(kept.get({{}, cube.triangles}, again));
  EXPECT_EQ(again.key, "kernel.mesh_body_points_not_whole_number");
}

TEST(ShapeTriangles, WeldsAcrossFacesAndFacesEveryTriangleOut) {
  const TopoDS_Shape box = box_shape(10, 10, 10);
  // Constructing the mesher does the work and stores the triangles in the box's own faces; the
  // object itself is not needed afterwards.
  BRepMesh_IncrementalMesh(box, 0.1, Standard_False, 0.5, Standard_False);
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(100, 0, 0));
  // The moved box shares its faces and their triangles with the first one and differs only in its
  // location. Reading the stored nodes without applying that location would put both in the same
  // place.
  const TopoDS_Shape moved = box.Moved(TopLoc_Location(shift));

  for (const TopoDS_Shape& shape : {box, moved}) {
    const TriangulatedShape welded = shape_triangles(shape);
    EXPECT_EQ(welded.mesh.positions.size(), 3u * 8u);
    EXPECT_EQ(welded.mesh.triangles.size(), 3u * 12u);
    EXPECT_TRUE(mesh_is_closed_manifold(welded.mesh.positions, welded.mesh.triangles));
    EXPECT_NEAR(*mesh_measure(welded.mesh.positions, welded.mesh.triangles).volume, 1000.0, 1e-9);
  }
  EXPECT_GE(shape_triangles(moved).mesh.positions[0], 100.0) << "the location places the nodes";

  // The second box was never meshed. Its six faces are counted and give no triangles, so the 12
  // all come from the first box.
  const TriangulatedShape with_bare = shape_triangles(compound_of({box, box_shape(1, 1, 1)}));
  EXPECT_EQ(with_bare.untriangulated_faces, 6u);
  EXPECT_EQ(with_bare.mesh.triangles.size(), 3u * 12u);
}

TEST(ShapeTriangles, WeldsSignedZerosTurnsReversedFacesAndDropsCollapsedTriangles) {
  const TopoDS_Face upper = triangle_face({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0)}, {{1, 2, 3}});
  // Its first corner is the other face's first at -0, its fourth the second's point again.
  const TopoDS_Face lower =
      triangle_face({gp_Pnt(-0.0, 0, -0.0), gp_Pnt(0, -1, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, -1, 0)},
                    {{1, 2, 3}, {1, 2, 4}});
  // The seven nodes of the two faces weld to four points. The lower face's triangle 1, 2, 3
  // becomes 0, 3, 1 and, its face being reversed, is turned to 0, 1, 3. Its triangle 1, 2, 4
  // becomes 0, 3, 3 and is dropped, because two of its corners are now one.
  const TopoDS_Shape pair = compound_of({upper, lower.Reversed()});

  const TriangulatedShape welded = shape_triangles(pair);
  EXPECT_EQ(welded.mesh.positions, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0}));
  EXPECT_EQ(welded.mesh.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 3}))
      << "the reversed face's triangle turned, its collapsed one dropped";
  EXPECT_EQ(count_triangles(pair), 3u) << "counted before welding";
}

TEST(ExportCompound, RefusesWithoutTouchingItsList) {
  const Shape box = wrapped(box_shape(10, 10, 10)).shape;
  const Shape sheet = wrapped(sheet_shape(10)).shape;
  const Shape invalid = wrapped(open_shelled_solid()).shape;
  // Makes sure that the checker really refuses the shape; otherwise the last row below would not
  // be testing an invalid body.
  ASSERT_FALSE(BRepCheck_Analyzer(occt_shape(invalid), Standard_True, Standard_False).IsValid());
  struct Case {
    const char* name;
    std::vector<Shape> bodies;
    double tolerance;
    const char* key;
    KernelError::Kind kind;
  };
  // An invalid body has a kind of its own, apart from the plain failures, so both the key and the
  // kind are compared.
  const Case cases[] = {
      {"no body", {}, 0.1, "kernel.nothing_export_select_create_least_body", KernelError::Kind::failed},
      {"tolerance zero", {box}, 0.0, "kernel.export_tolerance_must_greater_zero_largest", KernelError::Kind::failed},
      {"tolerance not a number", {box}, test::kNaN, "kernel.export_tolerance_must_greater_zero_largest",
       KernelError::Kind::failed},
      {"a body without geometry", {sheet, Shape()}, 0.1, "kernel.bodies_export_no_behind", KernelError::Kind::failed},
      {"an invalid body, last of many", {sheet, box, box, invalid}, 0.1, "kernel.bodies_not_valid_solid_not_print",
       KernelError::Kind::result_invalid},
  };
  for (const Case& c : cases) {
    KernelError error;
    // The list starts with a stale entry, so the test sees that a refused export hands it back
    // empty and not as it came.
    std::vector<std::uint64_t> open{7};
    EXPECT_TRUE(export_compound(c.bodies, c.tolerance, open, error).IsNull()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_THAT(open, IsEmpty()) << c.name;
  }
  // Six empty handles, one for each face. The box stood before the invalid body in the last case,
  // so all the bodies must be checked before the first is meshed.
  EXPECT_EQ(face_triangulations(box), std::vector<Handle(Poly_Triangulation)>(6))
      << "a refused export meshes nothing";
}

// An open body is no reason to refuse: the export goes through, every body gets its triangles, and
// the positions of the open ones are handed back for the caller to report.
TEST(ExportCompound, ListsTheBodiesThatDoNotClose) {
  const Shape box = wrapped(box_shape(10, 10, 10)).shape;
  const Shape sheet = wrapped(sheet_shape(10)).shape;
  const Shape cylinder = wrapped(cylinder_shape(3, 5)).shape;
  const Shape sphere = wrapped(sphere_shape(4)).shape;
  const Shape closed_mesh = mesh_body(cube_triangles());
  const Shape holed_mesh = mesh_body(holed_cube_triangles());
  struct Case {
    const char* name;
    std::vector<Shape> bodies;
    std::vector<std::uint64_t> open;
  };
  // The numbers are positions in the list of bodies, counted from 0. In the mixed row the sheet at
  // 0 and the holed mesh at 1 are open, while the box and the closed mesh after them are not
  // listed.
  const Case cases[] = {
      {"a box and a sheet", {box, sheet}, {1}},
      {"seams and poles join their own faces", {cylinder, sphere}, {}},
      {"mesh bodies by their own closure", {closed_mesh, holed_mesh}, {1}},
      {"mixed", {sheet, holed_mesh, box, closed_mesh}, {0, 1}},
  };
  for (const Case& c : cases) {
    KernelError error;
    std::vector<std::uint64_t> open;
    const TopoDS_Shape compound = export_compound(c.bodies, 0.1, open, error);
    ASSERT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    EXPECT_EQ(open, c.open) << c.name;
    const std::vector<TopoDS_Shape> children = children_of(compound);
    // One child for each body, which is what lets the positions in the open list also stand for
    // children of the compound.
    ASSERT_EQ(children.size(), c.bodies.size()) << c.name;
    for (std::size_t i = 0; i < children.size(); ++i) {
      EXPECT_GT(count_triangles(children[i]), 0u) << c.name << ", body " << i;
    }
  }
}

TEST(ExportCompound, MeshesCopiesNeverTheBodiesOrTheirMeshBodies) {
  gp_Trsf lift;
  lift.SetTranslation(gp_Vec(0, 0, 50));
  // The cylinder is lifted through its location rather than its geometry, so a copy that loses the
  // location would land 50 lower.
  const Shape cylinder = wrapped(cylinder_shape(5, 10).Moved(TopLoc_Location(lift))).shape;
  const Shape holed_mesh = mesh_body(holed_cube_triangles());
  KernelError error;
  ASSERT_FALSE(tessellate(cylinder, 16, error).indices.empty());
  const std::vector<Handle(Poly_Triangulation)> shown = face_triangulations(cylinder);
  const Handle(Poly_Triangulation) mesh_triangles = triangulation_of(TopoDS::Face(occt_shape(holed_mesh)));

  std::vector<std::uint64_t> open;
  // The tolerance is much finer than the display mesh of level 16, so that the two triangle counts
  // checked below must differ.
  const TopoDS_Shape compound = export_compound({cylinder, holed_mesh}, 0.001, open, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const std::vector<TopoDS_Shape> children = children_of(compound);
  ASSERT_EQ(children.size(), 2u);

  EXPECT_EQ(face_triangulations(cylinder), shown);
  EXPECT_EQ(cylinder.impl()->meshed_level, 16) << "the display mesh still holds";
  // Partners share the same underlying shape wherever they are placed, so this rules out a mere
  // moved reference, through which meshing would reach the original's faces.
  EXPECT_FALSE(children[0].IsPartner(occt_shape(cylinder)));
  EXPECT_EQ(bounding_box_or_zero(wrapped(children[0]).shape), bounding_box_or_zero(cylinder)) << "where it was";
  EXPECT_NE(count_triangles(children[0]), count_triangles(occt_shape(cylinder))) << "meshed at the export tolerance";
  // The opposite holds for a mesh body: the same underlying shape at the same location, put in
  // without a copy.
  EXPECT_TRUE(children[1].IsSame(occt_shape(holed_mesh)));
  EXPECT_EQ(triangulation_of(children[1]), mesh_triangles) << "a mesh body keeps its own triangles";
}

// What counts is how often faces use an edge, not how many different faces there are. A cylinder's
// seam is used twice by one face and passes; a sphere's pole edges have no length and must not
// count against it. The same box put in twice has its edges used more than twice and fails, and a
// shape without edges is not taken as joined.
TEST(EveryEdgeJoinsTwoFaces, ByShape) {
  const TopoDS_Shape box = box_shape(1, 1, 1);
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    bool joined;
  };
  const Case cases[] = {
      {"box", box, true},
      {"cylinder, its seam in one face twice", cylinder_shape(1, 2), true},
      {"sphere, its poles degenerate", sphere_shape(1), true},
      {"sheet", sheet_shape(1), false},
      {"two boxes sharing a face", compound_of({box, box}), false},
      {"no edges", BRepBuilderAPI_MakeVertex(gp_Pnt()).Shape(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(every_edge_joins_two_faces(c.shape), c.joined) << c.name;
}

// A triangle is dropped if two of its corners stand at the same point, even under different
// numbers: 1, 4, 2 goes because nodes 1 and 4 coincide. 4, 3, 2 stays and keeps its number 4, so
// coinciding nodes are not merged.
TEST(DropDegenerateTriangles, KeepsTheProperOnesInOrder) {
  // Node 4 stands where node 1 does.
  const std::initializer_list<gp_Pnt> nodes = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0), gp_Pnt(0, 0, 0)};
  struct Case {
    const char* name;
    TopoDS_Face face;
    std::vector<std::array<int, 3>> kept;
  };
  const Case cases[] = {
      {"all proper", triangle_face(nodes, {{1, 2, 3}, {4, 3, 2}}), {{1, 2, 3}, {4, 3, 2}}},
      {"mixed", triangle_face(nodes, {{1, 1, 2}, {1, 2, 3}, {1, 4, 2}, {4, 3, 2}}), {{1, 2, 3}, {4, 3, 2}}},
      {"none proper", triangle_face(nodes, {{1, 2, 4}, {3, 3, 3}}), {}},
  };
  for (const Case& c : cases) {
    drop_degenerate_triangles(c.face);
    // Fetched again after the call, since the face may hold a different triangulation by then.
    const Handle(Poly_Triangulation) after = triangulation_of(c.face);
    // Nodes are kept even if no triangle uses them any longer; removing one would renumber the
    // corners of the triangles that stay.
    EXPECT_EQ(after->NbNodes(), 4) << c.name;
    std::vector<std::array<int, 3>> kept;
    for (int t = 1; t <= after->NbTriangles(); ++t) {
      std::array<int, 3> corners{};
      after->Triangle(t).Get(corners[0], corners[1], corners[2]);
      kept.push_back(corners);
    }
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST(TriangulationToTriangles, CopiesNodesAndTrianglesAsTheyStand) {
  Handle(Poly_Triangulation) single = new Poly_Triangulation();
  // The nodes are stored in single precision. The coordinates below are whole numbers and a half,
  // which a float holds exactly, so the doubles read back can be compared without a tolerance.
  single->SetDoublePrecision(false);
  single->ResizeNodes(3, Standard_False);
  single->ResizeTriangles(1, Standard_False);
  single->SetNode(1, gp_Pnt(1, 2, 3));
  single->SetNode(2, gp_Pnt(-1, 5, 0));
  single->SetNode(3, gp_Pnt(0.5, 0, -2));
  single->SetTriangle(1, Poly_Triangle(3, 1, 2));

  const ImportedMesh mesh = triangulation_to_triangles(single);
  EXPECT_EQ(mesh.positions, (std::vector<double>{1, 2, 3, -1, 5, 0, 0.5, 0, -2}));
  // Corners count from 1 in the triangulation and from 0 in the mesh: 3, 1, 2 becomes 2, 0, 1,
  // with the starting corner kept.
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{2, 0, 1}));
  // The bounds are taken axis by axis and need not be a node: -1 comes from the second node, 0
  // from the second node's z or the third's y, and here the y of 0 and the z of -2 are both the
  // third's.
  EXPECT_EQ(mesh.min, (Vec3{-1, 0, -2}));
  EXPECT_EQ(mesh.max, (Vec3{1, 5, 3}));
  // Without nodes there is nothing to bound, so the result is a default mesh, its box included.
  EXPECT_EQ(triangulation_to_triangles(new Poly_Triangulation()), ImportedMesh{});
}

}  // namespace
}  // namespace kelvo::kernel
