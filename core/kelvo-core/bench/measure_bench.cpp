// The kernel's primitives, measures, distances and motions against the bare Open CASCADE calls they
// wrap: what checking, wrapping (canonical order, box) and the result checks add.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <GProp_PrincipalProps.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/distance.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/motion.hpp"
#include "kernel/primitives.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

// Range 0: a 10 x 20 x 30 box; range 1: a 40 x 40 x 2 plate drilled with 16 holes.
const kernel::Solid& measured_body(std::int64_t which) {
  // Both bodies are built on the first call, whichever one is asked for, and live to the end of
  // the program. The benchmarks fetch their body before the timed loop, which keeps this
  // construction out of the figures and their references valid.
  static const kernel::Solid box =
      kernel::wrap_shape(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape());
  static const kernel::Solid plate =
      kernel::wrap_shape(kelvo::bench::drilled_plate_shape(40.0, 40.0, 2.0, {.count = 16, .per_row = 4}));
  return which == 0 ? box : plate;
}

// Runs a benchmark once per body: the argument comes back as state.range(0), which picks the body,
// and shows in the report as plate:0 or plate:1.
void body_cases(benchmark::internal::Benchmark* bench) { bench->Arg(0)->Arg(1)->ArgName("plate"); }

void BM_BareMakeBox(benchmark::State& state) {
  for (auto _ : state) {
    // The constructor only sets the box up and Shape() builds it, so both belong inside the loop.
    benchmark::DoNotOptimize(BRepPrimAPI_MakeBox(gp_Pnt(1, 2, 3), 10.0, 20.0, 30.0).Shape());
  }
}
BENCHMARK(BM_BareMakeBox);
// The names are plain strings that the compiler does not check against the functions, so renaming
// a benchmark means changing its pairs too.
KELVO_BENCH_PAIR("BM_MakeBox", "BM_BareMakeBox", "part");

void BM_MakeBox(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh error each round, so no call meets what an earlier one left; making it counts in the
    // time.
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::make_box({1, 2, 3}, 10.0, 20.0, 30.0, error));
  }
}
BENCHMARK(BM_MakeBox);

void BM_BareMakeCylinder(benchmark::State& state) {
  for (auto _ : state) {
    // The frame is made on the clock, as the wrapped call is likewise handed just a point and two
    // sizes each round.
    const gp_Ax2 frame(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1));
    benchmark::DoNotOptimize(BRepPrimAPI_MakeCylinder(frame, 5.0, 10.0).Shape());
  }
}
BENCHMARK(BM_BareMakeCylinder);
KELVO_BENCH_PAIR("BM_MakeCylinder", "BM_BareMakeCylinder", "part");

void BM_MakeCylinder(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::make_cylinder({1, 2, 3}, 5.0, 10.0, error));
  }
}
BENCHMARK(BM_MakeCylinder);

// The library's default volume integration, the cheapest way to a volume.
void BM_BareVolumeProperties(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(measured_body(state.range(0)).shape);
  for (auto _ : state) {
    // VolumeProperties adds to what the object already holds, so it has to be new each round: a
    // reused one would read 6,000 for the box after one round and 12,000 after two.
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    benchmark::DoNotOptimize(properties.Mass());
  }
}
BENCHMARK(BM_BareVolumeProperties)->Apply(body_cases);
KELVO_BENCH_PAIR("BM_MassProperties", "BM_BareVolumeProperties", "part");

// The two integrations at relative precision 1e-7 that the mass properties ask for, and with
// `principal` the principal axes the inertia properties read besides.
void bare_integrations_at_precision(benchmark::State& state, bool principal) {
  const TopoDS_Shape& shape = kernel::occt_shape(measured_body(state.range(0)).shape);
  for (auto _ : state) {
    GProp_GProps volume;
    BRepGProp::VolumeProperties(shape, volume, 1e-7);
    GProp_GProps surface;
    BRepGProp::SurfaceProperties(shape, surface, 1e-7);
    benchmark::DoNotOptimize(volume.CentreOfMass());
    // The principal axes come from diagonalising the inertia matrix, work that the plain mass
    // properties are not compared with.
    if (principal) {
      benchmark::DoNotOptimize(volume.MatrixOfInertia());
      benchmark::DoNotOptimize(volume.PrincipalProperties());
    }
    // The mass of a surface integration is the area: 2 x (200 + 300 + 600) = 2,200 for the box.
    benchmark::DoNotOptimize(surface.Mass());
  }
}

// BENCHMARK takes a function of the state alone, so this and BM_BareInertiaAtPrecision each fix
// the flag for the shared body.
void BM_BareVolumeAndSurfaceAtPrecision(benchmark::State& state) { bare_integrations_at_precision(state, false); }
BENCHMARK(BM_BareVolumeAndSurfaceAtPrecision)->Apply(body_cases);
KELVO_BENCH_PAIR("BM_MassProperties", "BM_BareVolumeAndSurfaceAtPrecision", "part");

void BM_MassProperties(benchmark::State& state) {
  const kernel::Solid& body = measured_body(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::mass_properties(body.shape, error));
  }
}
BENCHMARK(BM_MassProperties)->Apply(body_cases);

void BM_BareInertiaAtPrecision(benchmark::State& state) { bare_integrations_at_precision(state, true); }
BENCHMARK(BM_BareInertiaAtPrecision)->Apply(body_cases);
KELVO_BENCH_PAIR("BM_InertiaProperties", "BM_BareInertiaAtPrecision", "part");

void BM_InertiaProperties(benchmark::State& state) {
  const kernel::Solid& body = measured_body(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::inertia_properties(body.shape, error));
  }
}
BENCHMARK(BM_InertiaProperties)->Apply(body_cases);

// The body and a copy of it standing 5 mm above it.
const kernel::Solid& lifted_copy(std::int64_t which) {
  const auto lifted = [](std::int64_t body, double height) {
    gp_Trsf lift;
    lift.SetTranslation(gp_Vec(0, 0, height));
    const TopoDS_Shape& shape = kernel::occt_shape(measured_body(body).shape);
    // Standard_True copies the geometry as well. Without it a plain translation would only put a
    // new location on the original's own faces, and the two operands would share their surfaces.
    return kernel::wrap_shape(BRepBuilderAPI_Transform(shape, lift, Standard_True).Shape());
  };
  // The lift is the body's height plus the gap: 30 + 5 = 35 for the box and 2 + 5 = 7 for the
  // plate. The argument indexes the array directly, so it must be 0 or 1, while measured_body
  // takes anything but 0 as the plate.
  static const kernel::Solid copies[2] = {lifted(0, 35.0), lifted(1, 7.0)};
  return copies[which];
}

void BM_BareDistShapeShape(benchmark::State& state) {
  const TopoDS_Shape& first = kernel::occt_shape(measured_body(state.range(0)).shape);
  const TopoDS_Shape& second = kernel::occt_shape(lifted_copy(state.range(0)).shape);
  for (auto _ : state) {
    // The constructor does the whole measurement and Value() just reads the result, so a new
    // object is needed each round. The distance is 5 for either body.
    BRepExtrema_DistShapeShape measure(first, second, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    benchmark::DoNotOptimize(measure.Value());
  }
}
BENCHMARK(BM_BareDistShapeShape)->Apply(body_cases)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_MinimumDistance", "BM_BareDistShapeShape", "part");

void BM_MinimumDistance(benchmark::State& state) {
  const kernel::Solid& first = measured_body(state.range(0));
  const kernel::Solid& second = lifted_copy(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::minimum_distance(first, {}, second, {}, error));
  }
}
BENCHMARK(BM_MinimumDistance)->Apply(body_cases)->Unit(benchmark::kMicrosecond);

const kelvo::kernel::PlaneFrame kBenchWorld{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// A quarter turn about z and a shift: the point (10, 0, 0) lands on (100, 10, 5). BM_BareTransform
// spells out the same move by hand, so change the two together.
const kelvo::kernel::PlaneFrame kBenchTarget{{100, 0, 5}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};

void BM_BareTransform(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(measured_body(state.range(0)).shape);
  gp_Trsf displacement;
  // Carries the default world frame onto the target. gp_Ax3 takes the origin, then z, then x, and
  // derives y as z cross x = (-1, 0, 0), which matches kBenchTarget. It is worked out once, off
  // the clock, while place is given the two frames every round.
  displacement.SetDisplacement(gp_Ax3(),
                               gp_Ax3(gp_Pnt(100, 0, 5), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0)));
  for (auto _ : state) {
    // The geometry is copied here too; otherwise a rigid move would merely relocate the shape and
    // cost next to nothing.
    benchmark::DoNotOptimize(BRepBuilderAPI_Transform(shape, displacement, Standard_True).Shape());
  }
}
BENCHMARK(BM_BareTransform)->Apply(body_cases)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_Place", "BM_BareTransform", "part");

// The source's size is cached after the first run; each copy is measured once and wrapped.
void BM_Place(benchmark::State& state) {
  const kernel::Solid& body = measured_body(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::place(body, kBenchWorld, kBenchTarget, error));
  }
}
BENCHMARK(BM_Place)->Apply(body_cases)->Unit(benchmark::kMicrosecond);

}  // namespace
