/*
 * Exercises the tracking of which input faces, edges and vertices the elements of a result came
 * from. The usual path builds a box, turns its elements into tracked shapes with known origin
 * numbers, runs an Open CASCADE builder, carries the tracked shapes through that builder's history
 * and applies them to the wrapped result, which gives one history entry per result element.
 * Carrying has to come before applying, because applying looks the tracked shapes up among the
 * result's own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include <memory>

#include "naming/naming_history.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::box_shape;
using test::edge_near;
using test::face_near;
using test::wrapped;

// Every element of the solid tracked with origin (base + its index); bottom on the start cap, top
// on the end cap.
TrackedShapes track_box(const Solid& box, std::uint64_t base) {
  NamingHistory history;
  // Faces, edges and vertices share one number range: with base 100, face 2 and edge 2 both get
  // 102, so an origin means something only within its own list.
  for (std::uint64_t i = 0; i < box.shape.face_count(); ++i) history.faces.push_back({{base + i}});
  for (std::uint64_t i = 0; i < box.shape.edge_count(); ++i) history.edges.push_back({{base + i}});
  for (std::uint64_t i = 0; i < box.shape.vertex_count(); ++i) history.vertices.push_back({{base + i}});
  history.faces[4].at_start = true;
  history.faces[5].at_end = true;
  return solid_history_entries(box, history);
}

// Plain concatenation without merging duplicates; the two boxes stay apart through their different
// bases.
void append_all(TrackedShapes& into, const TrackedShapes& more) {
  into.faces.insert(into.faces.end(), more.faces.begin(), more.faces.end());
  into.edges.insert(into.edges.end(), more.edges.begin(), more.edges.end());
  into.vertices.insert(into.vertices.end(), more.vertices.begin(), more.vertices.end());
}

// A finished boolean of the body's shape with the tool, operands untouched; the caller reads its
// history.
template <class Boolean>
std::unique_ptr<Boolean> finished(const Solid& body, const TopoDS_Shape& tool, bool simplify = false) {
  // The builder holds the history as well as the shape, so it is handed back whole and must
  // outlive the carrying step.
  auto boolean = std::make_unique<Boolean>();
  TopTools_ListOfShape arguments;
  arguments.Append(occt_shape(body.shape));
  TopTools_ListOfShape tools;
  tools.Append(tool);
  boolean->SetArguments(arguments);
  boolean->SetTools(tools);
  // Must be set before Build; otherwise the builder may alter the operands that the tracked shapes
  // still refer to.
  boolean->SetNonDestructive(Standard_True);
  boolean->Build();
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(boolean->IsDone());
  // Merges neighbouring faces on one surface and edges on one curve, and adds those merges to the
  // builder's history. It works on the built result, so it follows Build.
  if (simplify) boolean->SimplifyResult(Standard_True, Standard_True, 1e-12);
  return boolean;
}

bool names_origin(const std::vector<ElementOrigins>& entries, std::uint64_t origin) {
  for (const ElementOrigins& entry : entries) {
    for (std::uint64_t value : entry.origins) {
      if (value == origin) return true;
    }
  }
  return false;
}

TEST(TrackedShapes, SeedsAndEntriesAreFoundBySameness) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const auto& faces = box.shape.impl()->faces;
  const std::vector<OriginSeed> seeds = seed_shape_origins({faces[0], faces[1], faces[2]});
  ASSERT_EQ(seeds.size(), 3u);
  EXPECT_THAT(seeds[2].origins, ElementsAre(2));
  EXPECT_TRUE(seeds[2].shape.IsEqual(faces[2]));

  // The same face is entered twice on purpose, to show which entry a lookup settles on.
  std::vector<TrackedShape> list{{faces[2], {1}}, {faces[2], {2}}};
  TrackedShapeIndex index(list);
  index.find_or_add(faces[2]).origins.push_back(3);  // the first of the two the list held
  index.find_or_add(faces[0]).origins.push_back(7);
  index.find_or_add(faces[1]).at_end = true;
  // Sameness ignores orientation, so the reversed face finds the entry made for faces[0] instead
  // of adding a fifth, and that entry keeps its first orientation.
  TrackedShape& again = index.find_or_add(faces[0].Reversed());
  again.origins.push_back(7);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_THAT(list[0].origins, ElementsAre(1, 3));
  EXPECT_THAT(list[1].origins, ElementsAre(2));
  EXPECT_THAT(list[2].origins, ElementsAre(7, 7));  // repeats stay until the history is applied
  EXPECT_EQ(list[2].shape.Orientation(), faces[0].Orientation());
  EXPECT_FALSE(list[3].at_start);
  EXPECT_TRUE(list[3].at_end);
}

TEST(TrackedShapes, FollowACutThatSplitsOneFaceAndRemovesAnEdge) {
  // A notch through the front wall splits it in two; a second notch takes away the whole
  // upright edge where the left and back walls meet.
  const Solid box = wrapped(box_shape(10, 10, 10));
  // An index into the uncut box, so its tracked origin is 100 plus this value.
  const std::uint64_t lost_edge = edge_near(box, {0, 10, 5});
  TrackedShapes tracked = track_box(box, 100);
  // The first tool spans x 4 to 6 and y -1 to 3, leaving front wall pieces centred at x 2 and 8.
  // Both tools overshoot the box in z, so they cut its full height.
  const auto cut = finished<BRepAlgoAPI_Cut>(
      box, test::compound_of({box_shape(2, 4, 12, gp_Pnt(4, -1, -1)), box_shape(3, 3, 12, gp_Pnt(-1, 8, -1))}));
  carry_history_through_builder(tracked, *cut);
  const Solid result = wrapped(cut->Shape());
  NamingHistory history;
  apply_tracked_shapes(tracked, result, history);

  ASSERT_EQ(history.faces.size(), result.shape.face_count());
  ASSERT_EQ(history.edges.size(), result.shape.edge_count());
  ASSERT_EQ(history.vertices.size(), result.shape.vertex_count());
  // The front wall is face 2 of the box, hence 100 + 2, and both halves inherit it.
  EXPECT_THAT(history.faces[face_near(result, {2, 0, 5})].origins, ElementsAre(102));
  EXPECT_THAT(history.faces[face_near(result, {8, 0, 5})].origins, ElementsAre(102));
  EXPECT_FALSE(names_origin(history.edges, 100 + lost_edge));
  // The notch walls come from no tracked shape.
  EXPECT_THAT(history.faces[face_near(result, {5, 3, 5})].origins, IsEmpty());

}

TEST(TrackedShapes, MergedFacesUniteTheirOriginsAndFlags) {
  const Solid left = wrapped(box_shape(10, 10, 10));
  const Solid right = wrapped(box_shape(10, 10, 10, gp_Pnt(10, 0, 0)));
  TrackedShapes tracked = track_box(left, 0);
  TrackedShapes right_tracked = track_box(right, 100);
  // The right box's top swaps its end flag for a start flag, so the merged top shows both flags
  // only if they are united.
  right_tracked.faces[5].at_end = false;
  right_tracked.faces[5].at_start = true;
  append_all(tracked, right_tracked);
  const auto fuse = finished<BRepAlgoAPI_Fuse>(left, occt_shape(right.shape), true);
  carry_history_through_builder(tracked, *fuse);
  const Solid joined = wrapped(fuse->Shape());
  // Without the simplifying step, the coplanar walls of the two boxes would stay separate and give
  // more than six faces.
  ASSERT_EQ(joined.shape.face_count(), 6u);
  NamingHistory history;
  apply_tracked_shapes(tracked, joined, history);
  const ElementOrigins& top = history.faces[face_near(joined, {10, 5, 10})];
  EXPECT_THAT(top.origins, ElementsAre(5, 105));
  EXPECT_TRUE(top.at_start);
  EXPECT_TRUE(top.at_end);
}

TEST(TrackedShapes, EntriesTheBuilderDidNotTouchStayAsTheyWere) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  TrackedShapes tracked = track_box(box, 0);
  // IsSame below ignores this reversal while IsEqual does not, so the pair checks both that the
  // bottom is listed once and that its recorded orientation survives.
  tracked.faces[4].shape.Reverse();  // recorded the other way round: must stay so
  const TrackedShape bottom = tracked.faces[4];
  // A slot across the top leaves the bottom alone.
  const auto cut = finished<BRepAlgoAPI_Cut>(box, box_shape(2, 12, 5, gp_Pnt(4, -1, 6)));
  carry_history_through_builder(tracked, *cut);
  std::vector<const TrackedShape*> bottoms;
  for (const TrackedShape& face : tracked.faces) {
    if (face.shape.IsSame(bottom.shape)) bottoms.push_back(&face);
  }
  ASSERT_EQ(bottoms.size(), 1u);
  EXPECT_TRUE(bottoms[0]->shape.IsEqual(bottom.shape));
  EXPECT_EQ(bottoms[0]->origins, bottom.origins);
  EXPECT_TRUE(bottoms[0]->at_start);
  // The split top's halves both keep its end-cap flag.
  const Solid slotted = wrapped(cut->Shape());
  NamingHistory history;
  apply_tracked_shapes(tracked, slotted, history);
  // The slot spans x 4 to 6, so the remaining top strips are centred at x 2 and 8.
  EXPECT_TRUE(history.faces[face_near(slotted, {2, 5, 10})].at_end);
  EXPECT_TRUE(history.faces[face_near(slotted, {8, 5, 10})].at_end);
}

TEST(TrackedShapes, FollowAModifierAndStartFromAWrappedSolid) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  TrackedShapes tracked = track_box(box, 0);
  gp_Trsf lift;
  lift.SetTranslation(gp_Vec(0, 0, 20));
  // The last argument copies the geometry, so the moved elements are new shapes that match the
  // tracked ones only after the history is carried.
  BRepBuilderAPI_Transform transform(occt_shape(box.shape), lift, Standard_True);
  carry_history_through_modifier(tracked, transform);
  const Solid moved = wrapped(transform.Shape());
  NamingHistory history;
  apply_tracked_shapes(tracked, moved, history);
  // The transform keeps the element order, so face i of the moved box still has origin i.
  for (std::uint64_t i = 0; i < 6; ++i) EXPECT_THAT(history.faces[i].origins, ElementsAre(i));
  EXPECT_TRUE(history.faces[4].at_start);
  EXPECT_THAT(history.edges[11].origins, ElementsAre(11));

  // Back to tracked shapes and applied again: the same history.
  NamingHistory again;
  apply_tracked_shapes(solid_history_entries(moved, history), moved, again);
  EXPECT_EQ(again, history);
}

TEST(TrackedShapes, ApplyingToAResultWithoutFacesListsNone) {
  BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge(),
                               BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)).Edge());
  const Solid result = wrapped(wire.Wire());
  TrackedShapes tracked;
  // The repeated and unsorted origins 4, 2, 4 come out below as 2, 4.
  tracked.edges.push_back({result.shape.impl()->edges[1], {4, 2, 4}});
  // This shape is not in the result, so its origin 9 must not appear anywhere.
  tracked.faces.push_back({occt_shape(wrapped(box_shape(1, 1, 1)).shape), {9}});
  NamingHistory history;
  // Stale entries left here show that applying replaces the list instead of adding to it.
  history.faces.resize(3);
  apply_tracked_shapes(tracked, result, history);
  EXPECT_THAT(history.faces, IsEmpty());
  // The first edge was not tracked but still gets an entry, an empty one, so positions keep
  // matching the result's edges.
  EXPECT_THAT(history.edges, ElementsAre(ElementOrigins{}, ElementOrigins{{2, 4}}));
  // Two edges sharing a corner have three vertices, listed although none was tracked.
  EXPECT_EQ(history.vertices.size(), 3u);
}

TEST(ModifiedOrSame, ReturnsTheFirstImageOrTheShapeItself) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const auto cut = finished<BRepAlgoAPI_Cut>(box, box_shape(2, 12, 5, gp_Pnt(4, -1, 6)));
  const TopoDS_Face& bottom = box.shape.impl()->faces[4];
  const TopoDS_Face& top = box.shape.impl()->faces[5];
  EXPECT_TRUE(modified_or_same(bottom, *cut).IsEqual(bottom));
  // The slot splits the top in two; a single shape comes back, and it is no longer the original
  // face.
  EXPECT_FALSE(modified_or_same(top, *cut).IsSame(top));
  EXPECT_TRUE(modified_or_same(TopoDS_Shape(), *cut).IsNull());
}

}  // namespace
}  // namespace kelvo::kernel
