// Wall thickness, probes and cross-sections of a 1,000-face plate beside the bare Open CASCADE calls
// they are built on: the whole-shape ray intersector firing the same rays, and the common of the body
// with the cutting face with its area. What the sampling, the hit filters, the classification of the
// spans and the drawing of the section's outline add, and what asking only the faces a ray's boxes
// meet saves.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <gp_Ax3.hxx>
#include <gp_Lin.hxx>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "bare_wall_rays.hpp"
#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/cross_section.hpp"
#include "kernel/probe.hpp"
#include "kernel/wall_thickness.hpp"
#include "measure/wall_rays.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr int kColumns = 71;
constexpr int kRows = 14;

// A 720 x 150 x 5 mm plate with 71 x 14 = 994 holes of radius 3 on a 10 mm grid: 1,000 faces. Made once.
const kernel::Solid& thousand_face_plate() {
  static const kernel::Solid plate = [] {
    kernel::Solid solid = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(
        720.0, 150.0, 5.0,
        {.count = kColumns * kRows, .per_row = kColumns, .radius = 3.0, .first_x = 10.0, .first_y = 12.0}));
    if (solid.shape.face_count() != 1000) throw std::logic_error("the benchmark plate lost its 1,000 faces");
    return solid;
  }();
  return plate;
}

// Along every row of holes and every column at half the plate's thickness, from outside to outside.
std::vector<kernel::ProbeRay> probe_rays() {
  std::vector<kernel::ProbeRay> rays;
  for (int j = 0; j < kRows; ++j) rays.push_back({{-5.0, 12.0 + 10.0 * j, 2.5}, {1, 0, 0}, 730.0});
  for (int i = 0; i < kColumns; ++i) rays.push_back({{10.0 + 10.0 * i, -5.0, 2.5}, {0, 1, 0}, 160.0});
  return rays;
}

const kelvo::PlaneFrame kMidPlane{{0, 0, 2.5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The library's intersector tries every ray against every face: on all 1,000 faces' rays that is
// minutes a run. It takes the rays of every 25th face, and both sides report rays a second, the
// figure to compare.
constexpr std::size_t kBareFaceStride = 25;

std::size_t wall_ray_count(const kernel::Shape::Impl& plate) {
  std::size_t count = 0;
  for (const TopoDS_Face& face : plate.faces) count += kernel::wall_rays(face).size();
  return count;
}

void BM_BareWallRays(benchmark::State& state) {
  kelvo::bench::run_bare_wall_rays(state, *thousand_face_plate().shape.impl(), kBareFaceStride);
}

void BM_FaceWallThickness(benchmark::State& state) {
  const kernel::Shape& plate = thousand_face_plate().shape;
  std::size_t defined = 0;
  for (auto _ : state) {
    const std::vector<kernel::FaceWallThickness> walls = kernel::face_wall_thickness(plate);
    defined = 0;
    for (const kernel::FaceWallThickness& wall : walls) defined += wall.defined;
  }
  state.counters["defined_faces"] = static_cast<double>(defined);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(wall_ray_count(*plate.impl())));
}

void BM_BareProbeRays(benchmark::State& state) {
  const TopoDS_Shape& plate = kernel::occt_shape(thousand_face_plate().shape);
  const std::vector<kernel::ProbeRay> rays = probe_rays();
  for (auto _ : state) {
    IntCurvesFace_ShapeIntersector intersector;
    intersector.Load(plate, 1e-7);
    int hits = 0;
    for (const kernel::ProbeRay& ray : rays) {
      intersector.Perform(gp_Lin(kernel::to_pnt(ray.origin), gp_Dir(ray.direction.x, ray.direction.y, ray.direction.z)),
                          0.0, ray.distance);
      hits += intersector.NbPnt();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["rays"] = static_cast<double>(rays.size());
}

void BM_Probe(benchmark::State& state) {
  const kernel::Shape& plate = thousand_face_plate().shape;
  const std::vector<kernel::ProbeRay> rays = probe_rays();
  std::size_t spans = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    const std::vector<std::vector<kernel::ProbeSpan>> walked = kernel::probe(plate, rays, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    spans = 0;
    for (const std::vector<kernel::ProbeSpan>& ray : walked) spans += ray.size();
  }
  state.counters["spans"] = static_cast<double>(spans);
}

void BM_BareCommonAndArea(benchmark::State& state) {
  const TopoDS_Shape& plate = kernel::occt_shape(thousand_face_plate().shape);
  for (auto _ : state) {
    const TopoDS_Face cutter =
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp_Pnt(0, 0, 2.5), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0))), -2000, 2000, -2000, 2000)
            .Face();
    BRepAlgoAPI_Common common(plate, cutter);
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(common.Shape(), properties);
    benchmark::DoNotOptimize(properties.Mass());
  }
}

void BM_CrossSection(benchmark::State& state) {
  const kernel::Shape& plate = thousand_face_plate().shape;
  std::size_t curves = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    curves = kernel::cross_section(plate, kMidPlane, error).curves.size();
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  state.counters["curves"] = static_cast<double>(curves);
}

// Each bare call runs right beside the operation built on it; the wall rays, twenty seconds a run,
// once each.
BENCHMARK(BM_BareWallRays)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_FaceWallThickness", "BM_BareWallRays", "part");
BENCHMARK(BM_FaceWallThickness)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_BareProbeRays)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Probe", "BM_BareProbeRays", "part");
BENCHMARK(BM_Probe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCommonAndArea)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_CrossSection", "BM_BareCommonAndArea", "part");
BENCHMARK(BM_CrossSection)->Unit(benchmark::kMillisecond);

}  // namespace
