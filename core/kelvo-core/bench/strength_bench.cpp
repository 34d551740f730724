// The strength check at its default size (a 100 mm cube, 21,952 cubes) on one thread and on eight,
// on a small cantilever, and on the two parts checked by hand at their default sizes, with their
// figures as counters; the inside test of the cube model, 21 probe rays per column of cubes for the
// share of each cube inside, beside the bare solid classifier asked about every cube centre, on a
// box and on a cylinder.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <stdexcept>

#include "analysis/strength_check.hpp"
#include "bench_pairs.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace analysis = kelvo::analysis;

const kernel::Solid& cube() {
  static const kernel::Solid body = kernel::wrap_shape(BRepPrimAPI_MakeBox(100, 100, 100).Shape());
  return body;
}

const kernel::Solid& cylinder() {
  static const kernel::Solid body =
      kernel::wrap_shape(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 50, 100).Shape());
  return body;
}

const kernel::Solid& body_of(const benchmark::State& state) { return state.range(0) == 0 ? cube() : cylinder(); }

analysis::CellGrid default_grid(const kernel::Shape& shape) {
  const kelvo::Box box = kernel::bounding_box_or_zero(shape);
  const kelvo::Vec3 extents{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  return analysis::make_cell_grid(box, analysis::choose_cell_size(extents));
}

// Held on its floor, pushed sideways 1 kN on its top.
void BM_StrengthCheckDefaultCube(benchmark::State& state) {
  analysis::StrengthRequest request;
  request.fixed = {4};
  request.loads = {{5, {1000, 0, 0}}};
  request.limits.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const analysis::StrengthResult result =
        analysis::check_strength(cube().shape, request, [](std::uint64_t face) { return std::to_string(face); });
    if (result.fault != analysis::StrengthResult::none) throw std::logic_error("the default check was refused");
    state.counters["cells"] = static_cast<double>(result.report.cells);
    state.counters["iterations"] = result.report.iterations;
    benchmark::DoNotOptimize(result.report);
  }
}
BENCHMARK(BM_StrengthCheckDefaultCube)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond);

// The 100 x 10 x 10 mm cantilever at 2.5 mm (640 cubes), held at x = 0 and pushed 10 N down at
// x = 100: bench/strength_calculix.py solves the same grid with CalculiX for comparison.
void BM_StrengthCheckCantilever(benchmark::State& state) {
  static const kernel::Solid beam = kernel::wrap_shape(BRepPrimAPI_MakeBox(100, 10, 10).Shape());
  analysis::StrengthRequest request;
  request.fixed = {0};
  request.loads = {{1, {0, 0, -10}}};
  request.cell_size = 2.5;
  request.limits.threads = 1;
  for (auto _ : state) {
    const analysis::StrengthResult result =
        analysis::check_strength(beam.shape, request, [](std::uint64_t face) { return std::to_string(face); });
    state.counters["maxDisplacement"] = result.report.displacement.max;
    state.counters["iterations"] = result.report.iterations;
  }
}
BENCHMARK(BM_StrengthCheckCantilever)->Unit(benchmark::kMillisecond);

// The face whose centre of area lies at the point.
std::uint64_t face_at(const kernel::Solid& body, double x, double y, double z) {
  const auto& faces = body.shape.impl()->faces;
  for (std::uint64_t face = 0; face < faces.size(); ++face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(faces[face], props);
    if (props.CentreOfMass().Distance(gp_Pnt(x, y, z)) < 1e-6) return face;
  }
  throw std::logic_error("no face there");
}

// The two figures checked by hand, at the default size, in aluminium (E 69 GPa, nu 0.33): the
// 100 x 10 x 10 cantilever held at x = 0 and pushed 100 N down at x = 100 (FL^3/3EI = 0.580 mm,
// 60 MPa at the root), and an L bracket of 5 mm walls, its 40 x 30 foot held underneath and its
// upright pushed 100 N sideways at its top, 35 mm above the foot (28 MPa at the root).
void run_default_check(benchmark::State& state, const kernel::Solid& body, analysis::StrengthRequest request) {
  request.material = {69000, 0.33, 240, 240};
  request.limits.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const analysis::StrengthResult result =
        analysis::check_strength(body.shape, request, [](std::uint64_t face) { return std::to_string(face); });
    if (result.fault != analysis::StrengthResult::none) throw std::logic_error("the default check was refused");
    state.counters["displacement"] = result.report.displacement.max;
    state.counters["stress"] = result.report.stress.max;
    state.counters["cells"] = static_cast<double>(result.report.cells);
    state.counters["volume"] = result.report.modelled_volume;
    state.counters["iterations"] = result.report.iterations;
    if (const auto& second = result.report.convergence) {
      state.counters["coarseDisplacement"] = second->displacement;
      state.counters["coarseStress"] = second->stress;
    }
  }
}

void BM_StrengthDefaultCantilever(benchmark::State& state) {
  static const kernel::Solid beam = kernel::wrap_shape(BRepPrimAPI_MakeBox(100, 10, 10).Shape());
  analysis::StrengthRequest request;
  request.fixed = {0};
  request.loads = {{1, {0, 0, -100}}};
  run_default_check(state, beam, request);
}
BENCHMARK(BM_StrengthDefaultCantilever)->Arg(1)->Arg(4)->ArgName("threads")->Unit(benchmark::kMillisecond);

const kernel::Solid& bracket() {
  static const kernel::Solid body = [] {
    BRepAlgoAPI_Fuse fuse(BRepPrimAPI_MakeBox(40, 30, 5).Shape(), BRepPrimAPI_MakeBox(5, 30, 40).Shape());
    fuse.SimplifyResult();
    return kernel::wrap_shape(fuse.Shape());
  }();
  return body;
}

void BM_StrengthDefaultBracket(benchmark::State& state) {
  analysis::StrengthRequest request;
  request.fixed = {face_at(bracket(), 20, 15, 0)};
  request.loads = {{face_at(bracket(), 2.5, 15, 40), {100, 0, 0}}};
  run_default_check(state, bracket(), request);
}
BENCHMARK(BM_StrengthDefaultBracket)->Arg(1)->Arg(4)->ArgName("threads")->Unit(benchmark::kMillisecond);

void BM_InsideCellsProbeColumns(benchmark::State& state) {
  const kernel::Shape& shape = body_of(state).shape;
  analysis::CellGrid grid = default_grid(shape);
  for (auto _ : state) {
    kernel::KernelError error;
    analysis::mark_inside_cells(grid, shape, error);
    if (error.reports_failure()) throw std::logic_error(error.message);
    benchmark::DoNotOptimize(grid.inside.data());
  }
  state.counters["inside"] = static_cast<double>(grid.inside_count());
}
BENCHMARK(BM_InsideCellsProbeColumns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_InsideCellsBareClassifier(benchmark::State& state) {
  const kernel::Solid& body = body_of(state);
  const TopoDS_Shape& shape = body.shape.impl()->shape;
  analysis::CellGrid grid = default_grid(body.shape);
  std::uint64_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    BRepClass3d_SolidClassifier classifier(shape);
    for (std::uint64_t cell = 0; cell < grid.cell_count(); ++cell) {
      const kelvo::Vec3 c = grid.cell_centre(cell);
      classifier.Perform(gp_Pnt(c.x, c.y, c.z), 1e-7);
      const TopAbs_State where = classifier.State();
      if (where == TopAbs_IN || where == TopAbs_ON) ++inside;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = static_cast<double>(inside);
}
BENCHMARK(BM_InsideCellsBareClassifier)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InsideCellsProbeColumns", "BM_InsideCellsBareClassifier", "part");

}  // namespace
