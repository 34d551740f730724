// query.mass_properties through the in-process command path (argument defaults, the schema check,
// the frame and the entries, every body's report and the rollup) beside the bare volume integration
// Open CASCADE does for it, at the report's precision: a plate drilled with 16 holes, then 50 such
// plates weighed at once.
#include <benchmark/benchmark.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <GProp_PrincipalProps.hxx>

#include <vector>

#include "bare_kernel_work.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "drilled_plate.hpp"
#include "kernel/kernel.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::bench::CommandPath;

// The relative precision the mass report integrates at.
constexpr double kPrecision = 1e-7;

const kernel::Solid& sixteen_hole_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(4, 4));
  return plate;
}

std::vector<const kernel::Solid*> plates(std::int64_t count) {
  return std::vector<const kernel::Solid*>(static_cast<std::size_t>(count), &sixteen_hole_plate());
}

void BM_BareVolumeProperties(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(sixteen_hole_plate().shape);
  for (auto _ : state) {
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      GProp_GProps volume;
      BRepGProp::VolumeProperties(shape, volume, kPrecision, Standard_False, Standard_False);
      benchmark::DoNotOptimize(volume.MatrixOfInertia());
    }
  }
}

// What the report needs of the library besides the volume: the surface area.
void BM_BareVolumeAndSurfaceProperties(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(sixteen_hole_plate().shape);
  for (auto _ : state) {
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      const kelvo::bench::BareIntegrals integrals = kelvo::bench::bare_volume_and_surface(shape, kPrecision);
      benchmark::DoNotOptimize(integrals.volume.PrincipalProperties());
      benchmark::DoNotOptimize(integrals.surface.Mass());
    }
  }
}

void BM_MassPropertiesCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, plates(state.range(0)), "query.mass_properties", {{"density", 2.7}});
}

}  // namespace

BENCHMARK(BM_BareVolumeProperties)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_MassPropertiesCommand", "BM_BareVolumeProperties", "part");
BENCHMARK(BM_BareVolumeAndSurfaceProperties)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_MassPropertiesCommand", "BM_BareVolumeAndSurfaceProperties", "part");
BENCHMARK(BM_MassPropertiesCommand)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
