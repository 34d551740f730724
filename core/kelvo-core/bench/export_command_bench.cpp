// export.stl through the in-process command path (arguments, body checks, the mesh body's kept
// writer shape checked against its triangles, the writer, the atomic write and the reply) beside
// the bare kernel writer on the same million-triangle mesh body, and beside the writer followed by
// the same atomic write; the preview beside the writer alone; the first export of a body, which
// makes its writer shape, beside the writer; and the library's own STL writer writing the same
// triangles to a file, the outside partner of the command. Bytes per second are of the STL written
// (50 bytes a triangle).
#include <benchmark/benchmark.h>

#include <StlAPI_Writer.hxx>

#include "base/files.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/mesh_exchange.hpp"
#include "shape/shape_impl.hpp"
#include "test_support.hpp"
#include "torus_mesh.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

// The million-triangle torus, made once.
const kelvo::mesh::Triangles& million_triangles() {
  static const kelvo::mesh::Triangles mesh = kelvo::bench::million_triangle_torus();
  return mesh;
}

struct ExportScene {
  CommandPath path;
  kelvo::test::TempDir dir;
  ExportScene() {
    kelvo::doc::BodyDraft draft;
    draft.shape_text = "scan";
    draft.mesh = million_triangles();
    draft.command = "bench";
    path.session.documents[0].document->create_body(std::move(draft));
  }
};

// Arg 1: a preview, which builds the same bytes and writes nothing. The body is exported once
// before the timing, as a body exported again is: its first export makes the writer shape, which
// BM_KernelMeshBodyShapeAndWriteStl times.
void BM_ExportStlCommand(benchmark::State& state) {
  ExportScene scene;
  const json args = state.range(0) ? json{{"preview", true}} : json{{"path", (scene.dir / "scan.stl").string()}};
  if (!scene.path.run("export.stl", {{"preview", true}}).ok) state.SkipWithError("the first export failed");
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const bus::Outcome outcome = scene.path.run("export.stl", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    bytes = outcome.result["bytes"].get<std::uint64_t>();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_ExportStlCommand)->Arg(0)->Arg(1)->ArgNames({"preview"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare writer, handed the mesh body's writer shape made once.
void BM_KernelWriteStl(benchmark::State& state) {
  kernel::KernelError error;
  const std::vector<kernel::Shape> shapes{kernel::mesh_body_shape(million_triangles(), error)};
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const kernel::MeshFile file = kernel::write_stl(shapes, 0.05, kernel::StlEncoding::binary, error);
    bytes = file.bytes.size();
    benchmark::DoNotOptimize(file);
  }
  if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_KernelWriteStl)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ExportStlCommand/preview:0", "BM_KernelWriteStl", "part");
KELVO_BENCH_PAIR("BM_ExportStlCommand/preview:1", "BM_KernelWriteStl", "part");
KELVO_BENCH_PAIR("BM_KernelMeshBodyShapeAndWriteStl", "BM_KernelWriteStl", "part");

// What the first export of a mesh body does below the bus: make its writer shape, then write.
void BM_KernelMeshBodyShapeAndWriteStl(benchmark::State& state) {
  kernel::KernelError error;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::vector<kernel::Shape> shapes{kernel::mesh_body_shape(million_triangles(), error)};
    const kernel::MeshFile file = kernel::write_stl(shapes, 0.05, kernel::StlEncoding::binary, error);
    bytes = file.bytes.size();
    benchmark::DoNotOptimize(file);
  }
  if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_KernelMeshBodyShapeAndWriteStl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer followed by the atomic write the command makes, without the bus.
void BM_KernelWriteStlToFile(benchmark::State& state) {
  kelvo::test::TempDir dir;
  kernel::KernelError error;
  const std::vector<kernel::Shape> shapes{kernel::mesh_body_shape(million_triangles(), error)};
  kelvo::files::AtomicWriteOptions options;
  options.rescue = true;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const kernel::MeshFile file = kernel::write_stl(shapes, 0.05, kernel::StlEncoding::binary, error);
    kelvo::files::atomic_write(dir / "scan.stl", file.bytes, options);
    bytes = file.bytes.size();
  }
  if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_KernelWriteStlToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ExportStlCommand/preview:0", "BM_KernelWriteStlToFile", "part");

// The library's writer, handed the same writer shape made once, writing binary STL to a file.
void BM_BareStlApiWriteToFile(benchmark::State& state) {
  kelvo::test::TempDir dir;
  kernel::KernelError error;
  const kernel::Shape shape = kernel::mesh_body_shape(million_triangles(), error);
  if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  const std::string path = (dir / "scan.stl").string();
  StlAPI_Writer writer;
  writer.ASCIIMode() = Standard_False;
  for (auto _ : state) {
    if (!writer.Write(kernel::occt_shape(shape), path.c_str())) state.SkipWithError("the library's writer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(84 + 50 * million_triangles().triangles.size() / 3) *
                          state.iterations());
}
BENCHMARK(BM_BareStlApiWriteToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ExportStlCommand/preview:0", "BM_BareStlApiWriteToFile", "part");
KELVO_BENCH_PAIR("BM_KernelWriteStl", "BM_BareStlApiWriteToFile", "part");

}  // namespace
