// query.diagnostics reads the whole current log on every call. Beside it, the bare read of the same
// file line by line, which is the least any tail costs: the ratio is what the filters and the ring
// of kept lines add.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "base/log.hpp"
#include "bench_pairs.hpp"
#include "test_support.hpp"

namespace {

// A log of 100,000 records from two processes, commands interleaved.
const std::filesystem::path& sample_log() {
  static kelvo::test::TempDir folder;
  static const std::filesystem::path path = [] {
    const std::filesystem::path file = folder / "core.log";
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 100000; ++i) {
      out << kelvo::log::format_line("2026-12-17T04:00:00.000Z", 1, "core", 1000 + i % 2,
                                     "r" + std::to_string(i % 500), "body.box ok in 1.2 ms")
          << '\n';
    }
    return file;
  }();
  return path;
}

void BM_LogTailBareGetline(benchmark::State& state) {
  const std::filesystem::path& path = sample_log();
  for (auto _ : state) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::uint64_t lines = 0;
    while (std::getline(file, line)) lines += line.empty() ? 0 : 1;
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_LogTailBareGetline)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_LogTailNewest200", "BM_LogTailBareGetline", "part");
KELVO_BENCH_PAIR("BM_LogTailOneCommandOfOneProcess", "BM_LogTailBareGetline", "part");

void BM_LogTailNewest200(benchmark::State& state) {
  const std::filesystem::path& path = sample_log();
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::log::read_back(path, kelvo::log::ReadBackQuery{}));
}
BENCHMARK(BM_LogTailNewest200)->Unit(benchmark::kMillisecond);

void BM_LogTailOneCommandOfOneProcess(benchmark::State& state) {
  const std::filesystem::path& path = sample_log();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::log::read_back(path, kelvo::log::ReadBackQuery{1000, "r42", 1000}));
  }
}
BENCHMARK(BM_LogTailOneCommandOfOneProcess)->Unit(benchmark::kMillisecond);

}  // namespace
