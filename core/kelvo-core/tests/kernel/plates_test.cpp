/*
 * Tests the two steps that turn a solid into flat plates: plate_layout reads plates and joints
 * from the faces, and cut_plates builds a solid for each plate from a thickness and a share of
 * fingers for each square joint. The fingers must follow the order of the layout's square joints,
 * so the tests derive them from a layout of the same body. Volumes show whether the walls are
 * filled without counting a corner twice. Opposite plates that collide come back as a result to
 * inspect, while bad input is refused with a key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "kernel/plates.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::kNaN;
using test::wrapped;

// An L-shaped block 20 x 20 x 10: a 20 x 10 leg along x and a 10 x 10 leg on its left.
Solid l_block() {
  // The corner at (10, 10) is the inside one; its upright edge gives the block its single concave
  // joint.
  return wrapped(BRepPrimAPI_MakePrism(
                     BRepBuilderAPI_MakeFace(test::closed_polygon(
                                                 {gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0), gp_Pnt(20, 10, 0), gp_Pnt(10, 10, 0),
                                                  gp_Pnt(10, 20, 0), gp_Pnt(0, 20, 0)}))
                         .Face(),
                     gp_Vec(0, 0, 10))
                     .Shape());
}

// A hexagonal prism: six sides meeting at 120 degrees, each square to both ends.
Solid hexagonal_prism() {
  BRepBuilderAPI_MakePolygon hexagon;
  // Corners lie 60 degrees apart on a circle of radius 10, which makes the angle between
  // neighbouring sides 120 degrees.
  for (int k = 0; k < 6; ++k) hexagon.Add(gp_Pnt(10 * std::cos(k * std::numbers::pi / 3), 10 * std::sin(k * std::numbers::pi / 3), 0));
  hexagon.Close();
  return wrapped(BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(hexagon.Wire()).Face(), gp_Vec(0, 0, 5)).Shape());
}

// Two 10 mm cubes side by side, fused without merging: four sides split in two.
Solid split_box() {
  // The fuse keeps the shared seam, leaving 10 faces: two ends, and four sides of two faces each.
  return wrapped(BRepAlgoAPI_Fuse(box_shape(10, 10, 10), box_shape(10, 10, 10, gp_Pnt(10, 0, 0))).Shape());
}

// Reports a failure without stopping, so callers may still get an incomplete layout and see
// further checks fail.
PlateLayout layout_of(const Solid& body) {
  KernelError error;
  PlateLayout layout = plate_layout(body.shape, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return layout;
}

TEST(PlateLayout, ReadsFlatFacesAndTheStraightEdgesBetweenThem) {
  struct Case {
    const char* name;
    Solid body;
    std::size_t plates;
    std::size_t square;
    std::size_t other;
    std::size_t concave;
    std::size_t curved;
  };
  // The numbers follow from counting edges. The L block has 6 + 6 around its ends and 6 upright,
  // 18 in all, and its concave joint counts as square. The hexagonal prism has 12 edges square to
  // its ends and 6 between its sides. The cylinder's rims join a flat face to a curved one, so
  // they are no joints.
  const Case cases[] = {
      {"a box", wrapped(box_shape(10, 20, 30)), 6, 12, 0, 0, 0},
      {"an L block", l_block(), 8, 18, 0, 1, 0},
      {"a hexagonal prism", hexagonal_prism(), 8, 12, 6, 0, 0},
      {"a cylinder", wrapped(test::cylinder_shape(5, 10)), 2, 0, 0, 0, 1},
      {"two boxes fused side by side", split_box(), 6, 12, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PlateLayout layout = layout_of(c.body);
    EXPECT_EQ(layout.plates.size(), c.plates) << c.name;
    EXPECT_EQ(layout.square_joints.size(), c.square) << c.name;
    EXPECT_EQ(layout.other_joints.size(), c.other) << c.name;
    EXPECT_EQ(layout.curved_faces.size(), c.curved) << c.name;
    std::size_t concave = 0;
    for (const std::vector<PlateJoint>* joints : {&layout.square_joints, &layout.other_joints}) {
      // Starts again for each list: joints are ordered by their first edge within a list, not
      // across the two.
      std::uint64_t previous = 0;
      for (const PlateJoint& joint : *joints) {
        EXPECT_LT(joint.first, joint.second) << c.name;
        ASSERT_FALSE(joint.edges.empty()) << c.name;
        EXPECT_GE(joint.edges.front(), previous) << c.name;
        previous = joint.edges.front();
        // A concave joint reports the angle through the material, 270 degrees, even in the square
        // list. The 120 fits the hexagonal prism, the one case here with other joints.
        const double expected = joint.concave ? 270.0 : joints == &layout.square_joints ? 90.0 : 120.0;
        EXPECT_NEAR(joint.angle, expected, 1e-6) << c.name;
        // The flag adds 0 or 1.
        concave += joint.concave;
      }
    }
    EXPECT_EQ(concave, c.concave) << c.name;
    std::uint64_t previous = 0;
    for (const Plate& plate : layout.plates) {
      // Plates come in the order of their first face, which keeps their indices predictable for
      // callers.
      EXPECT_GE(plate.faces.front(), previous) << c.name;
      previous = plate.faces.front();
      EXPECT_NEAR(std::hypot(plate.normal.x, plate.normal.y, plate.normal.z), 1.0, 1e-12) << c.name;
    }
  }

  // Coplanar faces merge into one plate listing both, and the edge between them is no joint.
  const PlateLayout split = layout_of(split_box());
  // The four split sides list two faces each; the two end plates keep one.
  const auto two_faces = std::count_if(split.plates.begin(), split.plates.end(),
                                       [](const Plate& plate) { return plate.faces.size() == 2; });
  EXPECT_EQ(two_faces, 4);
  const Solid box = wrapped(box_shape(10, 20, 30));
  for (const Plate& plate : layout_of(box).plates) {
    // With one face to a plate, the plate's normal and centroid must be exactly that face's, so
    // they can be compared directly.
    ASSERT_EQ(plate.faces.size(), 1u);
    KernelError error;
    const Face face = face_at(box.shape, plate.faces.front(), error);
    test::expect_near_point(plate.normal, face.normal, 1e-12);
    test::expect_near_point(plate.centroid, face.centroid, 1e-9);
  }
}

TEST(PlateLayout, RefusesBodiesWithoutMaterial) {
  KernelError empty;
  EXPECT_EQ(plate_layout(Shape{}, empty), PlateLayout{});
  EXPECT_EQ(empty.key, "kernel.body_no_solid_nothing_make_plates");
  KernelError sheet;
  // A sheet has faces but encloses nothing, so it gets another key than an empty shape does.
  plate_layout(wrapped(test::sheet_shape(5)).shape, sheet);
  EXPECT_EQ(sheet.key, "kernel.body_no_material_plates_enclose");
}

// Every square joint a plain butt joint: its first plate keeps the whole corner.
std::vector<JointFingers> butt_joints(const PlateLayout& layout) {
  std::vector<JointFingers> fingers;
  // One entry for each square joint, in layout order. The first plate's share is a single span
  // over the whole length; the second plate's share and the clearance stay empty.
  for (const PlateJoint& joint : layout.square_joints) fingers.push_back({{{0, joint.length}}, {}, {}});
  return fingers;
}

double total(const std::vector<double>& volumes) { return std::accumulate(volumes.begin(), volumes.end(), 0.0); }

TEST(CutPlates, BuildsPlatesThatFillTheWallsOnce) {
  const Solid cube = wrapped(box_shape(20, 20, 20));
  const PlateLayout layout = layout_of(cube);
  KernelError error;
  // Thickness 2 on a cube of 20 leaves an inner space of 20 - 2 * 2 = 16.
  const PlateSet butt = cut_plates(cube.shape, 2, butt_joints(layout), error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  ASSERT_EQ(butt.plates.size(), 6u);
  EXPECT_FALSE(butt.overlap.found);
  for (const Shape& plate : butt.plates) EXPECT_TRUE(test::valid_solid(Solid{plate, {}}));
  // The walls hold 8000 - 4096 = 3904. A corner claimed by two plates would push the sum above
  // that, and an unclaimed one below it.
  EXPECT_NEAR(total(butt.volumes), 20 * 20 * 20 - 16 * 16 * 16, 1e-6);

  // Fingers 5 mm long, taken in turn by the two plates, with no play: the walls stay filled.
  std::vector<JointFingers> fingers;
  for (const PlateJoint& joint : layout.square_joints) {
    JointFingers shares;
    // With a joint 20 long, the first plate gets 0 to 5 and 10 to 15, the second 5 to 10 and 15 to
    // 20. The spans cover the length without overlapping.
    for (double at = 0; at < joint.length; at += 10) {
      shares.first.push_back({at, at + 5});
      shares.second.push_back({at + 5, at + 10});
    }
    fingers.push_back(shares);
  }
  const PlateSet fingered = cut_plates(cube.shape, 2, fingers, error);
  ASSERT_EQ(fingered.plates.size(), 6u) << error.message;
  for (const Shape& plate : fingered.plates) EXPECT_TRUE(test::valid_solid(Solid{plate, {}}));
  // Equal volumes would mean the fingers had been ignored, since they move material from the first
  // plate of a joint to the second.
  EXPECT_NE(fingered.volumes, butt.volumes);
  // An upper bound only: corner material counted in two plates would break it.
  EXPECT_LE(total(fingered.volumes), total(butt.volumes) + 1e-6);

  // Play of 0.1 mm round every finger: the clearances leave the walls.
  for (JointFingers& shares : fingers) shares.clearance = {{4.95, 5.05}, {14.95, 15.05}};
  const PlateSet played = cut_plates(cube.shape, 2, fingers, error);
  ASSERT_EQ(played.plates.size(), 6u) << error.message;
  // A clearance span is 0.1 long across a corner strip of 2 x 2, so it takes 0.4. Two spans on
  // each of 12 edges take 9.6 in all.
  EXPECT_NEAR(total(played.volumes), total(fingered.volumes) - 12 * 2 * (0.1 * 2 * 2), 1e-6);

  // An inside corner: the concave joint's owner grows into the gap behind both faces.
  const Solid l = l_block();
  const PlateLayout l_layout = layout_of(l);
  // Thickness 1 here, and all 18 square joints go in, the concave one among them.
  const PlateSet l_plates = cut_plates(l.shape, 1, butt_joints(l_layout), error);
  ASSERT_EQ(l_plates.plates.size(), 8u) << error.message;
  for (const Shape& plate : l_plates.plates) EXPECT_TRUE(test::valid_solid(Solid{plate, {}}));
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

TEST(CutPlates, ReportsOppositePlatesThatCollideWithoutFailing) {
  KernelError error;
  const Solid thin = wrapped(box_shape(3, 20, 20));
  // Two plates of 2 mm need 4 mm, but the box is 3 mm across x. The overlap is a finding rather
  // than an error, so the error stays clear and no plates are built.
  const PlateSet collided = cut_plates(thin.shape, 2, butt_joints(layout_of(thin)), error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_TRUE(collided.overlap.found);
  EXPECT_TRUE(collided.plates.empty());
  EXPECT_NEAR(collided.overlap.gap, 3.0, 1e-9);
  const PlateLayout layout = layout_of(thin);
  // The overlap names its plates by index into the layout of the same body; both must face along
  // x, the thin direction.
  EXPECT_NEAR(std::abs(layout.plates[collided.overlap.first].normal.x), 1.0, 1e-12);
  EXPECT_NEAR(std::abs(layout.plates[collided.overlap.second].normal.x), 1.0, 1e-12);
  EXPECT_LT(collided.overlap.first, collided.overlap.second);
}

TEST(CutPlates, RefusesInOrder) {
  const Solid cube = wrapped(box_shape(20, 20, 20));
  const std::vector<JointFingers> fingers = butt_joints(layout_of(cube));
  // Eleven entries for the cube's twelve joints.
  const std::vector<JointFingers> one_short(fingers.begin(), fingers.end() - 1);
  struct Case {
    const char* name;
    Shape body;
    double thickness;
    // A pointer to one of the two lists above, which must outlive the table.
    const std::vector<JointFingers>* fingers;
    const char* key;
    KernelError::Kind kind;
  };
  constexpr auto failed = KernelError::Kind::failed;
  // Where two things are wrong, the first check wins: no shape with thickness 0 is refused for the
  // body. NaN gets the same key as zero, while infinity is told apart and counts as an invalid
  // argument.
  const Case cases[] = {
      {"no shape", Shape{}, 0, &fingers, "kernel.body_no_material_plates_enclose", failed},
      {"a sheet", wrapped(test::sheet_shape(5)).shape, 2, &fingers, "kernel.body_no_material_plates_enclose", failed},
      {"no thickness", cube.shape, 0, &fingers, "kernel.plate_thicker_zero", failed},
      {"a negative thickness", cube.shape, -1, &fingers, "kernel.plate_thicker_zero", failed},
      {"a thickness that is not a number", cube.shape, kNaN, &fingers, "kernel.plate_thicker_zero", failed},
      {"an infinite thickness", cube.shape, std::numeric_limits<double>::infinity(), &fingers,
       "kernel.plate_thickness_must_be_finite", KernelError::Kind::invalid_argument},
      {"one joint's fingers missing", cube.shape, 2, &one_short, "kernel.fingers_not_match_joints_plates_meet", failed},
  };
  for (const Case& c : cases) {
    KernelError error;
    const PlateSet set = cut_plates(c.body, c.thickness, *c.fingers, error);
    // A refusal must leave no partial result, not even a reported overlap.
    EXPECT_TRUE(set.plates.empty() && set.volumes.empty() && !set.overlap.found) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::kernel
