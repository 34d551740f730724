// body.from_field in process at the finest grid one conversion holds (2^25 grid points), beside the
// plainest marching tetrahedra on the very same grid: a ball, made and measured, and a boxed gyroid
// whose surface passes the 5,000,000 triangles a mesh body holds, refused on a count made ahead on a
// grid twice as coarse. The command adds the vertex sharing, the refinement onto the surface, the closure check and
// the measures; a preview makes and measures the mesh as a real call does, and adds nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bare_marching_tetrahedra.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "field_nodes.hpp"
#include "mesh/field.hpp"
#include "mesh/field_list.hpp"
#include "mesh/level_set.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;
namespace field = kelvo::field;

constexpr double kGridBudget = 33554432.0;

json point(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

json ball() { return json::array({{{"type", "sphere"}, {"center", point(0, 0, 0)}, {"radius", 10}}}); }

json boxed_gyroid() {
  return json::array({{{"type", "box"}, {"center", point(0, 0, 0)}, {"size", point(40, 40, 40)}},
                      {{"type", "gyroid"}, {"cellSize", 10}, {"thickness", 1}},
                      {{"type", "intersect"}, {"of", {0, 1}}}});
}

// A field body of the list, and the finest spacing one conversion holds for it.
struct FieldAtTheBudget {
  CommandPath path;
  std::string body;
  std::vector<field::Node> nodes;
  double edge = 0.0;

  explicit FieldAtTheBudget(const json& list) {
    body = path.run("body.field", {{"nodes", list}, {"segments", 8}}).result["bodyId"];
    nodes = kelvo::bus::parse_field_nodes(list).nodes;
    edge = field::fit_grid_cell_size(field::bounds(nodes), field::smallest_size(nodes) / 64, kGridBudget);
  }
  field::Grid grid() const {
    const field::FieldBox box = field::bounds(nodes);
    const double by = 2 * edge;
    return {box[0] - by, box[1] - by, box[2] - by, box[3] + by, box[4] + by, box[5] + by, edge};
  }
};

void BM_FromFieldBall(benchmark::State& state) {
  FieldAtTheBudget field(ball());
  for (auto _ : state) {
    const kelvo::bus::Outcome made =
        field.path.run("body.from_field", {{"body", field.body}, {"edgeLength", field.edge}, {"preview", true}});
    if (!made.ok) state.SkipWithError(made.error.message.c_str());
    state.counters["triangles"] = made.result.value("triangles", 0.0);
  }
  state.counters["estimate"] = field::grid_node_estimate(field.grid());
}
BENCHMARK(BM_FromFieldBall)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BareBall(benchmark::State& state) {
  const FieldAtTheBudget field(ball());
  std::size_t triangles = 0;
  for (auto _ : state) triangles = kelvo::bench::bare_marching_tetrahedra(
        field.grid(), [&](const kelvo::Vec3& p) { return kelvo::field::evaluate(field.nodes, p); });
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_BareBall)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_FromFieldBall", "BM_BareBall", "part");

// Refused for its triangle count, counted ahead on a grid twice as coarse.
void BM_FromFieldGyroidPastTheCap(benchmark::State& state) {
  FieldAtTheBudget field(boxed_gyroid());
  for (auto _ : state) {
    const kelvo::bus::Outcome refused =
        field.path.run("body.from_field", {{"body", field.body}, {"edgeLength", field.edge}});
    if (refused.ok || refused.error.messageMark->id != "body.from_field.too_many_triangles_ahead") {
      state.SkipWithError("the gyroid was not refused for its triangles");
    }
    state.counters["triangles"] = refused.error.messageArgs.value("count", 0.0);
  }
}
BENCHMARK(BM_FromFieldGyroidPastTheCap)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BareGyroid(benchmark::State& state) {
  const FieldAtTheBudget field(boxed_gyroid());
  std::size_t triangles = 0;
  for (auto _ : state) triangles = kelvo::bench::bare_marching_tetrahedra(
        field.grid(), [&](const kelvo::Vec3& p) { return kelvo::field::evaluate(field.nodes, p); });
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_BareGyroid)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_FromFieldGyroidPastTheCap", "BM_BareGyroid", "part");

// The box in a 2 mm skin with a gyroid of cell 10 and wall 1 inside that the command's description
// offers, converted at a quarter millimetre (about two million triangles) and at the default the
// command chooses, beside the bare loop on the quarter-millimetre grid.
json skinned_gyroid() {
  return json::array({{{"type", "box"}, {"center", point(0, 0, 10)}, {"size", point(40, 40, 20)}},
                      {{"type", "shell"}, {"of", {0}}, {"thickness", 2}},
                      {{"type", "gyroid"}, {"cellSize", 10}, {"thickness", 1}},
                      {{"type", "intersect"}, {"of", {0, 2}}},
                      {{"type", "union"}, {"of", {1, 3}}}});
}

void BM_FromFieldSkinnedGyroid(benchmark::State& state, bool by_default) {
  FieldAtTheBudget field(skinned_gyroid());
  json args = {{"body", field.body}, {"preview", true}};
  if (!by_default) args["edgeLength"] = 0.25;
  for (auto _ : state) {
    const kelvo::bus::Outcome made = field.path.run("body.from_field", args);
    if (!made.ok) state.SkipWithError(made.error.message.c_str());
    state.counters["triangles"] = made.result.value("triangles", 0.0);
    state.counters["edgeLength"] = made.result.value("edgeLength", 0.0);
  }
}
BENCHMARK_CAPTURE(BM_FromFieldSkinnedGyroid, quarter_mm, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_FromFieldSkinnedGyroid, by_default, true)->Unit(benchmark::kMillisecond)->Iterations(1);

// The mesher as the conversion ran it before its slabs were marched in runs: one run, on the
// calling thread, over the same grid.
void BM_SkinnedGyroidInOneRun(benchmark::State& state) {
  class Plain final : public kelvo::mesh::LevelSetSampler {
   public:
    explicit Plain(const std::vector<field::Node>& nodes) : nodes_(nodes) {}
    double value(const kelvo::Vec3& p) const override { return field::evaluate(nodes_, p); }

   private:
    const std::vector<field::Node>& nodes_;
  };
  FieldAtTheBudget field(skinned_gyroid());
  field.edge = 0.25;
  const field::Grid g = field.grid();
  std::size_t triangles = 0;
  for (auto _ : state) {
    const kelvo::mesh::FieldSurface surface = kelvo::mesh::mesh_level_set(
        Plain(field.nodes), {g.min_x, g.min_y, g.min_z}, {g.max_x, g.max_y, g.max_z}, g.cell, 0.01 * g.cell);
    triangles = surface.triangles.triangles.size() / 3;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_SkinnedGyroidInOneRun)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same grid through the mesher as the conversion runs it now: slabs in runs on every core.
void BM_SkinnedGyroidInRuns(benchmark::State& state) {
  FieldAtTheBudget field(skinned_gyroid());
  field.edge = 0.25;
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = kelvo::mesh::field_surface(field.nodes, field.grid(), 0.01 * field.edge).triangles.triangles.size() / 3;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_SkinnedGyroidInRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
KELVO_BENCH_PAIR("BM_SkinnedGyroidInRuns", "BM_SkinnedGyroidInOneRun", "same wall");

void BM_BareSkinnedGyroid(benchmark::State& state) {
  FieldAtTheBudget field(skinned_gyroid());
  field.edge = 0.25;
  std::size_t triangles = 0;
  for (auto _ : state) triangles = kelvo::bench::bare_marching_tetrahedra(
        field.grid(), [&](const kelvo::Vec3& p) { return kelvo::field::evaluate(field.nodes, p); });
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_BareSkinnedGyroid)->Unit(benchmark::kMillisecond)->Iterations(1);
KELVO_BENCH_PAIR("BM_FromFieldSkinnedGyroid/quarter_mm", "BM_BareSkinnedGyroid", "part");
KELVO_BENCH_PAIR("BM_SkinnedGyroidInOneRun", "BM_BareSkinnedGyroid", "part");

}  // namespace
