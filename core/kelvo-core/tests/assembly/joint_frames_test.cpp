// Joint frames: the child's frame from the parent's, joint origins from real faces, and the
// as-built capture of two frames the parts already share.
#include <gtest/gtest.h>

#include <cmath>

#include "assembly/joint_frames.hpp"
#include "assembly/joint_freedoms.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

using doc::JointKind;

const JointFrame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The tolerance leaves room for rounding in sines and cosines only. The label tells which of a
// frame's four vectors failed.
void expect_vec(const Vec3& got, const Vec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-12) << what;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what;
  EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

void expect_frame(const JointFrame& got, const JointFrame& want) {
  expect_vec(got.origin, want.origin, "origin");
  expect_vec(got.x_axis, want.x_axis, "X");
  expect_vec(got.y_axis, want.y_axis, "Y");
  expect_vec(got.normal, want.normal, "Z");
}

TEST(JointArithmetic, TurnsAreExactAtZeroAndCrossLengthsTellParallelDirections) {
  Vec3 x{1, 0, 0}, y{0, 1, 0};
  // Both vectors are turned in place within their common plane. At zero the result has to be
  // exact, hence the plain equality below, while a quarter turn goes through a rounded cosine and
  // needs the tolerance.
  turn_vector_pair(x, y, 0.0);
  EXPECT_EQ(x.x, 1.0);
  EXPECT_EQ(y.y, 1.0);
  EXPECT_EQ(x.y, 0.0);
  turn_vector_pair(x, y, 90.0);
  expect_vec(x, {0, 1, 0}, "X turned a quarter");
  expect_vec(y, {-1, 0, 0}, "Y turned a quarter");
  // The length is 0 for parallel directions whatever their lengths. It is also 0 for a null
  // vector, so 0 alone does not prove that two directions are parallel.
  EXPECT_EQ(cross_product_length({1, 0, 0}, {2, 0, 0}), 0.0);
  EXPECT_EQ(cross_product_length({1, 0, 0}, {0, 1, 0}), 1.0);
  EXPECT_EQ(cross_product_length({0, 0, 0}, {0, 1, 0}), 0.0);
}

TEST(JointFrameAt, FreedomsApplyInTheirOrderOnTheAxesTheEarlierOnesLeft) {
  struct Case {
    const char* what;
    JointKind kind;
    std::array<double, 3> values;
    JointFrame expected;
  };
  // The order of the values is not always the order they are applied in. The pin slot lists its
  // turn first but travels first, ending at (10, 0, 0); turning first would end at (0, 10, 0). For
  // the ball, the turn about Z moves Y to (-1, 0, 0), and the second turn about that axis takes X
  // from (0, 1, 0) to (0, 0, -1).
  const std::vector<Case> cases = {
      {"revolute 90 takes X onto the old Y", JointKind::revolute, {90, 0, 0}, {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
      {"a pin slot travels along the unturned X, then turns", JointKind::pin_slot, {90, 10, 0},
       {{10, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
      {"planar travels, skips the zero, then turns", JointKind::planar, {10, 0, 90},
       {{10, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
      {"a cylindrical travel follows the axis", JointKind::cylindrical, {0, 7, 0}, {{0, 0, 7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"ball turns about Z then the moved Y", JointKind::ball, {90, 90, 0}, {{0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No offset and a zero angle, so the rest frame equals the parent's and only the freedoms
    // show.
    expect_frame(joint_frame_at(world, {}, 0, c.kind, c.values), c.expected);
  }
  // The offset is in the parent's own axes and the angle turns about its Z before any freedom.
  const JointFrame side{{5, 5, 5}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  // The parent's Z points along world X, so an offset of 5 along it moves the origin from x 5 to x
  // 10. The quarter turn then takes X onto the old Y and Y onto the reverse of the old X.
  expect_frame(joint_rest_frame(side, {0, 0, 5}, 90), {{10, 5, 5}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}});
  // An angle of exactly zero leaves the axes bit for bit.
  const JointFrame odd{{1, 2, 3}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}};
  // Compared with == and not with a tolerance. The uneven components 0.6 and 0.8 make it likelier
  // that needless arithmetic shows in the last bits than axes of ones and zeros would.
  EXPECT_EQ(joint_rest_frame(odd, {}, 0.0), odd);
  EXPECT_EQ(joint_frame_at(odd, {}, 0.0, JointKind::ball, {0, 0, 0}), odd);
}

TEST(JointFreedomsMessage, NamesEachFreedomInOrder) {
  // A rigid joint leaves nothing to describe, so its phrase is empty.
  EXPECT_EQ(joint_freedoms_message(JointKind::rigid), Phrase{});
  EXPECT_EQ(joint_freedoms_message(JointKind::pin_slot),
            (Phrase{"the turn about the joint axis in degrees, then the travel along the joint's X axis in millimetres",
                    "joint_freedoms.pin_slot"}));
  // Kinds 1 to 6 are the ones with at least one freedom, so each needs a phrase with an id.
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_FALSE(joint_freedoms_message(static_cast<JointKind>(kind)).id.empty()) << kind;
  }
  EXPECT_EQ(joint_motion_message(JointFreedom::travel_y),
            (Phrase{"the travel along the joint's Y axis", "joint_motion.slide_y"}));
  EXPECT_EQ(joint_motion_unit(JointFreedom::turn_x), "degrees");
  EXPECT_EQ(joint_motion_name(JointFreedom::travel_z), "slide_z");
}

kernel::Face face_of(const kernel::Solid& solid, std::uint64_t index) {
  kernel::KernelError error;
  kernel::Face face = kernel::face_at(solid.shape, index, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return face;
}

// The box's face whose outward normal is `normal`.
kernel::Face box_face(const kernel::Solid& box, const Vec3& normal) {
  // Faces are found by direction, so the tests do not depend on the order in which the kernel
  // numbers them.
  for (std::uint64_t i = 0; i < box.shape.face_count(); ++i) {
    kernel::Face face = face_of(box, i);
    // On an axis-aligned box the other faces give a dot product of 0 or -1, so the threshold only
    // allows for rounding.
    if (face.has_normal && dot3(face.normal, normal) > 0.999) return face;
  }
  ADD_FAILURE() << "no such face";
  return {};
}

TEST(JointOrigins, FlatAndCylindricalFacesGiveFramesAndOthersNone) {
  kernel::KernelError error;
  const kernel::Solid box = kernel::make_box({0, 0, 0}, 10, 10, 10, error);
  ASSERT_FALSE(error.reports_failure());
  expect_frame(*joint_origin_of_face(box_face(box, {0, 0, 1})), {{5, 5, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // X turns round with the normal so that X cross Y still gives Z and the frame stays
  // right-handed.
  expect_frame(*joint_origin_of_face(box_face(box, {0, 0, -1})), {{5, 5, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
  expect_frame(*joint_origin_of_face(box_face(box, {1, 0, 0})), {{10, 5, 5}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}});

  const kernel::Solid cylinder = kernel::make_cylinder({0, 0, 0}, 3, 8, error);
  ASSERT_FALSE(error.reports_failure());
  // Without this flag the loop would pass even if no face of the cylinder had an axis.
  bool found = false;
  for (std::uint64_t i = 0; i < cylinder.shape.face_count(); ++i) {
    const kernel::Face face = face_of(cylinder, i);
    if (!face.has_axis) continue;
    found = true;
    const JointFrame axis = *joint_origin_of_face(face);
    // The cylinder runs from z 0 to 8, so its middle is at 4.
    expect_vec(axis.origin, {0, 0, 4}, "halfway up the axis");
    // The axis may point up or down, so only its size along Z is checked.
    EXPECT_NEAR(std::abs(axis.normal.z), 1, 1e-12);
  }
  EXPECT_TRUE(found);

  const kernel::Solid sphere = kernel::make_sphere({0, 0, 0}, 4, error);
  ASSERT_FALSE(error.reports_failure());
  // The sphere's face is neither flat nor cylindrical, so it gives no frame.
  EXPECT_EQ(joint_origin_of_face(face_of(sphere, 0)), std::nullopt);
}

TEST(CaptureAsBuilt, ReproducesThePoseOfParallelFramesAndRefusesCrossedOnes) {
  const JointFrame parent{{0, 0, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const AsBuilt same = *capture_as_built(parent, parent);
  EXPECT_EQ(same.offset, (Vec3{0, 0, 0}));
  EXPECT_EQ(same.angle, 0.0);
  EXPECT_FALSE(same.flip);
  // Minus zero equals zero under ==, so the sign bit needs a check of its own.
  EXPECT_FALSE(std::signbit(same.angle));

  // A child frame facing the other way, turned and moved: the capture and the rest frame agree.
  const JointFrame child{{3, 4, 12}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
  // The normals are opposed, so the capture sets flip and measures against the flipped child,
  // which has X and Z reversed and Y kept. The offset is (3, 4, 12) less (0, 0, 10), and X ends at
  // (0, -1, 0), which is -90 degrees from the parent's.
  const AsBuilt captured = *capture_as_built(parent, child);
  EXPECT_TRUE(captured.flip);
  expect_vec(captured.offset, {3, 4, 2}, "offset");
  EXPECT_NEAR(captured.angle, -90, 1e-12);
  expect_frame(joint_rest_frame(parent, captured.offset, captured.angle), flipped_frame(child));

  // A tilt of 1e-9 radians has a cosine that rounds to 1, so a dot product of the normals would
  // miss it. The length of their cross product is about 1e-9 and shows it.
  const JointFrame tilted{{0, 0, 0}, {1, 0, 0}, {0, std::cos(1e-9), std::sin(1e-9)}, {0, -std::sin(1e-9), std::cos(1e-9)}};
  EXPECT_EQ(capture_as_built(parent, tilted), std::nullopt);
  const JointFrame side{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  EXPECT_EQ(capture_as_built(parent, side), std::nullopt);

  EXPECT_TRUE(frames_coincide(parent, parent));
  // The origins agree, but the opposed normals are enough to tell the frames apart. In the next
  // line the axes agree and a shift of 1e-6 is enough.
  EXPECT_FALSE(frames_coincide(parent, flipped_frame(parent)));
  EXPECT_FALSE(frames_coincide(parent, joint_rest_frame(parent, {0, 0, 1e-6}, 0)));
}

}  // namespace
}  // namespace kelvo::assembly
