#pragma once
// The bare Open CASCADE call the wall-thickness measurement is built on: the whole-shape ray
// intersector, loaded once and fired along every face's sampled inward rays, timed on its own.
#include <benchmark/benchmark.h>

#include <IntCurvesFace_ShapeIntersector.hxx>
#include <gp_Lin.hxx>

#include <vector>

#include "measure/wall_rays.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline void run_bare_wall_rays(benchmark::State& state, const kernel::Shape::Impl& body) {
  std::vector<gp_Lin> rays;
  for (const TopoDS_Face& face : body.faces) {
    const std::vector<gp_Lin> face_rays = kernel::wall_rays(face);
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
}

}  // namespace kelvo::bench
