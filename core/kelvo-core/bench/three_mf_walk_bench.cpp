// Flattening a 3MF build of one 1 M-triangle mesh object beside lib3mf's bare reads of its vertices
// and triangles: what counting first, placing every vertex in document space and widening it to
// double add.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_pairs.hpp"
#include "exchange/three_mf_walk.hpp"

namespace {

namespace kernel = kelvo::kernel;

using kernel::check_lib3mf;
using kernel::Lib3mfHandle;

// A 708 x 708 grid of points, two triangles per cell: 1,000,000 triangles give or take.
constexpr DWORD kGrid = 708;

// The model read back from the bytes lib3mf wrote for it, and its one build item's object.
struct ReadModel {
  // Declared ahead of the object taken from it, so destruction runs in reverse order and the
  // object's handle goes first.
  Lib3mfHandle model;
  Lib3mfHandle object;
};

// Built once, on the first call, and shared by both benchmarks. Each of them calls it ahead of its
// timed loop, so neither the writing nor the parsing is measured.
const ReadModel& grid_model() {
  static const ReadModel read = [] {
    Lib3mfHandle model, mesh, item, writer;
    // A null instance, because no model exists yet when this call is checked.
    check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
    check_lib3mf(NMR::lib3mf_model_addmeshobject(model.get(), mesh.slot()), model.get());
    std::vector<NMR::MODELMESHVERTEX> vertices;
    for (DWORD row = 0; row < kGrid; ++row) {
      for (DWORD column = 0; column < kGrid; ++column) {
        // Heights cycle through seven steps from 0 to 0.06: row 2, column 5 gives 10 % 7 = 3, so
        // 0.03.
        vertices.push_back({{0.1f * static_cast<float>(column), 0.1f * static_cast<float>(row),
                             0.01f * static_cast<float>((row * column) % 7)}});
      }
    }
    std::vector<NMR::MODELMESHTRIANGLE> triangles;
    // One cell fewer than points along each side: 707 x 707 cells, two triangles each, make
    // 999,698.
    for (DWORD row = 0; row + 1 < kGrid; ++row) {
      for (DWORD column = 0; column + 1 < kGrid; ++column) {
        // Relies on the vertices having been pushed row by row. Row 1, column 2 is vertex 710, and
        // its cell gives (710, 711, 1419) and (710, 1419, 1418), both wound the same way and
        // sharing the diagonal.
        const DWORD corner = row * kGrid + column;
        triangles.push_back({{corner, corner + 1, corner + kGrid + 1}});
        triangles.push_back({{corner, corner + kGrid + 1, corner + kGrid}});
      }
    }
    check_lib3mf(NMR::lib3mf_meshobject_setgeometry(mesh.get(), vertices.data(), static_cast<DWORD>(vertices.size()),
                                                    triangles.data(), static_cast<DWORD>(triangles.size())),
                 mesh.get());
    NMR::MODELTRANSFORM identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    check_lib3mf(NMR::lib3mf_model_addbuilditem(model.get(), mesh.get(), &identity, item.slot()), model.get());
    check_lib3mf(NMR::lib3mf_model_querywriter(model.get(), "3mf", writer.slot()), model.get());
    ULONG64 size = 0;
    // The size has to be known first, since the writer fills a buffer that is already allocated.
    check_lib3mf(NMR::lib3mf_writer_getstreamsize(writer.get(), &size), writer.get());
    std::vector<BYTE> bytes(size);
    check_lib3mf(NMR::lib3mf_writer_writetobuffer(writer.get(), bytes.data(), size), writer.get());

    ReadModel result;
    Lib3mfHandle reader, items, current;
    check_lib3mf(NMR::lib3mf_createmodel(result.model.slot()), nullptr);
    check_lib3mf(NMR::lib3mf_model_queryreader(result.model.get(), "3mf", reader.slot()), result.model.get());
    check_lib3mf(NMR::lib3mf_reader_readfrombuffer(reader.get(), bytes.data(), bytes.size()), reader.get());
    check_lib3mf(NMR::lib3mf_model_getbuilditems(result.model.get(), items.slot()), result.model.get());
    BOOL more = 0;
    // The iterator starts before the first item, so it must move once before it has a current one.
    // A single step is enough, as one build item was added above.
    check_lib3mf(NMR::lib3mf_builditemiterator_movenext(items.get(), &more), items.get());
    check_lib3mf(NMR::lib3mf_builditemiterator_getcurrent(items.get(), current.slot()), items.get());
    check_lib3mf(NMR::lib3mf_builditem_getobjectresource(current.get(), result.object.slot()), current.get());
    return result;
  }();
  return read;
}

void BM_BareLib3mfMeshRead(benchmark::State& state) {
  const kernel::Lib3mfInstance mesh = grid_model().object.get();
  std::size_t triangle_count = 0;
  for (auto _ : state) {
    DWORD vertex_total = 0, triangle_total = 0;
    check_lib3mf(NMR::lib3mf_meshobject_getvertexcount(mesh, &vertex_total), mesh);
    check_lib3mf(NMR::lib3mf_meshobject_gettrianglecount(mesh, &triangle_total), mesh);
    // Allocated inside the loop, so the time includes making both buffers, as it includes growing
    // the output in the benchmark below.
    std::vector<NMR::MODELMESHVERTEX> vertices(vertex_total);
    std::vector<NMR::MODELMESHTRIANGLE> triangles(triangle_total);
    check_lib3mf(NMR::lib3mf_meshobject_getvertices(mesh, vertices.data(), vertex_total, nullptr), mesh);
    check_lib3mf(NMR::lib3mf_meshobject_gettriangleindices(mesh, triangles.data(), triangle_total, nullptr), mesh);
    benchmark::DoNotOptimize(triangles.data());
    triangle_count = triangles.size();
  }
  state.counters["triangles"] = static_cast<double>(triangle_count);
}

void BM_Append3mfObject(benchmark::State& state) {
  const kernel::Lib3mfInstance object = grid_model().object.get();
  std::size_t triangle_count = 0;
  for (auto _ : state) {
    // A new one for every iteration: the call appends, so a reused one would keep growing.
    kernel::BuildTriangles build;
    kernel::append_3mf_object(object, kernel::AffineTransform{}, 0, build);
    benchmark::DoNotOptimize(build.triangles.triangles.data());
    // Indices lie flat here, three to a triangle, hence the division; the bare read holds one
    // struct per triangle and needs none.
    triangle_count = build.triangles.triangles.size() / 3;
  }
  state.counters["triangles"] = static_cast<double>(triangle_count);
}

BENCHMARK(BM_BareLib3mfMeshRead)->Unit(benchmark::kMillisecond);
// The strings repeat the function names, so a renamed benchmark has to be renamed here too.
KELVO_BENCH_PAIR("BM_Append3mfObject", "BM_BareLib3mfMeshRead", "part");
BENCHMARK(BM_Append3mfObject)->Unit(benchmark::kMillisecond);

}  // namespace
