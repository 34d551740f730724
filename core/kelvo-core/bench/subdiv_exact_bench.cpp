// A freeform body made exact: the limit-surface fit of a quadball (24 quads) and of a 384-face
// quadball, and the sewing of their patches beside the bare Open CASCADE calls it wraps (surfaces,
// faces, sewing, solid making and the validity check, and with the volume that orients the solid)
// on the same patches. The process's peak memory is reported after the 384-face fit, which climbs
// the ladder to the 4M-point budget.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <sys/resource.h>

#include <map>
#include <vector>

#include "bench_pairs.hpp"
#include "subdiv_commands.hpp"
#include "kernel/spline_patches.hpp"
#include "mesh/cage_edit.hpp"
#include "mesh/limit_fit.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace mesh = kelvo::mesh;

constexpr double kSewingTolerance = 1e-6;

const mesh::SurfaceFit& fitted(std::uint64_t faces_a_side) {
  static std::map<std::uint64_t, mesh::SurfaceFit> fits;
  auto found = fits.find(faces_a_side);
  if (found == fits.end()) {
    found = fits.emplace(faces_a_side, mesh::fit_cage_surface(mesh::make_quadball_cage(faces_a_side, 10.0),
                                                              mesh::SurfaceFitOptions{}))
                .first;
  }
  return found->second;
}

void report(benchmark::State& state, const mesh::SurfaceFit& fit) {
  state.counters["patches"] = static_cast<double>(fit.patches.size());
  state.counters["spans"] = static_cast<double>(fit.spans());
  state.counters["deviation"] = fit.deviation;
  state.counters["seamAngle"] = fit.seam_angle;
  state.counters["met"] = fit.met ? 1.0 : 0.0;
}

// The fit alone: its share of a conversion.
void BM_FitQuadball(benchmark::State& state) {
  const auto faces = static_cast<std::uint64_t>(state.range(0));
  const mesh::WorkingCage cage = mesh::make_quadball_cage(faces, 10.0);
  mesh::SurfaceFit fit;
  for (auto _ : state) {
    fit = mesh::fit_cage_surface(cage, mesh::SurfaceFitOptions{});
    benchmark::DoNotOptimize(fit.patches.data());
  }
  report(state, fit);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FitQuadball)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// A tolerance no pass meets: the ladder climbs until the next pass would pass the 4M-point budget.
void BM_FitQuadballToTheBudget(benchmark::State& state) {
  const mesh::WorkingCage cage = mesh::make_quadball_cage(static_cast<std::uint64_t>(state.range(0)), 10.0);
  mesh::SurfaceFitOptions options;
  options.tolerance = 1e-9;
  mesh::SurfaceFit fit;
  for (auto _ : state) {
    fit = mesh::fit_cage_surface(cage, options);
    benchmark::DoNotOptimize(fit.patches.data());
  }
  report(state, fit);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FitQuadballToTheBudget)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SewPatchesIntoSolid(benchmark::State& state) {
  const mesh::SurfaceFit& fit = fitted(static_cast<std::uint64_t>(state.range(0)));
  const std::vector<kernel::SplinePatch> patches = kelvo::bus::spline_patches(fit);
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::Solid solid = kernel::sew_patches_into_solid(patches, kSewingTolerance, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(solid);
  }
  report(state, fit);
}
BENCHMARK(BM_SewPatchesIntoSolid)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// The bare calls: a surface and a face per patch, the sewing, the solid and the check; with a second
// argument of 1 also the volume the wrapper takes to turn an inside-out solid the right way out.
void BM_BareSewingSolidAndCheck(benchmark::State& state) {
  const mesh::SurfaceFit& fit = fitted(static_cast<std::uint64_t>(state.range(0)));
  const bool oriented = state.range(1) != 0;
  const std::vector<kernel::SplinePatch> patches = kelvo::bus::spline_patches(fit);
  for (auto _ : state) {
    BRepBuilderAPI_Sewing sewing(kSewingTolerance, Standard_True, Standard_True, Standard_True, Standard_False);
    for (const kernel::SplinePatch& patch : patches) {
      const int n = static_cast<int>(patch.u_pole_count);
      const int m = static_cast<int>(patch.u_knots.size());
      TColgp_Array2OfPnt poles(1, n, 1, n);
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const kelvo::Vec3& p = patch.poles[static_cast<std::size_t>(i * n + j)];
          poles(i + 1, j + 1) = gp_Pnt(p.x, p.y, p.z);
        }
      }
      TColStd_Array1OfReal knots(1, m);
      TColStd_Array1OfInteger mults(1, m);
      for (int k = 0; k < m; ++k) {
        knots(k + 1) = patch.u_knots[static_cast<std::size_t>(k)];
        mults(k + 1) = patch.u_mults[static_cast<std::size_t>(k)];
      }
      Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
      sewing.Add(BRepBuilderAPI_MakeFace(surface, 1e-7).Face());
    }
    sewing.Perform();
    TopExp_Explorer shell(sewing.SewedShape(), TopAbs_SHELL);
    BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell.Current()));
    if (oriented) {
      GProp_GProps properties;
      BRepGProp::VolumeProperties(solid.Solid(), properties, Standard_False, Standard_False, Standard_False);
      benchmark::DoNotOptimize(properties.Mass());
    }
    const bool valid = BRepCheck_Analyzer(solid.Solid(), Standard_True).IsValid();
    if (!valid) state.SkipWithError("not valid");
    benchmark::DoNotOptimize(valid);
  }
}
BENCHMARK(BM_BareSewingSolidAndCheck)->ArgsProduct({{2, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SewPatchesIntoSolid/2", "BM_BareSewingSolidAndCheck/2/1", "part");
KELVO_BENCH_PAIR("BM_SewPatchesIntoSolid/8", "BM_BareSewingSolidAndCheck/8/1", "part");

}  // namespace
