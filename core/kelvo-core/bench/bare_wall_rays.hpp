#pragma once
// The bare Open CASCADE call the wall-thickness measurement is built on: the whole-shape ray
// intersector, loaded once and fired along the sampled inward rays of every `stride`th face, timed
// on its own. It tries every ray against every face, so on a thousand faces all their rays take
// minutes: the figure to compare is rays a second.
#include <benchmark/benchmark.h>

#include <IntCurvesFace_ShapeIntersector.hxx>
#include <gp_Lin.hxx>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/wall_rays.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline void run_bare_wall_rays(benchmark::State& state, const kernel::Shape::Impl& body, std::size_t stride = 1) {
  std::vector<gp_Lin> rays;
  for (std::size_t f = 0; f < body.faces.size(); f += stride) {
    const std::vector<gp_Lin> face_rays = kernel::wall_rays(body.faces[f]);
    rays.insert(rays.end(), face_rays.begin(), face_rays.end());
  }
  for (auto _ : state) {
    IntCurvesFace_ShapeIntersector intersector;
    intersector.Load(body.shape, 1e-7);
    int hits = 0;
    for (const gp_Lin& ray : rays) {
      intersector.Perform(ray, 1e-7, 2e100);
      hits += intersector.NbPnt();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["rays"] = static_cast<double>(rays.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rays.size()));
}

}  // namespace kelvo::bench
