// A long mesh operation whose stop is asked begins no further step and gives no result: one whose
// client has gone gives its worker back. So does one whose command's bounds, lent to its thread,
// are reached: it ends at once in its own words, and a limit never reached changes nothing it makes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "mesh/cage_edit.hpp"
#include "mesh/decimate.hpp"
#include "mesh/lattice.hpp"
#include "mesh/level_set.hpp"
#include "mesh/limit_fit.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_planes.hpp"
#include "mesh/remesh.hpp"
#include "mesh/sculpt.hpp"
#include "mesh/solid.hpp"
#include "mesh/stopping.hpp"
#include "mesh/subdiv_fit.hpp"
#include "mesh/surface_texture.hpp"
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

// The bounds a command's budget keeps, as a test fills them: reached from the `after`-th ask on,
// keeping the first operation asked then, as the kernel's keeps the first stop.
class CountedLimit final : public WorkLimit {
public:
  explicit CountedLimit(int after) : after_(after) {}
  bool reached(std::string_view operation) override {
    if (++asks_ < after_) return false;
    const std::lock_guard lock(mutex_);
    if (first_.empty()) first_ = operation;
    return true;
  }
  int asks() const { return asks_; }
  std::string first() const {
    const std::lock_guard lock(mutex_);
    return first_;
  }

private:
  const int after_;
  std::atomic<int> asks_{0};
  mutable std::mutex mutex_;
  std::string first_;
};

// Lends a limit to this thread for as long as it lives.
struct Lent {
  explicit Lent(WorkLimit& limit) : before(lend_work_limit(&limit)) {}
  ~Lent() { lend_work_limit(before); }
  WorkLimit* before;
};

// Each operation a command's bounds reach stops at the first ask, says so, and names itself; a
// limit lent but never reached leaves what it makes as it was without one, byte for byte.
TEST(BoundedMeshWork, EachOperationStopsAtItsBoundsInItsOwnWordsAndIsUnchangedWithin) {
  const Triangles ball = test::sphere_surface(10, 48, 24);
  const Triangles box = test::cube_surface(20);
  TextureSettings knurl;
  knurl.size = 4;
  knurl.depth = 0.2;
  const StrutGraph ring{{{0, 0, 0}, {6, 0, 0}, {3, 5, 0}}, {{0, 1}, {1, 2}, {2, 0}}};
  const SculptStroke stroke{SculptBrush::smooth, {{-12, 0, 0}, {12, 0, 0}}, 6, 0.5};
  // What each made, as numbers, and whether it says it stopped.
  struct Made {
    bool stopped = false;
    std::vector<double> numbers;
  };
  const auto numbers_of = [](const Triangles& mesh) {
    std::vector<double> numbers = mesh.positions;
    numbers.insert(numbers.end(), mesh.triangles.begin(), mesh.triangles.end());
    return numbers;
  };
  const struct {
    const char* operation;
    std::function<Made()> run;
  } cases[] = {
      {"the remesh",
       [&] {
         RemeshStats stats;
         EXPECT_TRUE(remesh(ball, {.edge_length = 0.8}, stats));
         return Made{stats.stopped, numbers_of(stats.mesh)};
       }},
      {"the remesh",
       [&] {
         const SurfaceTexture textured = texture_surface(box, knurl, 0.5, 5'000'000);
         const bool stopped = textured.status == SurfaceTextureStatus::stopped;
         return Made{stopped, textured.textured ? numbers_of(*textured.textured) : std::vector<double>{}};
       }},
      {"the texture",
       [&] {
         TextureResult result;
         EXPECT_TRUE(apply_texture(ball.positions, ball.triangles, knurl, result));
         return Made{result.stopped, result.positions};
       }},
      {"the decimation",
       [&] {
         DecimateStats stats;
         EXPECT_TRUE(decimate(ball.positions, ball.triangles, 500, stats));
         return Made{stats.stopped, numbers_of(stats.mesh)};
       }},
      {"the stroke",
       [&] {
         SculptStats stats;
         EXPECT_TRUE(sculpt(ball, stroke, stats));
         return Made{stats.stopped, stats.positions};
       }},
      {"the lattice",
       [&] {
         const LatticeResult lattice = strut_lattice(ring, 0.5, 0.5);
         return Made{!lattice.ok && lattice.reason.key == "mesh.stopped", numbers_of(lattice.triangles)};
       }},
      {"the scan's conversion",
       [&] {
         const MeshPlanes fitted = fit_mesh_faces(box.positions, box.triangles, {});
         const bool stopped = fitted.status == MeshPlanesStatus::tangled && fitted.reason.key == "mesh.stopped";
         return Made{stopped, {static_cast<double>(fitted.flat_faces.size())}};
       }},
      {"the check for a skin passing through itself",
       [&] {
         const SelfIntersection checked = self_intersection_of(ball);
         return Made{checked == SelfIntersection::unknown, {static_cast<double>(checked)}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const Made free = c.run();
    ASSERT_FALSE(free.stopped);
    ASSERT_FALSE(free.numbers.empty());
    {
      CountedLimit never(1 << 30);
      const Lent lent(never);
      const Made within = c.run();
      EXPECT_FALSE(within.stopped);
      EXPECT_EQ(within.numbers, free.numbers);
      EXPECT_GT(never.asks(), 0);
    }
    CountedLimit reached(1);
    const Lent lent(reached);
    EXPECT_TRUE(c.run().stopped);
    EXPECT_EQ(reached.first(), c.operation);
  }
}

// Work asks its bounds all along, not only where it starts: the count between two asks at most
// doubles, so work of millions of units asks at least twenty times however fast the machine, and a
// remesh whose bounds are reached only at its twentieth ask stops there. A share of the work run
// on another thread asks the same limit.
TEST(BoundedMeshWork, AsksItsBoundsAllAlongAndFromTheThreadsItStarts) {
  const Triangles ball = test::sphere_surface(10, 48, 24);
  CountedLimit late(20);
  {
    const Lent lent(late);
    RemeshStats stats;
    ASSERT_TRUE(remesh(ball, {.edge_length = 0.4}, stats));
    EXPECT_TRUE(stats.stopped);
    EXPECT_TRUE(stats.mesh.triangles.empty());
  }
  EXPECT_GE(late.asks(), 20);

  CountedLimit never(1 << 30);
  const Lent lent(never);
  const WorkGauge gauge("the union of the meshes");
  int asked = 0;
  std::thread([&, share = gauge.share()]() mutable {
    EXPECT_FALSE(share.ask());
    asked = never.asks();
  }).join();
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace kelvo::mesh
