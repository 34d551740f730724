/*
 * Cuts small bodies of known size with planes and tools and checks both the geometry that comes
 * back and the history that traces it to the input. Solids are split whole or on named faces,
 * sheets are trimmed, untrimmed or taken apart into pieces, and one table runs through the
 * refusals. Each operation returns a Solid and fills a KernelError and a history whose lists run
 * parallel to the result's faces, edges and vertices. Since indices in a result are not known
 * beforehand, the tests find faces, edges and vertices by position and then look up the history at
 * the index found.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepTools.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "kernel/split.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::compound_of;
using test::face_near;
using test::sheet_shape;
using test::ten_mm_cube;
using test::wrapped;

// A rectangle in the XY plane from (x0, y0) to (x1, y1).
TopoDS_Shape rectangle(double x0, double y0, double x1, double y1) {
  // MakeFace takes the u range and then the v range, hence x0, x1, y0, y1 and not the order of the
  // parameters above. The plane's u and v run along X and Y.
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), x0, x1, y0, y1).Shape();
}

// Two 5 x 10 faces meeting along x = 5, sharing that edge.
const Solid& two_face_sheet() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid
  // and callers share one sheet.
  static const Solid sheet = [] {
    // The two rectangles each come with their own edge at x = 5. Sewing merges these into one
    // shared edge, without which the faces would count as two separate pieces.
    BRepBuilderAPI_Sewing sewing(1e-6);
    sewing.Add(rectangle(0, 0, 5, 10));
    sewing.Add(rectangle(5, 0, 10, 10));
    sewing.Perform();
    return wrapped(sewing.SewedShape());
  }();
  return sheet;
}

// A 20 x 20 face in the XY plane with round holes of radius 2 at the centres.
TopoDS_Face plate_with_holes(std::initializer_list<gp_Pnt> centres) {
  BRepBuilderAPI_MakeFace maker(
      BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), 0, 20, 0, 20).Face());
  for (const gp_Pnt& centre : centres) {
    // A hole's wire has to run against the outer one so that the material lies outside the circle,
    // so each circle is reversed before it is added.
    maker.Add(TopoDS::Wire(test::circle_wire(gp_Ax2(centre, gp_Dir(0, 0, 1)), 2.0).Reversed()));
  }
  return maker.Face();
}

TopoDS_Face disc(const gp_Pnt& centre, double radius) {
  return BRepBuilderAPI_MakeFace(test::circle_wire(gp_Ax2(centre, gp_Dir(0, 0, 1)), radius)).Face();
}

double area(const Solid& solid) { return area_of(occt_shape(solid.shape)); }

// Faces of equal area resolve to the lowest index, because a later face must be strictly larger to
// win. A shape without faces also gives 0, which is then no valid index, so callers must pass at
// least one face.
std::uint64_t largest_face(const Solid& solid) {
  std::uint64_t largest = 0;
  for (std::uint64_t f = 1; f < solid.shape.face_count(); ++f) {
    if (area_of(solid.shape.impl()->faces[f]) > area_of(solid.shape.impl()->faces[largest])) {
      largest = f;
    }
  }
  return largest;
}

// Counts the outer boundary as well as the holes: a whole plate gives 1, a plate with one hole 2.
std::size_t wire_count(const TopoDS_Shape& face) {
  std::size_t wires = 0;
  for (TopExp_Explorer explorer(face, TopAbs_WIRE); explorer.More(); explorer.Next()) ++wires;
  return wires;
}

// A missing name is recorded as a failure and 0 comes back, because the fatal gtest macros cannot
// be used in a function that returns a value. An argument that holds another type makes std::get
// throw.
std::uint64_t uint_argument(const KernelError& error, std::string_view name) {
  for (const MessageArgument& argument : error.arguments) {
    if (argument.name == name) return std::get<std::uint64_t>(argument.value);
  }
  ADD_FAILURE() << "no argument " << name;
  return 0;
}

// Every refusal leaves an empty result and an empty history, whatever the history held before.
TEST(DividingBodies, RefusalsLeaveNothingBehind) {
  const Shape& cube = ten_mm_cube().shape;
  const std::uint64_t top = face_near(ten_mm_cube(), {5, 5, 10});
  const Shape sheet = wrapped(sheet_shape(10)).shape;
  // A Shape wrapped round a null TopoDS_Shape. Face split and trim must refuse it with the same
  // key as the default-made {} tool.
  const Shape null_tool = wrapped(TopoDS_Shape()).shape;
  const std::vector<Vec3> left{{2, 5, 0}};
  using Kind = KernelError::Kind;
  // The kind sorts the refusals: failed for operands or arguments that cannot be used, no_effect
  // for a tool that divides nothing, ambiguous_point for a remove point that does not settle on
  // one piece, and result_invalid when nothing would be left.
  struct Case {
    const char* name;
    std::function<Solid(KernelError&, CombineHistory&)> run;
    std::string_view key;
    Kind kind;
  };
  const Case cases[] = {
      {"face split without a tool",
       [&](KernelError& e, CombineHistory& h) {
         return split_faces_with_tool(cube, {top}, {}, e, h);
       },
       "kernel.face_split_needs_cutting_tool_no", Kind::failed},
      {"face split with a tool of no shape",
       [&](KernelError& e, CombineHistory& h) {
         return split_faces_with_tool(cube, {top}, null_tool, e, h);
       },
       "kernel.face_split_needs_cutting_tool_no", Kind::failed},
      {"face split of nothing",
       [&](KernelError& e, CombineHistory& h) {
         return split_faces_with_plane({}, {0}, {4, 0, 0}, {1, 0, 0}, e, h);
       },
       "kernel.face_split_needs_solid_body_imprint", Kind::failed},
      {"face split along a zero normal",
       [&](KernelError& e, CombineHistory& h) {
         // A zero vector has no direction, and gp_Dir throws when built from one, so this has to
         // come back as a refusal with its own key.
         return split_faces_with_plane(cube, {top}, {4, 0, 0}, {0, 0, 0}, e, h);
       },
       "kernel.face_split_plane_needs_direction_normal", Kind::failed},
      {"face split of a sheet",
       [&](KernelError& e, CombineHistory& h) {
         return split_faces_with_plane(sheet, {0}, {4, 0, 0}, {1, 0, 0}, e, h);
       },
       "kernel.face_split_imprints_solid_bodies_operand", Kind::failed},
      {"face split of a face past the last",
       [&](KernelError& e, CombineHistory& h) {
         // The cube's faces are 0 to 5, so 6 is the first index past the end. The valid index next
         // to it does not save the call.
         return split_faces_with_plane(cube, {top, 6}, {4, 0, 0}, {1, 0, 0}, e, h);
       },
       "kernel.body_only_faces_no_face_index", Kind::failed},
      {"face split by a plane that misses the face",
       [&](KernelError& e, CombineHistory& h) {
         // The plane z = 5 goes through the middle of the cube but not through the top face at z =
         // 10. What counts is whether the named faces are crossed, not the body.
         return split_faces_with_plane(cube, {top}, {0, 0, 5}, {0, 0, 1}, e, h);
       },
       "kernel.tool_crosses_none_faces_nothing_imprinted", Kind::no_effect},
      {"split without a tool",
       [&](KernelError& e, CombineHistory& h) { return split_with_tool(cube, {}, e, h); },
       "kernel.split_needs_cutting_tool_no", Kind::failed},
      {"split of nothing",
       [&](KernelError& e, CombineHistory& h) {
         return split_with_plane({}, {0, 0, 3}, {0, 0, 1}, e, h);
       },
       "kernel.split_needs_solid_body_divide_operand", Kind::failed},
      {"split along a zero normal",
       [&](KernelError& e, CombineHistory& h) {
         return split_with_plane(cube, {0, 0, 3}, {0, 0, 0}, e, h);
       },
       "kernel.split_plane_needs_direction_normal_no", Kind::failed},
      {"split of a body without faces",
       [&](KernelError& e, CombineHistory& h) {
         // A lone edge is a shape but has no faces, and it is refused with the same key as an
         // empty operand.
         return split_with_tool(
             wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge()).shape, cube,
             e, h);
       },
       "kernel.split_needs_solid_body_divide_operand", Kind::failed},
      {"split of a sheet, before its tool is looked at",
       [&](KernelError& e, CombineHistory& h) { return split_with_tool(sheet, null_tool, e, h); },
       "kernel.split_divides_solid_bodies_operand_sheet", Kind::failed},
      {"split by a plane that misses",
       [&](KernelError& e, CombineHistory& h) {
         // The cube ends at z = 10, so a plane at z = 30 leaves it in one piece. That is no_effect
         // rather than failed, since the operands themselves are usable.
         return split_with_plane(cube, {0, 0, 30}, {0, 0, 1}, e, h);
       },
       "kernel.tool_not_divide_body_no_second", Kind::no_effect},
      {"trim without a tool",
       [&](KernelError& e, CombineHistory& h) { return trim_sheet(sheet, {}, left, e, h); },
       "kernel.trim_needs_cutting_tool_no", Kind::failed},
      {"trim of nothing",
       [&](KernelError& e, CombineHistory& h) {
         return trim_sheet_with_plane({}, {4, 0, 0}, {1, 0, 0}, left, e, h);
       },
       "kernel.trim_needs_sheet_body_cut_operand", Kind::failed},
      {"trim along a zero normal",
       [&](KernelError& e, CombineHistory& h) {
         return trim_sheet_with_plane(sheet, {4, 0, 0}, {0, 0, 0}, left, e, h);
       },
       "kernel.trim_plane_needs_direction_normal_no", Kind::failed},
      {"trim of a solid",
       [&](KernelError& e, CombineHistory& h) {
         return trim_sheet_with_plane(cube, {4, 0, 0}, {1, 0, 0}, left, e, h);
       },
       "kernel.trim_cuts_sheet_bodies_faces_no", Kind::failed},
      {"trim without a remove point",
       [&](KernelError& e, CombineHistory& h) {
         // The cut itself would work here, but without a point there is no telling which piece
         // should go.
         return trim_sheet_with_plane(sheet, {4, 0, 0}, {1, 0, 0}, {}, e, h);
       },
       "kernel.trim_needs_least_remove_point_say", Kind::failed},
      {"trim by a tool of no shape",
       [&](KernelError& e, CombineHistory& h) { return trim_sheet(sheet, null_tool, left, e, h); },
       "kernel.trim_needs_cutting_tool_no", Kind::failed},
      {"trim by a plane that misses",
       [&](KernelError& e, CombineHistory& h) {
         return trim_sheet_with_plane(sheet, {40, 0, 0}, {1, 0, 0}, left, e, h);
       },
       "kernel.tool_not_divide_sheet_no_piece", Kind::no_effect},
      {"trim by a tool that only touches the rim",
       [&](KernelError& e, CombineHistory& h) {
         // The plane x = 10 holds the sheet's right edge and has no material beyond it, so
         // touching counts the same as missing.
         return trim_sheet_with_plane(sheet, {10, 0, 0}, {1, 0, 0}, left, e, h);
       },
       "kernel.tool_not_divide_sheet_no_piece", Kind::no_effect},
      {"trim at a point on the cut",
       [&](KernelError& e, CombineHistory& h) {
         // The cut at x = 4 leaves pieces from 0 to 4 and from 4 to 10. The point lies on their
         // common edge, at distance 0 from both.
         return trim_sheet_with_plane(sheet, {4, 0, 0}, {1, 0, 0}, {{4, 5, 0}}, e, h);
       },
       "kernel.remove_point_sits_equidistant_between_two_pieces", Kind::ambiguous_point},
      {"trim whose points settle, after one that does not",
       [&](KernelError& e, CombineHistory& h) {
         // The second point clearly picks the left piece, yet the first still refuses the whole
         // call: a good point does not cover for an ambiguous one.
         return trim_sheet_with_plane(sheet, {4, 0, 0}, {1, 0, 0}, {{4, 5, 0}, {2, 5, 0}}, e, h);
       },
       "kernel.remove_point_sits_equidistant_between_two_pieces", Kind::ambiguous_point},
      {"trim of every piece",
       [&](KernelError& e, CombineHistory& h) {
         // The points pick the pieces on both sides of x = 4, which would leave an empty sheet.
         return trim_sheet_with_plane(sheet, {4, 0, 0}, {1, 0, 0}, {{2, 5, 0}, {8, 5, 0}}, e, h);
       },
       "kernel.trim_remove_every_piece_sheet", Kind::result_invalid},
      {"untrim of nothing",
       [&](KernelError& e, CombineHistory& h) { return untrim({}, {0}, e, h); },
       "kernel.untrim_needs_sheet_body_operand_no", Kind::failed},
      {"untrim of no face",
       [&](KernelError& e, CombineHistory& h) { return untrim(sheet, {}, e, h); },
       "kernel.untrim_needs_least_face_remove_interior", Kind::failed},
      {"untrim of a face past the last",
       [&](KernelError& e, CombineHistory& h) {
         // The sheet has the single face 0, so index 1 is past the end although index 0 is fine.
         return untrim(sheet, {0, 1}, e, h);
       },
       "kernel.untrim_asked_face_sheet_not_hold", Kind::failed},
  };
  for (const Case& c : cases) {
    KernelError error;
    CombineHistory history;
    // Three stale entries go in beforehand. A refusal that returned without clearing the history
    // would fail the comparison with an empty one below.
    history.faces.resize(3);
    const Solid result = c.run(error, history);
    EXPECT_TRUE(result.empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(history, CombineHistory{}) << c.name;
  }
}

TEST(DividingBodies, RefusalsNameWhatTheyMeasured) {
  KernelError index_error;
  CombineHistory history;
  // The returned Solid is dropped, as just the error matters here. The arguments are checked apart
  // from the message, so the numbers must be there as values and not only inside the text.
  split_faces_with_plane(ten_mm_cube().shape, {6}, {4, 0, 0}, {1, 0, 0}, index_error, history);
  EXPECT_EQ(uint_argument(index_error, "faces"), 6u);
  EXPECT_EQ(uint_argument(index_error, "index"), 6u);
  EXPECT_EQ(index_error.message, "that body has only 6 faces, so there is no face at index 6");

  KernelError point_error;
  trim_sheet_with_plane(wrapped(sheet_shape(10)).shape, {4, 0, 0}, {1, 0, 0}, {{4, 5, 0}},
                        point_error, history);
  EXPECT_EQ(point_error.message, "the remove point (4, 5, 0) sits equidistant between two pieces");
}

TEST(FaceSplit, DividesTheNamedFacesAndKeepsTheVolume) {
  const Solid& cube = ten_mm_cube();
  const std::uint64_t top = face_near(cube, {5, 5, 10});
  // The tool reaches 20 to each side of (4, 0, 0) and so passes right through the cube in the
  // plane x = 4. Even so the top alone may be divided, because it is the one face named.
  const Solid tool = wrapped(
      BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(4, 0, 0), gp_Dir(1, 0, 0)), -20, 20, -20, 20).Face());
  struct Case {
    const char* name;
    std::function<Solid(KernelError&, CombineHistory&)> run;
  };
  const Case cases[] = {
      {"by a plane",
       [&](KernelError& e, CombineHistory& h) {
         return split_faces_with_plane(cube.shape, {top}, {4, 0, 0}, {1, 0, 0}, e, h);
       }},
      {"by a sheet, the face named twice",
       [&](KernelError& e, CombineHistory& h) {
         // Naming the top twice must give the same seven faces as naming it once.
         return split_faces_with_tool(cube.shape, {top, top}, tool.shape, e, h);
       }},
  };
  for (const Case& c : cases) {
    KernelError error;
    CombineHistory history;
    const Solid split = c.run(error, history);
    ASSERT_FALSE(split.empty()) << c.name << ": " << error.message;
    // Imprinting an edge on a face takes no material away, so the volume stays 10 x 10 x 10.
    EXPECT_NEAR(volume_of(occt_shape(split.shape)), 1000.0, 1e-6) << c.name;
    // Six faces, with the top replaced by its two halves. The checks below use the history at
    // indices found in the result, so a wrong size has to end the test here.
    ASSERT_EQ(split.shape.face_count(), 7u) << c.name;
    ASSERT_EQ(history.faces.size(), 7u) << c.name;
    ASSERT_EQ(history.edges.size(), split.shape.edge_count()) << c.name;
    ASSERT_EQ(history.vertices_from_edges.size(), split.shape.vertex_count()) << c.name;
    KernelError measure;
    // The cut at x = 4 divides the 10 x 10 top into 4 x 10 = 40 centred at x = 2 and 6 x 10 = 60
    // centred at x = 7.
    for (const auto& [centroid, expected_area] :
         {std::pair{Vec3{2, 5, 10}, 40.0}, std::pair{Vec3{7, 5, 10}, 60.0}}) {
      const std::uint64_t half = face_near(split, centroid);
      EXPECT_NEAR(face_at(split.shape, half, measure).area, expected_area, 1e-9) << c.name;
      // The first list holds indices into the body that was cut, so both halves name the old top.
      // The second list stays empty even when a sheet did the cutting.
      EXPECT_EQ(history.faces[half].first, IndexList{top}) << c.name;
      EXPECT_TRUE(history.faces[half].second.empty()) << c.name;
    }
    // The untouched bottom keeps its name, the halves of a cut edge name it, the cut is made from
    // the top and starts where it cut that edge.
    const std::uint64_t bottom = face_near(cube, {5, 5, 0});
    EXPECT_EQ(history.faces[face_near(split, {5, 5, 0})].first, IndexList{bottom}) << c.name;
    // This edge runs from x = 0 to 10 at y = 0, z = 10. The cut at 4 leaves a half centred at x =
    // 2, which must still name the whole edge.
    const std::uint64_t front_top_edge = test::edge_near(cube, {5, 0, 10});
    EXPECT_EQ(history.edges[test::edge_near(split, {2, 0, 10})].first, IndexList{front_top_edge})
        << c.name;
    const std::uint64_t cut = test::edge_near(split, {4, 5, 10});
    // The cut edge has no edge of the cube behind it. Its origin is recorded in edges_from_faces
    // instead, just as the new vertex at its end is recorded in vertices_from_edges.
    EXPECT_TRUE(history.edges[cut].first.empty()) << c.name;
    EXPECT_EQ(history.edges_from_faces[cut].first, IndexList{top}) << c.name;
    EXPECT_EQ(history.vertices_from_edges[test::vertex_near(split, {4, 0, 10})].first,
              IndexList{front_top_edge})
        << c.name;
  }
}

TEST(SolidSplit, ReturnsEveryPieceWithTheFacesTheyLieOn) {
  const Solid& cube = ten_mm_cube();
  KernelError error;
  CombineHistory history;
  // The plane z = 3 leaves slabs of 10 x 10 x 3 = 300 and 10 x 10 x 7 = 700.
  const Solid split = split_with_plane(cube.shape, {0, 0, 3}, {0, 0, 1}, error, history);
  ASSERT_FALSE(split.empty()) << error.message;
  ASSERT_EQ(count_solids(occt_shape(split.shape)), 2u);
  std::vector<double> volumes;
  for (TopExp_Explorer solids(occt_shape(split.shape), TopAbs_SOLID); solids.More();
       solids.Next()) {
    volumes.push_back(volume_of(solids.Current()));
  }
  // Sorted so that the test does not depend on the order in which the pieces are stored.
  std::sort(volumes.begin(), volumes.end());
  EXPECT_NEAR(volumes[0], 300.0, 1e-6);
  EXPECT_NEAR(volumes[1], 700.0, 1e-6);
  ASSERT_EQ(history.faces.size(), split.shape.face_count());
  // A face on an old face names that face; a face on the cut names none.
  KernelError measure;
  // The expected origins are worked out from geometry alone, without the history, so that the two
  // can be held against each other.
  for (std::uint64_t f = 0; f < split.shape.face_count(); ++f) {
    const Face face = face_at(split.shape, f, measure);
    IndexList expected;
    for (std::uint64_t old = 0; old < cube.shape.face_count(); ++old) {
      const Face before = face_at(cube.shape, old, measure);
      const Vec3 offset{face.centroid.x - before.centroid.x, face.centroid.y - before.centroid.y,
                        face.centroid.z - before.centroid.z};
      // An old face matches when the normals agree and the centroids lie in one plane. The x = 0
      // side of the lower slab is centred at z = 1.5 instead of 5, an offset within the plane, so
      // it matches. The cut at z = 3 shares its normals with the top and bottom but lies 7 and 3
      // away from them, so it names neither.
      if (test::near_point(face.normal, before.normal) &&
          std::abs(dot3(offset, before.normal)) < 1e-9) {
        expected.push_back(old);
      }
    }
    EXPECT_EQ(history.faces[f].first, expected) << "face at z " << face.centroid.z;
    EXPECT_TRUE(history.faces[f].second.empty());
  }
}

TEST(Trim, RemovesThePieceNearestEachPoint) {
  const Solid square = wrapped(sheet_shape(10));
  // The points are where material is taken away, and area_left and faces_left describe what
  // remains.
  struct Case {
    const char* name;
    Shape sheet;
    Vec3 point, normal;
    std::vector<Vec3> remove;
    double area_left;
    std::size_t faces_left;
  };
  // Nearness is measured in space: (8, 5, -3) is 3 from the right piece and 5 from the left.
  // Separate patches count as pieces from the start, so a plane that misses them still lets one be
  // removed and 9 is left. In the last case (5, 9, 0) lies on the edge two faces share, but both
  // belong to the upper piece, so it is not ambiguous and 10 x 4 = 40 remains.
  const Case cases[] = {
      {"the left of a square", square.shape, {4, 0, 0}, {1, 0, 0}, {{2, 5, 0}}, 60.0, 1},
      {"the right of a square", square.shape, {4, 0, 0}, {1, 0, 0}, {{8, 5, -3}}, 40.0, 1},
      {"one piece named twice",
       square.shape,
       {4, 0, 0},
       {1, 0, 0},
       {{2, 5, 0}, {1, 1, 0}},
       60.0,
       1},
      {"a cut along the edge two faces share",
       two_face_sheet().shape,
       {5, 0, 0},
       {1, 0, 0},
       {{2, 5, 0}},
       50.0,
       1},
      {"patches the plane does not touch",
       wrapped(compound_of({rectangle(0, 0, 2, 2), rectangle(5, 0, 8, 3)})).shape,
       {0, 0, 50},
       {0, 0, 1},
       {{1, 1, 0}},
       9.0,
       1},
      {"across two faces, each kept in part",
       two_face_sheet().shape,
       {0, 4, 0},
       {0, 1, 0},
       {{5, 9, 0}},
       40.0,
       2},
  };
  for (const Case& c : cases) {
    KernelError error;
    CombineHistory history;
    const Solid trimmed =
        trim_sheet_with_plane(c.sheet, c.point, c.normal, c.remove, error, history);
    ASSERT_FALSE(trimmed.empty()) << c.name << ": " << error.message;
    EXPECT_TRUE(trimmed.shape.is_sheet()) << c.name;
    EXPECT_NEAR(area(trimmed), c.area_left, 1e-9) << c.name;
    EXPECT_EQ(trimmed.shape.face_count(), c.faces_left) << c.name;
    // Every face left came from a face of the sheet, and so did every edge the cut did not make.
    ASSERT_EQ(history.faces.size(), trimmed.shape.face_count()) << c.name;
    for (const CombineOrigins& face : history.faces) {
      // Exactly one origin per face: a face cut down to a part still comes from one face of the
      // sheet, and the plane adds no face of its own.
      ASSERT_EQ(face.first.size(), 1u) << c.name;
      EXPECT_LT(face.first[0], c.sheet.face_count()) << c.name;
      EXPECT_TRUE(face.second.empty()) << c.name;
    }
    ASSERT_EQ(history.edges.size(), trimmed.shape.edge_count()) << c.name;
    for (const CombineOrigins& edge : history.edges) {
      // An edge made by the cut has an empty list and passes through this loop unchecked.
      for (const std::uint64_t origin : edge.first) EXPECT_LT(origin, c.sheet.edge_count());
    }
  }
}

TEST(Trim, TracesTheLeftPieceToTheSheet) {
  const Solid square = wrapped(sheet_shape(10));
  KernelError error;
  CombineHistory history;
  const Solid trimmed =
      trim_sheet_with_plane(square.shape, {4, 0, 0}, {1, 0, 0}, {{2, 5, 0}}, error, history);
  ASSERT_FALSE(trimmed.empty()) << error.message;
  // The far edge is kept whole, the cut edges came from the bottom and top, the cut is new.
  EXPECT_EQ(history.edges[test::edge_near(trimmed, {10, 5, 0})].first,
            IndexList{test::edge_near(square, {10, 5, 0})});
  // The bottom edge ran from x = 0 to 10 with its middle at 5. What is left runs from 4 to 10 with
  // its middle at 7 and must still name the old edge.
  EXPECT_EQ(history.edges[test::edge_near(trimmed, {7, 0, 0})].first,
            IndexList{test::edge_near(square, {5, 0, 0})});
  const std::uint64_t cut = test::edge_near(trimmed, {4, 5, 0});
  EXPECT_TRUE(history.edges[cut].first.empty());
  // The sheet has one face, index 0, and the cut edge was made across it.
  EXPECT_EQ(history.edges_from_faces[cut].first, IndexList{0});
  EXPECT_EQ(history.vertices[test::vertex_near(trimmed, {10, 10, 0})].first,
            IndexList{test::vertex_near(square, {10, 10, 0})});
}

TEST(Untrim, DropsTheHolesNoOtherFaceMeets) {
  // The disc has the centre and radius of the first hole, so sewing leaves one circle edge shared
  // by plate and disc. That sharing is what keeps the hole from being dropped.
  BRepBuilderAPI_Sewing sewing(1e-6);
  sewing.Add(plate_with_holes({gp_Pnt(5, 5, 0), gp_Pnt(15, 15, 0)}));
  sewing.Add(disc(gp_Pnt(5, 5, 0), 2.0));
  sewing.Perform();
  struct Case {
    const char* name;
    Solid sheet;
    std::size_t plate_wires_after;
    std::size_t holes_dropped;  // each one circle edge on one vertex
  };
  const Case cases[] = {
      {"a face with two holes", wrapped(plate_with_holes({gp_Pnt(5, 5, 0), gp_Pnt(15, 15, 0)})), 1,
       2},
      {"a hole filled by a disc sewn in, and a free one", wrapped(sewing.SewedShape()), 2, 1},
  };
  for (const Case& c : cases) {
    // Looked up in the input, since the plate need not be face 0 once the disc is sewn in. The
    // plate is larger by far: about 387 with one hole against about 12.6 for the disc.
    const std::uint64_t plate = largest_face(c.sheet);
    KernelError error;
    CombineHistory history;
    // Naming the plate twice must work the same as naming it once.
    const Solid untrimmed = untrim(c.sheet.shape, {plate, plate}, error, history);
    ASSERT_FALSE(untrimmed.empty()) << c.name << ": " << error.message;
    // The plate is whole again but for a filled hole, which the disc still fills.
    EXPECT_NEAR(area(untrimmed), 400.0, 1e-6) << c.name;
    ASSERT_EQ(untrimmed.shape.face_count(), c.sheet.shape.face_count()) << c.name;
    ASSERT_EQ(history.faces.size(), untrimmed.shape.face_count()) << c.name;
    for (std::uint64_t f = 0; f < untrimmed.shape.face_count(); ++f) {
      ASSERT_EQ(history.faces[f].first.size(), 1u) << c.name;
      const std::uint64_t origin = history.faces[f].first[0];
      if (origin == plate) {
        // One wire is the bare outline. Two are the outline and the hole the disc fills.
        EXPECT_EQ(wire_count(untrimmed.shape.impl()->faces[f]), c.plate_wires_after) << c.name;
      } else {
        // IsSame asks for the same underlying face and location, so a face that was not named has
        // to be passed on and not rebuilt.
        EXPECT_TRUE(untrimmed.shape.impl()->faces[f].IsSame(c.sheet.shape.impl()->faces[origin]))
            << c.name;
      }
    }
    // What is left is kept as it was, and what went is named nowhere.
    EXPECT_EQ(untrimmed.shape.edge_count(), c.sheet.shape.edge_count() - c.holes_dropped) << c.name;
    // Each circle is one closed edge that starts and ends on a single vertex, so a dropped hole
    // takes one of each with it.
    EXPECT_EQ(untrimmed.shape.vertex_count(), c.sheet.shape.vertex_count() - c.holes_dropped)
        << c.name;
    for (const auto* aspect : {&history.edges, &history.vertices}) {
      // Exactly one origin each: untrimming makes no new edges or vertices and merges none.
      for (const CombineOrigins& entry : *aspect) EXPECT_EQ(entry.first.size(), 1u) << c.name;
    }
  }
}

TEST(SheetPieces, OrdersPiecesByAreaThenByLowestCorner) {
  struct Case {
    const char* name;
    TopoDS_Shape sheet;
    std::vector<double> areas;
    std::vector<double> lowest_x;
  };
  // In the first two cases the compound lists the pieces in the reverse of the expected order, so
  // handing them back as they came would fail.
  const Case cases[] = {
      {"4 and 9 mm2, the larger first",
       compound_of({rectangle(0, 0, 2, 2), rectangle(5, 0, 8, 3)}),
       {9, 4},
       {5, 0}},
      {"equal squares by their lower x",
       compound_of({rectangle(5, 0, 7, 2), rectangle(0, 0, 2, 2)}),
       {4, 4},
       {0, 5}},
      {"faces sharing an edge are one piece", occt_shape(two_face_sheet().shape), {100}, {0}},
  };
  for (const Case& c : cases) {
    const Solid sheet = wrapped(c.sheet);
    KernelError error;
    // A made-up entry goes in first. The size check below would catch it if the list were added to
    // instead of replaced.
    std::vector<LumpOrigins> origins{{{9}, {}, {}}};
    const std::vector<Solid> pieces = sheet_pieces(sheet.shape, error, &origins);
    EXPECT_FALSE(error.reports_failure()) << c.name;
    ASSERT_EQ(pieces.size(), c.areas.size()) << c.name;
    ASSERT_EQ(origins.size(), pieces.size()) << c.name;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      EXPECT_NEAR(area(pieces[p]), c.areas[p], 1e-9) << c.name;
      EXPECT_NEAR(pieces[p].bounds().min.x, c.lowest_x[p], 1e-9) << c.name;
      const Shape& piece = pieces[p].shape;
      // The lists of a piece run parallel to its own faces, edges and vertices, and their values
      // are indices into the whole sheet.
      ASSERT_EQ(origins[p].faces.size(), piece.face_count()) << c.name;
      ASSERT_EQ(origins[p].edges.size(), piece.edge_count()) << c.name;
      ASSERT_EQ(origins[p].vertices.size(), piece.vertex_count()) << c.name;
      for (std::size_t e = 0; e < piece.edge_count(); ++e) {
        // The edge a piece holds must be the sheet's own edge at the recorded index, not a copy
        // lying in the same place.
        EXPECT_TRUE(piece.impl()->edges[e].IsSame(sheet.shape.impl()->edges[origins[p].edges[e]]));
      }
    }
  }
  KernelError error;
  // Starts with one blank entry, so that finding the list empty afterwards shows it was cleared.
  // An empty shape gives no pieces and is not an error.
  std::vector<LumpOrigins> origins{{}};
  EXPECT_TRUE(sheet_pieces(Shape{}, error, &origins).empty());
  EXPECT_TRUE(origins.empty());
  EXPECT_FALSE(error.reports_failure());
}

}  // namespace
}  // namespace kelvo::kernel
