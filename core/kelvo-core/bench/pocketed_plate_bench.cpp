// A long recipe of real features: a 100 x 100 x 5 mm plate, a plane on its top, then N pockets,
// each its own sketch of a 3 x 3 mm square cut 2 mm deep (3N + 3 records), beside bare Open
// CASCADE making the same plates: the box, then per pocket a polygon, a face, a prism and a
// non-destructive cut, keeping every plate as an undo history keeps its before-images.
//
// Through the commands as the bus runs them: the live build, a feature.edit of the plate's width
// (a rebuild of every record after it), the first undo and redo of that edit, and doc.open of the
// saved file; and what the open document holds in memory. A memory benchmark's time is its
// megabytes, a millisecond to a megabyte (10^6 bytes), so that a pair's ratio is one of memories.
//
// And the live build as a client makes it: the real kelvo-core program, started for each build,
// sent every command over its WebSocket and answering each before the next is sent, with its
// journal and log as it writes them. Its time is the build's wall-clock time; the counter
// core_cpu_us is the processor time the core spent on it, all its threads counted, the figure to
// set beside the bare cuts' own on a loaded machine.
//
// A plate of 200 pockets takes most of a minute each way: those runs are registered only when the
// filter names the size (--benchmark_filter=/200, or any filter holding "200"), so that a run
// without one stays short, and run once whatever the repetitions; scripts/bench-ratios names them.
// Each cut costs as much more as the faces the plate holds, so a plate twice that size would take
// four times as long to show the same growth, past the time the table gives one program.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_pairs.hpp"
#include "in_process_core.hpp"
#include "kernel/solid.hpp"
#include "real_core.hpp"

namespace {

namespace bus = kelvo::bus;
namespace fs = std::filesystem;
using kelvo::json;

constexpr double kPlate = 100.0;
constexpr double kThickness = 5.0;
constexpr double kPitch = 5.0;
constexpr double kSide = 3.0;
constexpr double kDepth = 2.0;
constexpr int kColumns = 20;
constexpr int kLarge = 200;

// The corner of pocket k, nearest the origin.
double pocket_x(int k) { return 1.0 + kPitch * (k % kColumns); }
double pocket_y(int k) { return 1.0 + kPitch * (k / kColumns); }

// What the process has taken from the allocator and not given back, every arena counted.
double bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// What `make` leaves held, made on a thread of its own. The allocator keeps a cache of freed
// blocks per thread that it counts as in use, so what a warm thread's cache serves would go
// unseen, and more so the more the benchmarks before had freed; a thread's cache goes back to the
// allocator when the thread ends.
double bytes_held_by(const std::function<void()>& make) {
  const double before = bytes_in_use();
  std::thread(make).join();
  return bytes_in_use() - before;
}

int pockets_of(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void report_megabytes(benchmark::State& state, double bytes) {
  for (auto _ : state) state.SetIterationTime(bytes * 1e-9);
  state.counters["MB"] = bytes * 1e-6;
  kelvo::bench::declare_size(state, pockets_of(state));
}

// What the recipe makes, for either side to be checked against: the box's six faces and five per
// pocket (four walls and a floor), the box's volume less the pockets'.
std::size_t plate_faces(int pockets) { return 6 + 5 * static_cast<std::size_t>(pockets); }
double plate_volume(int pockets) { return kPlate * kPlate * kThickness - pockets * kSide * kSide * kDepth; }
bool near_plate_volume(double volume, int pockets) {
  return std::abs(volume - plate_volume(pockets)) <= 1e-6 * plate_volume(pockets);
}

// ---- Bare Open CASCADE ------------------------------------------------------------------------

// Every plate from the box to the last cut.
std::vector<TopoDS_Shape> bare_plates(int pockets) {
  std::vector<TopoDS_Shape> plates{BRepPrimAPI_MakeBox(kPlate, kPlate, kThickness).Shape()};
  for (int k = 0; k < pockets; ++k) {
    const double x = pocket_x(k);
    const double y = pocket_y(k);
    BRepBuilderAPI_MakePolygon square(gp_Pnt(x, y, kThickness), gp_Pnt(x + kSide, y, kThickness),
                                      gp_Pnt(x + kSide, y + kSide, kThickness), gp_Pnt(x, y + kSide, kThickness),
                                      Standard_True);
    const TopoDS_Shape tool =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(square.Wire(), Standard_True).Face(), gp_Vec(0, 0, -kDepth))
            .Shape();
    BRepAlgoAPI_Cut cut;
    TopTools_ListOfShape arguments;
    TopTools_ListOfShape tools;
    arguments.Append(plates.back());
    tools.Append(tool);
    cut.SetArguments(arguments);
    cut.SetTools(tools);
    cut.SetNonDestructive(Standard_True);
    cut.Build();
    if (!cut.IsDone()) throw std::runtime_error("a bare cut failed");
    plates.push_back(cut.Shape());
  }
  return plates;
}

// ---- Through the commands ---------------------------------------------------------------------

json plate_arguments(double width) {
  return {{"width", width}, {"depth", kPlate}, {"height", kThickness}};
}

// The plate's records after doc.new, each sent through `run`, which answers the command's result.
template <typename Run>
void build_pocketed_plate(Run&& run, int pockets) {
  run("body.box", plate_arguments(kPlate));
  run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", kThickness}});
  for (int k = 0; k < pockets; ++k) {
    const std::string sketch = run("sketch.new", {{"constructionPlane", "pl:1"}})["sketchId"];
    const double x = pocket_x(k);
    const double y = pocket_y(k);
    run("sketch.draw", {{"sketchId", sketch},
                        {"curves", {{{"type", "rectangle"},
                                     {"start", {{"x", x}, {"y", y}}},
                                     {"end", {{"x", x + kSide}, {"y", y + kSide}}}}}}});
    run("feature.extrude", {{"profiles", {"pr:" + sketch.substr(3) + ".0"}},
                            {"operation", "cut"},
                            {"extent", {{"end", {{"type", "distance"}, {"distance", -kDepth}}}}}});
  }
}

struct PocketedPlate : kelvo::bench::InProcessCore {
  void build(int pockets) {
    run("doc.new", json::object());
    build_pocketed_plate([this](const std::string& name, json args) { return run(name, std::move(args)).result; },
                         pockets);
  }

  const kelvo::kernel::Solid& plate() const {
    return *session.documents.front().document->bodies().front().shape;
  }
};

// One plate per size, built once through the commands and shared by the benchmarks that edit,
// undo and save it, with the bare plates beside it and what each held when it was made.
struct Built {
  explicit Built(int pockets) {
    bare_bytes = bytes_held_by([&] { bare = bare_plates(pockets); });
    plate = std::make_unique<PocketedPlate>();
    document_bytes = bytes_held_by([&] { plate->build(pockets); });
    check_same_plate(pockets);
    file = fs::temp_directory_path() / ("kelvo-bench-pockets-" + std::to_string(pockets) + ".kelvo");
    plate->run("doc.save", {{"path", file.string()}});
  }

  // Both sides make the recipe's plate, or the pairs compare different work.
  void check_same_plate(int pockets) const {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(bare.back(), TopAbs_FACE, faces);
    GProp_GProps volume;
    BRepGProp::VolumeProperties(bare.back(), volume);
    const kelvo::kernel::Solid& ours = plate->plate();
    const double our_volume = ours.measure(kelvo::kernel::measure_kind_of(kelvo::kernel::Solidity::solid));
    if (static_cast<std::size_t>(faces.Extent()) != plate_faces(pockets) || !near_plate_volume(volume.Mass(), pockets)) {
      throw std::runtime_error("bare Open CASCADE did not make the recipe's plate");
    }
    if (ours.shape.face_count() != plate_faces(pockets) || !near_plate_volume(our_volume, pockets)) {
      throw std::runtime_error("the commands did not make the recipe's plate");
    }
  }

  std::vector<TopoDS_Shape> bare;
  double bare_bytes = 0.0;
  std::unique_ptr<PocketedPlate> plate;
  double document_bytes = 0.0;
  fs::path file;
  double width = kPlate;
  bool edited = false;  // the last step is an edit no undo has crossed yet
};

Built& built(int pockets) {
  static std::map<int, std::unique_ptr<Built>> plates;
  std::unique_ptr<Built>& found = plates[pockets];
  if (!found) found = std::make_unique<Built>(pockets);
  return *found;
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->Arg(25)->Arg(100)->Complexity();
}
// Once however many repetitions the run asks: each takes minutes, and what it shows is the growth
// from the smaller sizes and its ratio, not its spread.
void large(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->Arg(kLarge)->Iterations(1)->Repetitions(1);
}

void BM_BarePocketedPlate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_plates(pockets_of(state)));
  kelvo::bench::declare_size(state, pockets_of(state));
}

// A fresh core each build, started and stopped off the clock.
void BM_PocketedPlateThroughTheCore(benchmark::State& state) {
  const int pockets = pockets_of(state);
  double processor = 0.0;
  for (auto _ : state) {
    kelvo::bench::RealCore core;
    core.ask("doc.new");
    const double spent_before = core.processor_seconds();
    const auto started = std::chrono::steady_clock::now();
    build_pocketed_plate([&core](const std::string& name, json args) { return core.ask(name, std::move(args)); },
                         pockets);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    processor += core.processor_seconds() - spent_before;
    const json weighed = core.ask("query.mass_properties", {{"entities", {"bd:1"}}});
    const double volume = weighed["bodies"][0]["volume"].get<double>();
    if (!near_plate_volume(volume, pockets)) state.SkipWithError("the core did not make the recipe's plate");
  }
  state.counters["core_cpu_us"] = benchmark::Counter(processor * 1e6, benchmark::Counter::kAvgIterations);
  kelvo::bench::declare_size(state, pockets);
}

void BM_PocketedPlateBuild(benchmark::State& state) {
  for (auto _ : state) {
    auto plate = std::make_unique<PocketedPlate>();
    plate->build(pockets_of(state));
    state.PauseTiming();
    plate.reset();
    state.ResumeTiming();
  }
  kelvo::bench::declare_size(state, pockets_of(state));
}

void edit_width(Built& plate) {
  plate.width += 1.0;
  plate.plate->run("feature.edit", {{"feature", "ft:1"}, {"arguments", plate_arguments(plate.width)}});
  plate.edited = true;
}

// Each edit gives the plate a width it never had, so every record after the box runs again.
void BM_PocketedPlateEdit(benchmark::State& state) {
  Built& plate = built(pockets_of(state));
  for (auto _ : state) edit_width(plate);
  kelvo::bench::declare_size(state, pockets_of(state));
}

// Undo and redo of an edit, from the first after it (counter first_ms): the edit is made off the
// clock, unless the edit benchmark left one no undo has crossed yet.
void BM_PocketedPlateUndoRedo(benchmark::State& state) {
  Built& plate = built(pockets_of(state));
  if (!plate.edited) edit_width(plate);
  std::optional<double> first;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    plate.plate->run("doc.undo", json::object());
    plate.plate->run("doc.redo", json::object());
    if (!first) first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  plate.edited = false;
  state.counters["first_ms"] = first.value_or(0.0);
  kelvo::bench::declare_size(state, pockets_of(state));
}

void BM_PocketedPlateOpen(benchmark::State& state) {
  const fs::path file = built(pockets_of(state)).file;
  for (auto _ : state) {
    state.PauseTiming();
    auto plate = std::make_unique<PocketedPlate>();
    state.ResumeTiming();
    plate->run("doc.open", {{"path", file.string()}});
    state.PauseTiming();
    plate.reset();
    state.ResumeTiming();
  }
  kelvo::bench::declare_size(state, pockets_of(state));
}

void BM_PocketedPlateMemory(benchmark::State& state) {
  report_megabytes(state, built(pockets_of(state)).document_bytes);
}

void BM_BarePocketedPlateMemory(benchmark::State& state) {
  report_megabytes(state, built(pockets_of(state)).bare_bytes);
}

// Registered in main, once the filter is known.
void register_benchmarks(bool large_sizes) {
  const auto both = [large_sizes](const char* name, void (*run)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, run)->Apply(sizes);
    if (large_sizes) benchmark::RegisterBenchmark(name, run)->Apply(large);
  };
  both("BM_BarePocketedPlate", BM_BarePocketedPlate);
  both("BM_PocketedPlateBuild", BM_PocketedPlateBuild);
  for (const bool large_size : {false, true}) {
    if (large_size && !large_sizes) continue;
    benchmark::RegisterBenchmark("BM_PocketedPlateThroughTheCore", BM_PocketedPlateThroughTheCore)
        ->Apply(large_size ? large : sizes)
        ->UseManualTime()
        ->Iterations(1);
  }
  both("BM_PocketedPlateEdit", BM_PocketedPlateEdit);
  both("BM_PocketedPlateUndoRedo", BM_PocketedPlateUndoRedo);
  both("BM_PocketedPlateOpen", BM_PocketedPlateOpen);
  using Run = void (*)(benchmark::State&);
  for (const auto& [name, run] : {std::pair<const char*, Run>{"BM_PocketedPlateMemory", BM_PocketedPlateMemory},
                                  std::pair<const char*, Run>{"BM_BarePocketedPlateMemory", BM_BarePocketedPlateMemory}}) {
    benchmark::RegisterBenchmark(name, run)->Apply(sizes)->UseManualTime()->Iterations(1);
    if (large_sizes) benchmark::RegisterBenchmark(name, run)->Apply(large)->UseManualTime();
  }
}
KELVO_BENCH_ALSO("/200");
KELVO_BENCH_PAIR("BM_PocketedPlateBuild", "BM_BarePocketedPlate", "part");
KELVO_BENCH_PAIR("BM_PocketedPlateThroughTheCore", "BM_BarePocketedPlate", "part wall");
KELVO_BENCH_PAIR("BM_PocketedPlateThroughTheCore.core_cpu_us", "BM_BarePocketedPlate", "part");
KELVO_BENCH_PAIR("BM_PocketedPlateEdit", "BM_BarePocketedPlate", "part");
KELVO_BENCH_PAIR("BM_PocketedPlateUndoRedo", "BM_BarePocketedPlate", "part");
KELVO_BENCH_PAIR("BM_PocketedPlateOpen", "BM_BarePocketedPlate", "part");
KELVO_BENCH_PAIR("BM_PocketedPlateMemory", "BM_BarePocketedPlateMemory", "part wall");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_benchmarks(benchmark::GetBenchmarkFilter().find(std::to_string(kLarge)) != std::string::npos);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
