// The sheet-metal commands through the in-process command path beside the bare Open CASCADE calls
// they come down to: feature.base_flange beside the prism of the same face, and feature.edge_flange
// folding 100 rims of a 200-sided blank beside the bare chain of fuses of the same walls (each wall
// fused into the running tool, then the tool into the blank, as the fold builder does);
// feature.bend and feature.jog across a plate beside their bare cut, placement and fuses (and those
// with the common, cut and volumes of the checks as first made, or with the one measured division
// the command now makes); and feature.rip of 100 edges beside the same rods fused bare, a pair at a
// time or all at once, and the one cut.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench_curves.hpp"
#include "bench_pairs.hpp"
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
KELVO_BENCH_PAIR("BM_BaseFlangeCommand", "BM_BaseFlangeKernelPrism", "part");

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
KELVO_BENCH_PAIR("BM_BaseFlangeCommand", "BM_BaseFlangeBarePrism", "part");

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
  const kelvo::doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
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
KELVO_BENCH_PAIR("BM_EdgeFlangeHundredEdgesCommand", "BM_EdgeFlangeHundredEdgesBareFuses", "part");

// bd:1: a 100 × 50 plate of 1.5 stock and sk:2's line across its top at x 50; the top face.
std::string bent_plate(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"}, {"start", sheet_bench_point(0, 0)},
                                        {"end", sheet_bench_point(100, 50)}}}}});
  const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  path.run("feature.base_flange", {{"profile", "pr:1.0"}, {"rule", rule}});
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:2"},
                           {"curves", {{{"type", "line"}, {"start", sheet_bench_point(50, -10)},
                                        {"end", sheet_bench_point(50, 60)}}}}});
  for (int i = 0; i < 6; ++i) {
    const std::string face = "fc:1." + std::to_string(i);
    const json row = path.run("query.measure", {{"entities", {face}}}).result["entities"][0];
    if (row.contains("normal") && row["normal"].is_object() && row["normal"]["z"].get<double>() > 0.5) return face;
  }
  return "";
}

// One fold across the plate, undone off the clock.
void run_fold_command(benchmark::State& state, const std::string& command, json args) {
  CommandPath path;
  args["face"] = bent_plate(path);
  args["line"] = "cu:2.0";
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run(command, args);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}

void BM_BendCommand(benchmark::State& state) { run_fold_command(state, "feature.bend", json::object()); }
BENCHMARK(BM_BendCommand)->Unit(benchmark::kMicrosecond);

// A square step of 10 mm: a 5.5 mm run between the two bends.
void BM_JogCommand(benchmark::State& state) { run_fold_command(state, "feature.jog", {{"height", 10}}); }
BENCHMARK(BM_JogCommand)->Unit(benchmark::kMicrosecond);

TopoDS_Shape bare_common(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepAlgoAPI_Common common;
  TopTools_ListOfShape arguments;
  arguments.Append(a);
  TopTools_ListOfShape tools;
  tools.Append(b);
  common.SetArguments(arguments);
  common.SetTools(tools);
  common.SetNonDestructive(Standard_True);
  common.Build();
  return common.Shape();
}

TopoDS_Shape bare_cut(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepAlgoAPI_Cut cut;
  TopTools_ListOfShape arguments;
  arguments.Append(a);
  TopTools_ListOfShape tools;
  tools.Append(b);
  cut.SetArguments(arguments);
  cut.SetTools(tools);
  cut.SetNonDestructive(Standard_True);
  cut.Build();
  return cut.Shape();
}

// The plate split by the slab, every piece measured: the one whose centre lies past `beyond` in x.
TopoDS_Shape bare_moving_piece(const TopoDS_Shape& plate, const TopoDS_Shape& slab, double beyond) {
  BRepAlgoAPI_Splitter splitter;
  TopTools_ListOfShape arguments;
  arguments.Append(plate);
  TopTools_ListOfShape tools;
  tools.Append(slab);
  splitter.SetArguments(arguments);
  splitter.SetTools(tools);
  splitter.SetNonDestructive(Standard_True);
  splitter.Build();
  TopoDS_Shape moving;
  for (TopExp_Explorer piece(splitter.Shape(), TopAbs_SOLID); piece.More(); piece.Next()) {
    GProp_GProps mass;
    BRepGProp::VolumeProperties(piece.Current(), mass);
    if (mass.CentreOfMass().X() > beyond) moving = piece.Current();
  }
  return moving;
}

// The plate's stock and the fold's frame: origin on the top face at the start of the strip, x
// across the line into the moving side (+x), y up, the extrusion along the line's reverse.
constexpr double kFoldT = 1.5, kFoldR = 1.5, kFoldK = 0.42, kFoldTurn = std::numbers::pi / 2;

// The same fold's solids built once off the clock, then the library steps alone: the moving side
// cut off, placed at the end of the fold, fused to the bent strip, and the body cut and fused with
// it. Arg 1 adds the checks as first made: the metal under the strip by a common, and what of it is
// not one flat rectangle of the stock by a cut, each measured. Arg 2 takes the steps as the command
// now does: one division of the plate at both edges of the strip, each piece measured, gives the
// metal under it and the moving side in place of that side's cut.
void run_fold_bare_steps(benchmark::State& state, double width, kelvo::feature::Section bent,
                         const gp_Trsf& motion) {
  CommandPath path;
  bent_plate(path);
  const TopoDS_Shape plate = kernel::occt_shape(
      path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape);
  const double e = 300;
  const kelvo::PlaneFrame frame{{50 - width / 2, -10, kFoldT}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  kernel::KernelError error;
  const auto solid = [&](kelvo::feature::Section section, double from, double to) {
    return kernel::occt_shape(kelvo::feature::extrude_section(frame, error, std::move(section), from, to, nullptr).shape);
  };
  const TopoDS_Shape keep = solid(kelvo::feature::rectangle_section(-e, width, -e, e), -e, e);
  const TopoDS_Shape strip = solid(std::move(bent), -60, -10);
  const TopoDS_Shape tool = solid(kelvo::feature::rectangle_section(0, e, -e, e), -e, e);
  const bool checked = state.range(0) == 1, divided = state.range(0) == 2;
  const TopoDS_Shape slab = solid(kelvo::feature::rectangle_section(0, width, -e, e), -e, e);
  const TopoDS_Shape flat = solid(kelvo::feature::rectangle_section(0, width, -kFoldT, 0), -60, -10);
  for (auto _ : state) {
    if (checked) {
      const TopoDS_Shape zone = bare_common(plate, slab);
      GProp_GProps zone_mass, left_mass;
      BRepGProp::VolumeProperties(zone, zone_mass);
      BRepGProp::VolumeProperties(bare_cut(zone, flat), left_mass);
      benchmark::DoNotOptimize(zone_mass.Mass() + left_mass.Mass());
    }
    const TopoDS_Shape moving = divided ? bare_moving_piece(plate, slab, frame.origin.x + width) : bare_cut(plate, keep);
    BRepBuilderAPI_Transform placed(moving, motion, Standard_True);
    const TopoDS_Shape carried = bare_fuse(strip, placed.Shape());
    benchmark::DoNotOptimize(bare_fuse(bare_cut(plate, tool), carried));
  }
}

void BM_BendBareSteps(benchmark::State& state) {
  const double allowance = kFoldTurn * (kFoldR + kFoldK * kFoldT);
  // The flat's first line, where the strip ends, onto the end of the bend's inside arc.
  gp_Trsf motion;
  motion.SetDisplacement(
      gp_Ax3(gp_Pnt(50 + allowance / 2, -10, kFoldT), gp_Dir(0, -1, 0), gp_Dir(1, 0, 0)),
      gp_Ax3(gp_Pnt(50 - allowance / 2 + kFoldR, -10, kFoldT + kFoldR), gp_Dir(0, -1, 0), gp_Dir(0, 0, 1)));
  run_fold_bare_steps(state, allowance, kelvo::feature::bend_zone_section(kFoldT, kFoldR, kFoldTurn), motion);
}
BENCHMARK(BM_BendBareSteps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_BendCommand", "BM_BendBareSteps", "part");

void BM_JogBareSteps(benchmark::State& state) {
  // Square bends both rise and reach 2R + T on their own.
  const double height = 10, bends = 2 * kFoldR + kFoldT, run = height - bends;
  const double developed = 2 * kFoldTurn * (kFoldR + kFoldK * kFoldT) + run;
  // The flat's first line, where the strip ends, onto the end of the jog's section: a shift only.
  gp_Trsf motion;
  motion.SetTranslation(gp_Vec(bends - developed, 0, height));
  run_fold_bare_steps(state, developed, kelvo::feature::jog_section(kFoldT, kFoldR, kFoldTurn, run), motion);
}
BENCHMARK(BM_JogBareSteps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_JogCommand", "BM_JogBareSteps", "part");

// The 200-sided blank with its rule cleared: every other rim of its top face, ripped 0.5 wide.
void BM_RipHundredEdgesCommand(benchmark::State& state) {
  CommandPath path;
  const std::vector<std::string> edges = polygon_blank(path);
  path.run("doc.set_sheet_metal_rule", {{"entities", {"bd:1"}}, {"rule", nullptr}});
  state.counters["edges"] = static_cast<double>(edges.size());
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("feature.rip", {{"edges", edges}, {"gap", 0.5}});
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RipHundredEdgesCommand)->Unit(benchmark::kMillisecond);

// The same rods as bare cylinders, fused one after another into one tool and cut from the blank.
void BM_RipHundredEdgesBareCylinders(benchmark::State& state) {
  CommandPath path;
  const std::vector<std::string> edges = polygon_blank(path);
  const kelvo::doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  std::vector<TopoDS_Shape> rods;
  for (const std::string& text : edges) {
    const std::uint64_t index = std::stoull(text.substr(text.find('.') + 1));
    kernel::KernelError error;
    const kernel::EdgeMeasure edge = kernel::measure_edge(body.brep_solid().shape, index, error);
    const gp_Dir along(edge.direction.x, edge.direction.y, edge.direction.z);
    const gp_Pnt start(edge.midpoint.x - along.X() * (edge.length / 2 + 0.25),
                       edge.midpoint.y - along.Y() * (edge.length / 2 + 0.25),
                       edge.midpoint.z - along.Z() * (edge.length / 2 + 0.25));
    rods.push_back(BRepPrimAPI_MakeCylinder(gp_Ax2(start, along), 0.25, edge.length + 0.5).Shape());
  }
  const TopoDS_Shape blank = kernel::occt_shape(body.brep_solid().shape);
  const bool at_once = state.range(0) != 0;
  for (auto _ : state) {
    TopoDS_Shape tool = rods.front();
    if (at_once) {
      BRepAlgoAPI_Fuse fuse;
      TopTools_ListOfShape arguments;
      arguments.Append(rods.front());
      TopTools_ListOfShape tools;
      for (std::size_t i = 1; i < rods.size(); ++i) tools.Append(rods[i]);
      fuse.SetArguments(arguments);
      fuse.SetTools(tools);
      fuse.SetNonDestructive(Standard_True);
      fuse.Build();
      tool = fuse.Shape();
    } else {
      for (std::size_t i = 1; i < rods.size(); ++i) tool = bare_fuse(tool, rods[i]);
    }
    benchmark::DoNotOptimize(bare_cut(blank, tool));
  }
}
// A pair at a time, as a chain of two-body fuses goes; and all at once, as the command unites them.
BENCHMARK(BM_RipHundredEdgesBareCylinders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RipHundredEdgesCommand", "BM_RipHundredEdgesBareCylinders", "part");

}  // namespace
