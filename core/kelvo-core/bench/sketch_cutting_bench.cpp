// The cutting sketch edits on the in-process command path. Trim, break and extend are the sketch's
// own arithmetic, timed on a sketch of 1,000 curves (each named curve is measured against all the
// others) beside the bare plan they run. sketch.section is timed beside the bare Open CASCADE
// section of the same 1,000-face body by the same plane, in the same run: what projecting the
// section's edges, checking them and adding them to the sketch add to the library's work.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Section.hxx>
#include <gp_Pln.hxx>

#include <memory>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/body_creation.hpp"
#include "drilled_plate.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"
#include "sketch/break_trim.hpp"
#include "sketch/extend.hpp"

namespace {

namespace bench = kelvo::bench;
namespace kernel = kelvo::kernel;
using kelvo::json;

json point(double x, double y) { return {{"x", x}, {"y", y}}; }
json line(double x0, double y0, double x1, double y1) {
  return {{"type", "line"}, {"start", point(x0, y0)}, {"end", point(x1, y1)}};
}

// sk:1 holds 500 horizontal lines 1 mm apart (cu:1.0 .. cu:1.499, y 0 .. 499, x 0 .. 1000) and
// 500 verticals crossing them (x 0.5, 2.5, ...), and a line cu:1.1000 left of them for extend.
void grid_sketch(bench::CommandPath& path) {
  path.run("doc.new", json::object());
  path.run("sketch.new", {{"plane", "XY"}});
  json curves = json::array();
  for (int i = 0; i < 500; ++i) curves.push_back(line(0, i, 1000, i));
  for (int i = 0; i < 500; ++i) curves.push_back(line(0.5 + 2 * i, -1, 0.5 + 2 * i, 500));
  curves.push_back(line(-20, 250.5, -10, 250.5));
  path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", curves}});
}

struct Edit {
  const char* command;
  json args;
};

// Each previewed, so that every iteration finds the same sketch; the preview does everything a
// real call does but record the step. The reply is written as the text its frame carries.
void BM_CuttingEditCommand(benchmark::State& state) {
  static const Edit edits[] = {
      {"sketch.trim", {{"sketchId", "sk:1"}, {"curve", "cu:1.250"}, {"at", point(501, 250)}, {"preview", true}}},
      {"sketch.break", {{"sketchId", "sk:1"}, {"curve", "cu:1.250"}, {"where", "all"}, {"preview", true}}},
      {"sketch.extend", {{"sketchId", "sk:1"}, {"curve", "cu:1.1000"}, {"at", point(-11, 250.5)}, {"preview", true}}},
  };
  const Edit& edit = edits[state.range(0)];
  bench::CommandPath path;
  grid_sketch(path);
  state.SetLabel(edit.command);
  std::string reply;
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run_to_text(edit.command, edit.args, reply);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_CuttingEditCommand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same three as the sketch model's plans alone.
void BM_CuttingEditPlan(benchmark::State& state) {
  bench::CommandPath path;
  grid_sketch(path);
  const kelvo::sketch::Sketch& sketch = *path.session.documents[0].document->find(kelvo::doc::SketchNumber{1});
  const char* names[] = {"trim", "break all", "extend"};
  state.SetLabel(names[state.range(0)]);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      kelvo::sketch::TrimPlan plan;
      benchmark::DoNotOptimize(sketch.plan_trim(250, {501, 250}, plan));
    } else if (state.range(0) == 1) {
      kelvo::sketch::BreakPlan plan;
      benchmark::DoNotOptimize(sketch.plan_break(250, std::nullopt, kelvo::sketch::BreakWhere::all, plan));
    } else {
      kelvo::sketch::ExtendPlan plan;
      benchmark::DoNotOptimize(sketch.plan_extend(1000, {-11, 250.5}, plan));
    }
  }
}
BENCHMARK(BM_CuttingEditPlan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_CuttingEditCommand", "BM_CuttingEditPlan", "part");

// 71 x 14 holes through a 710 x 140 x 2 plate: 6 + 994 faces, cut through its mid-thickness.
const TopoDS_Shape& plate() {
  static const TopoDS_Shape made = bench::drilled_plate_shape(71, 14);
  return made;
}

void plate_and_sketch(bench::CommandPath& path) {
  kelvo::doc::BodyDraft draft;
  draft.shape_text = "plate";
  draft.shape = std::make_shared<const kernel::Solid>(kernel::wrap_shape(plate()));
  draft.face_names.assign(draft.shape->shape.face_count(), "plate");
  path.session.documents[0].document->create_body(std::move(draft));
  path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 1}});
  path.run("sketch.new", {{"constructionPlane", "pl:1"}});
}

void BM_SketchSection(benchmark::State& state) {
  bench::CommandPath path;
  plate_and_sketch(path);
  const json args = {{"sketchId", "sk:1"}, {"bodies", {"bd:1"}}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("sketch.section", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
    // Each cut adds a thousand curves to the sketch: undo them off the clock.
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SketchSection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SketchSectionBare(benchmark::State& state) {
  const gp_Pln plane(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1));
  for (auto _ : state) {
    BRepAlgoAPI_Section section(plate(), plane, Standard_False);
    section.Approximation(Standard_False);
    section.ComputePCurveOn1(Standard_False);
    // As the command cuts a body's shape: the default mode widens tolerances of the operand in
    // place, so each iteration would cut a different plate.
    section.SetNonDestructive(Standard_True);
    section.Build();
    benchmark::DoNotOptimize(section.Shape());
  }
}
BENCHMARK(BM_SketchSectionBare)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_SketchSection", "BM_SketchSectionBare", "part");

}  // namespace


