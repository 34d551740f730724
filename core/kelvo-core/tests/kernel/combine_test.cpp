/*
 * Runs unions, cuts and intersections on small boxes and a drill, and checks both the resulting
 * solid and the history that traces its elements to the operands. A test picks a result face or
 * edge by a point near it, then uses that index to look up the operand elements it came from. For
 * two operands, `first` and `second` each count in their own operand's numbering; a union of many
 * bodies uses `first` alone. The literal numbers rely on a box's faces running low x, high x, low
 * y, high y, low z, high z, so 4 is its bottom and 5 its top. An empty result may be a refusal or
 * a valid outcome, and only the error tells which.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>

#include "kernel/combine.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::box_shape;
using test::edge_near;
using test::face_near;
using test::tolerances_of;
using test::wrapped;

// A 10 mm cube and a bar that cuts a slot 2 wide and 4 deep across its top, along y.
const Solid& slot_tool() {
  // The tool spans x 4 to 6, y -1 to 11 and z 6 to 11. It overshoots the cube by 1 mm at the
  // front, back and top, so the slot runs right through and no tool face lies in the plane of a
  // cube face. It is built on the first call and shared by the tests after that.
  static const Solid solid = wrapped(box_shape(2, 12, 5, gp_Pnt(4, -1, 6)));
  return solid;
}

// The history's five lists, so that one loop can check them all; a list added to the history must
// be added here to be covered. The pointers are good only while the history lives.
std::vector<const std::vector<CombineOrigins>*> aspects_of(const CombineHistory& history) {
  return {&history.faces, &history.edges, &history.edges_from_faces, &history.vertices,
          &history.vertices_from_edges};
}

// is_sorted lets equal neighbours pass, and adjacent_find then catches them; it finds every repeat
// only because the list is sorted. An empty list passes, {0, 5} passes and {5, 5} does not.
bool sorted_without_repeats(const IndexList& list) {
  return std::is_sorted(list.begin(), list.end()) &&
         std::adjacent_find(list.begin(), list.end()) == list.end();
}

TEST(Combine, RefusesWhatItCannotCombine) {
  CombineHistory history;
  // Three blank entries mark the history, so a refusal that cleared or filled it would show in the
  // comparison at the end.
  history.faces.resize(3);
  const CombineHistory untouched = history;
  // The operation code 3 is itself refused below, yet the error here is about the missing solid:
  // the operands are checked ahead of the code.
  for (const auto& [first, second] : {std::pair{Solid{}, test::ten_mm_cube()}, std::pair{test::ten_mm_cube(), Solid{}}}) {
    KernelError error;
    EXPECT_TRUE(combine(first, second, 3, error, &history).empty());
    EXPECT_EQ(error.key, "kernel.boolean_needs_two_solids_them_no");
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
  }
  KernelError bad_code;
  EXPECT_TRUE(combine(test::ten_mm_cube(), slot_tool(), 3, bad_code, &history).empty());
  EXPECT_EQ(bad_code.key, "kernel.not_combine_two_solids");
  EXPECT_EQ(bad_code.kind, KernelError::Kind::failed);
  EXPECT_EQ(history, untouched);
}

// The first tool spans -5 to 15 on each axis and swallows the cube; the second is too far away to
// share anything with it. Both leave an empty solid without a failure, so callers must ask the
// error, not just whether the result is empty. The marked history must come back blank, unlike
// after a refusal.
TEST(Combine, NothingLeftIsNoFailureAndEmptiesTheHistory) {
  const Solid enclosing = wrapped(box_shape(20, 20, 20, gp_Pnt(-5, -5, -5)));
  const Solid apart = wrapped(box_shape(1, 1, 1, gp_Pnt(50, 0, 0)));
  for (const auto& [tool, operation] : {std::pair{enclosing, combine_cut}, std::pair{apart, combine_common}}) {
    CombineHistory history;
    history.faces.resize(3);
    KernelError error;
    EXPECT_TRUE(combine(test::ten_mm_cube(), tool, operation, error, &history).empty());
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(history, CombineHistory{});
  }
}

TEST(Combine, DisjointBodiesKeepOneOriginPerFace) {
  const Solid apart = wrapped(box_shape(1, 1, 1, gp_Pnt(50, 0, 0)));
  CombineHistory history;
  KernelError error;
  const Solid both = combine(test::ten_mm_cube(), apart, combine_fuse, error, &history);
  ASSERT_FALSE(both.empty()) << error.message;
  ASSERT_EQ(history.faces.size(), 12u);
  for (const CombineOrigins& face : history.faces) {
    // One origin in total, from either operand: nothing merged, so no face may claim both.
    EXPECT_EQ(face.first.size() + face.second.size(), 1u);
  }
}

TEST(Combine, AFaceJoinedAcrossBothOperandsListsBoth) {
  // This box spans x 5 to 15 with the cube's y and z, so the union is a plain 15 by 10 by 10 block
  // whose top joins both tops.
  const Solid beside = wrapped(box_shape(10, 10, 10, gp_Pnt(5, 0, 0)));
  CombineHistory history;
  KernelError error;
  const Solid joined = combine(test::ten_mm_cube(), beside, combine_fuse, error, &history);
  ASSERT_FALSE(joined.empty()) << error.message;
  EXPECT_EQ(joined.shape.face_count(), 6u);  // unified into one block
  const std::uint64_t top = face_near(joined, {7.5, 5, 10});
  EXPECT_THAT(history.faces[top].first, ElementsAre(5));
  EXPECT_THAT(history.faces[top].second, ElementsAre(5));
}

// Three bodies in one union: the first two overlap and merge, the third stands apart. The history
// indexes the three bodies' faces laid end to end, 0-5, 6-11 and 12-17.
TEST(FuseAll, OneUnionOfManyListsEachFaceByItsPlaceInTheBodiesLaidEndToEnd) {
  const std::vector<Solid> bodies{test::ten_mm_cube(), wrapped(box_shape(10, 10, 10, gp_Pnt(5, 0, 0))),
                                  wrapped(box_shape(1, 1, 1, gp_Pnt(50, 0, 0)))};
  CombineHistory history;
  KernelError error;
  const Solid joined = fuse_all(bodies, error, &history);
  ASSERT_FALSE(joined.empty()) << error.message;
  EXPECT_EQ(joined.shape.face_count(), 12u);  // one block of six faces and the apart cube's six
  const std::uint64_t top = face_near(joined, {7.5, 5, 10});
  // The first body's top is 5 and the second's is 6 + 5 = 11; the third's, below, is 12 + 5 = 17.
  EXPECT_THAT(history.faces[top].first, ElementsAre(5, 11));
  EXPECT_THAT(history.faces[face_near(joined, {50.5, 0.5, 1})].first, ElementsAre(17));
  for (const CombineOrigins& face : history.faces) EXPECT_TRUE(face.second.empty());

  // A single body, or an empty one among several, is refused with the same key as a missing
  // operand in combine.
  for (const std::vector<Solid>& refused : {std::vector<Solid>{test::ten_mm_cube()}, std::vector<Solid>{test::ten_mm_cube(), Solid{}}}) {
    KernelError refusal;
    EXPECT_TRUE(fuse_all(refused, refusal, &history).empty());
    EXPECT_EQ(refusal.key, "kernel.boolean_needs_two_solids_them_no");
  }
}

TEST(Combine, ACutTracesEveryElementToItsOperands) {
  CombineHistory history;
  KernelError error;
  const Solid slotted = combine(test::ten_mm_cube(), slot_tool(), combine_cut, error, &history);
  ASSERT_FALSE(slotted.empty()) << error.message;
  // Five outer faces stay whole in number, the top becomes two, and the slot adds a floor and two
  // walls: 5 + 2 + 3 = 10.
  ASSERT_EQ(slotted.shape.face_count(), 10u);

  const CombineOrigins& bottom = history.faces[face_near(slotted, {5, 5, 0})];
  EXPECT_THAT(bottom.first, ElementsAre(4));
  EXPECT_TRUE(bottom.second.empty());
  // The top, cut in two: each half comes from the cube's top.
  EXPECT_THAT(history.faces[face_near(slotted, {2, 5, 10})].first, ElementsAre(5));
  EXPECT_THAT(history.faces[face_near(slotted, {8, 5, 10})].first, ElementsAre(5));
  // The slot's floor is the tool's bottom face.
  const CombineOrigins& floor = history.faces[face_near(slotted, {5, 5, 6})];
  EXPECT_TRUE(floor.first.empty());
  EXPECT_THAT(floor.second, ElementsAre(4));
  // Where the slot's wall meets the cube's top: made from both.
  const CombineOrigins& rim = history.edges_from_faces[edge_near(slotted, {4, 5, 10})];
  EXPECT_THAT(rim.first, ElementsAre(5));
  // The wall at x = 4 is the tool's low x face, its number 0. The edge existed in neither operand,
  // which is why it is looked up by the faces that made it.
  EXPECT_THAT(rim.second, ElementsAre(0));

  KernelError plain_error;
  // Leaving out the history must not change the solid, down to exactly equal bounds.
  const Solid plain = combine_without_history(test::ten_mm_cube(), slot_tool(), combine_cut, plain_error);
  EXPECT_EQ(plain.shape.face_count(), slotted.shape.face_count());
  EXPECT_EQ(plain.shape.edge_count(), slotted.shape.edge_count());
  EXPECT_EQ(plain.face_labels, slotted.face_labels);
  EXPECT_EQ(plain.bounds(), slotted.bounds());
}

TEST(Combine, ADrilledBoxKeepsItsWallsAndNamesTheHoleByTheDrill) {
  // The drill runs from z = -1 to 11, past the cube at both ends, so the hole goes right through.
  const Solid drill = wrapped(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 2, 12).Shape());
  CombineHistory history;
  KernelError error;
  const Solid drilled = combine(test::ten_mm_cube(), drill, combine_cut, error, &history);
  ASSERT_FALSE(drilled.empty()) << error.message;
  const Shape& result = drilled.shape;
  // Each list has one entry per result element, even where nothing is traced. Edges and vertices
  // have two lists each, one for elements carried over and one for those made where faces or edges
  // meet.
  EXPECT_EQ(history.faces.size(), result.face_count());
  EXPECT_EQ(history.edges.size(), result.edge_count());
  EXPECT_EQ(history.edges_from_faces.size(), result.edge_count());
  EXPECT_EQ(history.vertices.size(), result.vertex_count());
  EXPECT_EQ(history.vertices_from_edges.size(), result.vertex_count());
  for (const auto* aspect : aspects_of(history)) {
    for (const CombineOrigins& entry : *aspect) {
      EXPECT_TRUE(sorted_without_repeats(entry.first));
      EXPECT_TRUE(sorted_without_repeats(entry.second));
    }
  }
  // The walls are untouched: each is its own old face (Left, Right, Front, Back).
  const Vec3 walls[] = {{0, 5, 5}, {10, 5, 5}, {5, 0, 5}, {5, 10, 5}};
  // The loop index is also the expected face number, so the points must stay in the cube's face
  // order.
  for (std::uint64_t wall = 0; wall < 4; ++wall) {
    const CombineOrigins& entry = history.faces[face_near(drilled, walls[wall])];
    EXPECT_THAT(entry.first, ElementsAre(wall));
    EXPECT_TRUE(entry.second.empty());
  }
  // The hole is the drill's side (its faces run Bottom, Top, Side).
  const std::uint64_t hole = std::find(drilled.face_labels.begin(), drilled.face_labels.end(), "Side") -
                             drilled.face_labels.begin();
  // With one label per face, a missing "Side" makes the index equal to the face count, and this
  // stops the test before it reads past the end.
  ASSERT_LT(hole, result.face_count());
  EXPECT_TRUE(history.faces[hole].first.empty());
  EXPECT_THAT(history.faces[hole].second, ElementsAre(2));
}

TEST(Combine, LeavesTheOperandsAsTheyWere) {
  // A tool standing 5e-8 mm off the cube's right face: the boolean has to widen tolerances there,
  // and must do it on copies.
  const Solid tool = wrapped(box_shape(3, 12, 12, gp_Pnt(10 + 5e-8, -1, -1)));
  // Taken before the cut and compared exactly afterwards. The gap of 5e-8 is below the library's
  // usual 1e-7 confusion distance, so the two bodies count as touching.
  const std::vector<double> cube_before = tolerances_of(occt_shape(test::ten_mm_cube().shape));
  const std::vector<double> tool_before = tolerances_of(occt_shape(tool.shape));
  CombineHistory history;
  KernelError error;
  EXPECT_FALSE(combine(test::ten_mm_cube(), tool, combine_cut, error, &history).empty()) << error.message;
  EXPECT_EQ(tolerances_of(occt_shape(test::ten_mm_cube().shape)), cube_before);
  EXPECT_EQ(tolerances_of(occt_shape(tool.shape)), tool_before);
}

}  // namespace
}  // namespace kelvo::kernel
