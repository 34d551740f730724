/*
 * Checks how a rigid copy of a body is drawn from its source's triangles instead of being meshed
 * again. lend_mesh ties a copy to the source's donor through a MeshLoan, which holds a transform
 * and maps from the copy's faces and edges to the donor's. tessellate and edge_polylines then
 * carry the donor's geometry through that transform, while loaned_face_mesh and loaned_edge_mesh
 * hand out the shared mesh with a cache key and a matrix. The tests build boxes and cylinders,
 * move or alter them, and compare results with the source. Deep copying and the small helpers for
 * matrices, index maps and point transforms are tested too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>

#include <cmath>

#include "kernel/combine.hpp"
#include "kernel/motion.hpp"
#include "kernel/tessellation.hpp"
#include "triangles/mesh_lending.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::cylinder_shape;
using test::kWorld;
using test::wrapped;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The world frame moved by (x, y, z).
PlaneFrame moved_by(double x, double y, double z) { return {{x, y, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Carries the world frame onto the shifted one, which moves the body by (x, y, z) without turning
// it. A failure is only recorded, since ASSERT cannot be used in a function that returns a value,
// so the caller still gets whatever place returned.
Solid translated(const Solid& body, double x, double y, double z) {
  KernelError error;
  Solid result = place(body, kWorld, moved_by(x, y, z), error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return result;
}

// Integrates over the face's surface; for surface properties, Mass() is the area.
double face_area(const TopoDS_Face& face) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(face, properties);
  return properties.Mass();
}

// The identity map 0, 1, ... n-1: as a list of origins, it says that element i comes from source
// element i.
std::vector<std::uint64_t> counting(std::size_t n) {
  std::vector<std::uint64_t> list(n);
  for (std::size_t i = 0; i < n; ++i) list[i] = i;
  return list;
}

// Runs both ways of copying through the same checks, pairing elements by index, so a copy that
// reordered its faces, edges or vertices would fail. The box with a hole gives curved as well as
// flat faces to compare.
TEST(DeepCopyShape, KeepsEveryElementInPlaceAndSharesNothing) {
  KernelError cut;
  const Solid holed =
      combine_without_history(wrapped(box_shape(20, 20, 10)), wrapped(cylinder_shape(4, 10)), combine_cut, cut);
  ASSERT_FALSE(holed.empty()) << cut.message;
  const std::pair<const char*, Shape (*)(const Shape&)> copies[] = {{"binary round trip", deep_copy_shape},
                                                                    {"copy builder", independent_copy}};
  for (const auto& [how, copied] : copies) {
    SCOPED_TRACE(how);
    const Shape copy = copied(holed.shape);
    ASSERT_TRUE(copy);
    const Shape::Impl& source = *holed.shape.impl();
    const Shape::Impl& made = *copy.impl();
    ASSERT_EQ(made.faces.size(), source.faces.size());
    ASSERT_EQ(made.edges.size(), source.edges.size());
    ASSERT_EQ(made.vertices.size(), source.vertices.size());
    for (std::size_t i = 0; i < source.faces.size(); ++i) {
      // IsSame ignores orientation, so a face sharing the source's underlying topology would be
      // caught even if reversed. The next check does the same for geometry by comparing surface
      // handles, which are equal only for the same object.
      EXPECT_FALSE(made.faces[i].IsSame(source.faces[i]));
      EXPECT_NE(BRep_Tool::Surface(made.faces[i]), BRep_Tool::Surface(source.faces[i]));
      EXPECT_EQ(made.faces[i].Orientation(), source.faces[i].Orientation());
      EXPECT_NEAR(face_area(made.faces[i]), face_area(source.faces[i]), 1e-9);
    }
    for (std::size_t i = 0; i < source.edges.size(); ++i) EXPECT_FALSE(made.edges[i].IsSame(source.edges[i]));
    for (std::size_t i = 0; i < source.vertices.size(); ++i) {
      // A tolerance of 0.0 demands identical coordinates, while the areas above, being integrated,
      // are allowed a small error.
      EXPECT_TRUE(BRep_Tool::Pnt(made.vertices[i]).IsEqual(BRep_Tool::Pnt(source.vertices[i]), 0.0));
    }
    EXPECT_EQ(made.face_labels, source.face_labels);
    EXPECT_EQ(made.meshed_level, 0);
  }
  EXPECT_FALSE(deep_copy_shape(Shape{}));
  EXPECT_FALSE(independent_copy(Shape{}));
}

// Each case changes one thing from a loan that works. Faces must be named but edges may be left
// out, origins must be below the source's counts, and the transform must neither mirror nor scale.
TEST(LendMesh, LendsOnlyRigidMotionsOfExactBodiesWithOriginsInRange) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const std::vector<std::uint64_t> faces = counting(6);
  const std::vector<std::uint64_t> edges = counting(12);
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), 0.3);
  gp_Trsf reflection;
  // Given a gp_Ax2, SetMirror reflects in a plane. Given a gp_Ax1 it would be a half turn, which
  // is a rigid motion and not the case wanted here.
  reflection.SetMirror(gp_Ax2(gp_Pnt(), gp_Dir(1, 0, 0)));
  gp_Trsf doubled;
  doubled.SetScale(gp_Pnt(), 2.0);
  std::vector<std::uint64_t> past_faces = faces;
  // A box has faces 0 to 5 and edges 0 to 11, so 6 and 12 are the first values out of range.
  past_faces[2] = 6;
  std::vector<std::uint64_t> past_edges = edges;
  past_edges[0] = 12;
  Solid triangles = wrapped(box_shape(1, 1, 1));
  // The body is still a box with 6 faces and 12 edges, so the index maps fit and the flag alone
  // causes the refusal.
  triangles.shape.impl()->triangles = true;
  struct Case {
    const char* name;
    Shape source;
    gp_Trsf transform;
    std::vector<std::uint64_t> faces;
    std::vector<std::uint64_t> edges;
    bool lends;
  };
  const Case cases[] = {
      {"a turn", box.shape, turn, faces, edges, true},
      {"no edges named", box.shape, turn, faces, {}, true},
      {"a reflection", box.shape, reflection, faces, edges, false},
      {"a scale", box.shape, doubled, faces, edges, false},
      {"no faces named", box.shape, turn, {}, edges, false},
      {"a face origin at the face count", box.shape, turn, past_faces, edges, false},
      {"an edge origin at the edge count", box.shape, turn, faces, past_edges, false},
      {"a body of triangles", triangles.shape, turn, faces, edges, false},
      {"no shape", Shape{}, turn, faces, edges, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lend_mesh(c.source, c.transform, c.faces, c.edges) != nullptr, c.lends) << c.name;
  }
  // Every loan of one source shares its one donor.
  EXPECT_EQ(lend_mesh(box.shape, turn, faces, edges)->donor, box.shape.impl()->donor);
}

TEST(Motions, RigidCopiesBorrowTheSourcesMeshAndReflectionsDoNot) {
  const Solid box = wrapped(box_shape(10, 20, 30));
  const Solid copy = translated(box, 1, 2, 3);
  // Later lines dereference the loan, so a missing one has to stop the test here.
  ASSERT_NE(copy.shape.impl()->loan, nullptr);
  EXPECT_EQ(copy.shape.impl()->loan->donor, box.shape.impl()->donor);
  KernelError error;
  const Solid mirrored = mirror_body(box, {0, 0, 0}, {1, 0, 0}, error);
  EXPECT_EQ(mirrored.shape.impl()->loan, nullptr);

  // A copy of a copy borrows from the first source, the two motions composed.
  const Solid again = translated(copy, 10, 0, 0);
  ASSERT_NE(again.shape.impl()->loan, nullptr);
  EXPECT_EQ(again.shape.impl()->loan->donor, box.shape.impl()->donor);
  // The middle copy never became a donor itself, so chains of copies do not pile up lenders.
  EXPECT_EQ(copy.shape.impl()->donor, nullptr);
  const std::array<double, 16> matrix = transform_matrix(*again.shape.impl()->loan);
  // The matrix is column-major, with the translation in elements 12 to 14: (1, 2, 3) followed by
  // (10, 0, 0) gives (11, 2, 3).
  EXPECT_NEAR(matrix[12], 11, 1e-12);
  EXPECT_NEAR(matrix[13], 2, 1e-12);
  EXPECT_NEAR(matrix[14], 3, 1e-12);
}

TEST(Tessellate, ARigidCopyIsDrawnFromItsSourceWithoutBeingMeshed) {
  const Solid cylinder = wrapped(cylinder_shape(5, 10));
  KernelError error;
  const Solid turned = [&] {
    // The frame's origin is (5, 0, 0), and its axes send x to y, y to z and z to x. Such a
    // placement shows swapped or forgotten components that a plain shift would hide.
    const PlaneFrame tilted{{5, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    return place(cylinder, kWorld, tilted, error);
  }();
  ASSERT_NE(turned.shape.impl()->loan, nullptr);
  const DisplayMesh source = tessellate(cylinder.shape, 24, error);
  const DisplayMesh copy = tessellate(turned.shape, 24, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(turned.shape.impl()->meshed_level, 0) << "the copy is not meshed itself";

  // Face by face, the copy shows its source face's triangles carried by the placement: (x, y, z)
  // goes to (z + 5, x, y).
  const MeshLoan& loan = *turned.shape.impl()->loan;
  // Running totals that give where each source face starts in the index list, at three indices per
  // triangle: counts of 2 and 4 would give 0, 6, 18. They are needed because the copy's faces may
  // come in another order than the source's.
  std::vector<std::uint32_t> source_first(source.faceTriangleCounts.size() + 1, 0);
  for (std::size_t f = 0; f < source.faceTriangleCounts.size(); ++f) {
    source_first[f + 1] = source_first[f] + 3 * source.faceTriangleCounts[f];
  }
  std::uint32_t at = 0;
  ASSERT_EQ(copy.faceTriangleCounts.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    const std::uint64_t origin = loan.face_origins[f];
    // Equal counts are required before the loop below, which would otherwise read past the source
    // face's indices.
    ASSERT_EQ(copy.faceTriangleCounts[f], source.faceTriangleCounts[origin]);
    for (std::uint32_t k = 0; k < 3 * copy.faceTriangleCounts[f]; ++k) {
      // The two meshes may number their vertices differently, so the corners are matched by their
      // place in the face and compared by coordinates, not by index.
      const std::uint32_t a = copy.indices[at + k];
      const std::uint32_t b = source.indices[source_first[origin] + k];
      EXPECT_NEAR(copy.positions[3 * a], source.positions[3 * b + 2] + 5, 1e-12);
      EXPECT_NEAR(copy.positions[3 * a + 1], source.positions[3 * b], 1e-12);
      // Normals take the rotation without the offset: the copy's z is the source's y, and no 5 is
      // added anywhere.
      EXPECT_NEAR(copy.normals[3 * a + 2], source.normals[3 * b + 1], 1e-12);
    }
    at += 3 * copy.faceTriangleCounts[f];
  }

  // Borrowed edges are the source's carried the same way.
  const std::vector<EdgePolyline> source_edges = edge_polylines(cylinder.shape, 24, error);
  const std::vector<EdgePolyline> copy_edges = edge_polylines(turned.shape, 24, error);
  ASSERT_EQ(copy_edges.size(), source_edges.size());
  for (std::size_t e = 0; e < copy_edges.size(); ++e) {
    const EdgePolyline& mine = copy_edges[e];
    const EdgePolyline& theirs = source_edges[loan.edge_origins[e]];
    EXPECT_EQ(mine.curve, theirs.curve);
    EXPECT_EQ(mine.has_bisector, theirs.has_bisector);
    ASSERT_EQ(mine.points.size(), theirs.points.size());
    // Points are stored as flat x, y, z triples, so the first point's x in the copy is the
    // source's z, at index 2, plus 5.
    EXPECT_NEAR(mine.points[0], theirs.points[2] + 5, 1e-12);
  }
  EXPECT_EQ(turned.shape.impl()->meshed_level, 0);
}

TEST(MeshLoan, BorrowsOnlyThroughAFaceMapOfTheBodysLength) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const std::shared_ptr<MeshLoan> loan = lend_mesh(box.shape, gp_Trsf(), counting(6), counting(12));
  ASSERT_NE(loan, nullptr);
  DisplayMesh out;
  // A marker value, so that the check below can tell whether a refused call wrote to the output.
  out.indices = {7};
  // The first argument is the borrowing body's face count. One too few and one too many are both
  // refused, as is an edge count of 11 against a map of 12.
  EXPECT_FALSE(loan->borrow_triangles(5, 8, out));
  EXPECT_FALSE(loan->borrow_triangles(7, 8, out));
  EXPECT_EQ(out.indices, std::vector<std::uint32_t>{7}) << "untouched";
  EXPECT_FALSE(loan->borrow_edge_polylines(11, 8));

  // Through the identity the numbers are the donor's own.
  ASSERT_TRUE(loan->borrow_triangles(6, 8, out));
  const MeshDonor& donor = *loan->donor;
  // The comparison is exact, with no tolerance: under an identity transform the coordinates must
  // not pass through arithmetic that rounds them.
  EXPECT_EQ(out.positions, donor.positions);
  EXPECT_EQ(out.normals, donor.normals);
  EXPECT_EQ(out.indices, donor.indices);
  EXPECT_EQ(out.faceTriangleCounts, donor.face_triangle_counts);
}

// Follows the donor's generation, which goes from 0 to 2 over builds at levels 32 and 64 and stays
// at 2 when 64 is asked for again. Because the generation is part of the cache key, a rebuilt mesh
// gets a new name and an unchanged one keeps its own.
TEST(MeshDonor, RebuildsPerLevelAndNamesEachBuild) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const Solid other = wrapped(box_shape(5, 5, 5));
  const std::shared_ptr<MeshLoan> loan = lend_mesh(box.shape, gp_Trsf(), counting(6), counting(12));
  const std::shared_ptr<MeshLoan> second = lend_mesh(other.shape, gp_Trsf(), counting(6), counting(12));
  MeshDonor& donor = *loan->donor;
  // Held for the rest of the test, over the builds as well as the reads of what they produce.
  // std::mutex is not recursive, so the donor calls made below must not lock it again.
  const std::lock_guard<std::mutex> held(donor.lock);
  EXPECT_EQ(donor.level, 0);
  EXPECT_EQ(donor.generation, 0u);
  ASSERT_TRUE(donor.tessellate_at(32));
  ASSERT_TRUE(donor.tessellate_at(64));
  EXPECT_EQ(donor.generation, 2u);
  ASSERT_TRUE(donor.tessellate_at(64));
  EXPECT_EQ(donor.generation, 2u);
  EXPECT_EQ(donor.edges.size(), 12u);
  EXPECT_EQ(donor.face_first_vertex.size(), 6u);
  EXPECT_EQ(box.shape.impl()->meshed_level, 0) << "the lender's own faces are left alone";

  const std::string key = tessellation_cache_key(donor, 64);
  EXPECT_THAT(key, MatchesRegex("[0-9a-f]{16}-[0-9]+-2-64"));
  // The key joins the process's token, the donor's number, the generation and the level. The
  // number tells donors apart within one process, and the token, which stays the same between
  // calls, does so between processes.
  EXPECT_EQ(key, instance_token() + "-" + std::to_string(donor.number) + "-2-64");
  EXPECT_GT(second->donor->number, donor.number);
  EXPECT_EQ(instance_token().size(), 16u);
  EXPECT_EQ(instance_token(), instance_token());
}

TEST(LoanedFaceMesh, HandsOutTheSharedMeshWithItsPlacement) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const Solid copy = translated(box, 1, 2, 3);
  // Level 1 is asked for, yet the key ends in 3: low levels are raised to 3. The later call at
  // level 3 therefore meets the same build and must return the same key.
  const LoanedFaceMesh full = loaned_face_mesh(copy.shape, 1, true);
  ASSERT_TRUE(full.ok);
  EXPECT_THAT(full.key, MatchesRegex("[0-9a-f]{16}-[0-9]+-[0-9]+-3"));
  EXPECT_THAT(full.transform, ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
  // copy_face_of runs from donor face to copy face, the opposite way to the loan's face_origins,
  // so inverting it has to give the origins back.
  EXPECT_EQ(inverse_index_map(full.copy_face_of, 6), copy.shape.impl()->loan->face_origins);
  EXPECT_FALSE(full.positions.empty());
  EXPECT_EQ(full.normals.size(), full.positions.size());
  EXPECT_EQ(full.triangle_counts.size(), 6u);

  // With false as the last argument the coordinates and indices stay empty, but the key and the
  // triangle counts are still filled in, enough for a caller that already holds the mesh under
  // that key.
  const LoanedFaceMesh key_only = loaned_face_mesh(copy.shape, 3, false);
  ASSERT_TRUE(key_only.ok);
  EXPECT_EQ(key_only.key, full.key);
  EXPECT_TRUE(key_only.positions.empty() && key_only.normals.empty() && key_only.indices.empty());
  EXPECT_EQ(key_only.triangle_counts, full.triangle_counts);

  const LoanedEdgeMesh edges = loaned_edge_mesh(copy.shape, 3, true);
  ASSERT_TRUE(edges.ok);
  EXPECT_EQ(edges.key, full.key) << "one key names a drawing's triangles and edges";
  EXPECT_EQ(edges.donor_edge_of, copy.shape.impl()->loan->edge_origins);
  EXPECT_EQ(inverse_index_map(edges.copy_edge_of, 12), edges.donor_edge_of);
  EXPECT_EQ(edges.polylines.size(), 12u);
  EXPECT_TRUE(loaned_edge_mesh(copy.shape, 3, false).polylines.empty());
}

TEST(LoanedFaceMesh, RefusesCopiesItCannotServe) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const Solid copy = translated(box, 1, 2, 3);
  KernelError error;

  const Solid own_mesh = translated(box, 0, 5, 0);
  // Gives this copy triangles of its own at level 16. It still has its loan, so it is refused at
  // 16 but served at 8, as checked after the table.
  ASSERT_TRUE(triangulate_at_level(*own_mesh.shape.impl(), 16, error));
  Solid twice = translated(box, 0, 0, 5);
  // Works on a duplicate of the loan, so the change reaches only this copy; the duplicate still
  // points to the same donor.
  auto duplicated = std::make_shared<MeshLoan>(*twice.shape.impl()->loan);
  // Two of the copy's faces now name one donor face and another donor face is named by none, so
  // the map has no inverse. The edge map is left whole, which is why edges are still served
  // further down.
  duplicated->face_origins[1] = duplicated->face_origins[0];
  twice.shape.impl()->loan = duplicated;
  Solid short_map = translated(box, 5, 0, 0);
  auto shortened = std::make_shared<MeshLoan>(*short_map.shape.impl()->loan);
  // Leaves five origins for six faces, and below it eleven for twelve edges, so both the face and
  // the edge request must be refused.
  shortened->face_origins.pop_back();
  shortened->edge_origins.pop_back();
  short_map.shape.impl()->loan = shortened;
  struct Case {
    const char* name;
    Shape shape;
    std::int32_t level;
  };
  const Case cases[] = {
      {"not a copy", box.shape, 16},
      {"no shape", Shape{}, 16},
      {"meshed itself at that level", own_mesh.shape, 16},
      {"a donor face shown twice", twice.shape, 16},
      {"a face map shorter than the faces", short_map.shape, 16},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(loaned_face_mesh(c.shape, c.level, true).ok) << c.name;
  }
  EXPECT_TRUE(loaned_face_mesh(own_mesh.shape, 8, true).ok) << "another level still borrows";
  EXPECT_FALSE(loaned_edge_mesh(short_map.shape, 16, true).ok);
  EXPECT_TRUE(loaned_edge_mesh(twice.shape, 16, true).ok) << "its edges still map one to one";
}

// Expects the layout in which elements 0 to 3 are the first column and 12 to 14 the translation. A
// fresh loan holds the identity.
TEST(TransformMatrix, IsColumnMajorWithTheScaleInTheRotation) {
  MeshLoan loan;
  EXPECT_THAT(transform_matrix(loan), ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  gp_Trsf quarter;
  quarter.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), M_PI / 2);
  gp_Trsf scaled;
  scaled.SetScale(gp_Pnt(1, 0, 0), 2.0);
  // The right-hand factor is applied first, so the turn happens before the scaling. Doubling about
  // (1, 0, 0) sends p to 2p - (1, 0, 0), which is where the -1 in element 12 comes from.
  loan.transform = scaled * quarter;
  const std::array<double, 16> m = transform_matrix(loan);
  // (1, 0, 0) turns to (0, 1, 0), then doubles about (1, 0, 0): column 0 is (0, 2, 0).
  const double expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, -1, 0, 0, 1};
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
}

TEST(InverseIndexMap, InvertsPermutationsOnly) {
  using List = std::vector<std::uint64_t>;
  // Entry i of the list names a target, and the result holds i at that target: 2 is at position 0,
  // 0 at 1 and 1 at 2, which gives {1, 2, 0}.
  EXPECT_EQ(inverse_index_map({2, 0, 1}, 3), (List{1, 2, 0}));
  // An empty result is the right inverse for a size of 0 but means refusal for a larger size, so a
  // caller has to compare its length with the size asked for.
  EXPECT_EQ(inverse_index_map({}, 0), List{});
  EXPECT_EQ(inverse_index_map({0, 1}, 3), List{}) << "too short";
  EXPECT_EQ(inverse_index_map({0, 3, 1}, 3), List{}) << "out of range";
  EXPECT_EQ(inverse_index_map({0, 0, 1}, 3), List{}) << "a repeat";
}

TEST(AppendTransformed, MovesPointsFullyAndDirectionsByTheRotationOnly) {
  gp_Trsf motion;
  motion.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), M_PI / 2);
  // Replaces just the translation and keeps the rotation set above; SetTranslation would reset the
  // transform to a pure shift.
  motion.SetTranslationPart(gp_Vec(10, 0, 0));
  const std::vector<double> values = {9, 9, 9, 1, 0, 0, 0, 1, 0};
  std::vector<double> points, directions;
  // The 1 and 2 count triples, not numbers: skip one, then take two. The leading 9s must therefore
  // not appear in the output. (1, 0, 0) turns to (0, 1, 0) and shifts to (10, 1, 0) as a point,
  // but stays (0, 1, 0) as a direction.
  append_transformed(values, 1, 2, motion, false, points);
  append_transformed(values, 1, 2, motion, true, directions);
  const double expected_points[6] = {10, 1, 0, 9, 0, 0};
  const double expected_directions[6] = {0, 1, 0, -1, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(points[i], expected_points[i], 1e-12);
    EXPECT_NEAR(directions[i], expected_directions[i], 1e-12);
  }
  // Adding a zero offset would turn -0.0 into +0.0. The vector comparison cannot see that, since
  // the two are equal, so the sign bit is checked separately.
  const std::vector<double> awkward = {-0.0, 1e-300, 3.5};
  std::vector<double> same;
  append_transformed(awkward, 0, 1, gp_Trsf(), false, same);
  EXPECT_EQ(same, awkward);
  EXPECT_TRUE(std::signbit(same[0])) << "the identity copies exactly";
}

// Joins both halves of the design: the copy has topology of its own, yet draws through an identity
// loan from the source's donor. A body of triangles gets no loan, so its copy has to carry the
// triangles with it.
TEST(PlacedCopy, IsAnIndependentCopyDrawnFromTheSource) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  KernelError error;
  const Shape copy = placed_copy(box.shape, error);
  ASSERT_TRUE(copy) << error.message;
  EXPECT_NE(copy.impl(), box.shape.impl());
  EXPECT_FALSE(copy.impl()->faces[0].IsSame(box.shape.impl()->faces[0]));
  ASSERT_NE(copy.impl()->loan, nullptr);
  EXPECT_EQ(copy.impl()->loan->donor, box.shape.impl()->donor);
  EXPECT_EQ(copy.impl()->loan->transform.Form(), gp_Identity);
  // The copy already holds this measure when it is made. For a box of side 10 the value is its
  // volume, 10 x 10 x 10 = 1000.
  EXPECT_TRUE(copy.impl()->measures[3].held);
  EXPECT_NEAR(copy.impl()->measures[3].value, 1000.0, 1e-9);
  EXPECT_EQ(tessellate(copy, 12, error), tessellate(box.shape, 12, error));

  // A body of triangles never lends, and its copy keeps its triangles.
  Solid triangles = wrapped(box_shape(1, 1, 1));
  // Tessellating comes before the flag is set, while the body still counts as exact, so that its
  // faces have triangles for the copy to keep.
  tessellate(triangles.shape, 8, error);
  triangles.shape.impl()->triangles = true;
  const Shape kept = placed_copy(triangles.shape, error);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.impl()->loan, nullptr);
  EXPECT_TRUE(kept.impl()->triangles);
  TopLoc_Location location;
  EXPECT_FALSE(BRep_Tool::Triangulation(kept.impl()->faces[0], location).IsNull());

  // A fresh error shows that an empty source gives an empty result without reporting a failure, so
  // a caller cannot tell that case from the error alone.
  KernelError none;
  EXPECT_FALSE(placed_copy(Shape{}, none));
  EXPECT_FALSE(none.reports_failure());
  EXPECT_FALSE(error.reports_failure());
}

}  // namespace
}  // namespace kelvo::kernel
