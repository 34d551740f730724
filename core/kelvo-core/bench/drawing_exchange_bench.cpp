// Flat drawings in and out. import.dxf of 100,000 entities through the in-process command path
// (base64 decoded, read, stored twice: once to test, once as the step) beside our reader alone and
// beside dxflib alone on the same text with nothing done per entity; and the SVG writer on 100,000
// curves beside the DXF writer on the same curves; export.svg of a plate's face with a kerf, as a
// preview, beside the kernel's cutting path of the same face.
#include <benchmark/benchmark.h>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <numbers>
#include <sstream>

#include "base/base64.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "kernel/kerf.hpp"
#include "plot/dxf_writer.hpp"
#include "plot/svg_writer.hpp"
#include "sketch/dxf_reader.hpp"
#include "sketch/plane_frames.hpp"
#include "sketch/plot_curves.hpp"

namespace {

namespace sketch = kelvo::sketch;
using kelvo::json;

// Lines, arcs and circles in turn, spread over a 1000 mm square.
const std::vector<sketch::SketchCurve>& hundred_thousand_curves() {
  static const std::vector<sketch::SketchCurve> curves = [] {
    std::vector<sketch::SketchCurve> made(100000);
    for (std::size_t i = 0; i < made.size(); ++i) {
      const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 100);
      sketch::SketchCurve& curve = made[i];
      curve.number = i;
      switch (i % 3) {
        case 0:
          curve.kind = sketch::CurveKind::line;
          curve.params = {x, y, x + 0.75, y + 0.5};
          break;
        case 1:
          curve.kind = sketch::CurveKind::arc;
          curve.params = {x, y, 0.4, 0, std::numbers::pi / 2, x + 0.4, y, x, y + 0.4};
          break;
        default:
          curve.kind = sketch::CurveKind::circle;
          curve.params = {x, y, 0.3};
      }
    }
    return made;
  }();
  return curves;
}

// The same curves as the writers take them.
const std::vector<kelvo::plot::Curve>& hundred_thousand_plot_curves() {
  static const std::vector<kelvo::plot::Curve> curves = sketch::plot_curves(hundred_thousand_curves());
  return curves;
}

const std::string& drawing_text() {
  static const std::string text = [] {
    kelvo::Reason reason;
    return kelvo::plot::write_curves_dxf(hundred_thousand_plot_curves(), reason);
  }();
  return text;
}

void BM_ImportDxfCommand(benchmark::State& state) {
  const json args = {{"content", kelvo::base64url_encode(drawing_text())}, {"plane", "XY"}};
  kelvo::bench::CommandPath path;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    state.ResumeTiming();
    const kelvo::bus::Outcome outcome = path.run("import.dxf", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_ReadDxf(benchmark::State& state) {
  for (auto _ : state) {
    sketch::DxfReadError error;
    const sketch::DxfDrawing read = sketch::read_dxf(drawing_text(), error);
    if (read.curves.size() != 100000) state.SkipWithError("the reader lost curves");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

// dxflib with an adapter that keeps nothing: the floor any reader through it stands on.
void BM_BareDxflibRead(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream stream(drawing_text());
    DL_CreationAdapter adapter;
    DL_Dxf dxf;
    if (!dxf.in(stream, &adapter)) state.SkipWithError("dxflib read nothing");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_SvgWriter(benchmark::State& state) {
  for (auto _ : state) {
    kelvo::plot::SvgFailure failure;
    const std::string text = kelvo::plot::write_curves_svg(hundred_thousand_plot_curves(), failure);
    if (text.empty()) state.SkipWithError(failure.reason.text.c_str());
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_DxfWriter(benchmark::State& state) {
  for (auto _ : state) {
    kelvo::Reason reason;
    const std::string text = kelvo::plot::write_curves_dxf(hundred_thousand_plot_curves(), reason);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

// What an export adds before either writer: the sketch's curves read into the writers' records.
void BM_SketchCurvesForTheWriters(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<kelvo::plot::Curve> curves = sketch::plot_curves(hundred_thousand_curves());
    benchmark::DoNotOptimize(curves.data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

// A 100 x 50 x 10 box drilled by nothing: its first face, whatever way it faces, is flat.
struct PlateFace {
  kelvo::bench::CommandPath path;
  PlateFace() {
    if (!path.run("body.box", {{"width", 100}, {"depth", 50}, {"height", 10}}).ok) throw std::runtime_error("no box");
  }
};

void BM_ExportSvgFaceCommand(benchmark::State& state) {
  PlateFace plate;
  const json args = {{"faceId", "fc:1.0"}, {"kerf", 0.2}, {"preview", true}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = plate.path.run("export.svg", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_KerfPath(benchmark::State& state) {
  PlateFace plate;
  const kelvo::doc::Body& body = *plate.path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  kelvo::kernel::KernelError error;
  const kelvo::kernel::Face face = kelvo::kernel::face_at(body.brep_solid().shape, 0, error);
  const kelvo::PlaneFrame frame = sketch::frame_from_plane(face.normal, face.centroid);
  for (auto _ : state) {
    const auto curves = kelvo::kernel::kerf_path(body.brep_solid(), {.kind = kelvo::kernel::sub_shape_face, .index = 0},
                                                 frame, 0.2, error);
    if (curves.size() != 4) state.SkipWithError("the path lost a side");
    benchmark::DoNotOptimize(curves);
  }
}

}  // namespace

BENCHMARK(BM_ExportSvgFaceCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KerfPath)->Unit(benchmark::kMicrosecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ExportSvgFaceCommand", "BM_KerfPath", "part");
BENCHMARK(BM_ImportDxfCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDxf)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportDxfCommand", "BM_ReadDxf", "part");
BENCHMARK(BM_BareDxflibRead)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportDxfCommand", "BM_BareDxflibRead", "part");
KELVO_BENCH_PAIR("BM_ReadDxf", "BM_BareDxflibRead", "part");
BENCHMARK(BM_SvgWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DxfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_SvgWriter", "BM_DxfWriter", "part");
BENCHMARK(BM_SketchCurvesForTheWriters)->Unit(benchmark::kMillisecond)->UseRealTime();
