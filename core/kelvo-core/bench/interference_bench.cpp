// The interference report and the motion study in process beside the bare loops they wrap.
// Fifty 10 mm cubes in a row, each overlapping the next by 2 mm: query.interference beside a bare
// loop of Bnd_Box screens, BRepAlgoAPI_Common and BRepGProp volumes over the same pairs. An arm on
// a revolute joint swept through 36 poses past its plate and a still block: query.motion_study
// beside bare TopLoc_Location moves of the arm, box screens and commons against both.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "kernel/primitives.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
using kelvo::json;
using kelvo::bench::CommandPath;

// The box runs from the corner (x, y, z) by width, depth and height along X, Y and Z, in
// millimetres. The kernel's error stays local, so callers pass sizes that are known to make a box.
kernel::Solid block(double x, double y, double z, double width, double depth, double height) {
  kernel::KernelError error;
  return kernel::make_box({x, y, z}, width, depth, height, error);
}

// Built on the first call and shared by both cube benchmarks, so they work on the very same
// solids. Cube i spans 8i to 8i + 10 in x: cube 0 ends at 10, cube 1 starts at 8 and cube 2 at 16,
// so only neighbours overlap, which makes 49 pairs.
const std::vector<kernel::Solid>& row_of_cubes() {
  static const std::vector<kernel::Solid> cubes = [] {
    std::vector<kernel::Solid> made;
    for (int i = 0; i < 50; ++i) made.push_back(block(8.0 * i, 0, 0, 10, 10, 10));
    return made;
  }();
  return cubes;
}

Bnd_Box box_of(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  // Replaces whatever gap Add left with a fixed margin. IsOut then calls two boxes apart only when
  // more than both margins lies between them, so boxes that merely touch still go on to the
  // boolean.
  box.SetGap(1e-7);
  return box;
}

// A common of shapes that share no volume can still come back as a shape, such as an empty
// compound, so the test looks for a solid inside it.
bool holds_solid(const TopoDS_Shape& shape) { return TopExp_Explorer(shape, TopAbs_SOLID).More(); }

TopoDS_Shape bare_common(const TopoDS_Shape& first, const TopoDS_Shape& second) {
  BRepAlgoAPI_Common builder;
  TopTools_ListOfShape arguments;
  arguments.Append(first);
  TopTools_ListOfShape tools;
  tools.Append(second);
  builder.SetArguments(arguments);
  builder.SetTools(tools);
  // The same inputs are used again in each iteration. Without this the boolean may alter them, for
  // instance their tolerances, and later runs would time changed shapes.
  builder.SetNonDestructive(Standard_True);
  builder.Build();
  return builder.Shape();
}

// The shared solid's volume and box, where the two share one.
double bare_overlap(const TopoDS_Shape& first, const TopoDS_Shape& second) {
  const TopoDS_Shape shared = bare_common(first, second);
  if (!holds_solid(shared)) return 0;
  GProp_GProps props;
  BRepGProp::VolumeProperties(shared, props);
  // The box is worked out for its cost alone and is not returned; DoNotOptimize keeps the compiler
  // from dropping it.
  benchmark::DoNotOptimize(box_of(shared));
  // VolumeProperties takes a density of one, so the mass is the volume: 2 x 10 x 10 = 200 for two
  // neighbouring cubes.
  return props.Mass();
}

void BM_BareInterferenceLoopOfFiftyCubes(benchmark::State& state) {
  const std::vector<kernel::Solid>& cubes = row_of_cubes();
  for (auto _ : state) {
    // The boxes are made inside the timed loop, so each iteration pays for all fifty.
    std::vector<Bnd_Box> boxes;
    for (const kernel::Solid& cube : cubes) boxes.push_back(box_of(kernel::occt_shape(cube.shape)));
    double total = 0;
    for (std::size_t i = 0; i < cubes.size(); ++i) {
      // Starting at i + 1 meets each pair once and no cube with itself: 50 x 49 / 2 = 1,225
      // screens, of which 49 reach the boolean.
      for (std::size_t j = i + 1; j < cubes.size(); ++j) {
        if (boxes[i].IsOut(boxes[j])) continue;
        total += bare_overlap(kernel::occt_shape(cubes[i].shape), kernel::occt_shape(cubes[j].shape));
      }
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BareInterferenceLoopOfFiftyCubes)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InterferenceCommandOfFiftyCubes", "BM_BareInterferenceLoopOfFiftyCubes", "part");

void BM_InterferenceCommandOfFiftyCubes(benchmark::State& state) {
  CommandPath path;
  for (const kernel::Solid& cube : row_of_cubes()) path.add_body(cube);
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("query.interference", json::object());
    // The outcome is tested first, so the pairs are read only from a successful answer. A wrong
    // count ends the run, since its time would not compare with the bare loop's.
    if (!outcome.ok || outcome.result["pairs"].size() != 49) {
      state.SkipWithError("the report is not the 49 overlaps");
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_InterferenceCommandOfFiftyCubes)->Unit(benchmark::kMillisecond);

// The face of the body whose outward normal is (0, 0, z).
std::string face_facing(const kernel::Solid& body, std::uint64_t number, double z) {
  // With z as 1 or -1 the product nears 1 only for a normal along that direction: a bottom face
  // gives -1 x -1 = 1, a side face 0. The first match is named by the body's number and its face
  // index; no match gives an empty string.
  for (std::uint64_t i = 0; i < body.shape.face_count(); ++i) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(body.shape, i, error);
    if (face.has_normal && face.normal.z * z > 0.999) return "fc:" + std::to_string(number) + "." + std::to_string(i);
  }
  return {};
}

// bd:1, a 10 mm plate in oc:1; bd:2, a 40 x 4 x 4 arm in oc:2 laid on the plate's top by revolute
// jt:1 about (5, 5); bd:3, a still block the arm reaches near 90 degrees.
void draw_arm(CommandPath& path) {
  const kernel::Solid plate = block(0, 0, 0, 10, 10, 10);
  const kernel::Solid arm = block(20, 0, 0, 40, 4, 4);
  // The order of these calls gives the plate number 1 and the arm number 2, which the component
  // drafts and face names below rely on.
  path.add_body(plate);
  path.add_body(arm);
  doc::Document& document = *path.session.documents[0].document;
  for (std::uint64_t body : {1, 2}) {
    doc::ComponentDraft draft;
    draft.bodies = {body};
    doc::create_component(document, std::move(draft));
  }
  path.run("assembly.create_joint", {{"parent", "oc:1"},
                                     {"child", "oc:2"},
                                     {"type", "revolute"},
                                     {"parentOrigin", face_facing(plate, 1, 1)},
                                     {"childOrigin", face_facing(arm, 2, -1)},
                                     {"flip", true}});
  // Drawn last so that it becomes bd:3, and put in no component here. It spans y 17 to 23, clear
  // of the plate's edge at 10, and starts at the height of the plate's top.
  path.add_body(block(2, 17, 10, 6, 6, 4));
}

void BM_BareSweepOfThirtySixPoses(benchmark::State& state) {
  CommandPath path;
  draw_arm(path);
  const doc::Document& document = *path.session.documents[0].document;
  const TopoDS_Shape arm = kernel::occt_shape(document.find(kelvo::doc::BodyNumber{2})->brep_solid().shape);
  std::vector<TopoDS_Shape> still;
  std::vector<Bnd_Box> still_boxes;
  // These two never move, so their shapes and boxes are taken once, outside the timing; both
  // vectors share one index.
  for (const char* id : {"bd:1", "bd:3"}) {
    still.push_back(
        kernel::occt_shape(document.find(kelvo::doc::parse_number<kelvo::doc::BodyNumber>(id))->brep_solid().shape));
    still_boxes.push_back(box_of(still.back()));
  }
  const gp_Ax1 axis(gp_Pnt(5, 5, 10), gp_Dir(0, 0, 1));
  for (auto _ : state) {
    double total = 0;
    for (int step = 0; step < 36; ++step) {
      gp_Trsf turn;
      // Each angle is measured from the start, not from the last pose, so rounding does not build
      // up. Step 9 gives 90 degrees and step 35 gives 350; 360 would repeat the first pose.
      turn.SetRotation(axis, step * 10.0 * M_PI / 180.0);
      // Moved changes only the location and shares the arm's geometry, so a pose costs no copy.
      const TopoDS_Shape posed = arm.Moved(TopLoc_Location(turn));
      const Bnd_Box posed_box = box_of(posed);
      for (std::size_t s = 0; s < still.size(); ++s) {
        if (!posed_box.IsOut(still_boxes[s])) total += bare_overlap(posed, still[s]);
      }
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BareSweepOfThirtySixPoses)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_MotionStudyOfThirtySixPoses", "BM_BareSweepOfThirtySixPoses", "part");

void BM_MotionStudyOfThirtySixPoses(benchmark::State& state) {
  CommandPath path;
  draw_arm(path);
  // From 0 to 350 in 36 poses, both ends counted, is 350 / 35 = 10 degrees apart, as in the bare
  // sweep.
  const json args = {{"joint", "jt:1"}, {"steps", 36}, {"from", 0}, {"to", 350}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("query.motion_study", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_MotionStudyOfThirtySixPoses)->Unit(benchmark::kMillisecond);

}  // namespace
