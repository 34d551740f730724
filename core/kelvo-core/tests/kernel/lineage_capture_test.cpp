/*
 * Checks how the origin of each face, edge and vertex of a modelling result is read back from the
 * OCCT builder that made it. The captured lists run parallel to the result: entry i holds the
 * positions of the input shapes that result shape i came from. A scripted builder first pins the
 * rules for modified, generated and kept shapes. Real fillets, splits, offsets, transforms, copies
 * and sewings then show that the rules hold with OCCT's own answers. The last test covers the
 * sorting of the finished lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepTools_History.hxx>
#include <BRep_Tool.hxx>
#include <Standard_ProgramError.hxx>
#include <TopExp.hxx>
#include <gp_Trsf.hxx>

#include "naming/lineage_capture.hpp"
#include "scripted_builder.hpp"
#include "shape/occt_guard.hpp"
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
using test::ScriptedBuilder;
using test::sheet_shape;
using test::wrapped;

// Expected numbers throughout are positions in these two lists. The tests count on the cube giving
// the same shapes at each call, since builders are asked about these very faces and edges.
const ElementRuns<TopoDS_Face>& cube_faces() { return test::ten_mm_cube().shape.impl()->faces; }
const ElementRuns<TopoDS_Edge>& cube_edges() { return test::ten_mm_cube().shape.impl()->edges; }

TEST(ShapePositionIndex, FindsTheFirstOccurrenceWhateverTheOrientation) {
  const TopoDS_Face& a = cube_faces()[0];
  const TopoDS_Face& b = cube_faces()[1];
  // The third entry is the first face again with its orientation flipped, so it must resolve to
  // position 0, not 2. A shape that is not in the list gives none(), which is the list's size.
  const std::vector<TopoDS_Shape> list{a, b, a.Reversed()};
  const ShapePositionIndex index(list);
  EXPECT_EQ(index.none(), 3u);
  EXPECT_EQ(index.position_of(a.Reversed()), 0u);
  EXPECT_EQ(index.position_of(b), 1u);
  EXPECT_EQ(index.position_of(cube_faces()[2]), index.none());
  gp_Trsf shift;
  // A moved face shares its geometry with the original but has another location, and that is
  // enough to make it a different shape.
  shift.SetTranslation(gp_Vec(1, 0, 0));
  EXPECT_EQ(index.position_of(a.Moved(TopLoc_Location(shift))), index.none());
}

TEST(CaptureModified, ReadsImagesBeforeTheKeptTest) {
  const auto& f = cube_faces();
  ScriptedBuilder builder;
  builder.modify(f[0], f[3]);          // lands
  builder.generate(f[0], f[4]);        // lands too
  builder.modify(f[1], cube_edges()[0]);  // another kind: never lands
  // f[2] has no image and is kept; f[0] is also still in the result, but it had images.
  const std::vector<TopoDS_Shape> inputs{f[0], f[1], f[2]};
  // Traced by position: f[0] lands on 0 and 1 through its images, and the second f[3] at 5 stays
  // empty because only the first occurrence counts. f[0] at 3 stays empty since it had images.
  // f[1] at 4 counts as kept, because its only image is an edge that is not in the result.
  const std::vector<TopoDS_Shape> result{f[3], f[4], f[2], f[0], f[1], f[3]};

  IndexLists lists(result.size());
  capture_modified(builder, inputs, result, lists);
  EXPECT_THAT(lists, ElementsAre(ElementsAre(0), ElementsAre(0), ElementsAre(2), IsEmpty(),
                                 ElementsAre(1), IsEmpty()));

  // Two operands: the operand flag picks the list.
  std::vector<CombineOrigins> aspect(result.size());
  // The same capture with a pair of lists per result shape; the flag sends the positions to the
  // second list and leaves the first empty.
  capture_modified(builder, inputs, result, HistoryTarget(aspect, Operand::second));
  EXPECT_THAT(aspect[2].second, ElementsAre(2));
  EXPECT_THAT(aspect[2].first, IsEmpty());

  // With no inputs or no result there is nothing to record, and the lists must come back as they
  // were, even when they are longer than the empty result.
  IndexLists untouched(result.size());
  capture_modified(builder, std::vector<TopoDS_Shape>{}, result, untouched);
  capture_modified(builder, inputs, std::vector<TopoDS_Shape>{}, untouched);
  EXPECT_EQ(untouched, IndexLists(result.size()));
}

TEST(CaptureGenerated, TakesOnlyImagesOfTheGivenKind) {
  const auto& f = cube_faces();
  const auto& e = cube_edges();
  ScriptedBuilder builder;
  builder.generate(f[0], f[1]);  // a face
  builder.generate(f[0], e[0]);  // an edge
  builder.generate(f[1], e[1]);
  builder.modify(f[1], e[2]);    // modified images are not consulted
  const std::vector<TopoDS_Shape> result{e[0], e[1], e[2], f[1]};
  IndexLists edges(result.size());
  // f[0] also generated f[1], which sits at position 3 of the result, but it is a face and edges
  // were asked for, so that entry stays empty.
  capture_generated(builder, f, result, TopAbs_EDGE, edges);
  EXPECT_THAT(edges, ElementsAre(ElementsAre(0), ElementsAre(1), IsEmpty(), IsEmpty()));
  IndexLists vertices(result.size());
  // No vertex was generated, so asking for that kind records nothing and is not an error.
  capture_generated(builder, f, result, TopAbs_VERTEX, vertices);
  EXPECT_EQ(vertices, IndexLists(result.size()));
}

TEST(CaptureModified, OnlyAndSplitFormsTreatGeneratedImagesApart) {
  const auto& e = cube_edges();
  ScriptedBuilder builder;
  builder.generate(e[0], e[5]);  // only a generated image, and e[0] also survives
  builder.modify(e[1], e[6]);
  const std::vector<TopoDS_Shape> result{e[0], e[5], e[6], e[2]};

  IndexLists only(result.size());
  // The generated image e[5] is not recorded, yet it still stops e[0] from counting as kept:
  // position 0 stays empty although e[0] survives there. e[2] has no images at all and is recorded
  // as kept.
  capture_modified_only(builder, std::vector<TopoDS_Shape>{e[0], e[1], e[2]}, result, only);
  EXPECT_THAT(only, ElementsAre(IsEmpty(), IsEmpty(), ElementsAre(1), ElementsAre(2)));

  IndexLists modified(result.size());
  IndexLists generated(result.size());
  // The split form follows the same rule for kept shapes but does not lose the generated image; it
  // goes into a list of its own.
  capture_modified_and_generated(builder, std::vector<TopoDS_Shape>{e[0], e[1], e[2]}, result,
                                 modified, generated);
  EXPECT_THAT(modified, ElementsAre(IsEmpty(), IsEmpty(), ElementsAre(1), ElementsAre(2)));
  EXPECT_THAT(generated, ElementsAre(IsEmpty(), ElementsAre(0), IsEmpty(), IsEmpty()));
}

TEST(CaptureModified, AListShorterThanTheResultIsAProgrammingError) {
  ScriptedBuilder builder;
  // One entry short of the result. The length is checked before anything is written, as the
  // unchanged list after the throw shows.
  IndexLists short_list(cube_faces().size() - 1);
  EXPECT_THROW(capture_modified(builder, cube_faces(), cube_faces(), short_list), Standard_ProgramError);
  EXPECT_EQ(short_list, IndexLists(cube_faces().size() - 1));
  // Inside a kernel operation the guard turns it into that operation's failure.
  EXPECT_FALSE(run_guarded(
      [&] {
        // Standard_ProgramError derives from Standard_Failure, so the guard passes it to the
        // handler, and the handler's false becomes the outcome.
        capture_modified(builder, cube_faces(), cube_faces(), short_list);
        return true;
      },
      [](const Standard_Failure&) { return false; }));
}

TEST(CaptureBlendHistory, TracesARoundFaceToItsEdge) {
  const std::uint64_t rounded = edge_near(test::ten_mm_cube(), {5, 0, 0});
  BRepFilletAPI_MakeFillet fillet(occt_shape(test::ten_mm_cube().shape));
  // The edge has to come from the same cube the fillet was built on, because the builder looks it
  // up in that shape.
  fillet.Add(1.0, cube_edges()[rounded]);
  fillet.Build();
  ASSERT_TRUE(fillet.IsDone());
  const Solid result = wrapped(fillet.Shape());
  BlendHistory history;
  capture_blend_history(fillet, test::ten_mm_cube().shape, result.shape, history);
  ASSERT_EQ(history.faces.size(), result.shape.face_count());
  ASSERT_EQ(history.faces_from_edges.size(), result.shape.face_count());
  ASSERT_EQ(history.edges.size(), result.shape.edge_count());
  ASSERT_EQ(history.vertices.size(), result.shape.vertex_count());

  std::uint64_t round_faces = 0;
  for (std::uint64_t face = 0; face < result.shape.face_count(); ++face) {
    // Each result face has one kind of origin: it is either a trimmed cube face with exactly one
    // source face, or the round made from the edge. Only one round is expected.
    if (history.faces_from_edges[face].empty()) {
      EXPECT_EQ(history.faces[face].size(), 1u) << face;
      continue;
    }
    ++round_faces;
    EXPECT_THAT(history.faces[face], IsEmpty());
    EXPECT_THAT(history.faces_from_edges[face], ElementsAre(rounded));
  }
  EXPECT_EQ(round_faces, 1u);
  for (const IndexList& edge : history.edges) {
    // The filleted edge is used up. The new edges along the round must not claim it as the edge
    // they continue.
    EXPECT_THAT(edge, ::testing::Not(::testing::Contains(rounded)));
  }
  // An edge on the far side of the cube, which the fillet does not reach, keeps its identity even
  // though its position may differ in the result.
  const std::uint64_t untouched = edge_near(test::ten_mm_cube(), {5, 10, 10});
  EXPECT_THAT(history.edges[edge_near(result, {5, 10, 10})], ElementsAre(untouched));
}

// The cube split at half height by a sheet, and its top split along x = 5 by an edge.
struct SplitCube {
  TopoDS_Shape sheet;
  TopoDS_Shape line;
  // Kept alive with the result because the histories are read from it after the build. The two
  // tools are kept too, since the builder is asked for images of the shapes it was given.
  BRepAlgoAPI_Splitter splitter;
  Solid result;
};

// ASSERT macros need a function returning void, so the result goes out through the parameter. A
// failed ASSERT leaves only this function, which is why the callers check for an empty result
// themselves.
void split_cube(SplitCube& split) {
  TopoDS_Shape sheet = sheet_shape(20);
  gp_Trsf lift;
  // The 20 mm sheet ends up spanning -5 to 15 at z = 5, so it sticks out on all sides and cuts
  // right through. The line overshoots the top in the same way, from y = -1 to y = 11.
  lift.SetTranslation(gp_Vec(-5, -5, 5));
  sheet.Move(TopLoc_Location(lift));
  const TopoDS_Shape line = BRepBuilderAPI_MakeEdge(gp_Pnt(5, -1, 10), gp_Pnt(5, 11, 10)).Edge();
  BRepAlgoAPI_Splitter& splitter = split.splitter;
  TopTools_ListOfShape arguments;
  arguments.Append(occt_shape(test::ten_mm_cube().shape));
  TopTools_ListOfShape tools;
  tools.Append(sheet);
  tools.Append(line);
  splitter.SetArguments(arguments);
  splitter.SetTools(tools);
  // Keeps the splitter from modifying its inputs; the cube is shared with other tests.
  splitter.SetNonDestructive(Standard_True);
  splitter.Build();
  ASSERT_TRUE(splitter.IsDone());
  // Stored after the move, so that its location matches the tool the splitter knows. The unmoved
  // sheet would count as a different shape.
  split.sheet = sheet;
  split.line = line;
  split.result = wrapped(splitter.Shape());
}

TEST(CaptureThreadHistory, TagsTheImagesOfEachTool) {
  SplitCube split;
  split_cube(split);
  ASSERT_FALSE(split.result.empty());
  const Solid& result = split.result;
  TaggedHistory history;
  // Face tools and edge tools come in separate lists, each tool paired with the tag its images
  // should carry. Positions of the cube's own shapes go to the first list and tags go to the
  // other.
  capture_thread_history(split.splitter, test::ten_mm_cube().shape, {{split.sheet, 7}}, {{split.line, 9}},
                         result.shape, history);
  ASSERT_EQ(history.vertices_from_edges.size(), result.shape.vertex_count());
  // The sheet's image is the cut face inside the cube.
  const TaggedOrigins& cut = history.faces[face_near(result, {5, 5, 5})];
  EXPECT_THAT(cut.first, IsEmpty());
  EXPECT_THAT(cut.tags, ElementsAre(7));
  // Half of a cube wall that the sheet cut in two; it still points to the whole wall and gets no
  // tag, because the sheet only bounded it.
  const TaggedOrigins& lower_wall = history.faces[face_near(result, {0, 5, 2.5})];
  EXPECT_THAT(lower_wall.first, ElementsAre(0));
  EXPECT_THAT(lower_wall.tags, IsEmpty());
  // Where the sheet crosses the left wall: made from that wall and from the sheet.
  const TaggedOrigins& seam = history.edges_from_faces[edge_near(result, {0, 5, 5})];
  EXPECT_THAT(seam.first, ElementsAre(0));
  EXPECT_THAT(seam.tags, ElementsAre(7));
  // The line's image on the top, and the corner it makes with the top's front edge.
  EXPECT_THAT(history.edges[edge_near(result, {5, 5, 10})].tags, ElementsAre(9));
  // Starts at a value no vertex index can have, so the ASSERT_LT below fails if no vertex lies at
  // that point.
  std::uint64_t corner = result.shape.vertex_count();
  for (std::uint64_t v = 0; v < result.shape.vertex_count(); ++v) {
    if (BRep_Tool::Pnt(result.shape.impl()->vertices[v]).Distance(gp_Pnt(5, 0, 10)) < 1e-6) corner = v;
  }
  ASSERT_LT(corner, result.shape.vertex_count());
  EXPECT_THAT(history.vertices_from_edges[corner].tags, ElementsAre(9));
  // The new vertex has two parents, the line with tag 9 and the cube edge it crosses, and both
  // must be recorded.
  EXPECT_THAT(history.vertices_from_edges[corner].first, ElementsAre(edge_near(test::ten_mm_cube(), {5, 0, 10})));
}

// The same split with a history that stores tags in its second list. The values 700 and 90000
// would not survive in 8 or 16 bits.
TEST(CaptureThreadHistory, PutsWideTagsBesideTheBodysPositions) {
  SplitCube split;
  split_cube(split);
  ASSERT_FALSE(split.result.empty());
  const Solid& result = split.result;
  CombineHistory history;
  // A wrong length left from before; the capture has to bring the list to the result's own face
  // count.
  history.faces.resize(50);
  capture_thread_history(split.splitter, test::ten_mm_cube().shape, {{split.sheet, 700}}, {{split.line, 90000}},
                         result.shape, history);
  ASSERT_EQ(history.faces.size(), result.shape.face_count());
  ASSERT_EQ(history.vertices_from_edges.size(), result.shape.vertex_count());
  EXPECT_EQ(history.faces[face_near(result, {5, 5, 5})], (CombineOrigins{{}, {700}}));
  EXPECT_EQ(history.faces[face_near(result, {0, 5, 2.5})], (CombineOrigins{{0}, {}}));
  EXPECT_EQ(history.edges_from_faces[edge_near(result, {0, 5, 5})], (CombineOrigins{{0}, {700}}));
  EXPECT_THAT(history.edges[edge_near(result, {5, 5, 10})].second, ElementsAre(90000));
}

// BRepOffset_MakeOffset does not derive from BRepBuilderAPI_MakeShape, so it cannot be queried
// through that common base as the other builders can.
TEST(CaptureModified, AsksTheOffsetBuilderItsOwnQuestions) {
  BRepOffset_MakeOffset offset;
  // The intersection join extends neighbouring faces until they meet. The grown cube therefore
  // keeps six faces; an arc join would add rounded ones.
  offset.Initialize(occt_shape(test::ten_mm_cube().shape), 1.0, 1e-6, BRepOffset_Skin, Standard_False, Standard_False,
                    GeomAbs_Intersection);
  offset.MakeOffsetShape();
  ASSERT_TRUE(offset.IsDone());
  const Solid grown = wrapped(offset.Shape());
  IndexLists faces(grown.shape.face_count());
  capture_modified(offset, cube_faces(), grown.shape.impl()->faces, faces);
  ASSERT_EQ(faces.size(), 6u);
  // Offset faces keep their side, so the canonical orders agree.
  EXPECT_THAT(faces, ElementsAre(ElementsAre(0), ElementsAre(1), ElementsAre(2), ElementsAre(3),
                                 ElementsAre(4), ElementsAre(5)));
}

TEST(Recorders, FollowModifiedShapesOfTransformsAndCopies) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(0, 0, 20));
  BRepBuilderAPI_Transform transform(occt_shape(test::ten_mm_cube().shape), shift, Standard_True);
  const Solid moved = wrapped(transform.Shape());
  std::vector<TopoDS_Shape> result(moved.shape.impl()->faces.begin(), moved.shape.impl()->faces.end());
  result.push_back(cube_faces()[0]);  // no transformed input

  // Filled with 99, a value no cube face has, so an entry that was never written can be told apart
  // from position 0.
  PositionTable table(result.size(), 99);
  record_transformed_positions(transform, cube_faces(), result, table);
  EXPECT_THAT(table, ElementsAre(0, 1, 2, 3, 4, 5, 99));
  IndexLists modified(result.size());
  // The list form marks the same unmatched face with an empty list, where the table keeps its old
  // value.
  record_modified_shapes(transform, cube_faces(), result, modified);
  EXPECT_THAT(modified[4], ElementsAre(4));
  EXPECT_THAT(modified[6], IsEmpty());

  BRepBuilderAPI_Copy copy(occt_shape(test::ten_mm_cube().shape));
  TopTools_IndexedMapOfShape copied;
  TopExp::MapShapes(occt_shape(test::ten_mm_cube().shape), TopAbs_FACE, copied);
  TopTools_IndexedMapOfShape copy_faces;
  TopExp::MapShapes(copy.Shape(), TopAbs_FACE, copy_faces);
  const TopoDS_Shape copy_of_third = copy.ModifiedShape(cube_faces()[3]);
  // The search runs backwards, from a copy to the input it was made from. An original face is not
  // the copy of any input, so the answer is the number of inputs, meaning not found.
  EXPECT_EQ(index_of_copy_source(copied, copy, cube_faces(), copy_of_third), 3u);
  EXPECT_EQ(index_of_copy_source(copied, copy, cube_faces(), cube_faces()[3]), cube_faces().size());
}

TEST(Recorders, SendSewnFacesToTheirImages) {
  // Two squares side by side, each with edges of its own until sewn.
  const TopoDS_Shape left = sheet_shape(10);
  gp_Trsf beside;
  beside.SetTranslation(gp_Vec(10, 0, 0));
  const TopoDS_Shape right = BRepBuilderAPI_Transform(sheet_shape(10), beside, Standard_True).Shape();
  BRepBuilderAPI_Sewing sewing(1e-6);
  sewing.Add(left);
  sewing.Add(right);
  sewing.Perform();
  const Solid sewn = wrapped(sewing.SewedShape());
  ASSERT_EQ(sewn.shape.face_count(), 2u);
  // Two squares have eight edges; sewing merges the shared pair at x = 10 and leaves seven.
  // Without the merge the images below would prove little.
  ASSERT_EQ(sewn.shape.edge_count(), 7u);

  const ElementRuns<TopoDS_Face>& result = sewn.shape.impl()->faces;
  const std::uint64_t left_image = face_near(sewn, {5, 5, 0});
  const std::uint64_t right_image = face_near(sewn, {15, 5, 0});
  std::vector<CombineOrigins> faces(2);
  // The last argument is the position to record for that input. Right is recorded before left on
  // purpose of the check: the numbers follow the argument, not the order of calls. The null
  // history means that no later step changed the sewn faces.
  record_sewn_images(sewing, Handle(BRepTools_History)(), right, result, faces, 1);
  record_sewn_images(sewing, Handle(BRepTools_History)(), left, result, faces, 0);
  EXPECT_THAT(faces[left_image].first, ElementsAre(0));
  EXPECT_THAT(faces[right_image].first, ElementsAre(1));

  // With a later history, the image is followed through it.
  Handle(BRepTools_History) later = new BRepTools_History;
  // Declares that the right image was afterwards turned into the left one. The origin of the right
  // square must then land on the left face and leave the right entry empty.
  later->AddModified(result[right_image], result[left_image]);
  std::vector<CombineOrigins> carried(2);
  record_sewn_images(sewing, later, right, result, carried, 1);
  EXPECT_THAT(carried[left_image].first, ElementsAre(1));
  EXPECT_THAT(carried[right_image].first, IsEmpty());
}

TEST(Normalizers, SortAndDropRepeatsInEveryListOnItsOwn) {
  // Repeats need not be neighbours: both 3s here collapse into one once the list is sorted. An
  // empty list stays empty.
  IndexLists lists{{3, 1, 3, 2}, {}};
  normalize_index_list_vector(lists);
  EXPECT_THAT(lists, ElementsAre(ElementsAre(1, 2, 3), IsEmpty()));

  std::vector<CombineOrigins> pairs{{{3, 1, 3, 2}, {}}, {{}, {2, 2, 0}}};
  normalize_index_lists(pairs);
  EXPECT_THAT(pairs[0].first, ElementsAre(1, 2, 3));
  EXPECT_THAT(pairs[0].second, IsEmpty());
  EXPECT_THAT(pairs[1].second, ElementsAre(0, 2));

  // Positions and tags are sorted separately, so their entries do not correspond by place
  // afterwards. Tag 0 is an ordinary value and is kept, and 255 sorts above 1.
  std::vector<TaggedOrigins> tagged{{{5, 4, 5}, {2, 2, 0}}, {{}, {255, 1}}};
  normalize_tagged_index_lists(tagged);
  EXPECT_THAT(tagged[0].first, ElementsAre(4, 5));
  EXPECT_THAT(tagged[0].tags, ElementsAre(0, 2));
  EXPECT_THAT(tagged[1].tags, ElementsAre(1, 255));
}

}  // namespace
}  // namespace kelvo::kernel
