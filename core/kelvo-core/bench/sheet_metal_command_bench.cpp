// The sheet-metal commands through the in-process command path beside the bare Open CASCADE calls
// they come down to: feature.base_flange beside the prism of the same face, and feature.edge_flange
// folding 100 rims of a 200-sided blank beside the bare chain of fuses of the same walls (each wall
// fused into the running tool, then the tool into the blank, as the fold builder does).
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench_curves.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "feature/sheet_metal_sections.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/flat_pattern.hpp"
#include "region/region_face.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

constexpr double kSheetTurn = 2 * std::numbers::pi;
constexpr int kSheetSides = 200;

const json& bench_stock() {
  static const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  return rule;
}

json sheet_bench_point(double x, double y) { return {{"x", x}, {"y", y}}; }

// sk:1: a 100 × 50 rectangle with a 10 mm hole.
void draw_holed_blank(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"}, {"start", sheet_bench_point(0, 0)},
                                        {"end", sheet_bench_point(100, 50)}},
                                       {{"type", "circle"}, {"center", sheet_bench_point(50, 25)}, {"radius", 5}}}}});
}

void BM_BaseFlangeCommand(benchmark::State& state) {
  CommandPath path;
  draw_holed_blank(path);
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("feature.base_flange", {{"profile", "pr:1.0"}, {"rule", bench_stock()}});
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BaseFlangeCommand)->Unit(benchmark::kMicrosecond);

const kernel::Region& holed_region() {
  static const kernel::Region region = [] {
    kernel::Region made{kelvo::bench::kPlaneXY, {}, {}};
    made.outer = {kelvo::bench::bench_line(0, 0, 100, 0), kelvo::bench::bench_line(100, 0, 100, 50),
                  kelvo::bench::bench_line(100, 50, 0, 50), kelvo::bench::bench_line(0, 50, 0, 0)};
    made.holes = {{kelvo::bench::bench_circle(50, 25, 5)}};
    return made;
  }();
  return region;
}

// The kernel's prism of the same region, its face built from the curves: what the command adds
// beyond this is the sketch's profiles, the rule and the document's step.
void BM_BaseFlangeKernelPrism(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::make_prism(holed_region(), 0, 2, error));
  }
}
BENCHMARK(BM_BaseFlangeKernelPrism)->Unit(benchmark::kMicrosecond);

void BM_BaseFlangeBarePrism(benchmark::State& state) {
  const kernel::Region& region = holed_region();
  kernel::KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  const TopoDS_Face face = kernel::make_region_face(region, 0, point, normal, error, nullptr);
  if (face.IsNull()) state.SkipWithError("no face");
  for (auto _ : state) {
    BRepPrimAPI_MakePrism prism(face, gp_Vec(0, 0, 2.0), Standard_True, Standard_True);
    benchmark::DoNotOptimize(prism.Shape());
  }
}
BENCHMARK(BM_BaseFlangeBarePrism)->Unit(benchmark::kMicrosecond);

// bd:1: a 200-sided blank of radius 100, 2 thick; the ids of every other rim of its top face.
std::vector<std::string> polygon_blank(CommandPath& path) {
  json curves = json::array();
  for (int i = 0; i < kSheetSides; ++i) {
    const double a = kSheetTurn * i / kSheetSides, b = kSheetTurn * (i + 1) / kSheetSides;
    curves.push_back({{"type", "line"},
                      {"start", sheet_bench_point(100 * std::cos(a), 100 * std::sin(a))},
                      {"end", sheet_bench_point(100 * std::cos(b), 100 * std::sin(b))}});
  }
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", curves}});
  path.run("feature.base_flange", {{"profile", "pr:1.0"}, {"rule", bench_stock()}});
  const json edges = path.run("query.edges", {{"bodyId", "bd:1"}}).result["edges"];
  std::vector<std::string> top;
  for (const json& edge : edges) {
    const std::vector<double> p = edge["points"];
    if (edge["curve"] == "line" && p.size() == 6 && p[2] == 2 && p[5] == 2) top.push_back(edge["id"]);
  }
  std::vector<std::string> alternate;
  for (std::size_t i = 0; i < top.size(); i += 2) alternate.push_back(top[i]);
  return alternate;
}

void BM_EdgeFlangeHundredEdgesCommand(benchmark::State& state) {
  CommandPath path;
  const std::vector<std::string> edges = polygon_blank(path);
  state.counters["edges"] = static_cast<double>(edges.size());
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("feature.edge_flange", {{"edges", edges}, {"height", 10}});
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EdgeFlangeHundredEdgesCommand)->Unit(benchmark::kMillisecond);

TopoDS_Shape bare_fuse(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepAlgoAPI_Fuse fuse;
  TopTools_ListOfShape arguments;
  arguments.Append(a);
  TopTools_ListOfShape tools;
  tools.Append(b);
  fuse.SetArguments(arguments);
  fuse.SetTools(tools);
  fuse.SetNonDestructive(Standard_True);
  fuse.Build();
  return fuse.Shape();
}

// The same walls, built once off the clock by the same sections, then the chain of fuses alone.
void BM_EdgeFlangeHundredEdgesBareFuses(benchmark::State& state) {
  CommandPath path;
  const std::vector<std::string> edges = polygon_blank(path);
  const kelvo::doc::Body& body = *path.session.documents[0].document->find_body("bd:1");
  std::vector<TopoDS_Shape> walls;
  for (const std::string& text : edges) {
    const std::uint64_t index = std::stoull(text.substr(text.find('.') + 1));
    kernel::KernelError error;
    const kernel::FlangeSeat seat = kernel::flange_seat(body.brep_solid(), index, error);
    const kelvo::Vec3 e = kelvo::cross3(seat.rim_normal, seat.wall_normal);
    const double s = seat.length * kelvo::dot3(seat.direction, e);
    const kelvo::PlaneFrame frame{seat.origin, seat.rim_normal, seat.wall_normal, e};
    const kernel::Solid wall = kelvo::feature::extrude_section(
        frame, error, kelvo::feature::flange_section_profile(2, 1.5, std::numbers::pi / 2, 10), std::min(0.0, s),
        std::max(0.0, s), nullptr);
    if (wall.empty()) state.SkipWithError("no wall");
    walls.push_back(kernel::occt_shape(wall.shape));
  }
  const TopoDS_Shape blank = kernel::occt_shape(body.brep_solid().shape);
  for (auto _ : state) {
    TopoDS_Shape tool = walls.front();
    for (std::size_t i = 1; i < walls.size(); ++i) tool = bare_fuse(tool, walls[i]);
    benchmark::DoNotOptimize(bare_fuse(blank, tool));
  }
}
BENCHMARK(BM_EdgeFlangeHundredEdgesBareFuses)->Unit(benchmark::kMillisecond);

}  // namespace
