/*
 * Pins down what wrap_shape records about an Open CASCADE shape and what the helpers beside it
 * report: the order and labels of its elements, whether it is solid, its box and extents, its
 * holes and its volume. Elements are addressed by their place in the lists held by Shape::Impl, so
 * the order must come from the geometry and not from how the shape was built. Small shapes with
 * known coordinates are wrapped and those lists read directly or through the helpers below.
 * Comparisons are exact where the code promises exact numbers and take a tolerance elsewhere.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <sstream>

#include "curves/curves.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::box_shape;
using test::compound_of;
using test::drilled_plate_shape;
using test::cylinder_shape;
using test::sheet_shape;
using test::sphere_shape;
using test::wrapped;

// Uses at(), so a number past the end throws instead of reading beyond the list.
Vec3 vertex_point(const Solid& solid, std::size_t index) {
  const gp_Pnt point = BRep_Tool::Pnt(solid.shape.impl()->vertices.at(index));
  return {point.X(), point.Y(), point.Z()};
}

// The middle of the edge by length. The error is not passed on, so a failed measurement shows up
// as a wrong centre in the calling test.
Vec3 edge_centre(const Solid& solid, std::size_t index) {
  KernelError error;
  return measure_edge(solid.shape, index, error).centroid;
}

std::string edge_curve_kind_of(const Solid& solid, std::size_t index) {
  return edge_curve_kind(solid.shape.impl()->edges.at(index));
}

// Vertices go by z, then y, then x, so {10, 0, 0} comes before {0, 20, 0} and the corner highest
// on each axis is last.
TEST(WrapShape, OrdersABoxByOutwardNormalsAndLowestCorners) {
  const Solid box = wrapped(box_shape(10, 20, 30));
  EXPECT_THAT(box.face_labels, ElementsAre("Left", "Right", "Front", "Back", "Bottom", "Top"));
  // The labels are held both by the solid and by its shape record, and the two must agree.
  EXPECT_EQ(box.shape.impl()->face_labels, box.face_labels);
  ASSERT_EQ(box.shape.edge_count(), 12u);
  ASSERT_EQ(box.shape.vertex_count(), 8u);
  EXPECT_EQ(vertex_point(box, 0), (Vec3{0, 0, 0}));
  EXPECT_EQ(vertex_point(box, 1), (Vec3{10, 0, 0}));
  EXPECT_EQ(vertex_point(box, 2), (Vec3{0, 20, 0}));
  EXPECT_EQ(vertex_point(box, 7), (Vec3{10, 20, 30}));
  // Edges from the bottom up, each level by y and then x of the edge's centre.
  const Vec3 expected_centres[] = {{5, 0, 0},   {0, 10, 0},   {10, 10, 0},  {5, 20, 0},
                                   {0, 0, 15},  {10, 0, 15},  {0, 20, 15},  {10, 20, 15},
                                   {5, 0, 30},  {0, 10, 30},  {10, 10, 30}, {5, 20, 30}};
  for (std::size_t i = 0; i < 12; ++i) {
    const Vec3 centre = edge_centre(box, i);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(centre[axis], expected_centres[i][axis], 1e-9) << "edge " << i;
    }
  }
  // Compared without a tolerance: the box may not be widened by the shape's tolerances.
  EXPECT_EQ(box.bounds(), (Box{0, 0, 0, 10, 20, 30}));
}

TEST(WrapShape, PutsCylinderCapsBeforeTheSide) {
  const Solid cylinder = wrapped(cylinder_shape(5, 10));
  EXPECT_THAT(cylinder.face_labels, ElementsAre("Bottom", "Top", "Side"));
  // Bottom circle, seam, top circle; the seam's two ends bottom first.
  ASSERT_EQ(cylinder.shape.edge_count(), 3u);
  EXPECT_EQ(edge_curve_kind_of(cylinder, 0), "circle");
  // The seam is the straight edge where the side closes on itself. Its centre is at z = 5, which
  // sorts it between the circles at 0 and 10.
  EXPECT_EQ(edge_curve_kind_of(cylinder, 1), "line");
  EXPECT_EQ(edge_curve_kind_of(cylinder, 2), "circle");
  ASSERT_EQ(cylinder.shape.vertex_count(), 2u);
  EXPECT_NEAR(vertex_point(cylinder, 0)[2], 0.0, 1e-12);
  EXPECT_NEAR(vertex_point(cylinder, 1)[2], 10.0, 1e-12);
}

TEST(WrapShape, LabelsBySurfaceAndOutwardDirection) {
  // A sphere has no single outward direction, so it gets the general label.
  EXPECT_THAT(wrapped(sphere_shape(4)).face_labels, ElementsAre("Face"));
  // A face reversed in its shape faces the other way.
  const TopoDS_Face sheet = TopoDS::Face(sheet_shape(1));
  EXPECT_EQ(face_side_name(sheet), "Top");
  EXPECT_EQ(face_side_name(TopoDS::Face(sheet.Reversed())), "Bottom");
  // Ties favour x over y, and y over z.
  const auto plane_facing = [](double x, double y, double z) {
    // The face is a square patch whose normal is the given direction. The largest component picks
    // the axis and its sign the side: (0, -1, -0.5) is led by y and faces the front, while (-1, 0,
    // 1) is a tie that x wins.
    return face_side_name(TopoDS::Face(
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(x, y, z)), -1, 1, -1, 1).Shape()));
  };
  EXPECT_EQ(plane_facing(1, 1, 0), "Right");
  EXPECT_EQ(plane_facing(0, 1, 1), "Back");
  EXPECT_EQ(plane_facing(0, -1, -0.5), "Front");
  EXPECT_EQ(plane_facing(-1, 0, 1), "Left");
}

TEST(WrapShape, OrderDoesNotDependOnTheBuildersOrder) {
  // The same box built by translating one made elsewhere lists the same geometry the same way.
  const Solid direct = wrapped(box_shape(2, 3, 4, gp_Pnt(1, 1, 1)));
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(1, 1, 1));
  // Moved leaves the geometry where it was made and puts a location on top, so the order has to be
  // taken from the placed coordinates, not the stored ones.
  const Solid moved = wrapped(box_shape(2, 3, 4).Moved(TopLoc_Location(shift)));
  EXPECT_EQ(direct.face_labels, moved.face_labels);
  for (std::size_t i = 0; i < 12; ++i) {
    const Vec3 a = edge_centre(direct, i);
    const Vec3 b = edge_centre(moved, i);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(a[axis], b[axis], 1e-9);
  }
}

TEST(WrapShape, KeepsRepeatedFacesButListsEdgesAndVerticesOnce) {
  const TopoDS_Shape sheet = sheet_shape(2);
  // The same sheet twice. Its face is listed once for each occurrence, but the four edges and four
  // vertices are shared and come up once.
  const Solid twice = wrapped(compound_of({sheet, sheet}));
  EXPECT_EQ(twice.shape.face_count(), 2u);
  EXPECT_EQ(twice.shape.edge_count(), 4u);
  EXPECT_EQ(twice.shape.vertex_count(), 4u);
}

TEST(WrapShape, NullShapeGivesAnEmptyIndexButNotAnEmptySolid) {
  const Solid none = wrap_shape(TopoDS_Shape());
  // empty() tells whether there is a shape record, not whether it holds geometry: a wrapped null
  // shape has a record with nothing in it, a default Solid has none.
  EXPECT_FALSE(none.empty());
  EXPECT_EQ(none.shape.face_count(), 0u);
  EXPECT_EQ(none.shape.edge_count(), 0u);
  EXPECT_EQ(none.bounds(), Box{});
  EXPECT_TRUE(Solid{}.empty());
}

TEST(CanonicalOrder, EqualKeysKeepTheirOrderAndLinesComeBeforeArcs) {
  // A line and an arc with the same centre of mass and length: the line first, whatever the order
  // they were met in.
  const double length = 3.141592653589793;  // a half circle of radius 1
  // The centre of mass of a half circle of radius 1 lies 2/pi from its centre. The arc used is the
  // lower half, so raising the circle by 2/pi brings that point to the origin.
  const gp_Circ circle(gp_Ax2(gp_Pnt(0, 2.0 / length, 0), gp_Dir(0, 0, 1)), 1.0);
  const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(circle, 3.141592653589793, 2 * 3.141592653589793);
  GProp_GProps arc_props;
  BRepGProp::LinearProperties(arc, arc_props);
  // Read back from the arc rather than taken as zero, so that the line is centred on the very
  // value the sort will see.
  const gp_Pnt c = arc_props.CentreOfMass();
  const TopoDS_Edge line = BRepBuilderAPI_MakeEdge(gp_Pnt(c.X() - length / 2, c.Y(), c.Z()),
                                                  gp_Pnt(c.X() + length / 2, c.Y(), c.Z()));
  // The arc goes in first, so a sort that merely kept the order of equal keys would fail.
  std::vector<TopoDS_Edge> edges = {arc, line};
  sort_edges_canonically(edges);
  EXPECT_TRUE(edges[0].IsSame(line));
  EXPECT_TRUE(edges[1].IsSame(arc));

  // Vertices whose coordinates agree after rounding to 1e-6 keep their order; lower z first.
  const TopoDS_Vertex a = BRepBuilderAPI_MakeVertex(gp_Pnt(5, 5, 0));
  // 1e-8 rounds to 0 at a step of 1e-6, so this vertex ties with the one before it. It is put
  // first in the list and must stay ahead even though its z is slightly higher.
  const TopoDS_Vertex b = BRepBuilderAPI_MakeVertex(gp_Pnt(5, 5, 1e-8));
  // The lowest z wins although x and y are the largest.
  const TopoDS_Vertex low = BRepBuilderAPI_MakeVertex(gp_Pnt(100, 100, -5));
  std::vector<TopoDS_Vertex> vertices = {b, a, low};
  sort_vertices_canonically(vertices);
  EXPECT_TRUE(vertices[0].IsSame(low));
  EXPECT_TRUE(vertices[1].IsSame(b));
  EXPECT_TRUE(vertices[2].IsSame(a));
}

TopoDS_Shape moved_by(const TopoDS_Shape& shape, const gp_Vec& by) {
  gp_Trsf shift;
  shift.SetTranslation(by);
  return shape.Moved(TopLoc_Location(shift));
}

// The vertex list is taken from the edges when every vertex lies on one: the same vertices in the
// same order as the explorer's walk gives them, on solids, sheets, a cut with holes, and on
// shapes with vertices of their own outside every face.
TEST(CanonicalOrder, VerticesComeAsTheExplorerMeetsThem) {
  BRep_Builder builder;
  TopoDS_Face dotted = TopoDS::Face(sheet_shape(4));
  TopoDS_Vertex inside = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 1, 0));
  // An internal vertex lies in the face but on none of its edges, so a list gathered from the
  // edges alone would miss it.
  inside.Orientation(TopAbs_INTERNAL);
  builder.Add(dotted, inside);
  const TopoDS_Shape drilled =
      BRepAlgoAPI_Cut(box_shape(10, 10, 10), moved_by(cylinder_shape(2, 20), gp_Vec(5, 5, -5))).Shape();
  const TopoDS_Shape loose_edge = BRepBuilderAPI_MakeEdge(gp_Pnt(20, 0, 0), gp_Pnt(21, 0, 0)).Edge();
  const TopoDS_Shape shapes[] = {box_shape(1, 2, 3), sphere_shape(2), drilled, sheet_shape(2), dotted,
                                 compound_of({box_shape(1, 1, 1), loose_edge}),
                                 compound_of({BRepBuilderAPI_MakeVertex(gp_Pnt(-3, 0, 0)), box_shape(1, 1, 1)})};
  for (const TopoDS_Shape& shape : shapes) {
    std::vector<TopoDS_Vertex> expected = distinct_vertices(shape);
    // The expected list is walked and sorted separately, so the test compares two ways of reaching
    // the same answer.
    sort_vertices_canonically(expected);
    const std::vector<TopoDS_Vertex> vertices = shape_edge_and_vertex_lists(shape).vertices;
    ASSERT_EQ(vertices.size(), expected.size());
    // IsEqual also compares orientation, which IsSame would let through.
    for (std::size_t i = 0; i < vertices.size(); ++i) EXPECT_TRUE(vertices[i].IsEqual(expected[i])) << i;
  }
}

TEST(Solidity, TellsSolidsSheetsAndBodiesWithoutFaces) {
  const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
  const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(edge);
  // Faces without a solid make a sheet; one solid is enough to make the whole a solid, even with a
  // loose face beside it. A wire or an empty compound counts as having no faces, just like no
  // shape at all.
  struct Case {
    const char* name;
    Shape shape;
    Solidity expected;
  };
  const Case cases[] = {
      {"no shape", Shape{}, Solidity::no_faces},
      {"empty compound", wrapped(compound_of({})).shape, Solidity::no_faces},
      {"wire", wrapped(wire).shape, Solidity::no_faces},
      {"one face", wrapped(sheet_shape(3)).shape, Solidity::sheet},
      {"box", wrapped(box_shape(1, 1, 1)).shape, Solidity::solid},
      {"solid and face", wrapped(compound_of({box_shape(1, 1, 1), sheet_shape(3)})).shape,
       Solidity::solid},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shape.solidity(), c.expected) << c.name;
  EXPECT_TRUE(wrapped(sheet_shape(3)).shape.is_sheet());
}

TEST(BoundingBox, IsTightAndZeroForNothing) {
  EXPECT_EQ(bounding_box(box_shape(1, 1, 1)), (Box{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(bounding_box(compound_of({})), Box{});
  // Nothing to measure gives the zero box rather than the inverted or void one an empty Bnd_Box
  // stands for.
  EXPECT_EQ(bounding_box(TopoDS_Shape()), Box{});
  EXPECT_EQ(bounding_box_or_zero(Shape{}), Box{});
  // Centre 1 and radius 2 give -1 to 3 on each axis. A box round the surface's control points
  // could reach further, a tight one may not.
  const Box sphere = bounding_box(sphere_shape(2, gp_Pnt(1, 1, 1)));
  EXPECT_NEAR(sphere.min.x, -1, 1e-9);
  EXPECT_NEAR(sphere.max.z, 3, 1e-9);
}

// Rounded edges and corners, spheres and tori inside, on and beyond the planes beside them, and
// edges and vertices outside any face: the box must be Open CASCADE's own, bit for bit.
TEST(BoundingBox, IsOpenCascadesTightBoxToTheLastBit) {
  // Rounds the edges of a shape, or just its circular ones when circles_only is set, which on the
  // drilled plate picks the rims of the hole and leaves the straight edges sharp.
  const auto rounded = [](const TopoDS_Shape& shape, double radius, bool circles_only) {
    BRepFilletAPI_MakeFillet fillet(shape);
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
      if (!circles_only || BRepAdaptor_Curve(edge).GetType() == GeomAbs_Circle) fillet.Add(radius, edge);
    }
    return fillet.Shape();
  };
  const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(5, 5, 5), gp_Dir(1, 1, 0)), 4, 1).Shape();
  // The centre lies on the box's top plane z = 10. Fused, the sphere lifts the box's top to 13;
  // cut away, it leaves a pocket and the height stays 10. The same surface must count in one case
  // and not in the other.
  const TopoDS_Shape sphere_on_top = sphere_shape(3, gp_Pnt(5, 5, 10));
  TopoDS_Compound loose;
  BRep_Builder builder;
  builder.MakeCompound(loose);
  builder.Add(loose, rounded(box_shape(10, 10, 10), 2, false));
  builder.Add(loose, BRepBuilderAPI_MakeEdge(gp_Pnt(1, 2, 3), gp_Pnt(4, 5, 30)).Edge());
  builder.Add(loose, BRepBuilderAPI_MakeVertex(gp_Pnt(-7, 2, 3)).Vertex());
  const struct {
    const char* name;
    TopoDS_Shape shape;
  } cases[] = {
      {"every edge of a box rounded", rounded(box_shape(10, 10, 10), 2, false)},
      {"the rims of a hole rounded", rounded(drilled_plate_shape(), 1, true)},
      {"a torus alone", torus},
      {"a torus through a box", BRepAlgoAPI_Fuse(box_shape(10, 10, 2), torus).Shape()},
      {"a sphere above a box", BRepAlgoAPI_Fuse(box_shape(10, 10, 10), sphere_on_top).Shape()},
      {"a spherical pocket", BRepAlgoAPI_Cut(box_shape(10, 10, 10), sphere_on_top).Shape()},
      {"a rounded box, an edge and a vertex", loose},
  };
  for (const auto& c : cases) {
    Bnd_Box bare;
    // The two flags turn off the use of a triangulation and of the shape's tolerances, so the
    // reference comes from the exact geometry alone.
    BRepBndLib::AddOptimal(c.shape, bare, Standard_False, Standard_False);
    // Get adds the gap to each side, so it is cleared first to read the bare limits.
    bare.SetGap(0.0);
    Box expected;
    bare.Get(expected.min.x, expected.min.y, expected.min.z, expected.max.x, expected.max.y, expected.max.z);
    EXPECT_EQ(bounding_box(c.shape), expected) << c.name;
  }
}

TEST(HasPositiveVolume, NeedsASolidAboveTheSmallestVolume) {
  EXPECT_TRUE(has_positive_volume(box_shape(1, 1, 1)));
  // The sheet comes first and has no volume, so the solid after it must still be found. Its 1e-15
  // passes while the 5e-19 of the next box does not, which places the limit between them.
  EXPECT_TRUE(has_positive_volume(compound_of({sheet_shape(1), box_shape(1e-5, 1e-5, 1e-5)})));
  EXPECT_FALSE(has_positive_volume(box_shape(1e-6, 1e-6, 5e-7)));
  EXPECT_FALSE(has_positive_volume(sheet_shape(1)));
  EXPECT_FALSE(has_positive_volume(TopoDS_Shape()));
  EXPECT_EQ(count_solids(compound_of({box_shape(1, 1, 1), box_shape(1, 1, 1)})), 2u);
}

// The last two arguments are the volumes before and after. Growth of 1e-7 in height is taken as
// noise and 0.1 is not. Either sign is enough alone: a tiny box poking out at x = -0.5 escapes
// despite its small volume, and a volume of 1001 escapes although the box is unchanged.
TEST(BoxEscapes, CatchesAResultReachingOutsideOrGrowing) {
  const Solid before = wrapped(box_shape(10, 10, 10));
  EXPECT_FALSE(box_escapes(before.shape, box_shape(10, 10, 10), 1000, 1000));
  EXPECT_FALSE(box_escapes(before.shape, box_shape(10, 10, 10 + 1e-7), 1000, 999));
  EXPECT_TRUE(box_escapes(before.shape, box_shape(10, 10, 10.1), 1000, 999));
  EXPECT_TRUE(box_escapes(before.shape, box_shape(1, 1, 1, gp_Pnt(-0.5, 0, 0)), 1000, 1));
  EXPECT_TRUE(box_escapes(before.shape, box_shape(10, 10, 10), 1000, 1001));
}

TEST(ExtentsInFrame, MeasuresBoxCornersAlongTheFrameAxes) {
  const Solid box = wrapped(box_shape(1, 2, 3, gp_Pnt(0, 0, 5)));
  const PlaneFrame down{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  // The pairs are lowest and highest along the normal, then the frame's x, then its y. With the
  // normal pointing down, z from 5 to 8 reads as -8 to -5, and y from 0 to 2 as -2 to 0.
  EXPECT_EQ(extents_in_frame({&box}, down), (std::array<double, 6>{-8, -5, 0, 1, -2, 0}));
  const Solid none;
  const PlaneFrame up{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // An empty solid takes part with its zero box, so the reach along z starts at 0 instead of 5.
  EXPECT_EQ(extents_in_frame({&box, &none}, up), (std::array<double, 6>{0, 8, 0, 1, 0, 2}));
  EXPECT_EQ(extents_in_frame({}, up), (std::array<double, 6>{}));
}

TEST(ExtentsInFrame, AFlatSidedBodyIsMeasuredExactlyAtItsVerticesAndACurvedOneNotAtAll) {
  // An L of two boxes, seen along a diagonal: its box's corners reach further than its metal does.
  const Solid ell = wrapped(BRepAlgoAPI_Cut(box_shape(4, 4, 1), box_shape(3, 3, 2, gp_Pnt(1, 1, -0.5))).Shape());
  const double half = std::sqrt(0.5);
  const PlaneFrame diagonal{{0, 0, 0}, {half, half, 0}, {-half, half, 0}, {0, 0, 1}};
  std::array<double, 6> reach{};
  ASSERT_TRUE(flat_sided_extents_in_frame(ell.shape, diagonal, reach));
  // Along the diagonal the furthest corners are (4, 1) and (1, 4), at 5 x 0.707 = 3.54. The box's
  // corner (4, 4) would give 5.66, though there is no metal there; the check below asks for a gap
  // of more than 1.
  const std::array<double, 6> exact{0, 1, 0, 5 * half, -4 * half, 4 * half};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(reach[i], exact[i], 1e-6) << i;
  EXPECT_LT(reach[3], extents_in_frame({&ell}, diagonal)[3] - 1);

  // Filled with recognisable values: when the function returns false, for a curved face or no
  // shape, the caller's array must be left as it was.
  std::array<double, 6> untouched{1, 2, 3, 4, 5, 6};
  const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(2, 2, -1), gp_Dir(0, 0, 1)), 0.5, 3).Shape();
  const Solid holed = wrapped(BRepAlgoAPI_Cut(box_shape(4, 4, 1), drill).Shape());
  EXPECT_FALSE(flat_sided_extents_in_frame(holed.shape, diagonal, untouched));
  EXPECT_FALSE(flat_sided_extents_in_frame(Shape{}, diagonal, untouched));
  EXPECT_EQ(untouched, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(FaceLoops, CountHolesButNotSeams) {
  const TopoDS_Shape drill =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 2, 4).Shape();
  const Solid plate = wrapped(BRepAlgoAPI_Cut(box_shape(10, 10, 2), drill).Shape());
  // The calls below use face 4, so its being the bottom is asserted first.
  ASSERT_EQ(plate.face_labels[4], "Bottom");
  // inner_loop_count counts the hole's wire whatever lies beyond it; face_hole_count leaves out a
  // rim shared with another face. Taken alone, the same face no longer shares its rim, and the
  // hole counts.
  EXPECT_EQ(plate.shape.inner_loop_count(4), 1u);
  EXPECT_EQ(plate.shape.face_hole_count(4), 0u) << "the hole's rim is shared with its wall";
  const Solid sheet_with_hole = wrapped(plate.shape.impl()->faces[4]);
  EXPECT_EQ(sheet_with_hole.shape.face_hole_count(0), 1u);
  EXPECT_EQ(plate.shape.face_hole_count(99), 0u);
}

TEST(RunCommon, LeavesTheOperandsUntouched) {
  const TopoDS_Shape first = box_shape(2, 2, 2);
  const TopoDS_Shape second = box_shape(2, 2, 2, gp_Pnt(1, 1, 1));
  // The written text holds tolerances as well as geometry, so even a widened tolerance in an
  // operand would show.
  const auto text_of = [](const TopoDS_Shape& shape) {
    std::ostringstream out;
    BRepTools::Write(shape, out);
    return out.str();
  };
  const std::string first_before = text_of(first);
  const std::string second_before = text_of(second);
  BRepAlgoAPI_Common common;
  ASSERT_TRUE(run_common(common, first, second));
  // The boxes overlap from 1 to 2 on each axis, a cube of volume 1.
  EXPECT_NEAR(volume_of(common.Shape()), 1.0, 1e-9);
  EXPECT_EQ(text_of(first), first_before);
  EXPECT_EQ(text_of(second), second_before);

  BRepAlgoAPI_Common apart;
  // Bodies that do not touch are a success with no solid in the result, so a caller has to look at
  // the result and not just at the returned flag.
  ASSERT_TRUE(run_common(apart, first, box_shape(1, 1, 1, gp_Pnt(10, 0, 0))));
  EXPECT_EQ(count_solids(apart.Shape()), 0u);
}

}  // namespace
}  // namespace kelvo::kernel
