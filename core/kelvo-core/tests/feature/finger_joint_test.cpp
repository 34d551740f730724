// A finger joint's corner and fingers: the rectangle two plates cover (whole, touching, holed), the
// second plate's thickness measured by probes through real kernel plates (even, stepped, layered),
// how far the sockets run past each side, the finger count and layout, and the two tools.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "face_regions.hpp"
#include "feature/finger_corner.hpp"
#include "feature/finger_joint.hpp"
#include "feature/finger_layout.hpp"
#include "kernel/assembly.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::feature {
namespace {

using test::joined;
using test::rectangle;

// The shared plane z = 5 with the normal -Z into the second plate: plane coordinates (x, -y).
const PlaneFrame kFrame{{0, 0, 5}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
// A first plate's end face 100 long and 5 across, at y 0 to 5.
const FaceRegion2d kEnd = rectangle(0, -5, 100, 0);
// The second plate's side under it, 40 across.
const FaceRegion2d kSide = rectangle(0, -40, 100, 0);

TEST(JointRectangle, TheOverlapOfBothExtentsWholeOrNotchedOrNone) {
  const Vec2 d = joint_direction(kEnd);
  EXPECT_EQ(d, (Vec2{1, 0}));
  const JointRectangle whole = joint_rectangle(kEnd, kSide, d);
  EXPECT_EQ(whole.status, RectangleStatus::ok);
  EXPECT_EQ(whole.along_min, 0);
  EXPECT_EQ(whole.along_max, 100);
  EXPECT_EQ(whole.across_min, -5);
  EXPECT_EQ(whole.across_max, 0);
  EXPECT_EQ(whole.length(), 100);
  EXPECT_EQ(whole.width(), 5);
  // A square end, or one without area, lays the joint along the plane's first axis.
  EXPECT_EQ(joint_direction(rectangle(0, 0, 5, 5)), (Vec2{1, 0}));
  EXPECT_EQ(joint_direction({}), (Vec2{1, 0}));

  const FaceRegion2d touching = rectangle(0, 0, 100, 40);  // meets the end along its edge only
  EXPECT_EQ(joint_rectangle(kEnd, touching, d).status, RectangleStatus::no_overlap);
  EXPECT_EQ(joint_rectangle({}, kSide, d).status, RectangleStatus::no_overlap);

  // A 4 mm square hole in the side under the end, at x 30 to 34 and y 1 to 5: the first cell centre
  // in it, along the joint first: cell 19 along (x 30.46875), cell 0 across (y 4.84375).
  const FaceRegion2d holed = joined({rectangle(0, -40, 30, 0), rectangle(34, -40, 100, 0), rectangle(30, -40, 34, -5),
                                     rectangle(30, -1, 34, 0)});
  const JointRectangle notched = joint_rectangle(kEnd, holed, d);
  EXPECT_EQ(notched.status, RectangleStatus::not_rectangular);
  EXPECT_DOUBLE_EQ(notched.notch.x, 30.46875);
  EXPECT_DOUBLE_EQ(notched.notch.y, -4.84375);
  // The same hole in the end face is found the same way.
  const FaceRegion2d holed_end =
      joined({rectangle(0, -5, 30, 0), rectangle(34, -5, 100, 0), rectangle(30, -1, 34, 0)});
  EXPECT_EQ(joint_rectangle(holed_end, kSide, d).notch, notched.notch);

  const Vec3 corner = joint_point(kFrame, d, whole.along_min, whole.across_min);
  EXPECT_EQ(corner, (Vec3{0, 5, 5}));
}

TEST(PlanarFacesArea, SumsTheListedFacesOnly) {
  const std::vector<PlanarFace> faces = {{0, {}, {}, 3}, {4, {}, {}, 5}, {7, {}, {}, 11}};
  EXPECT_EQ(planar_faces_area(faces, {4, 7}), 16);
  EXPECT_EQ(planar_faces_area(faces, {}), 0);
  EXPECT_EQ(planar_faces_area({}, {0}), 0);
}

TEST(SocketOverruns, OutThroughTheEdgeWhereTheSideEndsElseOneClearance) {
  const Vec2 d{1, 0};
  struct Case {
    const char* what;
    FaceRegion2d side;
    double clearance;
    SocketOverruns expected;
  };
  const Case cases[] = {
      // The side ends at the joint's outer edge (across 0) and goes on past its inner one.
      {"a corner at the plate's edge", kSide, 0.2, {1, 1, 0.2, 1}},
      {"without clearance the inner side stops at the rectangle", kSide, 0, {1, 1, 0, 1}},
      // A T: the side goes on past every side of a shorter end standing inside it.
      {"a T", rectangle(-10, -40, 110, 20), 0.2, {0.2, 0.2, 0.2, 0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JointRectangle rectangle = joint_rectangle(kEnd, c.side, d);
    const SocketOverruns overruns = socket_overruns(c.side, d, rectangle, c.clearance);
    EXPECT_EQ(overruns.low_along, c.expected.low_along);
    EXPECT_EQ(overruns.high_along, c.expected.high_along);
    EXPECT_EQ(overruns.low_across, c.expected.low_across);
    EXPECT_EQ(overruns.high_across, c.expected.high_across);
  }
}

kernel::Solid box(Vec3 corner, double width, double depth, double height) {
  kernel::KernelError error;
  kernel::Solid solid = kernel::make_box(corner, width, depth, height, error);
  EXPECT_FALSE(error.reports_failure());
  return solid;
}

TEST(MeasurePlateThickness, OneDepthBehindTheWholeRectangleWithNoLayerClose) {
  const JointRectangle rectangle = joint_rectangle(kEnd, kSide, {1, 0});
  const kernel::Solid plate = box({0, 0, 0}, 100, 40, 5);
  kernel::KernelError error;
  const auto fused = [&](const kernel::Solid& extra) {
    return kernel::combine(plate, extra, kernel::combine_fuse, error, nullptr);
  };
  const auto layered = [&](const kernel::Solid& extra) { return kernel::assemble_all({plate, extra}, error); };
  struct Case {
    const char* what;
    kernel::Solid second;
    std::optional<double> thickness;
    Vec3 at;
  };
  const Case cases[] = {
      {"an even plate", plate, 5, {}},
      // 1 mm deeper from x 60 on: probe 9 (0.75 along, 0.15 across) is the first to differ; probe 0
      // lies at 0.05 along and 0.15 across.
      {"a step in its underside", fused(box({60, 0, -1}, 40, 40, 1)), std::nullopt, {75, 4.25, 5}},
      {"a second layer 0.8 mm behind it", layered(box({0, 0, -2}, 100, 40, 1.2)), std::nullopt, {5, 4.25, 5}},
      {"a second layer 1.5 mm behind it", layered(box({0, 0, -2.5}, 100, 40, 1)), 5, {}},
      // Not touching the plane under the first probe.
      {"a pocket in its face", kernel::combine(plate, box({2, 3.75, 4}, 6, 1, 2), kernel::combine_cut, error, nullptr),
       std::nullopt, {5, 4.25, 5}},
  };
  ASSERT_FALSE(error.reports_failure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlateProbe probe = measure_plate_thickness(c.second, kFrame, {1, 0}, rectangle, error);
    ASSERT_FALSE(error.reports_failure());
    EXPECT_EQ(probe.even, c.thickness.has_value());
    if (c.thickness) {
      EXPECT_NEAR(probe.thickness, *c.thickness, 1e-9);
    } else {
      EXPECT_NEAR(probe.at.x, c.at.x, 1e-12);
      EXPECT_NEAR(probe.at.y, c.at.y, 1e-12);
      EXPECT_NEAR(probe.at.z, c.at.z, 1e-12);
    }
  }
}

TEST(ChooseFingerCount, TheNearestOddCountTheLargerOnATieAtLeastThree) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> fingers;
    std::optional<double> width;
    double length;
    double thickness;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"as sent", 7, std::nullopt, 100, 5, 7},
      {"twice the thickness", std::nullopt, std::nullopt, 100, 5, 11},
      {"q 4 ties between 3 and 5", std::nullopt, 25, 100, 5, 5},
      {"q 6 ties between 5 and 7", std::nullopt, 100.0 / 6, 100, 5, 7},
      {"a tie measured a little short is still a tie", std::nullopt, std::nullopt, 100, 5.0000000001, 11},
      {"short of a tie by more than rounding", std::nullopt, std::nullopt, 100, 5.001, 9},
      {"a width above a quarter of the length", std::nullopt, 26, 100, 5, 3},
      {"a thickness above an eighth of the length", std::nullopt, std::nullopt, 100, 13, 3},
      {"very fine: at most 4001", std::nullopt, 0.5, 2100, 5, 4001},
      {"501 fingers over 250 mm", std::nullopt, 0.5, 250, 5, 501},
      {"no length", std::nullopt, 2, 0, 5, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_finger_count(c.fingers, c.width, c.length, c.thickness), c.count) << c.what;
  }
}

TEST(LayoutFingers, EndFingersHalfAClearanceShortInnerOnesAWholeOne) {
  const FingerLayout three = layout_fingers(30, 3, 0.2);
  EXPECT_EQ(three.count, 3u);
  EXPECT_EQ(three.step, 10);
  ASSERT_EQ(three.fingers.size(), 2u);
  EXPECT_EQ(three.fingers[0], (Interval{0, 10 - 0.1}));
  EXPECT_EQ(three.fingers[1], (Interval{20 + 0.1, 30}));
  EXPECT_EQ(three.sockets[0], (Interval{-0.2, 10 - 0.1 + 0.2}));
  EXPECT_EQ(three.sockets[1], (Interval{20 + 0.1 - 0.2, 30.2}));
  EXPECT_DOUBLE_EQ(three.narrowest, 9.8);
  const FingerLayout tight = layout_fingers(30, 5, 0);
  EXPECT_EQ(tight.fingers, tight.sockets);
  EXPECT_EQ(tight.fingers[1], (Interval{12, 18}));
  EXPECT_EQ(layout_fingers(30, 3, -1).narrowest, 10);
}

TEST(FingerTool, OneBlockPerFingerGatheredThroughThePlate) {
  const JointRectangle rectangle = joint_rectangle(kEnd, kSide, {1, 0});
  const SocketOverruns overruns = socket_overruns(kSide, {1, 0}, rectangle, 0.2);
  const FingerLayout layout = layout_fingers(100, 11, 0.2);
  // Across the joint, into the plate, along the joint.
  const PlaneFrame frame{{0, 0, 5}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}};
  kernel::KernelError error;
  const kernel::Solid fingers =
      finger_tool(FingerToolKind::fingers, layout, rectangle, overruns, 5, frame, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(fingers.shape.face_count(), 6u * 6);
  // Two end fingers of step - 0.1 and four of step - 0.2, 5 across and 6.5 deep.
  const double step = 100.0 / 11;
  const double length = 2 * (step - 0.1) + 4 * (step - 0.2);
  EXPECT_NEAR(kernel::mass_properties(fingers.shape, error).volume, length * 5 * 6.5, 1e-6);
  const Box box = fingers.bounds();
  EXPECT_NEAR(box.min.y, 0, 1e-9);
  EXPECT_NEAR(box.max.y, 5, 1e-9);
  EXPECT_NEAR(box.min.z, -1, 1e-9);
  EXPECT_NEAR(box.max.z, 5.5, 1e-9);

  const kernel::Solid sockets =
      finger_tool(FingerToolKind::sockets, layout, rectangle, overruns, 5, frame, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // The ends run 1 mm out past the plate's ends, the outer side 1 mm past its edge, the inner one
  // a clearance into the plate.
  const Box outline = sockets.bounds();
  EXPECT_NEAR(outline.min.x, -1, 1e-9);
  EXPECT_NEAR(outline.max.x, 101, 1e-9);
  EXPECT_NEAR(outline.min.y, -1, 1e-9);
  EXPECT_NEAR(outline.max.y, 5.2, 1e-9);
  for (const std::string& key : sockets.face_labels) EXPECT_FALSE(key.empty());

  // Three fingers make two blocks, still one compound.
  const kernel::Solid two = finger_tool(FingerToolKind::fingers, layout_fingers(100, 3, 0.2), rectangle, overruns, 5,
                                        frame, error);
  EXPECT_EQ(two.shape.face_count(), 12u);
}

TEST(CutFingerJoint, ThePlatesCornerIsMeasuredAndEachRefusalFound) {
  // A plate 40 deep standing on its 100 x 5 end across the side of a 5 mm plate.
  const kernel::Solid side = box({0, 0, 0}, 100, 40, 5);
  const kernel::Solid end = box({0, 0, 5}, 100, 5, 40);
  const auto cut = [](const kernel::Solid& first, const kernel::Solid& second, std::optional<std::int64_t> fingers) {
    return cut_finger_joint({.pieces = {&first, 24, &second, 24}, .fingers = fingers, .clearance = 0.2});
  };
  const FingerJoint joint = cut(end, side, 11);
  ASSERT_EQ(joint.status, FingerJointStatus::cut) << joint.error.message;
  EXPECT_EQ(joint.plane.normal, (Vec3{0, 0, -1}));
  EXPECT_NEAR(joint.area_first, 500, 1e-9);
  EXPECT_NEAR(joint.area_second, 4000, 1e-9);
  EXPECT_NEAR(joint.rectangle.length(), 100, 1e-9);
  EXPECT_NEAR(joint.rectangle.width(), 5, 1e-9);
  EXPECT_NEAR(joint.plate.thickness, 5, 1e-9);
  EXPECT_EQ(joint.layout.count, 11u);
  EXPECT_NEAR(std::abs(joint.direction.x), 1, 1e-12);
  EXPECT_NEAR(joint.origin.z, 5, 1e-12);
  // The end fingers are half a clearance short and the inner ones a whole one, through the side.
  const double step = 100.0 / 11;
  kernel::KernelError error;
  EXPECT_NEAR(kernel::mass_properties(joint.taken.shape, error).volume, (2 * (step - 0.1) + 4 * (step - 0.2)) * 25,
              1e-6);
  EXPECT_FALSE(joint.sockets.empty());

  const kernel::Solid holed = kernel::combine(side, box({30, 1, -1}, 4, 3, 7), kernel::combine_cut, error, nullptr);
  const kernel::Solid stepped = kernel::combine(side, box({60, 0, -1}, 40, 40, 1), kernel::combine_fuse, error, nullptr);
  ASSERT_FALSE(error.reports_failure());
  const kernel::Solid apart = box({0, 0, 6}, 100, 5, 40);
  const struct {
    const char* what;
    const kernel::Solid& first;
    const kernel::Solid& second;
    std::optional<std::int64_t> fingers;
    FingerJointStatus status;
  } cases[] = {
      {"plates apart", apart, side, 11, FingerJointStatus::no_shared_face},
      {"the side named first", side, end, 11, FingerJointStatus::not_a_corner},
      {"a hole in the side under the end", end, holed, 11, FingerJointStatus::not_rectangular},
      {"a step under the side", end, stepped, 11, FingerJointStatus::uneven_plate},
      {"fingers a clearance from snapping", end, side, 99, FingerJointStatus::fingers_too_fine},
  };
  for (const auto& c : cases) {
    const FingerJoint refused = cut(c.first, c.second, c.fingers);
    EXPECT_EQ(refused.status, c.status) << c.what << ": " << refused.error.message;
    EXPECT_TRUE(refused.taken.empty()) << c.what;
    if (c.status == FingerJointStatus::not_rectangular) {
      EXPECT_NEAR(refused.at.z, 5, 1e-12) << "on the plane";
    }
    if (c.status == FingerJointStatus::uneven_plate) {
      EXPECT_GE(refused.plate.at.x, 60) << "past the step";
    }
    if (c.status == FingerJointStatus::fingers_too_fine) {
      EXPECT_LT(refused.layout.narrowest, 1);
    }
  }
}

}  // namespace
}  // namespace kelvo::feature
