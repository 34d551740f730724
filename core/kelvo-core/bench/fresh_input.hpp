#pragma once
// A fresh input for every iteration of a benchmark over Open CASCADE. A sweep records the surfaces
// it builds on the edges of the face it sweeps (their curves on those surfaces), so a face reused
// across iterations grows with each one and so does the time of every later sweep; a copy is no
// better, being faster to sweep than the face the kernel builds. Each iteration gets its input
// made again the kernel's way, with the timer paused.
#include <benchmark/benchmark.h>

#include <utility>

namespace kelvo::bench {

template <class Make>
auto made_untimed(benchmark::State& state, Make&& make) {
  state.PauseTiming();
  auto made = std::forward<Make>(make)();
  state.ResumeTiming();
  return made;
}

}  // namespace kelvo::bench
