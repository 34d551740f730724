// The kernel's combine against the bare Open CASCADE boolean it wraps, on a plate and 1, 10 or 100
// cylinders through it, or as many blocks standing in it from its bottom face, whose bottoms the
// merge joins into the plate's: what running, simplifying, wrapping and tracing the result adds to
// the boolean.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <map>
#include <memory>
#include <utility>

#include "bench_pairs.hpp"
#include "kernel/combine.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace {

namespace kernel = kelvo::kernel;

// A 100 x 100 x 2 plate, and `count` cylinders of radius 2 on a 10 mm grid standing through it, or
// (`blocks`) as many 4 x 4 x 3 blocks standing on the plate's bottom plane.
struct PlateAndPins {
  kernel::Solid plate;
  kernel::Solid pins;
};

const PlateAndPins& plate_and_pins(int count, bool blocks) {
  static std::map<std::pair<int, bool>, PlateAndPins> made;
  auto found = made.find({count, blocks});
  if (found != made.end()) return found->second;
  BRep_Builder builder;
  TopoDS_Compound pins;
  builder.MakeCompound(pins);
  for (int i = 0; i < count; ++i) {
    const double x = 5.0 + 10.0 * (i % 10), y = 5.0 + 10.0 * (i / 10);
    if (blocks) {
      builder.Add(pins, BRepPrimAPI_MakeBox(gp_Pnt(x - 2.0, y - 2.0, 0.0), 4.0, 4.0, 3.0).Shape());
    } else {
      builder.Add(pins, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1.0), gp_Dir(0, 0, 1)), 2.0, 4.0).Shape());
    }
  }
  PlateAndPins pair{kernel::wrap_shape(BRepPrimAPI_MakeBox(100.0, 100.0, 2.0).Shape()),
                    kernel::wrap_shape(pins)};
  return made.emplace(std::make_pair(count, blocks), std::move(pair)).first->second;
}

const PlateAndPins& operands_of(const benchmark::State& state) {
  return plate_and_pins(static_cast<int>(state.range(1)), state.range(2) != 0);
}

std::unique_ptr<BRepAlgoAPI_BooleanOperation> bare_boolean(std::int64_t operation) {
  if (operation == kernel::combine_cut) return std::make_unique<BRepAlgoAPI_Cut>();
  return std::make_unique<BRepAlgoAPI_Fuse>();
}

// The bare call with the options the combine sets: operands given before building, copies made
// rather than operand tolerances changed; `bounded`, under the range of a budgeted operation, which
// the algorithm asks whether to stop at each of its steps.
void run_bare(benchmark::State& state, bool simplify, bool bounded = false) {
  const PlateAndPins& operands = operands_of(state);
  for (auto _ : state) {
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> boolean = bare_boolean(state.range(0));
    TopTools_ListOfShape arguments;
    arguments.Append(kernel::occt_shape(operands.plate.shape));
    TopTools_ListOfShape tools;
    tools.Append(kernel::occt_shape(operands.pins.shape));
    boolean->SetArguments(arguments);
    boolean->SetTools(tools);
    boolean->SetNonDestructive(Standard_True);
    if (bounded) {
      kernel::BoundedOperation bound("the boolean");
      boolean->Build(bound.range());
    } else {
      boolean->Build();
    }
    if (!boolean->IsDone()) state.SkipWithError("boolean not done");
    if (simplify) boolean->SimplifyResult(Standard_True, Standard_True, 1e-12);
    benchmark::DoNotOptimize(boolean->Shape());
  }
}

void BM_BareBoolean(benchmark::State& state) { run_bare(state, false); }
void BM_BareBooleanSimplified(benchmark::State& state) { run_bare(state, true); }
void BM_BareBooleanBounded(benchmark::State& state) { run_bare(state, false, true); }

void run_combine(benchmark::State& state, bool with_history) {
  const PlateAndPins& operands = operands_of(state);
  std::size_t faces = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid result =
        kernel::combine(operands.plate, operands.pins, static_cast<std::uint8_t>(state.range(0)), error,
                        with_history ? &history : nullptr);
    if (result.empty()) state.SkipWithError("combine failed");
    faces = result.shape.face_count();
    benchmark::DoNotOptimize(history);
  }
  state.counters["faces"] = static_cast<double>(faces);
}

void BM_Combine(benchmark::State& state) { run_combine(state, false); }
void BM_CombineWithHistory(benchmark::State& state) { run_combine(state, true); }

// {operation (0 fuse, 1 cut), cylinders or blocks, blocks (1) rather than cylinders}
void combine_cases(benchmark::internal::Benchmark* bench) {
  for (std::int64_t operation : {kernel::combine_cut, kernel::combine_fuse}) {
    for (std::int64_t count : {1, 10, 100}) bench->Args({operation, count, 0});
  }
  for (std::int64_t count : {1, 10, 100}) bench->Args({kernel::combine_fuse, count, 1});
  bench->ArgNames({"op", "count", "blocks"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareBoolean)->Apply(combine_cases);
KELVO_BENCH_PAIR("BM_BareBooleanSimplified", "BM_BareBoolean", "part");
KELVO_BENCH_PAIR("BM_BareBooleanBounded", "BM_BareBoolean", "part");
KELVO_BENCH_PAIR("BM_Combine", "BM_BareBoolean", "part");
KELVO_BENCH_PAIR("BM_CombineWithHistory", "BM_BareBoolean", "part");
BENCHMARK(BM_BareBooleanSimplified)->Apply(combine_cases);
BENCHMARK(BM_BareBooleanBounded)->Apply(combine_cases);
BENCHMARK(BM_Combine)->Apply(combine_cases);
BENCHMARK(BM_CombineWithHistory)->Apply(combine_cases);

}  // namespace
