// feature.unbend and feature.rebend of the middle bend of a 10-bend staircase strip through the
// in-process command path, beside the bare Open CASCADE steps they come down to: the cuts, the
// fuses and the placement of the moving side, on solids built once off the clock.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "feature/sheet_metal_sections.hpp"
#include "feature/unbend_record.hpp"
#include "kelvo/entity_id.hpp"
#include "shape/shape_impl.hpp"
#include "sheet_strips.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int kStairBends = 10;
constexpr double kStairStock = 2.0;
constexpr double kStairInside = 1.0;

// bd:1: a staircase strip of 11 flats 10 mm long, 20 wide, 2 mm stock bent at 1 mm; the middle
// bend's cylinder and the wall before it, which stays put.
struct Staircase {
  std::string bend;
  std::string wall;
};
Staircase staircase_body(CommandPath& path) {
  std::vector<int> turns;
  for (int b = 0; b < kStairBends; ++b) turns.push_back(b % 2 == 0 ? 1 : -1);
  path.add_body(kernel::wrap_shape(kernel::test::strip_prism(std::vector<double>(kStairBends + 1, 10.0), turns,
                                                              kStairInside, kStairStock, 20.0)));
  path.run("doc.set_sheet_metal_rule",
           {{"entities", {"bd:1"}},
            {"rule", {{"thickness", kStairStock}, {"bendRadius", kStairInside}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}}}});
  const json bends = path.run("query.bends", {{"bodyId", "bd:1"}}).result["bends"];
  const json& middle = bends[kStairBends / 2];
  return {middle["innerFace"], middle["walls"][0]};
}

// The unbend's record, from its feature.
kelvo::feature::UnbendRecord record_of(CommandPath& path, const kelvo::bus::Outcome& unbent) {
  const std::uint64_t number = kelvo::doc::parse_feature_id(unbent.result["featureId"].get<std::string>());
  return kelvo::feature::read_unbend_record(*path.session.documents[0].document->find_feature(number)->transform);
}

const TopoDS_Shape& body_shape(CommandPath& path) {
  return kernel::occt_shape(path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape);
}

template <typename Operation>
TopoDS_Shape bare_boolean(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  Operation operation;
  TopTools_ListOfShape arguments;
  arguments.Append(a);
  TopTools_ListOfShape tools;
  tools.Append(b);
  operation.SetArguments(arguments);
  operation.SetTools(tools);
  operation.SetNonDestructive(Standard_True);
  operation.Build();
  return operation.Shape();
}

// The side of the body that moves: of what cutting `tool` from it leaves, the lump farthest along
// the bend frame's x axis from its origin.
TopoDS_Shape moving_side(const TopoDS_Shape& body, const TopoDS_Shape& tool, const kelvo::PlaneFrame& frame) {
  const gp_Pnt point(frame.origin.x, frame.origin.y, frame.origin.z);
  const gp_Dir along(frame.x_axis.x, frame.x_axis.y, frame.x_axis.z);
  const TopoDS_Shape whole = bare_boolean<BRepAlgoAPI_Cut>(body, tool);
  TopoDS_Shape farthest;
  double reach = -1e300;
  for (TopExp_Explorer it(whole, TopAbs_SOLID); it.More(); it.Next()) {
    const kelvo::Box box = kernel::bounding_box_or_zero(kernel::wrap_shape(it.Current()).shape);
    const gp_Vec to(point, gp_Pnt((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2));
    if (to.Dot(gp_Vec(along)) > reach) {
      reach = to.Dot(gp_Vec(along));
      farthest = it.Current();
    }
  }
  return farthest;
}

gp_Ax3 ax3(const kelvo::PlaneFrame& frame) {
  return gp_Ax3(gp_Pnt(frame.origin.x, frame.origin.y, frame.origin.z),
                gp_Dir(frame.normal.x, frame.normal.y, frame.normal.z),
                gp_Dir(frame.x_axis.x, frame.x_axis.y, frame.x_axis.z));
}

gp_Trsf carried(const kelvo::PlaneFrame& from, const kelvo::PlaneFrame& to) {
  gp_Trsf motion;
  motion.SetDisplacement(ax3(from), ax3(to));
  return motion;
}

TopoDS_Shape section_solid(const kelvo::feature::UnbendRecord& record, kelvo::feature::Section section, double from,
                           double to) {
  kernel::KernelError error;
  return kernel::occt_shape(kelvo::feature::extrude_section(record.frame, error, std::move(section), from, to, nullptr).shape);
}

// The command once per iteration, each call undone off the clock.
void run_then_undo(benchmark::State& state, CommandPath& path, const std::string& name, const json& args) {
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run(name, args);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}

void BM_UnbendCommand(benchmark::State& state) {
  CommandPath path;
  const Staircase stairs = staircase_body(path);
  run_then_undo(state, path, "feature.unbend", {{"bend", stairs.bend}, {"face", stairs.wall}});
}
BENCHMARK(BM_UnbendCommand)->Unit(benchmark::kMillisecond);

// The wedge cut off the body, the moving side carried to the end of the flat and fused to it, the
// wedge fused to the moving side where it stood, and the body cut by that and fused with the flat.
void BM_UnbendBareSteps(benchmark::State& state) {
  CommandPath path;
  const Staircase stairs = staircase_body(path);
  const kelvo::feature::UnbendRecord record =
      record_of(path, path.run("feature.unbend", {{"bend", stairs.bend}, {"face", stairs.wall}}));
  path.run("doc.undo", json::object());
  const TopoDS_Shape& body = body_shape(path);
  const double r = record.radius, t = record.thickness, h = record.run / 2;
  const double reach = 2 * r + record.developed + t + 1 +
                       kelvo::feature::farthest_corner(kernel::bounding_box_or_zero(kernel::wrap_shape(body).shape),
                                                   record.frame.origin);
  const TopoDS_Shape wedge = section_solid(record, kelvo::feature::sector_section(r, record.angle, reach), -h, h);
  const TopoDS_Shape flat = section_solid(record, kelvo::feature::rectangle_section(0, record.developed, -t, 0), -h, h);
  const TopoDS_Shape moving = moving_side(body, wedge, record.frame);
  const gp_Trsf motion = carried(kelvo::feature::arc_end_frame(record), kelvo::feature::flat_end_frame(record));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bare_boolean<BRepAlgoAPI_Cut>(body, wedge));
    BRepBuilderAPI_Transform placed(moving, motion, Standard_True);
    const TopoDS_Shape added = bare_boolean<BRepAlgoAPI_Fuse>(flat, placed.Shape());
    const TopoDS_Shape tool = bare_boolean<BRepAlgoAPI_Fuse>(wedge, moving);
    benchmark::DoNotOptimize(bare_boolean<BRepAlgoAPI_Fuse>(bare_boolean<BRepAlgoAPI_Cut>(body, tool), added));
  }
}
BENCHMARK(BM_UnbendBareSteps)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_UnbendCommand", "BM_UnbendBareSteps", "part");

void BM_RebendCommand(benchmark::State& state) {
  CommandPath path;
  const Staircase stairs = staircase_body(path);
  const std::string unbent =
      path.run("feature.unbend", {{"bend", stairs.bend}, {"face", stairs.wall}}).result["featureId"];
  run_then_undo(state, path, "feature.rebend", {{"feature", unbent}});
}
BENCHMARK(BM_RebendCommand)->Unit(benchmark::kMillisecond);

// The flat cut off the unbent body, the metal missing from it, the far side carried back and fused
// to the rebuilt arc, the flat fused to the far side where it lay, and the body cut by that and
// fused with the arc.
void BM_RebendBareSteps(benchmark::State& state) {
  CommandPath path;
  const Staircase stairs = staircase_body(path);
  const kelvo::feature::UnbendRecord record =
      record_of(path, path.run("feature.unbend", {{"bend", stairs.bend}, {"face", stairs.wall}}));
  const TopoDS_Shape& body = body_shape(path);
  const double t = record.thickness, h = record.run / 2;
  const TopoDS_Shape flat = section_solid(record, kelvo::feature::rectangle_section(0, record.developed, -t, 0), -h, h);
  const TopoDS_Shape bend = section_solid(record, kelvo::feature::bend_zone_section(t, record.radius, record.angle), -h, h);
  const TopoDS_Shape moving = moving_side(body, flat, record.frame);
  const gp_Trsf motion = carried(kelvo::feature::flat_end_frame(record), kelvo::feature::arc_end_frame(record));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bare_boolean<BRepAlgoAPI_Cut>(body, flat));
    benchmark::DoNotOptimize(bare_boolean<BRepAlgoAPI_Cut>(flat, body));
    BRepBuilderAPI_Transform placed(moving, motion, Standard_True);
    const TopoDS_Shape added = bare_boolean<BRepAlgoAPI_Fuse>(bend, placed.Shape());
    const TopoDS_Shape tool = bare_boolean<BRepAlgoAPI_Fuse>(flat, moving);
    benchmark::DoNotOptimize(bare_boolean<BRepAlgoAPI_Fuse>(bare_boolean<BRepAlgoAPI_Cut>(body, tool), added));
  }
}
BENCHMARK(BM_RebendBareSteps)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RebendCommand", "BM_RebendBareSteps", "part");

}  // namespace
