/*
 * Checks what the kernel reports about the faces and edges of solids whose geometry can be worked
 * out by hand. Small builder functions make the bodies with Open CASCADE primitives, booleans and
 * a fillet, and `wrapped` turns each result into a `Solid`. One test compares `face_kinds` with a
 * table of expected surfaces, allowing for freedom in how an axis is stated. The other reads
 * `edge_relations` for a cube, a block with a boss, a filleted cube and a bare shell. The expected
 * numbers come straight from the builders' dimensions, so the two must change together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopTools_ListOfShape.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "kernel/face_kinds.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::wrapped;

TopoDS_Shape cut_by(const TopoDS_Shape& shape, const TopoDS_Shape& tool) { return BRepAlgoAPI_Cut(shape, tool).Shape(); }

// A 20 x 20 x 10 block with a hole of radius 2 through its middle, countersunk at 90 degrees to
// radius 5 at the top.
Solid countersunk_block() {
  // The drill runs from z = -1 to z = 11, one past each face of the block, so no end cap of the
  // tool coincides with a face of the block.
  const TopoDS_Shape drilled =
      cut_by(box_shape(20, 20, 10), BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), 2, 12).Shape());
  // The cone points down from z = 10 and narrows from radius 5 to 0 over a depth of 5, which is a
  // half angle of 45 degrees. At depth 3 its radius is 2, the hole's own, and below that it cuts
  // only air. The conical face left behind therefore runs from radius 2 to radius 5.
  return wrapped(cut_by(drilled, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(10, 10, 10), gp_Dir(0, 0, -1)), 5, 0, 5).Shape()));
}

// A 20 x 20 x 10 block with a boss of radius 3 standing 5 mm on its top.
Solid bossed_block() {
  return wrapped(BRepAlgoAPI_Fuse(box_shape(20, 20, 10),
                                  BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, 10), gp_Dir(0, 0, 1)), 3, 5).Shape())
                     .Shape());
}

// The 10 mm cube with its edge along z at x = y = 10 rounded to radius 2.
Solid filleted_cube() {
  const TopoDS_Shape box = box_shape(10, 10, 10);
  BRepFilletAPI_MakeFillet rounded(box);
  // The explorer reaches an edge once through each face that holds it, so the chosen edge is added
  // twice with the same radius.
  for (TopExp_Explorer edges(box, TopAbs_EDGE); edges.More(); edges.Next()) {
    GProp_GProps properties;
    BRepGProp::LinearProperties(edges.Current(), properties);
    const gp_Pnt centre = properties.CentreOfMass();
    // The edge wanted has its middle at (10, 10, 5). An edge along x or y at the same corner has 5
    // in one of the two coordinates, so it fails one half of the test.
    if (std::abs(centre.X() - 10) < 1e-9 && std::abs(centre.Y() - 10) < 1e-9) rounded.Add(2, TopoDS::Edge(edges.Current()));
  }
  // `Shape()` runs the fillet build itself, as nothing has called `Build()` before it.
  return wrapped(rounded.Shape());
}

// Gives the first face of that kind in list order, or null when there is none.
const FaceKind* first_of_kind(const std::vector<FaceKind>& kinds, std::string_view kind) {
  const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const FaceKind& k) { return k.kind == kind; });
  return found == kinds.end() ? nullptr : &*found;
}

TEST(FaceKinds, NamesTheSurfaceWithItsAxisRadiiSpanAndConcavity) {
  const std::vector<FaceKind> box = face_kinds(test::ten_mm_cube().shape);
  ASSERT_EQ(box.size(), 6u);
  // Whole-value equality: a plane must leave every field other than its kind at the default.
  for (const FaceKind& kind : box) EXPECT_EQ(kind, FaceKind{.kind = "plane"});

  struct Case {
    const char* name;
    Solid body;
    std::string_view kind;
    FaceKind expected;  // its kind field unused
  };
  // Fields a row leaves out keep their defaults and are still compared, so the boss differs from
  // the drilled wall in not setting `concave`. The fillet's axis stands at x = y = 10 - 2 = 8,
  // because a round of radius 2 touches both planes, and it spans the quarter turn between them.
  // For the ring, `radius` is the tube's and `major_radius` the distance from the axis to the
  // tube's centre.
  const Case cases[] = {
      {"a drilled hole's wall", countersunk_block(), "cylinder",
       {.radius = 2,
        .has_axis = true,
        .axis_direction = {0, 0, 1},
        .axis_origin = {10, 10, 0},
        .span = 360,
        .concave = true,
        .concavity_known = true}},
      {"a 90 degree countersink", countersunk_block(), "cone",
       {.radius = 2,
        .largest_radius = 5,
        .half_angle = 45,
        .has_axis = true,
        .axis_direction = {0, 0, 1},
        .axis_origin = {10, 10, 0},
        .span = 360,
        .concave = true,
        .concavity_known = true}},
      {"a boss", bossed_block(), "cylinder",
       {.radius = 3, .has_axis = true, .axis_direction = {0, 0, 1}, .axis_origin = {10, 10, 0}, .span = 360, .concavity_known = true}},
      {"a fillet between two planes", filleted_cube(), "cylinder",
       {.radius = 2, .has_axis = true, .axis_direction = {0, 0, 1}, .axis_origin = {8, 8, 0}, .span = 90, .concavity_known = true}},
      {"a ball", wrapped(test::sphere_shape(4, gp_Pnt(1, 2, 3))), "sphere",
       {.radius = 4, .has_axis = true, .axis_direction = {0, 0, 1}, .axis_origin = {1, 2, 3}, .span = 360}},
      {"a ring", wrapped(BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 6, 1).Shape()), "torus",
       {.radius = 1, .major_radius = 6, .has_axis = true, .axis_direction = {1, 0, 0}, .span = 360, .concavity_known = true}},
  };
  for (const Case& c : cases) {
    const FaceKind* kind = first_of_kind(face_kinds(c.body.shape), c.kind);
    ASSERT_NE(kind, nullptr) << c.name;
    EXPECT_NEAR(kind->radius, c.expected.radius, 1e-6) << c.name;
    EXPECT_NEAR(kind->major_radius, c.expected.major_radius, 1e-6) << c.name;
    EXPECT_NEAR(kind->largest_radius, c.expected.largest_radius, 1e-6) << c.name;
    EXPECT_NEAR(kind->half_angle, c.expected.half_angle, 1e-6) << c.name;
    EXPECT_EQ(kind->has_axis, c.expected.has_axis) << c.name;
    // Either way along the axis; the origin anywhere on it.
    EXPECT_NEAR(std::abs(dot3(kind->axis_direction, c.expected.axis_direction)), 1.0, 1e-9) << c.name;
    const Vec3 along{kind->axis_origin.x - c.expected.axis_origin.x, kind->axis_origin.y - c.expected.axis_origin.y,
                     kind->axis_origin.z - c.expected.axis_origin.z};
    // The expected direction has unit length, so the cross product is as long as the reported
    // origin's distance from the axis. An offset of (0, 0, -1) from a z axis gives 0, and (1, 0,
    // 0) gives 1.
    const Vec3 off_axis = cross3(along, c.expected.axis_direction);
    EXPECT_NEAR(std::hypot(off_axis.x, off_axis.y, off_axis.z), 0.0, 1e-9) << c.name;
    EXPECT_NEAR(kind->span, c.expected.span, 1e-6) << c.name;
    EXPECT_EQ(kind->concave, c.expected.concave) << c.name;
    EXPECT_EQ(kind->concavity_known, c.expected.concavity_known) << c.name;
  }
}

TEST(EdgeRelations, TellsHowTheTwoFacesAtEachEdgeMeet) {
  const Solid& cube = test::ten_mm_cube();
  const std::vector<EdgeRelation> relations = edge_relations(cube.shape);
  ASSERT_EQ(relations.size(), 12u);
  for (std::size_t e = 0; e < relations.size(); ++e) {
    const EdgeRelation& relation = relations[e];
    // Position and edge index agree here because each edge of the cube is listed. Where a seam is
    // left out they need not.
    EXPECT_EQ(relation.edge, e);
    // The strict order also rules out an edge paired with the same face twice.
    EXPECT_LT(relation.first_face, relation.second_face);
    // The angle is how far the surface turns at the edge: 90 at a square corner and 0 where the
    // faces are tangent, as the fillet below shows.
    EXPECT_NEAR(relation.angle, 90.0, 1e-9);
    EXPECT_FALSE(relation.tangent);
    EXPECT_TRUE(relation.convex && relation.convexity_known);
    EXPECT_TRUE(relation.straight);
    EXPECT_NEAR(relation.length, 10.0, 1e-9);
    EXPECT_NEAR(std::hypot(relation.direction.x, relation.direction.y, relation.direction.z), 1.0, 1e-12);
    // The middle of an edge of the cube lies on the middle of one axis and at an end of the others.
    int halfway = 0;
    // Each comparison adds 0 or 1. The edge middle (5, 0, 10) counts 1, while the middle of a
    // face, such as (5, 5, 0), would count 2.
    for (std::size_t k = 0; k < 3; ++k) halfway += std::abs(relation.middle[k] - 5.0) < 1e-9;
    EXPECT_EQ(halfway, 1);
  }

  // A block with a boss: the boss's foot is the one concave edge; the seam of its side has one face
  // and is not listed.
  const std::vector<EdgeRelation> bossed = edge_relations(bossed_block().shape);
  // Twelve edges of the block, the circle at the boss's foot and the circle around its top.
  ASSERT_EQ(bossed.size(), 14u);
  // `convex` means something only when `convexity_known` is set, so an undecided edge is not
  // counted as concave.
  const auto concave = [](const EdgeRelation& r) { return r.convexity_known && !r.convex; };
  // This has to stop the test on failure, because the next line dereferences the search result
  // unchecked.
  ASSERT_EQ(std::count_if(bossed.begin(), bossed.end(), concave), 1);
  const EdgeRelation& foot = *std::find_if(bossed.begin(), bossed.end(), concave);
  EXPECT_FALSE(foot.straight);
  EXPECT_NEAR(foot.length, 6 * std::numbers::pi, 1e-6);
  EXPECT_NEAR(foot.middle.z, 10.0, 1e-9);
  EXPECT_TRUE(std::all_of(bossed.begin(), bossed.end(), [](const EdgeRelation& r) { return r.convexity_known; }));

  // A fillet meets its planes tangentially.
  const std::vector<EdgeRelation> filleted = edge_relations(filleted_cube().shape);
  // The two are the straight lines where the round runs into the planes x = 10 and y = 10. The
  // arcs at its ends meet the top and bottom squarely.
  EXPECT_EQ(std::count_if(filleted.begin(), filleted.end(), [](const EdgeRelation& r) { return r.tangent; }), 2);
  for (const EdgeRelation& relation : filleted) {
    if (relation.tangent) {
      EXPECT_NEAR(relation.angle, 0.0, 1e-6);
    }
  }

  // A closed shell without a solid: angles, but no convexity.
  const std::vector<EdgeRelation> shell = edge_relations(wrapped(BRepPrimAPI_MakeBox(10, 10, 10).Shell()).shape);
  ASSERT_EQ(shell.size(), 12u);
  for (const EdgeRelation& relation : shell) {
    EXPECT_NEAR(relation.angle, 90.0, 1e-9);
    // Nothing says on which side of a bare shell the material lies, so the flag stays off even
    // though the shell is closed.
    EXPECT_FALSE(relation.convexity_known);
  }
  EXPECT_TRUE(edge_relations(Shape{}).empty());
  EXPECT_TRUE(face_kinds(Shape{}).empty());
}

}  // namespace
}  // namespace kelvo::kernel
