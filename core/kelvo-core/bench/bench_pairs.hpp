// A benchmark names the partner it is read beside, so that scripts/bench-ratios can print every
// ratio without a list of its own. The pair travels in the program's context (the "context" member
// of a JSON report), which any run prints: BM_DeclaredPairs, which does nothing, is there to be run
// alone for it.
//
// A name is a run's name as the program prints it ("BM_ExportStlCommand/preview:0"), or a
// benchmark's name standing for each of its runs; where both sides have runs of the same
// arguments, those runs pair with each other.
//
// `same`: the partner does the same work, so the ratio is the cost of our path around it and
// should be near 1. `part`: the partner does only part of it (the bare library call inside a
// command that also checks, names or writes), so the ratio says what the rest costs.
// `wall`: the work is in another process or behind a socket, so wall-clock time is compared;
// otherwise processor time is. `road`: the measured side is a road the product does not take (a
// way it once went, or could), kept to show what the road it takes saves; the table lists it
// apart from the pairs of what the product does.
//
// Either side may be "BM_Run.counter": a counter of microseconds a run keeps of work beside its own
// time, its partner's timed in turn with its own in the same iterations, or its own on another
// clock (the processor time of a process it drives).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace kelvo::bench {

inline void BM_DeclaredPairs(benchmark::State& state) {
  for (auto _ : state) {
  }
}
struct PairDeclaration {
  PairDeclaration(const char* measured, const char* partner, const char* kind) {
    static const bool registered = [] {
      benchmark::RegisterBenchmark("BM_DeclaredPairs", BM_DeclaredPairs)->Iterations(1);
      return true;
    }();
    (void)registered;
    benchmark::AddCustomContext(std::string("pair ") + measured + " | " + partner, kind);
  }
};

// Runs a program registers only when its filter names them (a size that takes minutes), which
// scripts/bench-ratios should run all the same: the expression it adds to the program's filter.
struct AlsoDeclaration {
  explicit AlsoDeclaration(const char* expression) {
    benchmark::AddCustomContext(std::string("also ") + expression, "run");
  }
};

// The size a run stands for, which the table fits a growth over: the triangles of a mesh whose
// argument is its edge length, say. Google Benchmark's report leaves the complexity's size out of
// every run it writes, so the size travels as the counter "size" as well.
inline void declare_size(benchmark::State& state, std::int64_t size) {
  state.SetComplexityN(size);
  state.counters["size"] = benchmark::Counter(static_cast<double>(size), benchmark::Counter::kAvgThreads);
}

}  // namespace kelvo::bench

#define KELVO_BENCH_PAIR_JOIN2(a, b) a##b
#define KELVO_BENCH_PAIR_JOIN(a, b) KELVO_BENCH_PAIR_JOIN2(a, b)
// KELVO_BENCH_PAIR("BM_Command", "BM_Bare", "same") or "part", each optionally followed by " wall".
#define KELVO_BENCH_PAIR(measured, partner, kind)                                        \
  static const ::kelvo::bench::PairDeclaration KELVO_BENCH_PAIR_JOIN(kelvo_bench_pair_, \
                                                                     __COUNTER__)(measured, partner, kind)
// KELVO_BENCH_ALSO("/400"): scripts/bench-ratios adds the expression to the program's filter.
#define KELVO_BENCH_ALSO(expression) \
  static const ::kelvo::bench::AlsoDeclaration KELVO_BENCH_PAIR_JOIN(kelvo_bench_also_, __COUNTER__)(expression)
