// The print estimate of closed meshes: each figure of a cube worked by hand, the shells held within
// the body, and settings at the edges of what the schema lets through.
#include <gtest/gtest.h>

#include <limits>

#include "print/print_estimate.hpp"
#include "print_mesh_shapes.hpp"

namespace kelvo::print {
namespace {

using test_shapes::box_mesh;

TEST(PrintEstimate, ATenMillimetreCubeAtTheDefaultsEitherWayWound) {
  // Reversing the winding turns the normals round, yet volume and the up and down areas must come
  // out the same. The up vector has length 5, so a height of 10 also shows that its length does
  // not count.
  for (bool inward : {false, true}) {
    SCOPED_TRACE(inward ? "wound inward" : "wound outward");
    const PrintEstimate e = estimate_print(box_mesh({0, 0, 0}, {10, 10, 10}, inward), {0, 0, 5}, PrintProfile{});
    EXPECT_NEAR(e.volume, 1000, 1e-9);
    EXPECT_NEAR(e.height, 10, 1e-12);
    EXPECT_EQ(e.layers, 50);
    EXPECT_NEAR(e.upArea, 100, 1e-9);
    EXPECT_NEAR(e.downArea, 100, 1e-9);
    EXPECT_NEAR(e.sideArea, 400, 1e-9);
    // Eight skin layers of 100 * 0.2 make 160, and two walls of 0.45 over 400 make 360. The 480
    // left inside at 15% gives 72, and the three add up to the 592 of filament.
    EXPECT_NEAR(e.skinsVolume, 160, 1e-9);
    EXPECT_NEAR(e.wallsVolume, 360, 1e-9);
    EXPECT_NEAR(e.infillVolume, 72, 1e-9);
    EXPECT_NEAR(e.skinsSeconds, 44.444444, 1e-5);
    EXPECT_NEAR(e.wallsSeconds, 133.333333, 1e-5);
    EXPECT_NEAR(e.infillSeconds, 13.333333, 1e-5);
    EXPECT_NEAR(e.seconds, 191.11111, 1e-4);
    EXPECT_NEAR(e.filamentVolume, 592, 1e-9);
    EXPECT_NEAR(e.grams, 0.73408, 1e-12);
    EXPECT_NEAR(e.filamentLength, 246.12, 5e-3);
  }
}

TEST(PrintEstimate, ShellsNeverHoldMoreThanTheBody) {
  const mesh::Triangles plate = box_mesh({0, 0, 0}, {10, 10, 0.4});
  const PrintEstimate thin = estimate_print(plate, {0, 0, 1}, PrintProfile{});
  // Unscaled, the walls would take 2 * 16 * 0.45 = 14.4 and the skins 160, far over the plate's
  // volume of 40. Both shrink by 40 / 174.4, which keeps their ratio and leaves nothing for
  // infill.
  EXPECT_NEAR(thin.wallsVolume + thin.skinsVolume, 40, 1e-9);
  EXPECT_NEAR(thin.wallsVolume / thin.skinsVolume, (2 * 16 * 0.45) / 160.0, 1e-12) << "both scaled alike";
  EXPECT_EQ(thin.infillVolume, 0);

  PrintProfile solid;
  solid.walls = solid.topLayers = solid.bottomLayers = 0;
  solid.infill = 100;
  const PrintEstimate all_infill = estimate_print(plate, {0, 0, 1}, solid);
  EXPECT_NEAR(all_infill.infillVolume, 40, 1e-9);
  EXPECT_NEAR(all_infill.filamentVolume, 40, 1e-9);
}

TEST(PrintEstimate, EdgesOfTheInput) {
  const mesh::Triangles cube = box_mesh({0, 0, 0}, {10, 10, 10});
  EXPECT_EQ(estimate_print(cube, {0, 0, 0}, PrintProfile{}).volume, 0) << "no up, all zero";

  PrintProfile fine;
  // 10 / 1e-300 is about 1e301 layers; converting that straight to an integer would be undefined,
  // so the count must stop at the largest value.
  fine.layerHeight = 1e-300;
  const PrintEstimate tiny = estimate_print(cube, {0, 0, 1}, fine);
  EXPECT_EQ(tiny.layers, std::numeric_limits<std::int64_t>::max()) << "more layers than an integer holds";
  EXPECT_TRUE(std::isfinite(tiny.seconds));

  mesh::Triangles stray = cube;
  stray.triangles.insert(stray.triangles.end(), {0, 1, 99, 0, 1});  // past the positions, then a part triple
  EXPECT_EQ(estimate_print(stray, {0, 0, 1}, PrintProfile{}).volume, estimate_print(cube, {0, 0, 1}, PrintProfile{}).volume);
}

}  // namespace
}  // namespace kelvo::print
