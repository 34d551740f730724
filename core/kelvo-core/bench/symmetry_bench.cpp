// The symmetry reads on a 1,000-face exact body, beside the bare Open CASCADE mesher at the
// deflection they tessellate at (the rest of a call is the analysis), and on a 200,000-triangle
// mesh body, beside the library's search over the same arrays (the rest is the command's).
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/mirror_planes.hpp"
#include "analysis/rotation_axes.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "shape/shape_impl.hpp"
#include "symmetry_meshes.hpp"
#include "thousand_faces.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::bench::CommandPath;
using kelvo::bench::thousand_faces;

// The deflection the commands tessellate an exact body at without a tolerance.
double command_deflection(const kernel::Shape& shape) {
  const kelvo::Box box = kernel::bounding_box_or_zero(shape);
  const kelvo::Vec3 extent = kelvo::sub3(box.max, box.min);
  const double diagonal = std::sqrt(kelvo::dot3(extent, extent));
  // The second term is 0.00125 of the diagonal, so a 100 mm diagonal gives max(0.001, 0.125) =
  // 0.125 mm. The inner floor of 1e-6 takes over below a diagonal of 0.0002 mm, so a box of no
  // extent still yields 2.5e-7 and the mesher gets a deflection above zero.
  return std::max(1e-5 * diagonal, 0.25 * std::max(0.005 * diagonal, 1e-6));
}

void BM_BareIncrementalMesh(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(thousand_faces().shape);
  const double deflection = command_deflection(thousand_faces().shape);
  for (auto _ : state) {
    // The copy shares the geometry but leaves any triangulation behind (both flags are false).
    // Each round therefore meshes from nothing, and the body that the other benchmarks share gains
    // no triangles here. Making the copy is part of the measured time.
    BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
    // The deflection is absolute, the angular limit is 15 degrees, and the last flag keeps the
    // mesher on one thread.
    const BRepMesh_IncrementalMesh mesher(copier.Shape(), deflection, Standard_False, std::numbers::pi / 12.0,
                                          Standard_False);
    benchmark::DoNotOptimize(copier.Shape());
  }
  state.counters["deflection_mm"] = deflection;
}

// One function serves both queries: the command's name is bound at registration. Session and body
// are set up before the loop, so only the command's run is timed.
void BM_ExactCommand(benchmark::State& state, const char* command) {
  CommandPath path;
  path.add_body(thousand_faces());
  const kelvo::json args = {{"body", "bd:1"}};
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run(command, args);
    if (!outcome.ok) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop before the
      // result of a failed command is read.
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    triangles = outcome.result["triangles"];
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

// A hexagonal prism of 202,500 triangles, as a scan would come.
const kelvo::mesh::Triangles& scan() {
  // Built on the first call and kept for the process, so the command and the bare search work on
  // the very same arrays.
  static const kelvo::mesh::Triangles mesh = kelvo::analysis::test::prism_mesh(6, 40, 60, 75);
  return mesh;
}

void BM_MeshCommand(benchmark::State& state, const char* command) {
  CommandPath path;
  kelvo::doc::Document& document = *path.session.documents[0].document;
  kelvo::doc::BodyDraft draft;
  draft.shape_text = "mesh";
  // Copies the shared mesh, since scan() hands out a const reference; the move further down
  // empties only the draft.
  draft.mesh = scan();
  draft.feature_number = document.next_entity_number();
  draft.command = "body.test_mesh";
  document.create_body(std::move(draft));
  const kelvo::json args = {{"body", "bd:1"}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run(command, args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  // Three indices make a triangle, hence the division by 3.
  state.counters["triangles"] = static_cast<double>(scan().triangles.size() / 3);
}

void BM_BareMirrorPlanes(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::analysis::find_mirror_planes(scan().positions, scan().triangles, 0.0));
  }
}

void BM_BareRotationAxes(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::analysis::find_rotation_axes(scan().positions, scan().triangles, 0.0, {}));
  }
}

// A small box, the body the command fuzzing reads symmetry of: its pairs vote for few angles, many
// times each, which is where the fold counts cost most beside the rest of the axis search.
const kelvo::mesh::Triangles& small_box() {
  static const kelvo::mesh::Triangles mesh = kelvo::analysis::test::box_mesh({0, 0, 0}, {10, 10, 10}, 4);
  return mesh;
}

void BM_BoxRotationAxes(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::analysis::find_rotation_axes(small_box().positions, small_box().triangles, 0.0, {}));
  }
}

// Times the fold counting alone: sampling the surface and voting for axis positions happen once,
// before the loop. The votes are for axes along z; sqrt(300) is the diagonal of the 10 mm box and
// {5, 5, 5} its centre.
void BM_BoxFoldCounts(benchmark::State& state) {
  const kelvo::analysis::SurfaceSamples samples = kelvo::analysis::sample_surface(small_box().positions, small_box().triangles, 0.0);
  const std::vector<kelvo::analysis::AxisPositionVote> votes =
      kelvo::analysis::vote_axis_positions(samples.samples, {0, 0, 1}, 0.01, std::sqrt(300.0), {5, 5, 5});
  std::size_t angles = 0;
  for (auto _ : state) {
    for (const kelvo::analysis::AxisPositionVote& vote : votes) {
      benchmark::DoNotOptimize(kelvo::analysis::fold_counts_from_angles(vote.angles));
      angles += vote.angles.size();
    }
  }
  // The sum runs over all iterations and kAvgIterations divides it by their number, so the report
  // shows the angles of one pass: 300 angles a pass over 50 iterations add up to 15,000 and are
  // reported as 300.
  state.counters["angles"] = benchmark::Counter(static_cast<double>(angles), benchmark::Counter::kAvgIterations);
}

// Registration runs while this constant is initialised; the returned true only gives it a value.
// Calling RegisterBenchmark directly lets one function appear under several names, with the
// command passed on after the state.
const bool symmetry_registered = [] {
  benchmark::RegisterBenchmark("BM_BareIncrementalMesh", BM_BareIncrementalMesh)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ExactCommand/query.mirror_planes", BM_ExactCommand, "query.mirror_planes")
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ExactCommand/query.rotation_axes", BM_ExactCommand, "query.rotation_axes")
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareMirrorPlanes", BM_BareMirrorPlanes)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_MeshCommand/query.mirror_planes", BM_MeshCommand, "query.mirror_planes")
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareRotationAxes", BM_BareRotationAxes)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_MeshCommand/query.rotation_axes", BM_MeshCommand, "query.rotation_axes")
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BoxRotationAxes", BM_BoxRotationAxes)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BoxFoldCounts", BM_BoxFoldCounts)->Unit(benchmark::kMillisecond);
  return true;
}();
// The pairs refer to benchmarks by the strings registered above, so a renamed benchmark has to be
// renamed here too. Both exact queries are set against the same bare mesher run.
KELVO_BENCH_PAIR("BM_ExactCommand/query.mirror_planes", "BM_BareIncrementalMesh", "part");
KELVO_BENCH_PAIR("BM_ExactCommand/query.rotation_axes", "BM_BareIncrementalMesh", "part");
KELVO_BENCH_PAIR("BM_MeshCommand/query.mirror_planes", "BM_BareMirrorPlanes", "part");
KELVO_BENCH_PAIR("BM_MeshCommand/query.rotation_axes", "BM_BareRotationAxes", "part");

}  // namespace
