// body.from_field in process at the finest grid one conversion holds (2^25 grid points), beside the
// plainest marching tetrahedra on the very same grid: a ball, made and measured, and a boxed gyroid
// whose surface passes the 5,000,000 triangles a mesh body holds, counted to the end without being
// kept. The command adds the vertex sharing, the refinement onto the surface, the closure check and
// the measures; a preview makes and measures the mesh as a real call does, and adds nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bare_marching_tetrahedra.hpp"
#include "command_path.hpp"
#include "field_nodes.hpp"
#include "mesh/field.hpp"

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

// Refused for its triangle count, which the refusal gives exactly.
void BM_FromFieldGyroidPastTheCap(benchmark::State& state) {
  FieldAtTheBudget field(boxed_gyroid());
  for (auto _ : state) {
    const kelvo::bus::Outcome refused =
        field.path.run("body.from_field", {{"body", field.body}, {"edgeLength", field.edge}});
    if (refused.ok || refused.error.messageMark->id != "body.from_field.too_many_triangles") {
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

}  // namespace
