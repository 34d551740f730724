// A living hinge between two real boxes stacked face to face: the top opened beside the shared face
// but for the web along the named edge and fused onto the bottom, the edge found on either side of
// the face, and each refusal found before anything is joined.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exact_bodies.hpp"
#include "feature/boolean_results.hpp"
#include "feature/living_hinge.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {
namespace {

using test::box_solid;
using test::solid_volume;

// A 20 x 40 x 10 box on another, the hinge along their shared face's edge at y = 0.
struct HingeBench {
  kernel::Solid bottom = box_solid({0, 0, 0}, 20, 40, 10);
  kernel::Solid top = box_solid({0, 0, 10}, 20, 40, 10);
  LivingHingeRequest request{.edge_midpoint = {10, 0, 10}, .edge_direction = {1, 0, 0}, .edge_length = 20};

  LivingHinge cut() {
    request.pieces = {&bottom, 24, &top, 24};
    return cut_living_hinge(request);
  }
};

TEST(LivingHinge, TheSecondIsOpenedButForTheWebAndFusedOntoTheFirst) {
  HingeBench bench;
  const LivingHinge hinge = bench.cut();
  ASSERT_EQ(hinge.status, LivingHingeStatus::joined) << hinge.error.message;
  EXPECT_EQ(hinge.plane.normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(hinge.direction, (Vec3{1, 0, 0}));
  EXPECT_EQ(hinge.from, (Vec3{0, 0, 10}));
  EXPECT_EQ(hinge.to, (Vec3{20, 0, 10}));
  EXPECT_DOUBLE_EQ(hinge.strain, 0.4 * 3.141592653589793 / 4);
  // The top less the 20 x 40 x 2 opening, but for the 20 x 0.4 x 2 web.
  EXPECT_NEAR(solid_volume(hinge.opened), 8000 - 1600 + 16, 1e-6);
  EXPECT_NEAR(solid_volume(hinge.joined), 16000 - 1600 + 16, 1e-6);
  kernel::KernelError error;
  EXPECT_EQ(result_solid_count(hinge.joined, error), 1u);
  EXPECT_FALSE(hinge.joined_history.faces.empty());

  // The far edge, named the other way round: the frame turns so the face lies on the edge's left,
  // and the web runs along y = 40.
  bench.request.edge_midpoint = {10, 40, 10};
  const LivingHinge far = bench.cut();
  ASSERT_EQ(far.status, LivingHingeStatus::joined) << far.error.message;
  EXPECT_EQ(far.direction, (Vec3{-1, 0, 0}));
  EXPECT_EQ(far.from, (Vec3{20, 40, 10}));
  EXPECT_NEAR(solid_volume(far.joined), 16000 - 1600 + 16, 1e-6);
}

TEST(LivingHinge, EachRefusalIsFoundBeforeAnythingIsJoined) {
  // The top with a trench under all but its ends: the opening would leave them joined by nothing.
  kernel::KernelError error;
  const kernel::Solid trenched =
      kernel::combine(box_solid({0, 0, 10}, 20, 40, 10), box_solid({0, 10, 11}, 20, 20, 10), kernel::combine_cut,
                      error, nullptr);
  const struct {
    const char* what;
    void (*change)(HingeBench&);
    const kernel::Solid* top;
    LivingHingeStatus status;
  } cases[] = {
      {"pieces apart", [](HingeBench& b) { b.top = box_solid({0, 0, 11}, 20, 40, 10); }, nullptr,
       LivingHingeStatus::no_shared_face},
      {"an edge off the shared plane", [](HingeBench& b) { b.request.edge_midpoint = {10, 0, 0}; }, nullptr,
       LivingHingeStatus::edge_not_on_rim},
      {"an edge across the middle of the face", [](HingeBench& b) { b.request.edge_midpoint = {10, 20, 10}; },
       nullptr, LivingHingeStatus::edge_not_on_rim},
      {"a web longer than the face", [](HingeBench& b) { b.request.edge_length = 30; }, nullptr,
       LivingHingeStatus::web_off_face},
      {"a web as long as the top is deep", [](HingeBench& b) { b.request.length = 10; }, nullptr,
       LivingHingeStatus::piece_too_shallow},
      {"an opening that parts the top", [](HingeBench&) {}, &trenched, LivingHingeStatus::opening_severs_piece},
  };
  for (const auto& c : cases) {
    HingeBench bench;
    if (c.top) bench.top = *c.top;
    c.change(bench);
    const LivingHinge hinge = bench.cut();
    EXPECT_EQ(hinge.status, c.status) << c.what << ": " << hinge.error.message;
    EXPECT_TRUE(hinge.joined.empty()) << c.what;
    if (c.status == LivingHingeStatus::web_off_face) {
      EXPECT_LT(hinge.off_face.x, 0) << "off the face's end";
    }
    if (c.status == LivingHingeStatus::piece_too_shallow) {
      EXPECT_NEAR(hinge.depth, 10, 1e-6);
    }
    if (c.status == LivingHingeStatus::opening_severs_piece) {
      EXPECT_EQ(hinge.pieces_left, 2u);
    }
  }
}

}  // namespace
}  // namespace kelvo::feature
