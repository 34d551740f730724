// query.mounting_features and query.recognize_features on a plate drilled with 256 holes on a
// 16 x 16 grid, beside the bare face walk under them (every face visited and its surface type
// read), the detector alone, and its pattern search alone (every pair of holes compared).
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "analysis/feature_recognition.hpp"
#include "analysis/mounting_features.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "drilled_plate.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace analysis = kelvo::analysis;
namespace kernel = kelvo::kernel;
using kelvo::json;

// The plate is built on the first call and kept for the process, so the benchmarks here read one
// shape and their times can be set against each other.
const kernel::Solid& plate_256() {
  // The grid is centred: 256 holes at 16 per row make 16 rows, and the last hole of a row sits at
  // 7.5 + 15 * 10 = 157.5, which leaves the same 7.5 to the edge at 165.
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(
      165.0, 165.0, 5.0, {.count = 256, .per_row = 16, .pitch = 10.0, .radius = 1.7, .first_x = 7.5, .first_y = 7.5}));
  return plate;
}

// Collected once and shared, so the benchmarks that time the detector don't pay for reading the
// faces again.
const analysis::MountingFaces& plate_faces() {
  static const analysis::MountingFaces faces = [] {
    analysis::MountingFaces collected;
    kernel::KernelError error;
    analysis::collect_mounting_faces(plate_256(), collected, error);
    return collected;
  }();
  return faces;
}

void BM_BareFaceWalk(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(plate_256().shape);
  for (auto _ : state) {
    // One counter per surface type. GeomAbs_OtherSurface is the last value of the enumeration, so
    // adding one gives a slot to each value GetType can return.
    int kinds[GeomAbs_OtherSurface + 1] = {};
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      ++kinds[BRepAdaptor_Surface(TopoDS::Face(faces.Current())).GetType()];
    }
    benchmark::DoNotOptimize(kinds);
  }
}
// UseRealTime measures by the wall clock instead of the main thread's CPU time. Two benchmarks
// that are paired need the same setting, or their times don't compare.
BENCHMARK(BM_BareFaceWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
// The pair names benchmarks by their registered names as plain strings, so renaming a function
// means changing the strings too; the compiler won't notice a mismatch. In the "part" pairs here
// the second benchmark is work contained in the first.
KELVO_BENCH_PAIR("BM_CollectMountingFaces", "BM_BareFaceWalk", "part");

void BM_CollectMountingFaces(benchmark::State& state) {
  for (auto _ : state) {
    // The outputs are new in each round, so no round starts from lists the last one filled.
    analysis::MountingFaces faces;
    kernel::KernelError error;
    benchmark::DoNotOptimize(analysis::collect_mounting_faces(plate_256(), faces, error));
  }
}
BENCHMARK(BM_CollectMountingFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_DetectMountingFeatures", "BM_CollectMountingFaces", "part");

// The two kernel reads the collection is made of: the whole-cylinder scan and one face read per face.
void BM_KernelCylinderScan(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kernel::find_cylindrical_faces(plate_256().shape));
}
BENCHMARK(BM_KernelCylinderScan)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_CollectMountingFaces", "BM_KernelCylinderScan", "part");

void BM_KernelFaceReads(benchmark::State& state) {
  // The shape is fetched before the loop, which leaves only the reads by index, from 0 to
  // face_count() - 1, in the timing.
  const kernel::Shape& shape = plate_256().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    for (std::uint64_t face = 0; face < shape.face_count(); ++face) benchmark::DoNotOptimize(kernel::face_at(shape, face, error));
  }
}
BENCHMARK(BM_KernelFaceReads)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_CollectMountingFaces", "BM_KernelFaceReads", "part");

// And what the recogniser reads beside them.
void BM_KernelFaceKindsAndEdgeRelations(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kernel::face_kinds(plate_256().shape));
    benchmark::DoNotOptimize(kernel::edge_relations(plate_256().shape));
  }
}
BENCHMARK(BM_KernelFaceKindsAndEdgeRelations)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_CollectFeatureLists", "BM_KernelFaceKindsAndEdgeRelations", "part");

void BM_DetectMountingFeatures(benchmark::State& state) {
  const analysis::MountingFaces& faces = plate_faces();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::detect_mounting_features(faces.cylinders, faces.flats, 0.01));
}
BENCHMARK(BM_DetectMountingFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();
// The command's benchmark is declared further down, which is fine because the pair holds only its
// name.
KELVO_BENCH_PAIR("BM_MountingFeaturesCommand", "BM_DetectMountingFeatures", "part");

// Without flats there are no contacts to find: what is left is the grouping of every pair of holes
// and the line, grid and circle fits.
void BM_HolePatternSearch(benchmark::State& state) {
  const analysis::MountingFaces& faces = plate_faces();
  // The 0.01 is the same as in BM_DetectMountingFeatures, so the difference between the two is
  // what the flats add. With 256 holes there are 256 * 255 / 2 = 32640 pairs to compare.
  for (auto _ : state) benchmark::DoNotOptimize(analysis::detect_mounting_features(faces.cylinders, {}, 0.01));
}
BENCHMARK(BM_HolePatternSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_DetectMountingFeatures", "BM_HolePatternSearch", "part");

// Times only the gathering of the faces, edges and mounting lists; BM_RecognizeFeatures times what
// is then made of them.
void BM_CollectFeatureLists(benchmark::State& state) {
  for (auto _ : state) {
    analysis::FeatureLists lists;
    kernel::KernelError error;
    benchmark::DoNotOptimize(analysis::collect_feature_lists(plate_256(), lists, error));
  }
}
BENCHMARK(BM_CollectFeatureLists)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_RecognizeFeatures", "BM_CollectFeatureLists", "part");

void BM_RecognizeFeatures(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count. The
  // static keeps the lists from being collected again on each call.
  static const analysis::FeatureLists lists = [] {
    analysis::FeatureLists collected;
    kernel::KernelError error;
    analysis::collect_feature_lists(plate_256(), collected, error);
    return collected;
  }();
  for (auto _ : state) {
    benchmark::DoNotOptimize(analysis::recognize_features(lists.faces, lists.edges, lists.mounting, 0.01));
  }
}
BENCHMARK(BM_RecognizeFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_RecognizeFeaturesCommand", "BM_RecognizeFeatures", "part");

// Runs one query through the command path, so the time holds what the command adds around the
// analysis. The path and its body are set up before the loop and reused by all rounds.
void run_on_plate(benchmark::State& state, const std::string& command) {
  kelvo::bench::CommandPath path;
  path.add_body(plate_256());
  // The plate is the only body added to a new path, and the command addresses it as bd:1.
  const json args = {{"body", "bd:1"}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run(command, args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      // SkipWithError doesn't leave a range-based loop by itself, so the break is what stops a
      // refused command from being run again.
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_MountingFeaturesCommand(benchmark::State& state) { run_on_plate(state, "query.mounting_features"); }
BENCHMARK(BM_MountingFeaturesCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecognizeFeaturesCommand(benchmark::State& state) { run_on_plate(state, "query.recognize_features"); }
BENCHMARK(BM_RecognizeFeaturesCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
