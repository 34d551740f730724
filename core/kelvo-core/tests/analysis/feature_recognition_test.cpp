// The feature recogniser on real Open CASCADE bodies: each rule's fixture read back as its row,
// the faces it claims kept out of the unexplained list, and the near misses left alone.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/feature_recognition.hpp"
#include "kernel/solid.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

using kernel::test::box_shape;

// Sizes closer than this count as equal; the counterbore test below works just under it.
constexpr double kRecognitionTolerance = 0.01;

TopoDS_Shape cut_by(const TopoDS_Shape& from, const TopoDS_Shape& tool) { return BRepAlgoAPI_Cut(from, tool).Shape(); }
// The cylinder starts at the given point and rises along z. The tests start or end it 1 mm beyond
// the block where it should break through, so no tool face coincides with a block face.
TopoDS_Shape bore(double x, double y, double z, double radius, double length) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)), radius, length).Shape();
}

// Keeps the collected lists beside the recognised features, because the solid itself lives only
// inside read_body.
struct Read {
  FeatureLists lists;
  RecognizedFeatures found;

  std::vector<std::string> unexplained_surfaces() const {
    std::vector<std::string> words;
    for (const UnexplainedFace& face : found.unexplained) words.push_back(face.surface);
    return words;
  }
  // Face numbers refer to the body that was read, so ask only about a face taken from the same
  // Read.
  bool unexplained(std::uint64_t face) const {
    return std::any_of(found.unexplained.begin(), found.unexplained.end(),
                       [&](const UnexplainedFace& row) { return row.face == face; });
  }
};

Read read_body(const TopoDS_Shape& shape) {
  const kernel::Solid solid = kernel::test::wrapped(shape);
  Read result;
  kernel::KernelError error;
  // Recognition works from these lists and not from the solid, so they must be filled first. A
  // failure here is recorded and the read goes on with whatever was collected.
  EXPECT_TRUE(collect_feature_lists(solid, result.lists, error)) << error.message;
  result.found = recognize_features(result.lists.faces, result.lists.edges, result.lists.mounting, kRecognitionTolerance);
  return result;
}

// Counts rows over the six feature kinds. Unexplained faces are left out, so zero means that no
// rule fired.
std::size_t feature_rows(const RecognizedFeatures& found) {
  return found.holes.size() + found.counterbores.size() + found.countersinks.size() + found.slots.size() +
         found.fillets.size() + found.chamfers.size();
}

// The block's edges along z at x = y = 10 (outside) and, on a stepped block, the inside corner.
TopoDS_Shape rounded_edges(const TopoDS_Shape& shape, double radius, const std::vector<gp_Pnt>& near) {
  BRepFilletAPI_MakeFillet rounded(shape);
  // The explorer reaches an edge through each face that borders it, so a chosen edge is handed to
  // Add more than once, with the same radius each time.
  for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    TopoDS_Vertex a, b;
    TopExp::Vertices(edge, a, b);
    const gp_Pnt p = BRep_Tool::Pnt(a), q = BRep_Tool::Pnt(b);
    for (const gp_Pnt& at : near) {
      // Both ends must share the point's x and y, which picks edges along z. The point's own z is
      // ignored.
      if (std::abs(p.X() - at.X()) < 1e-6 && std::abs(p.Y() - at.Y()) < 1e-6 && std::abs(q.X() - at.X()) < 1e-6 &&
          std::abs(q.Y() - at.Y()) < 1e-6) {
        rounded.Add(radius, edge);
      }
    }
  }
  return rounded.Shape();
}

TEST(FeatureRecognition, APlainBlockIsAllUnexplainedPlanes) {
  const Read block = read_body(box_shape(20, 10, 5));
  EXPECT_EQ(feature_rows(block.found), 0u);
  EXPECT_EQ(block.unexplained_surfaces(), std::vector<std::string>(6, "plane"));
}

TEST(FeatureRecognition, HolesAreThroughOrClosedByAFlatFloorOrADrillPoint) {
  // The tool runs from z = -1 to 11 and so clears both faces of the 10 mm block.
  const Read through = read_body(cut_by(box_shape(20, 20, 10), bore(10, 10, -1, 3, 12)));
  ASSERT_EQ(through.found.holes.size(), 1u);
  EXPECT_TRUE(through.found.holes[0].bore.through);
  EXPECT_EQ(through.found.holes[0].bore.openings.size(), 2u);
  EXPECT_FALSE(through.found.holes[0].bottom);

  // This tool starts at z = 6, which leaves a flat floor there and a hole 4 deep.
  const Read flat = read_body(cut_by(box_shape(20, 20, 10), bore(10, 10, 6, 3, 5)));
  ASSERT_EQ(flat.found.holes.size(), 1u);
  ASSERT_TRUE(flat.found.holes[0].bottom);
  EXPECT_EQ(flat.found.holes[0].bottom->kind, "flat");
  EXPECT_FALSE(flat.unexplained(flat.found.holes[0].bottom->face));

  // The cone carries on downwards from the floor, from radius 3 at z = 6 to its tip at z = 4.2,
  // and replaces the flat floor completely.
  const TopoDS_Shape point = BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(10, 10, 6), gp_Dir(0, 0, -1)), 3, 0, 1.8).Shape();
  const Read drilled = read_body(cut_by(cut_by(box_shape(20, 20, 10), bore(10, 10, 6, 3, 5)), point));
  ASSERT_EQ(drilled.found.holes.size(), 1u);
  ASSERT_TRUE(drilled.found.holes[0].bottom);
  EXPECT_EQ(drilled.found.holes[0].bottom->kind, "cone");
  EXPECT_FALSE(drilled.unexplained(drilled.found.holes[0].bottom->face));
  // Just the block's own six planes are left over, so both the bore and the cone were claimed by
  // the hole.
  EXPECT_EQ(drilled.unexplained_surfaces(), std::vector<std::string>(6, "plane"));
}

TEST(FeatureRecognition, ACounterboreIsOneRowOpeningOnlyAtItsMouth) {
  // The wide bore reaches from z = 8 past the top at 10, giving a head 2 deep above a narrow bore
  // that goes right through.
  const Read read_back = read_body(cut_by(cut_by(box_shape(20, 20, 10), bore(10, 10, -1, 3, 12)), bore(10, 10, 8, 5, 3)));
  EXPECT_TRUE(read_back.found.holes.empty());
  ASSERT_EQ(read_back.found.counterbores.size(), 1u);
  const CounterboreFeature& row = read_back.found.counterbores[0];
  EXPECT_NEAR(row.diameter, 6, 1e-9);
  EXPECT_NEAR(row.head_diameter, 10, 1e-9);
  EXPECT_NEAR(row.head_depth, 2, 1e-9);
  // Depth is measured from the entry face and includes the head: 10, not 8.
  EXPECT_NEAR(row.depth, 10, 1e-9);
  EXPECT_TRUE(row.through);
  // The direction points from the mouth into the body.
  EXPECT_NEAR(row.direction.z, -1, 1e-12);
  EXPECT_NEAR(row.entry.z, 10, 1e-9);
  // The bore also breaks through at the bottom, but that end is reported by the through flag and
  // not as an opening.
  ASSERT_EQ(row.openings.size(), 1u);
  EXPECT_NEAR(row.openings[0].at.z, 10, 1e-9);
  EXPECT_FALSE(read_back.unexplained(row.step));
  // Bores within the tolerance of one size are never a counterbore.
  const Read equal = read_body(cut_by(cut_by(box_shape(20, 20, 10), bore(10, 10, -1, 3, 12)), bore(10, 10, 8, 3.004, 3)));
  // The diameters would be 6.008 and 6, a difference of 0.008 against a tolerance of 0.01.
  EXPECT_TRUE(equal.found.counterbores.empty());
}

TEST(FeatureRecognition, ANinetyDegreeCountersinkGivesItsAngleAndTheConesDepth) {
  // The cone narrows from radius 5 at z = 10 to nothing at z = 5. That is 45 degrees on each side,
  // so 90 in full, and it meets the bore of radius 2 at z = 7.
  const TopoDS_Shape sink = BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(10, 10, 10), gp_Dir(0, 0, -1)), 5, 0, 5).Shape();
  const Read read_back = read_body(cut_by(cut_by(box_shape(20, 20, 10), bore(10, 10, -1, 2, 12)), sink));
  EXPECT_TRUE(read_back.found.holes.empty());
  ASSERT_EQ(read_back.found.countersinks.size(), 1u);
  const CountersinkFeature& row = read_back.found.countersinks[0];
  EXPECT_NEAR(row.head_angle, 90, 1e-9);
  EXPECT_NEAR(row.head_diameter, 10, 1e-9);
  EXPECT_NEAR(row.sink_depth, 3, 1e-9);  // from radius 5 down to 2 at 45 degrees
  EXPECT_NEAR(row.depth, 10, 1e-9);
  EXPECT_NEAR(row.entry.z, 10, 1e-9);
  EXPECT_TRUE(row.through);
  ASSERT_EQ(row.openings.size(), 1u);
}

TEST(FeatureRecognition, AStraightSlotGivesItsWidthLengthAndCentresAtTheEntry) {
  // Ends of radius 2 centred 10 apart, 6 deep from the top.
  const auto line = [](gp_Pnt a, gp_Pnt b) { return BRepBuilderAPI_MakeEdge(a, b).Edge(); };
  // The middle point decides which way the arc bulges. It has to lie on the outer side, or the end
  // would curve into the slot.
  const auto arc = [](gp_Pnt a, gp_Pnt m, gp_Pnt b) { return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(a, m, b).Value()).Edge(); };
  BRepBuilderAPI_MakeWire outline;
  // Each edge starts where the previous one ended, and the last returns to (10, 8, 4), so the wire
  // closes and can bound a face.
  outline.Add(line(gp_Pnt(10, 8, 4), gp_Pnt(20, 8, 4)));
  outline.Add(arc(gp_Pnt(20, 8, 4), gp_Pnt(22, 10, 4), gp_Pnt(20, 12, 4)));
  outline.Add(line(gp_Pnt(20, 12, 4), gp_Pnt(10, 12, 4)));
  outline.Add(arc(gp_Pnt(10, 12, 4), gp_Pnt(8, 10, 4), gp_Pnt(10, 8, 4)));
  // The tool rises from z = 4 to 11, past the block's top at 10, hence the depth of 6.
  const TopoDS_Shape tool = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline.Wire()).Face(), gp_Vec(0, 0, 7)).Shape();
  const Read read_back = read_body(cut_by(box_shape(30, 20, 10), tool));
  ASSERT_EQ(read_back.found.slots.size(), 1u) << read_back.found.fillets.size();
  const SlotFeature& row = read_back.found.slots[0];
  EXPECT_NEAR(row.width, 4, 1e-9);
  // Overall length, end to end: 10 between the centres plus a radius of 2 at each end.
  EXPECT_NEAR(row.length, 14, 1e-9);
  EXPECT_NEAR(row.depth, 6, 1e-9);
  EXPECT_FALSE(row.through);
  ASSERT_TRUE(row.bottom);
  EXPECT_NEAR(row.direction.z, -1, 1e-12);
  // The outline was drawn at z = 4, but the centres are reported at the entry face.
  for (const Vec3& centre : row.centres) EXPECT_NEAR(centre.z, 10, 1e-9);
  // The absolute value keeps the check free of the order in which the two centres are listed.
  EXPECT_NEAR(std::abs(row.centres[0].x - row.centres[1].x), 10, 1e-9);
  // The rounded ends are concave cylinders next to flat walls, much like fillets, so the slot must
  // claim them before they are reported as such.
  EXPECT_TRUE(read_back.found.fillets.empty());
}

TEST(FeatureRecognition, FilletsTellInsideCornersFromOutsideEdges) {
  const Read outside = read_body(rounded_edges(box_shape(10, 10, 10), 2, {gp_Pnt(10, 10, 0)}));
  ASSERT_EQ(outside.found.fillets.size(), 1u);
  // The blend replaces a square edge, so its arc turns through a quarter circle.
  EXPECT_NEAR(outside.found.fillets[0].turn, 90, 1e-9);
  EXPECT_EQ(outside.found.fillets[0].concave, false);
  EXPECT_NEAR(outside.found.fillets[0].radius, 2, 1e-9);
  // One entry for each of the two flat faces that the fillet joins.
  EXPECT_EQ(outside.found.fillets[0].blends.size(), 2u);

  // An L: the inside corner runs along z at x = y = 5.
  const TopoDS_Shape l_shape = cut_by(box_shape(10, 10, 10), box_shape(5, 5, 12, gp_Pnt(5, 5, -1)));
  const Read inside = read_body(rounded_edges(l_shape, 1, {gp_Pnt(5, 5, 0)}));
  ASSERT_EQ(inside.found.fillets.size(), 1u);
  EXPECT_EQ(inside.found.fillets[0].concave, true);
  EXPECT_NEAR(inside.found.fillets[0].turn, 90, 1e-9);
}

TEST(FeatureRecognition, AFortyFiveDegreeChamferGivesEqualDistances) {
  const TopoDS_Shape box = box_shape(10, 10, 10);
  BRepFilletAPI_MakeChamfer bevel(box);
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edges;
  // The chamfer call needs a face beside each edge, which the plain explorer does not give, so
  // edges are mapped to their faces.
  TopExp::MapShapesAndAncestors(box, TopAbs_EDGE, TopAbs_FACE, faces_of_edges);
  // Open CASCADE's indexed maps count from 1, and Extent() is itself a valid index.
  for (int i = 1; i <= faces_of_edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of_edges.FindKey(i));
    TopoDS_Vertex a, b;
    TopExp::Vertices(edge, a, b);
    const gp_Pnt p = BRep_Tool::Pnt(a), q = BRep_Tool::Pnt(b);
    if (std::abs(p.X() - 10) < 1e-6 && std::abs(p.Y() - 10) < 1e-6 && std::abs(q.X() - 10) < 1e-6) {
      // The face tells which side the first distance is measured on. With 1.5 on both sides,
      // either neighbour gives the same bevel.
      bevel.Add(1.5, 1.5, edge, TopoDS::Face(faces_of_edges.FindFromIndex(i).First()));
    }
  }
  const Read read_back = read_body(bevel.Shape());
  ASSERT_EQ(read_back.found.chamfers.size(), 1u);
  const ChamferFeature& row = read_back.found.chamfers[0];
  // The angle between the two faces that the bevel joins, not the 45 degrees at which the bevel
  // leans.
  EXPECT_NEAR(row.angle, 90, 1e-9);
  EXPECT_NEAR(row.between[0].distance, 1.5, 1e-9);
  EXPECT_NEAR(row.between[1].distance, 1.5, 1e-9);
  EXPECT_NEAR(row.length, 10, 1e-9);
  // The bevel is the hypotenuse of a right triangle with legs of 1.5, about 2.12 across.
  EXPECT_NEAR(row.width, 1.5 * std::sqrt(2.0), 1e-9);
  // The two sides are listed by ascending face number, which keeps the row's order stable.
  EXPECT_LT(row.between[0].face, row.between[1].face);
  // The bevel itself is claimed, which leaves the box's six trimmed planes.
  EXPECT_EQ(read_back.found.unexplained.size(), 6u);
}

TEST(FeatureRecognition, AWholePinAndASphereStayUnexplained) {
  // The same helper serves as a solid pin here, standing on the block's top from z = 10 to 15. Its
  // side is a full cylinder facing outwards, so it is neither a hole nor a fillet.
  const Read pinned = read_body(BRepAlgoAPI_Fuse(box_shape(20, 20, 10), bore(10, 10, 10, 3, 5)).Shape());
  EXPECT_EQ(feature_rows(pinned.found), 0u);
  const std::vector<std::string> words = pinned.unexplained_surfaces();
  EXPECT_EQ(std::count(words.begin(), words.end(), "cylinder"), 1);
  const Read ball = read_body(kernel::test::sphere_shape(5));
  EXPECT_EQ(feature_rows(ball.found), 0u);
  EXPECT_EQ(ball.unexplained_surfaces(), std::vector<std::string>{"sphere"});
}

TEST(FeatureRecognition, ThreePlanesMeetInOnePointOrNone) {
  // The planes are given as normals and offsets: x = 1, y = 2 and z = 3.
  const std::optional<Vec3> corner = solve_three_planes({Vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 2, 3});
  ASSERT_TRUE(corner);
  EXPECT_EQ(*corner, (Vec3{1, 2, 3}));
  // The first two planes share a normal but have offsets 1 and 2. They are parallel, so no common
  // point exists and no value is returned.
  EXPECT_FALSE(solve_three_planes({Vec3{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {1, 2, 3}));
}

}  // namespace
}  // namespace kelvo::analysis
