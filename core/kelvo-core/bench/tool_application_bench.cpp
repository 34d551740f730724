// A feature's tool joined to, and cut from, a drilled plate through the whole application (the
// boolean with history, which also tells whether the tool met the body, split check, naming, one
// undo step), beside the kernel's combine and the bare Open CASCADE boolean it wraps.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>

#include <memory>

#include "bench_pairs.hpp"
#include "kernel/combine.hpp"
#include "kernel/primitives.hpp"
#include "modelling/tool_application.hpp"
#include "part_document.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;

// A 120 x 80 x 10 plate with a 4 x 3 grid of 6 mm holes: a part with a few dozen faces.
const kernel::Solid& drilled_plate() {
  static const kernel::Solid plate = [] {
    kernel::KernelError error;
    kernel::Solid made = kernel::make_box({0, 0, 0}, 120, 80, 10, error);
    for (int i = 0; i < 12; ++i) {
      const kernel::Solid hole = kernel::make_cylinder({15.0 + 30.0 * (i % 4), 15.0 + 25.0 * (i / 4), -1}, 3, 12, error);
      made = kernel::combine_without_history(made, hole, kernel::combine_cut, error);
    }
    return made;
  }();
  return plate;
}

// A boss standing on the plate, or a pocket sunk into it between the holes.
kernel::Solid bench_tool(std::uint8_t operation) {
  kernel::KernelError error;
  if (operation == kernel::combine_fuse) return kernel::make_box({40, 30, 10}, 30, 20, 15, error);
  return kernel::make_box({35, 22, 5}, 40, 36, 6, error);
}

void BM_ApplyExtrudeOperation(benchmark::State& state) {
  const auto operation = static_cast<std::uint8_t>(state.range(0));
  const auto others = static_cast<int>(state.range(1));
  bus::ToolApplication application;
  application.operation = operation == kernel::combine_fuse ? bus::BodyOperation::join : bus::BodyOperation::cut;
  application.tool = bench_tool(operation);
  application.shape_word = "extrude";
  for (auto _ : state) {
    state.PauseTiming();
    auto plate = std::make_unique<bus::test::PartDocument>();
    plate->add("Plate", drilled_plate());
    // Bodies the tool does not reach, beside the plate: every one is a candidate.
    for (int i = 0; i < others; ++i) {
      kernel::KernelError error;
      plate->add("", kernel::make_box({200.0 + 30.0 * i, 0, 0}, 20, 20, 20, error));
    }
    application.candidates = plate->every_body();
    bus::Context context = plate->context();
    state.ResumeTiming();
    const bus::Outcome outcome = bus::apply_extrude_operation(context, plate->document(), application);
    if (!outcome.ok) state.SkipWithError("the application refused");
    state.PauseTiming();
    plate.reset();
    state.ResumeTiming();
  }
}

void BM_KernelCombine(benchmark::State& state) {
  const auto operation = static_cast<std::uint8_t>(state.range(0));
  const kernel::Solid tool = bench_tool(operation);
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    benchmark::DoNotOptimize(kernel::combine(drilled_plate(), tool, operation, error, &history));
  }
}

void BM_BareBoolean(benchmark::State& state) {
  const auto operation = static_cast<std::uint8_t>(state.range(0));
  const kernel::Solid tool = bench_tool(operation);
  for (auto _ : state) {
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> boolean;
    if (operation == kernel::combine_cut) {
      boolean = std::make_unique<BRepAlgoAPI_Cut>();
    } else {
      boolean = std::make_unique<BRepAlgoAPI_Fuse>();
    }
    TopTools_ListOfShape arguments;
    arguments.Append(kernel::occt_shape(drilled_plate().shape));
    TopTools_ListOfShape tools;
    tools.Append(kernel::occt_shape(tool.shape));
    boolean->SetArguments(arguments);
    boolean->SetTools(tools);
    boolean->SetNonDestructive(Standard_True);
    boolean->Build();
    if (!boolean->IsDone()) state.SkipWithError("boolean not done");
    benchmark::DoNotOptimize(boolean->Shape());
  }
}

// 0 join, 1 cut; with 0 or 30 other bodies in the document.
BENCHMARK(BM_ApplyExtrudeOperation)->Args({0, 0})->Args({1, 0})->Args({0, 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelCombine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ApplyExtrudeOperation", "BM_KernelCombine", "part");
BENCHMARK(BM_BareBoolean)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_KernelCombine", "BM_BareBoolean", "part");

}  // namespace
