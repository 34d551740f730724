// A lithophane at the four-million-triangle limit from a 3-megapixel photo: the height field built,
// sampled and written as STL bytes, and those bytes read back into a mesh, each bare and then as
// export.lithophane and body.lithophane run it in process on a canvas of the same picture (the
// commands decode the picture too, so the bare figures include the decoding). Own code: the aim is
// under 3 s and 0.6 GB for the largest solid; `peakMB` is the process's high-water mark, meaningful
// when one benchmark is run alone (--benchmark_filter).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "base/base64.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "picture/lithophane.hpp"
#include "picture_files.hpp"

namespace {

using namespace kelvo;

constexpr std::uint32_t kWidthPx = 2000;
constexpr std::uint32_t kHeightPx = 1500;

const std::string& photo() {
  static const std::string png = [] {
    test::GreyDrawing drawing(kWidthPx, kHeightPx);
    for (int i = 0; i < 40; ++i) drawing.disc(100 + 45 * i, 200 + 25 * i, 50 + 7 * i, static_cast<std::uint8_t>(6 * i));
    drawing.box(0, 1200, 2000, 1500, 90);
    return drawing.png();
  }();
  return png;
}

// A 4:3 plate just under the limit at the finest resolution the limit allows, 0.13 mm.
picture::LithophaneParams largest() {
  picture::LithophaneParams params;
  params.width = 211.7;
  params.height = params.width * kHeightPx / kWidthPx;
  params.resolution = 0.05;
  params.resolution = picture::fits_resolution(params);
  return params;
}

json command_args() {
  const picture::LithophaneParams params = largest();
  return {{"canvas", "cv:1"}, {"width", params.width}, {"resolution", params.resolution}};
}

void peak(benchmark::State& state, std::uint64_t triangles) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.counters["triangles"] = static_cast<double>(triangles);
}

std::string bare_stl(const picture::LithophaneParams& params) {
  Reason reason;
  const std::optional<picture::DecodedPicture> grey = picture::decode_picture_grey(photo(), kWidthPx, kHeightPx, reason);
  picture::HeightField field = picture::build_height_field(params);
  picture::sample_thickness(field, params, *grey);
  return picture::write_lithophane_stl(field);
}

void import_photo(bench::CommandPath& path) {
  const bus::Outcome imported =
      path.run("import.png", {{"content", base64url_encode(photo())}, {"support", {{"plane", "XY"}}}});
  if (!imported.ok) throw std::runtime_error(imported.error.message);
}

void BM_LithophaneStlBare(benchmark::State& state) {
  const picture::LithophaneParams params = largest();
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    const std::string bytes = bare_stl(params);
    triangles = (bytes.size() - 84) / 50;
    benchmark::DoNotOptimize(bytes.data());
  }
  peak(state, triangles);
}
BENCHMARK(BM_LithophaneStlBare)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_ExportLithophaneCommand", "BM_LithophaneStlBare", "part");

void BM_ExportLithophaneCommand(benchmark::State& state) {
  bench::CommandPath path;
  import_photo(path);
  json args = command_args();
  args["preview"] = true;
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    const bus::Outcome outcome = path.run("export.lithophane", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    triangles = outcome.result["triangles"].get<std::uint64_t>();
  }
  peak(state, triangles);
}
BENCHMARK(BM_ExportLithophaneCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LithophaneMeshBare(benchmark::State& state) {
  const picture::LithophaneParams params = largest();
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    std::string bytes = bare_stl(params);
    const mesh::Triangles mesh = picture::read_binary_stl(bytes);
    triangles = mesh.triangles.size() / 3;
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  peak(state, triangles);
}
BENCHMARK(BM_LithophaneMeshBare)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_BodyLithophaneCommand", "BM_LithophaneMeshBare", "part");

void BM_BodyLithophaneCommand(benchmark::State& state) {
  bench::CommandPath path;
  path.run_on_fresh_documents(state, "body.lithophane", command_args(), import_photo, 1);
  peak(state, picture::triangle_count(largest()));
}
BENCHMARK(BM_BodyLithophaneCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadBinaryStl(benchmark::State& state) {
  const std::string bytes = bare_stl(largest());
  for (auto _ : state) benchmark::DoNotOptimize(picture::read_binary_stl(bytes).positions.data());
  peak(state, (bytes.size() - 84) / 50);
}
BENCHMARK(BM_ReadBinaryStl)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_LithophaneMeshBare", "BM_ReadBinaryStl", "part");

}  // namespace
