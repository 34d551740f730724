// The first geometry commands through the in-process command path (argument defaults, the schema
// check, the all-or-nothing guard, the handler), each beside the bare kernel call it wraps; a face
// id turned into a sketch support, a corner id into its position, and construction points and axes taken
// from edges and faces, each beside the kernel's bare measurement it rests on; and a spline handle edit
// beside the bare interpolation.
#include <benchmark/benchmark.h>

#include "bare_kernel_work.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/primitives.hpp"
#include "modelling/edge_positions.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_references.hpp"
#include "shape/shape_impl.hpp"
#include "sketch/shape.hpp"

namespace {

namespace bus = kelvo::bus;
namespace doc = kelvo::doc;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

const json box_args = {{"width", 10}, {"depth", 20}, {"height", 30}};

// Each call adds a body and an undo step; the document starts afresh now and then so that the
// figure is of a document of ordinary size.
void BM_BodyBoxCommand(benchmark::State& state) {
  CommandPath path;
  std::int64_t made = 0;
  for (auto _ : state) {
    if (++made % 256 == 0) {
      state.PauseTiming();
      path.fresh_document();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(path.run("body.box", box_args));
  }
}
BENCHMARK(BM_BodyBoxCommand);

void BM_MakeBoxBare(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::make_box({0, 0, 0}, 10, 20, 30, error));
  }
}
BENCHMARK(BM_MakeBoxBare);
KELVO_BENCH_PAIR("BM_BodyBoxCommand", "BM_MakeBoxBare", "part");

void BM_QueryMeasureCommand(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const json args = {{"entities", {"bd:1"}}};
  for (auto _ : state) benchmark::DoNotOptimize(path.run("query.measure", args));
}
BENCHMARK(BM_QueryMeasureCommand);

// The integrations the answer's volume, centre and area come from, at the kernel's precision, done
// every time: the shape keeps what the kernel worked out once, so asking the kernel again would time
// a read of what it kept.
void BM_MassPropertiesBare(benchmark::State& state) {
  kernel::KernelError error;
  const kernel::Solid made = kernel::make_box({0, 0, 0}, 10, 20, 30, error);
  const TopoDS_Shape& box = kernel::occt_shape(made.shape);
  constexpr double kPrecision = 1e-7;
  for (auto _ : state) {
    const kelvo::bench::BareIntegrals integrals = kelvo::bench::bare_volume_and_surface(box, kPrecision);
    benchmark::DoNotOptimize(integrals.volume.CentreOfMass());
    benchmark::DoNotOptimize(integrals.surface.Mass());
  }
}
BENCHMARK(BM_MassPropertiesBare);
KELVO_BENCH_PAIR("BM_QueryMeasureCommand", "BM_MassPropertiesBare", "part");

// Id parse, body and topology lookup, the kernel's face measurement and the plane frame.
void BM_ResolveFaceSupport(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const doc::Document& document = *path.session.documents[0].document;
  constexpr kelvo::MessageTemplate hint{"support_curved_face.bench", "Pick a flat one."};
  for (auto _ : state) {
    kelvo::sketch::Support support;
    bus::Outcome refusal;
    benchmark::DoNotOptimize(bus::resolve_face_support(document, "fc:1.5", hint, support, refusal));
    benchmark::DoNotOptimize(support);
  }
}
BENCHMARK(BM_ResolveFaceSupport);
KELVO_BENCH_PAIR("BM_SketchNewOnFaceCommand", "BM_ResolveFaceSupport", "part");

void BM_FaceAtBare(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const kernel::Shape& shape = path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::face_at(shape, 5, error));
  }
}
BENCHMARK(BM_FaceAtBare);
KELVO_BENCH_PAIR("BM_ResolveFaceSupport", "BM_FaceAtBare", "part");

// Each call adds a sketch and an undo step; the document grows over the run as it would in use.
void BM_SketchNewOnFaceCommand(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const json args = {{"face", "fc:1.5"}};
  for (auto _ : state) benchmark::DoNotOptimize(path.run("sketch.new", args));
}
BENCHMARK(BM_SketchNewOnFaceCommand)->Iterations(2000);

const json cylinder_args = {{"radius", 3}, {"height", 10}};

// The lateral face of the cylinder, found by the kernel rather than assumed.
std::uint64_t cylinder_side_index(const kernel::Shape& shape) {
  for (std::uint64_t i = 0; i < shape.face_count(); ++i) {
    kernel::KernelError error;
    if (kernel::face_at(shape, i, error).surface == "cylinder") return i;
  }
  return 0;
}

// A previewed construction point and axis run every check and computation and add nothing, so the
// document stays the same size however long the run: the command path beside the kernel
// measurement each is built on.
void BM_ConstructPointMidpointPreview(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const json args = {{"type", "midpoint"}, {"entity", "eg:1.0"}, {"preview", true}};
  for (auto _ : state) benchmark::DoNotOptimize(path.run("construct.point", args));
}
BENCHMARK(BM_ConstructPointMidpointPreview);

void BM_MeasureEdgeBare(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const kernel::Shape& shape = path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::measure_edge(shape, 0, error));
  }
}
BENCHMARK(BM_MeasureEdgeBare);
KELVO_BENCH_PAIR("BM_ConstructPointMidpointPreview", "BM_MeasureEdgeBare", "part");

void BM_ConstructAxisPreview(benchmark::State& state) {
  CommandPath path;
  path.run("body.cylinder", cylinder_args);
  const doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  const json args = {
      {"type", "cylinder"}, {"cylinder", body.face_id(cylinder_side_index(body.brep_solid().shape))}, {"preview", true}};
  for (auto _ : state) benchmark::DoNotOptimize(path.run("construct.axis", args));
}
BENCHMARK(BM_ConstructAxisPreview);

void BM_CylinderFaceAtBare(benchmark::State& state) {
  CommandPath path;
  path.run("body.cylinder", cylinder_args);
  const kernel::Shape& shape = path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  const std::uint64_t side = cylinder_side_index(shape);
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::face_at(shape, side, error));
  }
}
BENCHMARK(BM_CylinderFaceAtBare);
KELVO_BENCH_PAIR("BM_ConstructAxisPreview", "BM_CylinderFaceAtBare", "part");

// The id lookups and the refusal plumbing around the kernel's walk along an edge.
void BM_PointAlongCurveEdge(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const doc::Document& document = *path.session.documents[0].document;
  for (auto _ : state) {
    kelvo::Vec3 place, tangent;
    bus::Outcome refusal;
    benchmark::DoNotOptimize(bus::point_along_curve(document, "eg:1.0", 0.3, place, tangent, refusal));
    benchmark::DoNotOptimize(place);
  }
}
BENCHMARK(BM_PointAlongCurveEdge);

void BM_PointAlongEdgeBare(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const kernel::Shape& shape = path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  for (auto _ : state) {
    kelvo::Vec3 place, tangent;
    kernel::KernelError error;
    benchmark::DoNotOptimize(shape.point_along_edge(0, 0.3, place, tangent, error));
    benchmark::DoNotOptimize(place);
  }
}
BENCHMARK(BM_PointAlongEdgeBare);
KELVO_BENCH_PAIR("BM_PointAlongCurveEdge", "BM_PointAlongEdgeBare", "part");

// A fit-point spline of n points whose handle list alternates between two, so that every call is
// a real edit with its undo step, beside the bare interpolation the command runs.
json spline_points(std::int64_t n) {
  json points = json::array();
  for (std::int64_t i = 0; i < n; ++i) points.push_back({{"x", 10.0 * i}, {"y", 5.0 * (i % 2)}});
  return points;
}

void BM_EditSplineCommand(benchmark::State& state) {
  CommandPath path;
  const json draw = {{"sketchId", "sk:1"},
                     {"curves", {{{"type", "spline"}, {"fitPoints", spline_points(state.range(0))}}}}};
  const auto fresh_sketch = [&] {
    path.fresh_document();
    path.run("sketch.new", {{"plane", "XY"}});
    path.run("sketch.draw", draw);
  };
  fresh_sketch();
  const json one = {{"index", 0}, {"tangent", {{"x", 1}, {"y", 0}}}};
  const json other = {{"index", 0}, {"tangent", {{"x", 1}, {"y", 1}}}};
  std::int64_t made = 0;
  for (auto _ : state) {
    if (++made % 256 == 0) {
      state.PauseTiming();
      fresh_sketch();
      state.ResumeTiming();
    }
    const json args = {{"sketchId", "sk:1"}, {"curve", "cu:1.0"}, {"fitTangents", {made % 2 ? one : other}}};
    benchmark::DoNotOptimize(path.run("sketch.edit_spline", args));
  }
}
BENCHMARK(BM_EditSplineCommand)->Arg(8)->Arg(64);

void BM_InterpolateSplineBare(benchmark::State& state) {
  kelvo::sketch::FitSplineInput request;
  for (std::int64_t i = 0; i < state.range(0); ++i) request.fitPoints.push_back({10.0 * i, 5.0 * (i % 2)});
  std::int64_t made = 0;
  for (auto _ : state) {
    request.fitTangents = {{.index = 0, .tangent = {1, ++made % 2 ? 0.0 : 1.0}}};
    kelvo::sketch::BuiltShape shape;
    benchmark::DoNotOptimize(kelvo::sketch::interpolate_spline(request, shape));
    benchmark::DoNotOptimize(shape);
  }
}
BENCHMARK(BM_InterpolateSplineBare)->Arg(8)->Arg(64);
KELVO_BENCH_PAIR("BM_EditSplineCommand", "BM_InterpolateSplineBare", "part");

// A corner id turned into its position (the id followed through the body's numbering, then the
// kernel's corner list), beside the kernel's bare list of the same shape's corners.
void BM_CornerPosition(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const doc::Document& document = *path.session.documents[0].document;
  for (auto _ : state) {
    kelvo::Vec3 at;
    bus::Outcome refusal;
    benchmark::DoNotOptimize(bus::corner_position(document, "vx:1.7", at, refusal));
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(BM_CornerPosition);

void BM_VerticesBare(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", box_args);
  const kernel::Shape& shape = path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::vertices(shape, error));
  }
}
BENCHMARK(BM_VerticesBare);
KELVO_BENCH_PAIR("BM_CornerPosition", "BM_VerticesBare", "part");

}  // namespace
