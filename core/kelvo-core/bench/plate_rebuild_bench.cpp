// What a change to a detailed part costs once rebuilds start from the states kept of earlier ones:
// a 220 x 220 x 8 plate, one hole feature of 10 x 10 counterbored M6 holes and 20 joined 8 mm
// bosses, the last boss's height a parameter. Beside it, in the same run, the bare Open CASCADE
// calls that build the same model and the last boss alone; and a 200-feature timeline of boxes.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <stdexcept>
#include <string>
#include <vector>

#include "grown_boxes_recipe.hpp"
#include "replay/rebuild_with_edits.hpp"

namespace {

namespace bus = kelvo::bus;
using kelvo::json;
using kelvo::bench::bench_record;
using kelvo::journal::Record;

constexpr double kPlateSide = 220.0;
constexpr double kPlateThickness = 8.0;
constexpr int kHoleRows = 10;
constexpr double kHolePitch = 20.0;
constexpr double kHoleDiameter = 6.6;
constexpr double kHoleDepth = kPlateThickness + 2.0;
constexpr double kHeadDiameter = 11.0;
constexpr double kHeadDepth = 6.4;
constexpr int kBosses = 20;
constexpr double kBossRadius = 4.0;
constexpr double kBossHeight = 6.0;

json plate_point(double x, double y) { return {{"x", x}, {"y", y}}; }

// Boss k stands between four holes.
double boss_x(int k) { return 30.0 + 2 * kHolePitch * (k % 5); }
double boss_y(int k) { return 30.0 + 2 * kHolePitch * (k / 5); }

// The plate, its holes and its bosses, each boss a sketch of one circle on the top plane and a
// join; the last boss's height is the parameter "boss_height".
std::vector<Record> plate_recipe() {
  std::vector<Record> records{
      bench_record("doc.new", json::object()),
      bench_record("param.create", {{"name", "boss_height"}, {"expression", std::to_string(kBossHeight)}}),
      bench_record("sketch.new", {{"plane", "XY"}}),
      bench_record("sketch.draw", {{"sketchId", "sk:1"},
                                   {"curves", {{{"type", "rectangle"},
                                                {"start", plate_point(0, 0)},
                                                {"end", plate_point(kPlateSide, kPlateSide)}}}}}),
      bench_record("feature.extrude",
                   {{"profiles", {"pr:1.0"}},
                    {"extent", {{"end", {{"type", "distance"}, {"distance", kPlateThickness}}}}}}),
      bench_record("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", kPlateThickness}}),
      bench_record("sketch.new", {{"constructionPlane", "pl:1"}})};
  json points = json::array();
  json ids = json::array();
  for (int i = 0; i < kHoleRows * kHoleRows; ++i) {
    points.push_back({{"type", "point"},
                      {"start", plate_point(kHolePitch * (1 + i % kHoleRows), kHolePitch * (1 + i / kHoleRows))}});
    ids.push_back("cu:2." + std::to_string(i));
  }
  records.push_back(bench_record("sketch.draw", {{"sketchId", "sk:2"}, {"curves", points}}));
  records.push_back(bench_record("feature.hole", {{"points", ids},
                                                  {"diameter", kHoleDiameter},
                                                  {"depth", -kHoleDepth},
                                                  {"head", "counterbore"},
                                                  {"headDiameter", kHeadDiameter},
                                                  {"headDepth", kHeadDepth}}));
  for (int k = 0; k < kBosses; ++k) {
    const std::string sketch = std::to_string(3 + k);
    records.push_back(bench_record("sketch.new", {{"constructionPlane", "pl:1"}}));
    records.push_back(bench_record("sketch.draw", {{"sketchId", "sk:" + sketch},
                                                   {"curves", {{{"type", "circle"},
                                                                {"center", plate_point(boss_x(k), boss_y(k))},
                                                                {"radius", kBossRadius}}}}}));
    json extrude = {{"profiles", {"pr:" + sketch + ".0"}},
                    {"operation", "join"},
                    {"extent", {{"end", {{"type", "distance"}, {"distance", kBossHeight}}}}}};
    if (k == kBosses - 1) extrude["expressions"] = {{"extent.end.distance", "boss_height"}};
    records.push_back(bench_record("feature.extrude", std::move(extrude)));
  }
  return records;
}

struct Plate : kelvo::bench::ReplayedRecipe {
  Plate() : ReplayedRecipe(plate_recipe()) {
    if (!document().find_body("bd:1")) throw std::runtime_error("no plate");
  }

  const kelvo::doc::Document& document() const { return *session.documents.front().document; }
  std::string last_boss() const { return "ft:" + std::to_string(document().features().back().number); }

  void run(const std::string& command, json args, benchmark::State& state) {
    context.args = std::move(args);
    const bus::Outcome outcome = registry.find(command)->handler(context);
    if (!outcome.ok) state.SkipWithError((command + ": " + outcome.error.message).c_str());
  }
};

// ---- The bare calls ----------------------------------------------------------------------------

TopoDS_Shape bare_prism(const TopoDS_Wire& outline, double height) {
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(outline, Standard_True).Face();
  return BRepPrimAPI_MakePrism(face, gp_Vec(0, 0, height)).Shape();
}

TopoDS_Shape bare_boss(int k, double height) {
  const gp_Pnt centre(boss_x(k), boss_y(k), kPlateThickness);
  const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp::DZ()), kBossRadius)).Edge();
  return bare_prism(BRepBuilderAPI_MakeWire(circle).Wire(), height);
}

// One drilled hole: its stepped half cross-section turned about its axis.
TopoDS_Shape bare_hole(double x, double y) {
  const double top = kPlateThickness;
  BRepBuilderAPI_MakePolygon section;
  section.Add(gp_Pnt(x, y, top));
  section.Add(gp_Pnt(x + kHeadDiameter / 2, y, top));
  section.Add(gp_Pnt(x + kHeadDiameter / 2, y, top - kHeadDepth));
  section.Add(gp_Pnt(x + kHoleDiameter / 2, y, top - kHeadDepth));
  section.Add(gp_Pnt(x + kHoleDiameter / 2, y, top - kHoleDepth));
  section.Add(gp_Pnt(x, y, top - kHoleDepth));
  section.Close();
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(section.Wire(), Standard_True).Face();
  return BRepPrimAPI_MakeRevol(face, gp_Ax1(gp_Pnt(x, y, 0), gp::DZ())).Shape();
}

TopoDS_Shape bare_union(const TopoDS_Shape& first, const TopTools_ListOfShape& others) {
  TopTools_ListOfShape arguments;
  arguments.Append(first);
  BRepAlgoAPI_Fuse fuse;
  fuse.SetArguments(arguments);
  fuse.SetTools(others);
  fuse.Build();
  return fuse.Shape();
}

TopoDS_Shape bare_plate_with_holes() {
  BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(kPlateSide, 0, 0), gp_Pnt(kPlateSide, kPlateSide, 0),
                                     gp_Pnt(0, kPlateSide, 0), Standard_True);
  const TopoDS_Shape plate = bare_prism(outline.Wire(), kPlateThickness);
  TopTools_ListOfShape holes;
  for (int i = 1; i < kHoleRows * kHoleRows; ++i) {
    holes.Append(bare_hole(kHolePitch * (1 + i % kHoleRows), kHolePitch * (1 + i / kHoleRows)));
  }
  const TopoDS_Shape drills = bare_union(bare_hole(kHolePitch, kHolePitch), holes);
  return BRepAlgoAPI_Cut(plate, drills).Shape();
}

void BM_BarePlate(benchmark::State& state) {
  for (auto _ : state) {
    TopoDS_Shape part = bare_plate_with_holes();
    for (int k = 0; k < kBosses; ++k) part = BRepAlgoAPI_Fuse(part, bare_boss(k, kBossHeight)).Shape();
    benchmark::DoNotOptimize(part);
  }
}
BENCHMARK(BM_BarePlate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last boss alone, made and joined onto the plate and the 19 others: what an edit of it must
// at least cost.
void BM_BarePlateLastBoss(benchmark::State& state) {
  TopoDS_Shape part = bare_plate_with_holes();
  for (int k = 0; k + 1 < kBosses; ++k) part = BRepAlgoAPI_Fuse(part, bare_boss(k, kBossHeight)).Shape();
  double height = kBossHeight;
  for (auto _ : state) {
    height = height == kBossHeight ? kBossHeight + 1 : kBossHeight;
    benchmark::DoNotOptimize(BRepAlgoAPI_Fuse(part, bare_boss(kBosses - 1, height)).Shape());
  }
}
BENCHMARK(BM_BarePlateLastBoss)->Unit(benchmark::kMillisecond);

// ---- The commands ------------------------------------------------------------------------------

// The whole recipe replayed into a session of its own, so nothing kept helps.
void BM_PlateFullRebuild(benchmark::State& state) {
  const Plate plate;
  const std::vector<Record> timeline = bus::plain_records(plate.session.documents.front().timeline);
  for (auto _ : state) {
    bus::Session scratch;
    bus::RebuildResult result = bus::rebuild_with_edits(timeline, plate.registry, scratch, {}, {}, {}, {}, {});
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PlateFullRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last boss's height edited to a value it never had: every iteration a new state to make. The
// part was rebuilt once before, as any part that has been edited was; that first rebuild replays
// every record (BM_PlateFullRebuild).
void BM_PlateEditLastBoss(benchmark::State& state) {
  Plate plate;
  const std::string boss = plate.last_boss();
  json arguments = plate.document().features().back().arguments;
  arguments.erase("expressions");
  double height = kBossHeight;
  plate.run("feature.edit", {{"feature", boss}, {"arguments", arguments}}, state);
  for (auto _ : state) {
    height += 0.125;
    arguments["extent"]["end"]["distance"] = height;
    plate.run("feature.edit", {{"feature", boss}, {"arguments", arguments}}, state);
  }
}
BENCHMARK(BM_PlateEditLastBoss)->Unit(benchmark::kMillisecond);

// Each iteration sends both commands, so every one changes the part; one round goes first, off the
// clock, so that the part has been rebuilt before.
void there_and_back(benchmark::State& state, Plate& plate, const std::string& there, const json& there_args,
                    const std::string& back, const json& back_args) {
  plate.run(there, there_args, state);
  plate.run(back, back_args, state);
  for (auto _ : state) {
    plate.run(there, there_args, state);
    plate.run(back, back_args, state);
  }
}

// The last boss's height parameter set to a new value and back.
void BM_PlateParameterSetTwice(benchmark::State& state) {
  Plate plate;
  there_and_back(state, plate, "param.set", {{"name", "boss_height"}, {"expression", "7"}}, "param.set",
                 {{"name", "boss_height"}, {"expression", std::to_string(kBossHeight)}});
}
BENCHMARK(BM_PlateParameterSetTwice)->Unit(benchmark::kMillisecond);

void BM_PlateParameterUndoRedo(benchmark::State& state) {
  Plate plate;
  plate.run("param.set", {{"name", "boss_height"}, {"expression", "7"}}, state);
  there_and_back(state, plate, "doc.undo", json::object(), "doc.redo", json::object());
}
BENCHMARK(BM_PlateParameterUndoRedo)->Unit(benchmark::kMillisecond);

void BM_PlateSuppressLastBoss(benchmark::State& state) {
  Plate plate;
  const std::string boss = plate.last_boss();
  there_and_back(state, plate, "feature.suppress", {{"feature", boss}, {"suppressed", true}}, "feature.suppress",
                 {{"feature", boss}, {"suppressed", false}});
}
BENCHMARK(BM_PlateSuppressLastBoss)->Unit(benchmark::kMillisecond);

// 100 boxes each grown once: the last grow edited to a value it never had.
void BM_EditLastOfTwoHundredFeatures(benchmark::State& state) {
  kelvo::bench::ReplayedRecipe recipe(kelvo::bench::grown_boxes_recipe(100));
  const bus::CommandDef& edit = *recipe.registry.find("feature.edit");
  double by = 1.0;
  for (auto _ : state) {
    by += 0.125;
    recipe.context.args = {{"feature", "ft:200"}, {"arguments", {{"body", "bd:100"}, {"by", by}}}};
    const bus::Outcome outcome = edit.handler(recipe.context);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
  }
}
BENCHMARK(BM_EditLastOfTwoHundredFeatures)->Unit(benchmark::kMillisecond);

}  // namespace
