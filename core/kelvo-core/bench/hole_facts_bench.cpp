// A plate drilled with 200 holes by the hole feature, asked for the holes it holds, beside the bare
// walk of its faces that finds the walls and their axes: what the tracing of names and the
// measuring on top of that walk cost.
#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <benchmark/benchmark.h>

#include <string>

#include "command_path.hpp"
#include "document/document.hpp"
#include "feature/hole_facts.hpp"
#include "shape/shape_impl.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int kColumns = 20;
constexpr int kRows = 10;

// A 200 x 100 x 10 plate with a 4 mm hole every 10 mm, drilled through from its top.
struct DrilledPlate {
  CommandPath path;

  DrilledPlate() {
    path.run("body.box", {{"width", 10 * kColumns}, {"depth", 10 * kRows}, {"height", 10}});
    const std::string plane =
        path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}}).result["planeId"];
    const std::string sketch = path.run("sketch.new", {{"constructionPlane", plane}}).result["sketchId"];
    json curves = json::array();
    json points = json::array();
    for (int k = 0; k < kColumns * kRows; ++k) {
      curves.push_back({{"type", "point"}, {"start", {{"x", 5 + 10 * (k % kColumns)}, {"y", 5 + 10 * (k / kColumns)}}}});
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
    }
    path.run("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    path.run("feature.hole", {{"points", points}, {"diameter", 4}, {"depth", -30}});
  }

  const kelvo::doc::Document& document() { return *path.session.documents[0].document; }
  const kelvo::doc::Body& body() { return *document().find_body("bd:1"); }
};

DrilledPlate& plate() {
  static DrilledPlate made;
  return made;
}

void BM_BodyHoles(benchmark::State& state) {
  DrilledPlate& drilled = plate();
  std::size_t found = 0;
  for (auto _ : state) {
    const auto holes = kelvo::feature::body_holes(drilled.document(), drilled.body());
    found = holes.size();
    benchmark::DoNotOptimize(holes);
  }
  if (found != kColumns * kRows) state.SkipWithError("the plate does not hold its 200 holes");
}
BENCHMARK(BM_BodyHoles)->Unit(benchmark::kMillisecond);

// Every face's surface read without its bounds, and each cylinder's axis taken.
void BM_FaceWalkBare(benchmark::State& state) {
  DrilledPlate& drilled = plate();
  const TopoDS_Shape& shape = kelvo::kernel::occt_shape(drilled.body().brep_solid().shape);
  std::size_t cylinders = 0;
  for (auto _ : state) {
    cylinders = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const BRepAdaptor_Surface surface(TopoDS::Face(faces.Current()), Standard_False);
      if (surface.GetType() != GeomAbs_Cylinder) continue;
      benchmark::DoNotOptimize(surface.Cylinder().Axis());
      ++cylinders;
    }
  }
  if (cylinders != kColumns * kRows) state.SkipWithError("the plate does not hold its 200 walls");
}
BENCHMARK(BM_FaceWalkBare)->Unit(benchmark::kMillisecond);

}  // namespace
