// The geometry digest of a drilled plate beside the bare binary write it hashes: what clearing and
// restoring the validity marks, and the hash itself, add to serialising the body.
#include <benchmark/benchmark.h>

#include <BinTools.hxx>

#include <map>
#include <sstream>

#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/geometry_digest.hpp"
#include "shape/shape_impl.hpp"

namespace {

// A plate with side x side holes, as a boolean leaves it (validity marks and all).
const kelvo::kernel::Solid& digested_plate(int side) {
  static std::map<int, kelvo::kernel::Solid> plates;
  auto found = plates.find(side);
  if (found != plates.end()) return found->second;
  return plates.emplace(side, kelvo::kernel::wrap_shape(kelvo::bench::drilled_plate_shape(side, side))).first->second;
}

void BM_BareBinaryWrite(benchmark::State& state) {
  const TopoDS_Shape& shape = kelvo::kernel::occt_shape(digested_plate(static_cast<int>(state.range(0))).shape);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream stream;
    BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
    bytes = stream.view().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_BrepDigest(benchmark::State& state) {
  const std::vector<kelvo::kernel::Shape> bodies{digested_plate(static_cast<int>(state.range(0))).shape};
  for (auto _ : state) {
    kelvo::kernel::KernelError error;
    benchmark::DoNotOptimize(kelvo::kernel::brep_digest(bodies, error));
  }
}

const bool digest_benchmarks_registered = [] {
  for (int side : {2, 8, 16}) {
    benchmark::RegisterBenchmark("BM_BareBinaryWrite", BM_BareBinaryWrite)->Arg(side)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_BrepDigest", BM_BrepDigest)->Arg(side)->Unit(benchmark::kMicrosecond);
  }
  return true;
}();
KELVO_BENCH_PAIR("BM_BrepDigest", "BM_BareBinaryWrite", "part");

}  // namespace
