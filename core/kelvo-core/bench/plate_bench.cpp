// The detailed part rebuilds are judged on: a 220 x 220 x 8 plate, one hole feature of 10 x 10
// counterbored M6 holes and 20 joined 8 mm bosses, each boss a sketch and an extrusion of its own.
// One more boss joined through the command path beside the bare Open CASCADE union of the same
// two solids, and the whole recipe rebuilt.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "grown_boxes_recipe.hpp"
#include "kernel/solid.hpp"
#include "pipeline/command_pipeline.hpp"
#include "replay/rebuild_with_edits.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace bus = kelvo::bus;
using kelvo::json;
using kelvo::bench::bench_record;
using kelvo::journal::Record;

constexpr double kPlateSide = 220.0;
constexpr double kPlateThickness = 8.0;
constexpr int kHoleRows = 10;
constexpr double kHolePitch = 20.0;
constexpr int kBosses = 20;
constexpr double kBossRadius = 4.0;
constexpr double kBossHeight = 6.0;

json plate_point(double x, double y) { return {{"x", x}, {"y", y}}; }

// Boss k stands between four holes.
double boss_x(int k) { return 30.0 + 2 * kHolePitch * (k % 5); }
double boss_y(int k) { return 30.0 + 2 * kHolePitch * (k / 5); }

// Boss k joined onto the plate: sketch `sketch` on the top plane (pl:1) with one circle, its
// profile extruded by the boss height.
std::vector<Record> boss_records(int k, int sketch) {
  const std::string id = std::to_string(sketch);
  return {bench_record("sketch.new", {{"constructionPlane", "pl:1"}}),
          bench_record("sketch.draw", {{"sketchId", "sk:" + id},
                                       {"curves", {{{"type", "circle"},
                                                    {"center", plate_point(boss_x(k), boss_y(k))},
                                                    {"radius", kBossRadius}}}}}),
          bench_record("feature.extrude", {{"profiles", {"pr:" + id + ".0"}},
                                           {"operation", "join"},
                                           {"extent", {{"end", {{"type", "distance"}, {"distance", kBossHeight}}}}}})};
}

// The plate with its holes and the first `bosses` bosses.
std::vector<Record> plate_recipe(int bosses) {
  std::vector<Record> records{
      bench_record("doc.new", json::object()),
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
                                                  {"diameter", 6.6},
                                                  {"depth", -kPlateThickness - 2},
                                                  {"head", "counterbore"},
                                                  {"headDiameter", 11},
                                                  {"headDepth", 6.4}}));
  for (int k = 0; k < bosses; ++k) {
    for (Record& record : boss_records(k, 3 + k)) records.push_back(std::move(record));
  }
  return records;
}

struct Plate : kelvo::bench::ReplayedRecipe {
  explicit Plate(int bosses) : ReplayedRecipe(plate_recipe(bosses)) {
    if (session.documents.front().document->find_body("bd:1") == nullptr) throw std::runtime_error("no plate");
  }

  // The command as the bus runs it once its frame is read; a refusal throws.
  json run(const Record& record) {
    const bus::CommandDef& command = *registry.find(record.command);
    bus::PreparedArguments prepared =
        bus::prepare_arguments(command, record.args, session.slot_for(connection.client_id()), nullptr);
    bus::Context call;
    call.args = std::move(prepared.args);
    call.session = &session;
    call.connection = &connection;
    bus::Outcome outcome = bus::run_handler(command, call).outcome;
    if (!outcome.ok) throw std::runtime_error(record.command + ": " + outcome.error.message);
    return std::move(outcome.result);
  }

  const TopoDS_Shape& plate_shape() const {
    return kelvo::kernel::occt_shape(session.documents.front().document->find_body("bd:1")->brep_solid().shape);
  }
};

// The last boss joined onto the plate and its 19 others, its sketch drawn and the join undone
// off the clock.
void BM_PlateBossJoinCommand(benchmark::State& state) {
  Plate plate(kBosses - 1);
  int sketch = 2 + kBosses;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Record> boss = boss_records(kBosses - 1, sketch++);
    plate.run(boss[0]);
    plate.run(boss[1]);
    state.ResumeTiming();
    plate.run(boss[2]);
    state.PauseTiming();
    for (int i = 0; i < 3; ++i) plate.run(bench_record("doc.undo", json::object()));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlateBossJoinCommand)->Unit(benchmark::kMillisecond);

// The same union bare: the plate's solid and the boss swept from a circle, as the command gets
// them. 0: the fuse alone; 1: the operands kept as they are, as a body's shapes must be; 2: that,
// and faces of one surface merged, as the command's result is.
void BM_BarePlateBossFuse(benchmark::State& state) {
  const Plate plate(kBosses - 1);
  const gp_Pnt centre(boss_x(kBosses - 1), boss_y(kBosses - 1), kPlateThickness);
  for (auto _ : state) {
    state.PauseTiming();
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp::DZ()), kBossRadius)).Edge();
    const TopoDS_Face disc = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(circle).Wire(), Standard_True).Face();
    const TopoDS_Shape boss = BRepPrimAPI_MakePrism(disc, gp_Vec(0, 0, kBossHeight)).Shape();
    TopTools_ListOfShape arguments;
    arguments.Append(plate.plate_shape());
    TopTools_ListOfShape tools;
    tools.Append(boss);
    state.ResumeTiming();
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(arguments);
    fuse.SetTools(tools);
    fuse.SetNonDestructive(state.range(0) >= 1);
    fuse.Build();
    if (state.range(0) >= 2) fuse.SimplifyResult(Standard_True, Standard_True, 1e-12);
    benchmark::DoNotOptimize(fuse.Shape());
  }
}
BENCHMARK(BM_BarePlateBossFuse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The whole recipe replayed into a scratch session.
void BM_PlateRebuild(benchmark::State& state) {
  const Plate plate(kBosses);
  const std::vector<Record> timeline = bus::plain_records(plate.session.documents.front().timeline);
  for (auto _ : state) {
    bus::Session scratch;
    bus::RebuildResult result = bus::rebuild_with_edits(timeline, plate.registry, scratch, {}, {}, {}, {}, {});
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PlateRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
