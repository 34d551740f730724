// Placing a component again and driving a joint, in process, beside the bare library calls they
// come down to. The 50th copy of a component whose one body has 1,000 faces (the drilled benchmark
// plate, its recipe an embedded STEP import) beside a bare BRepBuilderAPI_Copy and
// BRepBuilderAPI_Transform of that body; and a revolute joint whose child carries 20 placements
// (welded into one group), each a plate drilled with 10 x 10 holes, driven between two angles,
// beside a bare BRepBuilderAPI_Transform of the 20 bodies.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "base/base64.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/assembly_records.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "drilled_plate.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/primitives.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
using kelvo::json;
using kelvo::bench::CommandPath;

const kernel::Solid& large_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::thousand_face_plate_shape());
  return plate;
}
const kernel::Solid& small_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(10, 10));
  return plate;
}

void BM_BareCopyAndTransformOfAThousandFaces(benchmark::State& state) {
  large_plate();
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(0.0, 0.0, 5.0));
  for (auto _ : state) {
    BRepBuilderAPI_Copy copy(kernel::occt_shape(large_plate().shape));
    BRepBuilderAPI_Transform moved(copy.Shape(), shift, false);
    benchmark::DoNotOptimize(moved.Shape());
  }
}
BENCHMARK(BM_BareCopyAndTransformOfAThousandFaces)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PlaceTheFiftiethCopyOfAThousandFaces", "BM_BareCopyAndTransformOfAThousandFaces", "part");


// The component whose recipe imports the large plate, placed 49 times off the clock; the 50th
// placement is timed. The recipe's build is kept after the first, as a user's session keeps it.
void BM_PlaceTheFiftiethCopyOfAThousandFaces(benchmark::State& state) {
  kernel::KernelError error;
  const std::string step = kernel::write_step({large_plate().shape}, {"Plate"}, kernel::StepSchema::ap214, error);
  const json recipe = json::array(
      {{{"command", "import.step"}, {"args", {{"content", kelvo::base64_encode(step)}, {"name", "Plate"}}}}});
  const json args = {{"component", "cp:1"}};
  CommandPath().run_on_fresh_documents(
      state, "assembly.place_component", args,
      [&](CommandPath& path) {
        doc::Document& document = *path.session.documents[0].document;
        doc::Component component;
        component.number = document.components().take_number();
        component.name = "Plate";
        component.source = kelvo::doc::recorded(recipe);
        document.components().put(std::move(component));
        for (int i = 0; i < 49; ++i) path.run("assembly.place_component", args);
      },
      1);
}
BENCHMARK(BM_PlaceTheFiftiethCopyOfAThousandFaces)->Unit(benchmark::kMillisecond)->Iterations(8);

constexpr int carried = 20;

// With `copy` the moved bodies own their geometry; without, each is the same geometry under
// another location.
void BM_BareTransformOfTwentyBodies(benchmark::State& state) {
  small_plate();
  const bool copy = state.range(0) != 0;
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(5, 5, 10), gp_Dir(0, 0, 1)), 0.3);
  for (auto _ : state) {
    for (int i = 0; i < carried; ++i) {
      BRepBuilderAPI_Transform moved(kernel::occt_shape(small_plate().shape), turn, copy);
      benchmark::DoNotOptimize(moved.Shape());
    }
  }
}
BENCHMARK(BM_BareTransformOfTwentyBodies)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DriveCarryingTwentyPlacements", "BM_BareTransformOfTwentyBodies", "part");

// The face of the body whose outward normal points up.
std::string top_face(const kernel::Solid& solid, std::uint64_t body) {
  for (std::uint64_t i = 0; i < solid.shape.face_count(); ++i) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(solid.shape, i, error);
    if (face.has_normal && face.normal.z > 0.999) return "fc:" + std::to_string(body) + "." + std::to_string(i);
  }
  return {};
}

// A box (oc:1) and 20 drilled plates, each a placement, the first jointed onto the box and the
// other 19 welded to it. Each call drives the joint to the other of two angles.
void BM_DriveCarryingTwentyPlacements(benchmark::State& state) {
  CommandPath path;
  kernel::KernelError error;
  const kernel::Solid box = kernel::make_box({0, 0, 0}, 10, 10, 10, error);
  path.add_body(box);
  for (int i = 0; i < carried; ++i) path.add_body(small_plate());
  json members = json::array();
  doc::Document& document = *path.session.documents[0].document;
  for (std::uint64_t body = 1; body <= carried + 1; ++body) {
    doc::ComponentDraft draft;
    draft.bodies = {body};
    const doc::CreatedComponent made = doc::create_component(document, std::move(draft));
    if (body > 1) members.push_back("oc:" + std::to_string(made.occurrence));
  }
  path.run("assembly.create_rigid_group", {{"occurrences", members}});
  const kelvo::bus::Outcome jointed = path.run("assembly.create_joint", {{"parent", "oc:1"},
                                                                  {"child", "oc:2"},
                                                                  {"type", "revolute"},
                                                                  {"parentOrigin", top_face(box, 1)},
                                                                  {"childOrigin", top_face(small_plate(), 2)}});
  if (!jointed.ok) {
    state.SkipWithError(jointed.error.message.c_str());
    return;
  }
  double angle = 10;
  for (auto _ : state) {
    angle = angle == 10 ? 27.5 : 10;
    const kelvo::bus::Outcome outcome = path.run("assembly.set_joint_value", {{"joint", "jt:1"}, {"value", angle}});
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_DriveCarryingTwentyPlacements)->Unit(benchmark::kMillisecond);

}  // namespace
