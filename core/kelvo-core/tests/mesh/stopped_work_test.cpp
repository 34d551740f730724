// A long mesh operation whose stop is asked begins no further step and gives no result: one whose
// client has gone gives its worker back.
#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <vector>

#include "mesh/cage_edit.hpp"
#include "mesh/lattice.hpp"
#include "mesh/level_set.hpp"
#include "mesh/limit_fit.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/solid.hpp"
#include "mesh/subdiv_fit.hpp"
#include "solid_shapes.hpp"
#include "test_surfaces.hpp"

namespace kelvo::mesh {
namespace {

TEST(StoppedWork, EndsBeforeItsNextStepWithoutAResult) {
  std::stop_source asked;
  asked.request_stop();
  const std::stop_token stop = asked.get_token();
  const Triangles scan = test::sphere_surface(20, 32, 32);
  const struct {
    const char* name;
    std::function<Reason()> run;
  } cases[] = {
      {"a lattice",
       [&] {
         const StrutGraph ring{{{0, 0, 0}, {6, 0, 0}, {3, 5, 0}}, {{0, 1}, {1, 2}, {2, 0}}};
         const LatticeResult lattice = strut_lattice(ring, 0.5, 0.5, stop);
         EXPECT_FALSE(lattice.ok);
         EXPECT_TRUE(lattice.triangles.triangles.empty());
         return lattice.reason;
       }},
      {"a field sampled",
       [&] {
         const std::vector<field::Node> ball{{field::FieldNodeKind::sphere, {0, 0, 0, 10}, {}, nullptr}};
         const FieldSurface surface = field_surface(ball, {-12, -12, -12, 12, 12, 12, 1}, 0.01, kMaxLevelSetTriangles, stop);
         EXPECT_FALSE(surface.ok);
         EXPECT_TRUE(surface.triangles.triangles.empty());
         return surface.reason;
       }},
      {"a cage fitted to a scan",
       [&] {
         SubdivFitOptions options;
         options.stop = stop;
         SubdivFitResult fit;
         fit_subdiv_cage(fit, scan.positions, scan.triangles, options);
         EXPECT_EQ(fit.rounds, 0u);
         return fit.reason;
       }},
      {"a cage's surface fitted",
       [&] {
         SurfaceFitOptions options;
         options.stop = stop;
         const SurfaceFit fit = fit_cage_surface(make_quadball_cage(2, 10.0), options);
         EXPECT_TRUE(fit.patches.empty());
         return fit.refusal;
       }},
      {"a boolean of meshes",
       [&] {
         const MeshBooleanResult cut =
             mesh_boolean(test::block({0, 0, 0}, {4, 4, 4}), {test::block({2, 2, 2}, {6, 6, 6})}, mesh_cut, {}, stop);
         EXPECT_FALSE(cut.ok);
         EXPECT_TRUE(cut.pieces.empty());
         return cut.reason;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run().key, "mesh.stopped");
  }
  // A union joins nothing once asked; unasked, the same blocks unite.
  const std::vector<Solid> blocks{Solid::from_triangles(test::block({0, 0, 0}, {4, 4, 4})),
                                  Solid::from_triangles(test::block({2, 2, 2}, {6, 6, 6}))};
  EXPECT_EQ(solid_union(blocks, stop).status(), SolidStatus::stopped);
  EXPECT_EQ(solid_union(blocks).status(), SolidStatus::ok);
}

}  // namespace
}  // namespace kelvo::mesh
