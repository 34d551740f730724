// The detailed part rebuilds are judged on: a 220 x 220 x 8 plate, one hole feature of 10 x 10
// counterbored M6 holes and 20 joined 8 mm bosses, each boss a sketch and an extrusion of its own,
// the last boss's height the parameter "boss_height". One more boss joined through the command
// path beside the bare Open CASCADE union of the same two solids; the whole recipe rebuilt beside
// the bare calls that build the same model; and the changes to its end that a rebuild must answer
// at the cost of what changed.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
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

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "grown_boxes_recipe.hpp"
#include "kept_ahead_bench.hpp"
#include "kernel/solid.hpp"
#include "replay/rebuild_cache.hpp"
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

// The plate with its holes and the first `bosses` bosses; the last of all 20 reads its height from
// the parameter "boss_height".
std::vector<Record> plate_recipe(int bosses) {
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
  for (int k = 0; k < bosses; ++k) {
    for (Record& record : boss_records(k, 3 + k)) records.push_back(std::move(record));
  }
  if (bosses == kBosses) records.back().args["expressions"] = {{"extent.end.distance", "boss_height"}};
  return records;
}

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

// A union or cut of the two, non-destructive as a body's shapes need: the boolean copies what it
// would otherwise change in its operands.
TopoDS_Shape bare_boolean(BRepAlgoAPI_BooleanOperation&& boolean, const TopoDS_Shape& first, const TopoDS_Shape& second,
                          bool non_destructive) {
  TopTools_ListOfShape arguments;
  arguments.Append(first);
  TopTools_ListOfShape tools;
  tools.Append(second);
  boolean.SetArguments(arguments);
  boolean.SetTools(tools);
  boolean.SetNonDestructive(non_destructive);
  boolean.Build();
  return boolean.Shape();
}

TopoDS_Shape bare_plate_with_holes(bool non_destructive) {
  BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(kPlateSide, 0, 0), gp_Pnt(kPlateSide, kPlateSide, 0),
                                     gp_Pnt(0, kPlateSide, 0), Standard_True);
  const TopoDS_Shape plate = bare_prism(outline.Wire(), kPlateThickness);
  TopTools_ListOfShape arguments;
  arguments.Append(bare_hole(kHolePitch, kHolePitch));
  TopTools_ListOfShape holes;
  for (int i = 1; i < kHoleRows * kHoleRows; ++i) {
    holes.Append(bare_hole(kHolePitch * (1 + i % kHoleRows), kHolePitch * (1 + i / kHoleRows)));
  }
  BRepAlgoAPI_Fuse drills;
  drills.SetArguments(arguments);
  drills.SetTools(holes);
  drills.SetNonDestructive(non_destructive);
  drills.Build();
  return bare_boolean(BRepAlgoAPI_Cut(), plate, drills.Shape(), non_destructive);
}

TopoDS_Shape bare_plate_with_bosses(int bosses, bool non_destructive = false) {
  TopoDS_Shape part = bare_plate_with_holes(non_destructive);
  for (int k = 0; k < bosses; ++k) {
    part = bare_boolean(BRepAlgoAPI_Fuse(), part, bare_boss(k, kBossHeight), non_destructive);
  }
  return part;
}

struct Plate : kelvo::bench::ReplayedRecipe {
  explicit Plate(int bosses) : ReplayedRecipe(plate_recipe(bosses)) {
    if (session.documents.front().document->find(kelvo::doc::BodyNumber{1}) == nullptr) {
      throw std::runtime_error("no plate");
    }
  }

  const kelvo::doc::Document& document() const { return *session.documents.front().document; }
  std::string last_boss() const { return "ft:" + std::to_string(document().features().back().number); }

  // The record's command as the bus runs it; a refusal throws.
  json run(const Record& record) {
    bus::Outcome outcome = ReplayedRecipe::run(record.command, record.args);
    if (!outcome.ok) throw std::runtime_error(record.command + ": " + outcome.error.message);
    return std::move(outcome.result);
  }

  // A refusal ends the benchmark with its message.
  void run(const std::string& command, json args, benchmark::State& state) {
    const bus::Outcome outcome = ReplayedRecipe::run(command, std::move(args));
    if (!outcome.ok) state.SkipWithError((command + ": " + outcome.error.message).c_str());
  }

  const TopoDS_Shape& plate_shape() const {
    return kelvo::kernel::occt_shape(
        session.documents.front().document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape);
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

// A deep copy of `shape`, for the default boolean, which stores what it works out in its operands
// and widens their tolerances: run again on the same operand it would meet what the run before
// left there, and time a different union each iteration.
TopoDS_Shape fresh_operand(const TopoDS_Shape& shape) { return BRepBuilderAPI_Copy(shape, Standard_True).Shape(); }

// The same union bare: the plate's solid and the boss swept from a circle, as the command gets
// them. 0: the fuse alone, on a fresh copy of the plate each time; 1: the operands kept as they
// are, as a body's shapes must be; 2: that, and faces of one surface merged, as the command's
// result is.
void BM_BarePlateBossFuse(benchmark::State& state) {
  const Plate plate(kBosses - 1);
  for (auto _ : state) {
    state.PauseTiming();
    const TopoDS_Shape boss = bare_boss(kBosses - 1, kBossHeight);
    TopTools_ListOfShape arguments;
    arguments.Append(state.range(0) == 0 ? fresh_operand(plate.plate_shape()) : plate.plate_shape());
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
KELVO_BENCH_PAIR("BM_PlateBossJoinCommand", "BM_BarePlateBossFuse/2", "part");

// The whole model by the bare calls: what a rebuild of the recipe must come near. 0: the library's
// default calls, which store what they work out in their operands and may change them; 1: every
// boolean non-destructive, as a body's shapes, kept by undo and by earlier states, need.
void BM_BarePlate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_plate_with_bosses(kBosses, state.range(0) == 1));
}
BENCHMARK(BM_BarePlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_PlateRebuild", "BM_BarePlate/1", "part");

// The last boss alone, made and joined onto the plate and the 19 others: what an edit of it must
// at least cost. 0 and 1 as for BM_BarePlate: the default call finds in the part what the calls
// before it stored there, which a non-destructive one never does; it gets a fresh copy of the part
// each time, so that it never finds what its own earlier iterations stored.
void BM_BarePlateLastBoss(benchmark::State& state) {
  const bool non_destructive = state.range(0) == 1;
  const TopoDS_Shape part = bare_plate_with_bosses(kBosses - 1, non_destructive);
  double height = kBossHeight;
  for (auto _ : state) {
    height = height == kBossHeight ? kBossHeight + 1 : kBossHeight;
    state.PauseTiming();
    const TopoDS_Shape operand = non_destructive ? part : fresh_operand(part);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bare_boolean(BRepAlgoAPI_Fuse(), operand, bare_boss(kBosses - 1, height), non_destructive));
  }
}
BENCHMARK(BM_BarePlateLastBoss)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PlateEditLastBoss", "BM_BarePlateLastBoss/1", "part");
KELVO_BENCH_PAIR("BM_PlateParameterSetNewValue", "BM_BarePlateLastBoss/1", "part");
KELVO_BENCH_PAIR("BM_PlateFirstParameterSetAfterIdle", "BM_BarePlateLastBoss/1", "part");

// The whole recipe replayed into a scratch session of its own, so that nothing kept helps.
void BM_PlateRebuild(benchmark::State& state) {
  const Plate plate(kBosses);
  const std::vector<Record> timeline = bus::plain_records(plate.session.documents.front().timeline);
  for (auto _ : state) {
    bus::Session scratch;
    scratch.rebuild_cache = std::make_shared<bus::RebuildCache>();
    bus::RebuildResult result = bus::rebuild_with_edits(timeline, plate.registry, scratch, {}, {}, {}, {}, {});
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PlateRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last boss's height edited to a value it never had: every iteration a new state to make. The
// part was rebuilt once before, as any part that has been edited was; that first rebuild replays
// every record (BM_PlateRebuild).
void BM_PlateEditLastBoss(benchmark::State& state) {
  Plate plate(kBosses);
  const std::string boss = plate.last_boss();
  json arguments = kelvo::doc::recorded_json(plate.document().features().back().arguments);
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
  Plate plate(kBosses);
  there_and_back(state, plate, "param.set", {{"name", "boss_height"}, {"expression", "7"}}, "param.set",
                 {{"name", "boss_height"}, {"expression", std::to_string(kBossHeight)}});
}
BENCHMARK(BM_PlateParameterSetTwice)->Unit(benchmark::kMillisecond);

// The same parameter set to a value it never had: every iteration rebuilds the last boss.
void BM_PlateParameterSetNewValue(benchmark::State& state) {
  Plate plate(kBosses);
  plate.run("param.set", {{"name", "boss_height"}, {"expression", "7"}}, state);
  double height = kBossHeight;
  for (auto _ : state) {
    height += 0.125;
    plate.run("param.set", {{"name", "boss_height"}, {"expression", std::to_string(height)}}, state);
  }
}
BENCHMARK(BM_PlateParameterSetNewValue)->Unit(benchmark::kMillisecond);

// Eight calls in a row, each to a value the parameter never had, on a plate built afresh off the
// clock: each call's own time as a counter (call_1 .. call_8), so a cost that grows with the calls
// before it shows.
void BM_PlateParameterSetSeries(benchmark::State& state) {
  constexpr int kCalls = 8;
  std::array<double, kCalls> seconds{};
  for (auto _ : state) {
    state.PauseTiming();
    Plate plate(kBosses);
    state.ResumeTiming();
    for (int call = 0; call < kCalls; ++call) {
      const auto started = std::chrono::steady_clock::now();
      plate.run("param.set", {{"name", "boss_height"}, {"expression", std::to_string(kBossHeight + 0.125 * (call + 1))}}, state);
      seconds[call] += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
  }
  for (int call = 0; call < kCalls; ++call) {
    state.counters["call_" + std::to_string(call + 1)] =
        benchmark::Counter(seconds[call] * 1e3 / static_cast<double>(state.iterations()));
  }
}
BENCHMARK(BM_PlateParameterSetSeries)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first call after the core was idle once the plate was built: only the last boss, which
// reads the parameter, runs.
void BM_PlateFirstParameterSetAfterIdle(benchmark::State& state) {
  kelvo::bench::time_first_command_after_idle(state, [] { return std::make_unique<Plate>(kBosses); }, "param.set",
                                              {{"name", "boss_height"}, {"expression", "7"}});
}
BENCHMARK(BM_PlateFirstParameterSetAfterIdle)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlateKeepStatesAhead(benchmark::State& state) {
  kelvo::bench::time_keeping_states_ahead(state, [] { return std::make_unique<Plate>(kBosses); });
}
BENCHMARK(BM_PlateKeepStatesAhead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlateParameterUndoRedo(benchmark::State& state) {
  Plate plate(kBosses);
  plate.run("param.set", {{"name", "boss_height"}, {"expression", "7"}}, state);
  there_and_back(state, plate, "doc.undo", json::object(), "doc.redo", json::object());
}
BENCHMARK(BM_PlateParameterUndoRedo)->Unit(benchmark::kMillisecond);

// The first undo after a change of the last boss's height, made off the clock on a plate just
// built, as its designer built it: the states a replay of its recipe keeps are gone, as they are
// before the core has been idle. By the parameter the boss reads, and by an edit of the boss's own
// arguments: the two undos put back the same part, so what one costs beyond the other is the road
// it took there. The counters are the records the undo ran again and those whose kept states it
// took.
void time_undo_after(benchmark::State& state, const std::function<json(Plate& plate)>& change) {
  double replayed = 0, reused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Plate plate(kBosses);
    plate.session.rebuild_cache->clear();
    const json there = change(plate);
    plate.run(there["command"].get<std::string>(), there["args"], state);
    state.ResumeTiming();
    const json reply = plate.run(bench_record("doc.undo", json::object()));
    state.PauseTiming();
    replayed += reply.value("replayed", 0.0);
    reused += reply.value("reused", 0.0);
    state.ResumeTiming();
  }
  state.counters["replayed"] = benchmark::Counter(replayed, benchmark::Counter::kAvgIterations);
  state.counters["reused"] = benchmark::Counter(reused, benchmark::Counter::kAvgIterations);
}

void BM_PlateUndoAfterParameterSet(benchmark::State& state) {
  time_undo_after(state, [](Plate&) {
    return json{{"command", "param.set"}, {"args", {{"name", "boss_height"}, {"expression", "7"}}}};
  });
}
BENCHMARK(BM_PlateUndoAfterParameterSet)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_PlateUndoAfterFeatureEdit(benchmark::State& state) {
  time_undo_after(state, [](Plate& plate) {
    json arguments = kelvo::doc::recorded_json(plate.document().features().back().arguments);
    arguments.erase("expressions");
    arguments["extent"]["end"]["distance"] = 7;
    return json{{"command", "feature.edit"}, {"args", {{"feature", plate.last_boss()}, {"arguments", arguments}}}};
  });
}
BENCHMARK(BM_PlateUndoAfterFeatureEdit)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_PlateSuppressLastBoss(benchmark::State& state) {
  Plate plate(kBosses);
  const std::string boss = plate.last_boss();
  there_and_back(state, plate, "feature.suppress", {{"feature", boss}, {"suppressed", true}}, "feature.suppress",
                 {{"feature", boss}, {"suppressed", false}});
}
BENCHMARK(BM_PlateSuppressLastBoss)->Unit(benchmark::kMillisecond);

}  // namespace
