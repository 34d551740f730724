// A sliding dovetail cut across two real boxes stacked face to face: the key along the face's long
// axis or the direction sent, its socket and tail, and each refusal found before any material moves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "exact_bodies.hpp"
#include "feature/dovetail_cut.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {
namespace {

using test::box_solid;
using test::solid_volume;

// A 60 x 30 x 20 block on a 60 x 30 x 10 one: the key runs along X across their shared face at z 10.
struct DovetailBench {
  kernel::Solid first = box_solid({0, 0, 0}, 60, 30, 10);
  kernel::Solid second = box_solid({0, 0, 10}, 60, 30, 20);
  DovetailRequest request;

  Dovetail cut() {
    request.pieces = {&first, 24, &second, 24};
    return cut_dovetail(request);
  }
};

// The tail's cross-section: 10 wide at the face, each side leaning out 15 degrees over its 5 depth.
const double kTailArea = (10 + (10 + 2 * 5 * std::tan(15 * std::numbers::pi / 180))) / 2 * 5;

TEST(DovetailCut, TheKeyRunsAlongTheFacesLongAxisOrTheDirectionSent) {
  DovetailBench bench;
  const Dovetail dovetail = bench.cut();
  ASSERT_EQ(dovetail.status, DovetailStatus::cut) << dovetail.error.message;
  EXPECT_EQ(dovetail.plane.normal, (Vec3{0, 0, 1}));
  EXPECT_NEAR(std::abs(dovetail.key_direction.x), 1, 1e-12);
  EXPECT_NEAR(dovetail.key_origin.y, 15, 30.0 / 128) << "of 128 lines across, one by the middle";
  EXPECT_NEAR(dovetail.key_origin.z, 10, 1e-12);
  // The tail is the second block's material inside the key, the whole face long; the socket is the
  // key grown by the clearance, a millimetre past either end.
  EXPECT_NEAR(solid_volume(dovetail.tail), kTailArea * 60, 1e-6);
  EXPECT_GT(solid_volume(dovetail.socket), kTailArea * 62);
  const Box socket = kernel::bounding_box_or_zero(dovetail.socket.shape);
  EXPECT_NEAR(socket.min.x, -1, 1e-6);
  EXPECT_NEAR(socket.max.x, 61, 1e-6);
  EXPECT_NEAR(socket.max.z, 10 + 5 + 0.2, 1e-6);

  // Sent a direction, the key slides along it laid onto the face: across the blocks.
  bench.request.direction = Vec3{0, 2, 5};
  const Dovetail across = bench.cut();
  ASSERT_EQ(across.status, DovetailStatus::cut) << across.error.message;
  EXPECT_NEAR(std::abs(across.key_direction.y), 1, 1e-12);
  EXPECT_NEAR(solid_volume(across.tail), kTailArea * 30, 1e-6);
}

TEST(DovetailCut, EachRefusalIsFoundBeforeAnyMaterialMoves) {
  // A second block with a lip down past its face's end, across the socket's run.
  kernel::KernelError error;
  const kernel::Solid lipped = kernel::combine(box_solid({0, 0, 10}, 60, 30, 20), box_solid({60, 0, 5}, 10, 30, 25),
                                               kernel::combine_fuse, error, nullptr);
  const struct {
    const char* what;
    kernel::Solid first;
    kernel::Solid second;
    std::optional<Vec3> direction;
    DovetailStatus status;
  } cases[] = {
      {"blocks apart", box_solid({0, 0, 0}, 60, 30, 10), box_solid({0, 0, 11}, 60, 30, 20), std::nullopt,
       DovetailStatus::no_shared_face},
      {"a slide square to the face", box_solid({0, 0, 0}, 60, 30, 10), box_solid({0, 0, 10}, 60, 30, 20),
       Vec3{0, 0, 1}, DovetailStatus::direction_through_face},
      {"faces side by side on one plane", box_solid({0, 0, 0}, 60, 30, 10), box_solid({60, 0, 10}, 60, 30, 20),
       std::nullopt, DovetailStatus::faces_do_not_overlap},
      {"a first block too narrow for the walls", box_solid({0, 0, 0}, 60, 8, 10), box_solid({0, 0, 10}, 60, 30, 20),
       std::nullopt, DovetailStatus::face_too_narrow},
      {"a second block that goes on past its face", box_solid({0, 0, 0}, 60, 30, 10), lipped, std::nullopt,
       DovetailStatus::slide_blocked},
      {"a second block too thin over the socket", box_solid({0, 0, 0}, 60, 30, 10), box_solid({0, 0, 10}, 60, 30, 6),
       std::nullopt, DovetailStatus::piece_too_thin},
  };
  for (const auto& c : cases) {
    DovetailBench bench;
    bench.first = c.first;
    bench.second = c.second;
    bench.request.direction = c.direction;
    const Dovetail dovetail = bench.cut();
    EXPECT_EQ(dovetail.status, c.status) << c.what << ": " << dovetail.error.message;
    EXPECT_TRUE(dovetail.tail.empty()) << c.what;
    if (c.status == DovetailStatus::face_too_narrow) {
      EXPECT_LT(dovetail.placement.room, dovetail.sizes.needed);
    }
    if (c.status == DovetailStatus::piece_too_thin) {
      EXPECT_NEAR(dovetail.thin_at.z, 10, 1e-9) << "on the face";
    }
  }
}

}  // namespace
}  // namespace kelvo::feature
