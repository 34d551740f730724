// assembly.mirror_component of a placement of 24 bodies, in process, beside a bare
// BRepBuilderAPI_Transform with the same mirror gp_Trsf over the same solids; and
// assembly.insert_standard_part of an M3 x 10 cap screw the first time (cache emptied, new
// component, thread faces found in a scratch replay) beside the same designation placed again.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <sstream>

#include "assembly/component_build.hpp"
#include "bare_kernel_work.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "shape/shape_impl.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int bracket_bodies = 24;

// A placement of 24 bodies: boxes and cylinders side by side, made one component.
void draw_bracket(CommandPath& path) {
  json bodies = json::array();
  for (int i = 0; i < bracket_bodies; ++i) {
    const json origin = {{"x", 12.0 * i}, {"y", 0}, {"z", 2}};
    const kelvo::bus::Outcome made =
        i % 2 == 0 ? path.run("body.box", {{"width", 8}, {"depth", 6}, {"height", 4}, {"origin", origin}})
                   : path.run("body.cylinder", {{"radius", 3}, {"height", 9}, {"origin", origin}});
    bodies.push_back(made.result["bodyId"]);
  }
  path.run("assembly.create_component", {{"bodies", bodies}, {"name", "Bracket"}});
}

void BM_MirrorComponent(benchmark::State& state) {
  CommandPath path;
  path.run_on_fresh_documents(state, "assembly.mirror_component", {{"occurrence", "oc:1"}, {"plane", "XY"}},
                              draw_bracket, 16);
}
BENCHMARK(BM_MirrorComponent)->Unit(benchmark::kMillisecond);

// The same solids reflected by Open CASCADE alone, copying the geometry as the command does.
// {measured}: the mirror's like-for-like partner. A reflection keeps every size, so the copy takes
// its source's volume, but the bodies of a component read back from its recipe hold no measure yet:
// the first mirror integrates each source once for the size check. Each copy is then mapped, as a
// wrapped body is, and the copies are written as the new component's bytes; the command's
// remaining work is the document's records and the reply.
void mirror_bare(benchmark::State& state, bool measured) {
  CommandPath path;
  draw_bracket(path);
  std::vector<TopoDS_Shape> shapes;
  for (const kelvo::doc::Body& body : path.session.documents[0].document->bodies()) {
    shapes.push_back(kelvo::kernel::occt_shape(body.brep_solid().shape));
  }
  gp_Trsf reflection;
  reflection.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)));
  for (auto _ : state) {
    BRep_Builder builder;
    TopoDS_Compound copies;
    builder.MakeCompound(copies);
    for (const TopoDS_Shape& shape : shapes) {
      if (measured) benchmark::DoNotOptimize(kelvo::bench::bare_volume(shape));
      BRepBuilderAPI_Transform transform(shape, reflection, Standard_True);
      benchmark::DoNotOptimize(transform.Shape());
      if (!measured) continue;
      kelvo::bench::bare_index_sub_shapes(transform.Shape());
      builder.Add(copies, transform.Shape());
    }
    if (!measured) continue;
    std::ostringstream bytes(std::ios::binary);
    BinTools::Write(copies, bytes, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
    benchmark::DoNotOptimize(bytes.str().size());
  }
}
void BM_BareMirrorTransform(benchmark::State& state) { mirror_bare(state, false); }
BENCHMARK(BM_BareMirrorTransform)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_MirrorComponent", "BM_BareMirrorTransform", "part");
void BM_BareMirrorTransformMeasured(benchmark::State& state) { mirror_bare(state, true); }
BENCHMARK(BM_BareMirrorTransformMeasured)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_MirrorComponent", "BM_BareMirrorTransformMeasured", "part");

const json& screw() {
  static const json args = {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 10}};
  return args;
}

void BM_StandardPartFirstInsert(benchmark::State& state) {
  CommandPath path;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    kelvo::assembly::component_build_cache().clear();
    state.ResumeTiming();
    const kelvo::bus::Outcome outcome = path.run("assembly.insert_standard_part", screw());
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  kelvo::assembly::component_build_cache().clear();
}
BENCHMARK(BM_StandardPartFirstInsert)->Unit(benchmark::kMillisecond);

void BM_StandardPartReused(benchmark::State& state) {
  CommandPath path;
  path.run_on_fresh_documents(
      state, "assembly.insert_standard_part", screw(),
      [](CommandPath& drawn) { drawn.run("assembly.insert_standard_part", screw()); }, 64);
  kelvo::assembly::component_build_cache().clear();
}
BENCHMARK(BM_StandardPartReused)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_StandardPartFirstInsert", "BM_StandardPartReused", "part");

}  // namespace
