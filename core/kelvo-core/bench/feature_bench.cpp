// The features' shared measures against the bare calls they stand on: how far a "through_all" end
// travels on bodies not measured yet beside Open CASCADE measuring the same boxes, and on bodies
// whose boxes are kept; and the six-decimal message number beside the plain one.
#include <benchmark/benchmark.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_pairs.hpp"
#include "document/body.hpp"
#include "feature/body_extents.hpp"
#include "feature/message_words.hpp"
#include "kelvo/messages.hpp"
#include "kernel/primitives.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
using kelvo::PlaneFrame;

const PlaneFrame kBenchPlane{{0, 0, 0}, {0.8, 0, -0.6}, {0, 1, 0}, {0.6, 0, 0.8}};

// `count` boxes in a row, each an exact body.
std::vector<doc::Body> bench_bodies(std::int64_t count) {
  std::vector<doc::Body> bodies(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    kernel::KernelError error;
    bodies[static_cast<std::size_t>(i)].set_brep(std::make_shared<const kernel::Solid>(
        kernel::make_box({12.0 * static_cast<double>(i), 0, 0}, 10, 20, 30 + static_cast<double>(i), error)));
  }
  return bodies;
}

std::vector<const doc::Body*> pointers_to(const std::vector<doc::Body>& bodies) {
  std::vector<const doc::Body*> pointers;
  for (const doc::Body& body : bodies) pointers.push_back(&body);
  return pointers;
}

// Fresh bodies every round, made and let go untimed: a shape keeps its box once measured.
template <typename Measure>
void on_fresh_bodies(benchmark::State& state, Measure measure) {
  std::vector<doc::Body> bodies;
  for (auto _ : state) {
    state.PauseTiming();
    bodies = bench_bodies(state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(measure(bodies));
  }
}

void BM_ThroughAllDistance(benchmark::State& state) {
  on_fresh_bodies(state, [](const std::vector<doc::Body>& bodies) {
    return kelvo::feature::through_all_distance(pointers_to(bodies), kBenchPlane, 1.0);
  });
}
BENCHMARK(BM_ThroughAllDistance)->Arg(1)->Arg(16);

// The same bodies every time: each box is read where the first measure kept it.
void BM_ThroughAllDistanceKept(benchmark::State& state) {
  const std::vector<doc::Body> bodies = bench_bodies(state.range(0));
  const std::vector<const doc::Body*> pointers = pointers_to(bodies);
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::feature::through_all_distance(pointers, kBenchPlane, 1.0));
}
BENCHMARK(BM_ThroughAllDistanceKept)->Arg(1)->Arg(16);
KELVO_BENCH_PAIR("BM_ThroughAllDistanceKept", "BM_ThroughAllDistance", "part");

// The same answer straight from Open CASCADE: measure each box, then the same sum.
void BM_BareBoxesThroughAll(benchmark::State& state) {
  on_fresh_bodies(state, [](const std::vector<doc::Body>& bodies) {
    const kelvo::Vec3& n = kBenchPlane.normal;
    double farthest = -HUGE_VAL;
    for (const doc::Body& body : bodies) {
      Bnd_Box box;
      BRepBndLib::AddOptimal(body.brep_solid().shape.impl()->shape, box, Standard_False, Standard_False);
      box.SetGap(0.0);
      double x0, y0, z0, x1, y1, z1;
      box.Get(x0, y0, z0, x1, y1, z1);
      const double f = ((x0 + x1) * n.x + (y0 + y1) * n.y + (z0 + z1) * n.z) / 2.0 +
                       (std::fabs(n.x) * (x1 - x0) + std::fabs(n.y) * (y1 - y0) + std::fabs(n.z) * (z1 - z0)) / 2.0;
      farthest = std::max(farthest, f);
    }
    const double ahead = std::max(0.0, farthest);
    return ahead + std::max(0.001 * ahead, 0.01);
  });
}
BENCHMARK(BM_BareBoxesThroughAll)->Arg(1)->Arg(16);
KELVO_BENCH_PAIR("BM_ThroughAllDistance", "BM_BareBoxesThroughAll", "same");

void BM_FormatNumber6dp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::feature::format_number_6dp(1.3180194846605362));
}
BENCHMARK(BM_FormatNumber6dp);

void BM_FormatNumberPlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::format_number(1.3180194846605362));
}
BENCHMARK(BM_FormatNumberPlain);
KELVO_BENCH_PAIR("BM_FormatNumber6dp", "BM_FormatNumberPlain", "part");

}  // namespace
