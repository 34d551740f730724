// The atomic write beside the bare system calls it is made of (create, write, flush, rename, flush
// of the folder), in folders holding more and more other files: what its checks and its clearing of
// dead writers' temporaries, which reads the folder, add.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/files.hpp"
#include "bench_pairs.hpp"
#include "test_support.hpp"

namespace {

const std::string kText(16 * 1024, 'k');

// A folder with `others` files in it besides the target.
void fill(const kelvo::test::TempDir& folder, std::int64_t others) {
  for (std::int64_t i = 0; i < others; ++i) kelvo::test::write_text(folder / ("part-" + std::to_string(i) + ".kelvo"), "x");
}

void BM_AtomicWrite(benchmark::State& state) {
  kelvo::test::TempDir folder;
  fill(folder, state.range(0));
  const std::filesystem::path target = folder / "model.kelvo";
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::files::atomic_write(target, kText));
}
BENCHMARK(BM_AtomicWrite)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AtomicWriteBareSystemCalls(benchmark::State& state) {
  kelvo::test::TempDir folder;
  fill(folder, state.range(0));
  const std::string target = (folder / "model.kelvo").string();
  const std::string temporary = target + ".tmp";
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(::write(fd, kText.data(), kText.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), target.c_str());
    const int dir = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
}
BENCHMARK(BM_AtomicWriteBareSystemCalls)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_AtomicWrite", "BM_AtomicWriteBareSystemCalls", "part");

}  // namespace
