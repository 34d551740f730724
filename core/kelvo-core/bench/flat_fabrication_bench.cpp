// Flat fabrication: the DXF writer on 100,000 lines, query.flat_pattern on a bent plate beside the
// bare development it wraps, and export.slices of a stack beside the bare plane sections it cuts.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "document/body.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "kernel/cross_section.hpp"
#include "kernel/flat_pattern.hpp"
#include "kernel/solid.hpp"
#include "plot/dxf_writer.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

json flat_point(double x, double y) { return {{"x", x}, {"y", y}}; }

// Ten layers of 10,000 lines each.
void BM_WriteLayersDxfHundredThousandLines(benchmark::State& state) {
  std::vector<kelvo::plot::CurveLayer> layers(10);
  for (std::size_t l = 0; l < layers.size(); ++l) {
    layers[l].name = "L" + std::to_string(l);
    for (int i = 0; i < 10000; ++i) {
      kelvo::plot::Curve line;
      line.kind = kelvo::plot::CurveKind::line;
      line.start = {0.5 * i, 1.0 * l};
      line.end = {0.5 * i + 0.25, 3.125};
      layers[l].curves.push_back(line);
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    kelvo::Reason reason;
    const std::string text = kelvo::plot::write_layers_dxf(layers, reason);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteLayersDxfHundredThousandLines)->Unit(benchmark::kMillisecond);

// bd:1: a 100 x 50 blank of 1.5 mm stock with a wall folded off its far long rim.
void bent_plate(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"}, {"start", flat_point(0, 0)}, {"end", flat_point(100, 50)}}}}});
  path.run("feature.base_flange",
           {{"profile", "pr:1.0"},
            {"rule", {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}}}});
  // Held by name: a loop over a member of the temporary answer would read it after it is gone.
  const kelvo::bus::Outcome edges = path.run("query.edges", {{"bodyId", "bd:1"}});
  for (const json& edge : edges.result["edges"]) {
    const std::vector<double> p = edge["points"];
    if (edge["curve"] == "line" && p.size() == 6 && p[1] == 50 && p[4] == 50 && p[2] == 1.5 && p[5] == 1.5) {
      path.run("feature.edge_flange", {{"edges", {edge["id"]}}, {"height", 20}});
      return;
    }
  }
}

void BM_FlatPatternCommand(benchmark::State& state) {
  CommandPath path;
  bent_plate(path);
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("query.flat_pattern", {{"bodyId", "bd:1"}});
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
  }
}
BENCHMARK(BM_FlatPatternCommand)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FlatPatternThenBendRows", "BM_FlatPatternCommand", "part");

void BM_FlatPatternBareDevelopment(benchmark::State& state) {
  CommandPath path;
  bent_plate(path);
  const kelvo::doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::flat_pattern(body.brep_solid(), 0.42, 1.5, error));
  }
}
BENCHMARK(BM_FlatPatternBareDevelopment)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FlatPatternCommand", "BM_FlatPatternBareDevelopment", "part");

// A 40 x 40 x 10 box in 1 mm layers: ten sections, laid out and written.
void BM_ExportSlicesStackCommand(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", {{"width", 40}, {"depth", 40}, {"height", 10}});
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome =
        path.run("export.slices", {{"bodyId", "bd:1"}, {"mode", "stack"}, {"thickness", 1}, {"preview", true}});
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
  }
}
BENCHMARK(BM_ExportSlicesStackCommand)->Unit(benchmark::kMillisecond);

void BM_ExportSlicesBareSections(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", {{"width", 40}, {"depth", 40}, {"height", 10}});
  const kelvo::doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  const double low = kernel::bounding_box_or_zero(body.brep_solid().shape).min.z;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      kernel::KernelError error;
      const kelvo::PlaneFrame frame{{0, 0, low + 0.5 + i}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      benchmark::DoNotOptimize(kernel::cross_section(body.brep_solid().shape, frame, error));
    }
  }
}
BENCHMARK(BM_ExportSlicesBareSections)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ExportSlicesStackCommand", "BM_ExportSlicesBareSections", "part");

// A bend chart's rows are worked out from the blank on every read: the development with the body's
// rule and then the rows from its bends, as a flat-pattern view answers them, beside
// BM_FlatPatternCommand alone.
void BM_FlatPatternThenBendRows(benchmark::State& state) {
  CommandPath path;
  bent_plate(path);
  const kelvo::doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  const auto& rule = *body.sheet_metal_rule;
  std::size_t rows = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::FlatPattern pattern = kernel::flat_pattern(body.brep_solid(), rule.kFactor, rule.thickness, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    const json table =
        kelvo::drawing::bend_rows_json(kelvo::drawing::bend_table_rows(kelvo::drawing::blank_bends(body, pattern)));
    rows = table.size();
    benchmark::DoNotOptimize(table);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FlatPatternThenBendRows)->Unit(benchmark::kMillisecond);

}  // namespace
