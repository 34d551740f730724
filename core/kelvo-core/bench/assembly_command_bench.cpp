// The assembly commands in process beside the bare library calls they wrap. An interference body
// of two plates drilled with 10 x 10 holes that overlap by half, beside a bare BRepAlgoAPI_Common
// of the same plates;
// and a revolute joint carrying a child whose one body has about 1,000 faces (a plate drilled with
// 31 x 32 holes) onto its parent, beside kernel::place_with_history moving that body between the
// same two frames, and beside feature.move sliding that body. The joint builds a fresh
// two-placement document off the clock for every call. And a component made of 200 sub-assemblies
// already placed, beside the bare count of the components each one's recipe creates, which the
// command makes to number the repeated parts of its recipe.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Trsf.hxx>
#include <BRepBuilderAPI_Transform.hxx>

#include <memory>

#include "assembly/recipe_numbering.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "drilled_plate.hpp"
#include "kernel/motion.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
using kelvo::json;
using kelvo::bench::CommandPath;

// A plate 310 x 320 x 2 drilled with 31 x 32 holes: 6 + 992 = 998 faces.
const kernel::Solid& drilled() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(31, 32));
  return plate;
}

// A plate 100 x 100 x 2 drilled with 10 x 10 holes, and the same plate moved 50 mm along X, so
// the two share half their material.
const kernel::Solid& small_drilled() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(10, 10));
  return plate;
}
const kernel::Solid& drilled_beside() {
  static const kernel::Solid moved = [] {
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(50.0, 0.0, 0.0));
    return kernel::wrap_shape(BRepBuilderAPI_Transform(kernel::occt_shape(small_drilled().shape), shift, true).Shape());
  }();
  return moved;
}

void BM_BareCommonOfDrilledPlates(benchmark::State& state) {
  drilled_beside();  // both plates made off the clock
  for (auto _ : state) {
    BRepAlgoAPI_Common builder;
    TopTools_ListOfShape arguments;
    arguments.Append(kernel::occt_shape(small_drilled().shape));
    TopTools_ListOfShape tools;
    tools.Append(kernel::occt_shape(drilled_beside().shape));
    builder.SetArguments(arguments);
    builder.SetTools(tools);
    builder.SetNonDestructive(Standard_True);
    builder.Build();
    benchmark::DoNotOptimize(builder.Shape());
  }
}
BENCHMARK(BM_BareCommonOfDrilledPlates)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InterferenceBodyCommand", "BM_BareCommonOfDrilledPlates", "part");

void BM_InterferenceBodyCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&small_drilled(), &drilled_beside()}, "assembly.create_interference_body",
                             {{"bodies", {"bd:1", "bd:2"}}});
}
BENCHMARK(BM_InterferenceBodyCommand)->Unit(benchmark::kMillisecond);

// The plate's end faces at x = 310 and x = 0, as the joint reads their frames. The joint sits on
// them rather than on the drilled faces: measuring the centre of a face with 992 holes costs the
// kernel about a quarter of a second, which is the face's cost and not the carry's.
const kelvo::PlaneFrame far_end{{310, 160, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
const kelvo::PlaneFrame near_end{{0, 160, 1}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};

void BM_BarePlaceWithHistory(benchmark::State& state) {
  drilled();  // made off the clock
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::MotionHistory history;
    benchmark::DoNotOptimize(kernel::place_with_history(drilled(), near_end, far_end, error, history));
  }
}
BENCHMARK(BM_BarePlaceWithHistory)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_JointCommandCarryingAThousandFaces", "BM_BarePlaceWithHistory", "part");
KELVO_BENCH_PAIR("BM_MoveCommandOfTheSameBody", "BM_BarePlaceWithHistory", "part");

// The end face of the plate whose outward normal points along `x` (+1 or -1).
std::string end_face(const kernel::Solid& plate, std::uint64_t body, double x) {
  for (std::uint64_t i = 0; i < plate.shape.face_count(); ++i) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(plate.shape, i, error);
    if (face.has_normal && face.normal.x * x > 0.999) return "fc:" + std::to_string(body) + "." + std::to_string(i);
  }
  return {};
}

void BM_JointCommandCarryingAThousandFaces(benchmark::State& state) {
  const json args = {{"parent", "oc:1"},
                     {"child", "oc:2"},
                     {"type", "revolute"},
                     {"parentOrigin", end_face(drilled(), 1, 1)},
                     {"childOrigin", end_face(drilled(), 2, -1)}};
  CommandPath().run_on_fresh_documents(
      state, "assembly.create_joint", args,
      [](CommandPath& path) {
        path.add_body(drilled());
        path.add_body(drilled());
        doc::Document& document = *path.session.documents[0].document;
        for (std::uint64_t body : {1, 2}) {
          doc::ComponentDraft draft;
          draft.bodies = {body};
          doc::create_component(document, std::move(draft));
        }
      },
      1);
}
BENCHMARK(BM_JointCommandCarryingAThousandFaces)->Unit(benchmark::kMillisecond);

// The same body moved by feature.move: what carrying its names costs any rigid move of it.
void BM_MoveCommandOfTheSameBody(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&drilled()}, "feature.move",
                             {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", {{"x", 0}, {"y", 0}, {"z", 2}}}});
}
BENCHMARK(BM_MoveCommandOfTheSameBody)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_JointCommandCarryingAThousandFaces", "BM_MoveCommandOfTheSameBody", "part");

// 200 sub-assemblies, each holding one placed plate, side by side at the top of the document.
constexpr std::uint64_t sub_assemblies = 200;

void draw_sub_assemblies(CommandPath& path) {
  for (std::uint64_t i = 0; i < sub_assemblies; ++i) path.add_body(small_drilled());
  doc::Document& document = *path.session.documents[0].document;
  std::vector<std::uint64_t> bodies;
  for (const doc::Body& body : document.bodies()) bodies.push_back(body.number);
  for (std::uint64_t body : bodies) {
    doc::ComponentDraft inner;
    inner.bodies = {body};
    const doc::CreatedComponent placed = doc::create_component(document, std::move(inner));
    doc::ComponentDraft outer;
    outer.occurrences = {placed.occurrence};
    doc::create_component(document, std::move(outer));
  }
}

std::vector<std::uint64_t> top_placements(const doc::Document& document) {
  std::vector<std::uint64_t> tops;
  for (const doc::Occurrence& occurrence : document.occurrences()) {
    if (!occurrence.parent) tops.push_back(occurrence.number);
  }
  return tops;
}

void BM_BareComponentsCreatedBySubAssemblies(benchmark::State& state) {
  CommandPath path;
  draw_sub_assemblies(path);
  const doc::Document& document = *path.session.documents[0].document;
  const std::vector<std::uint64_t> tops = top_placements(document);
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::assembly::components_created(document, tops));
}
BENCHMARK(BM_BareComponentsCreatedBySubAssemblies)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ComponentCommandOfSubAssemblies", "BM_BareComponentsCreatedBySubAssemblies", "part");

void BM_ComponentCommandOfSubAssemblies(benchmark::State& state) {
  CommandPath path;
  draw_sub_assemblies(path);
  json occurrences = json::array();
  for (std::uint64_t number : top_placements(*path.session.documents[0].document)) {
    occurrences.push_back("oc:" + std::to_string(number));
  }
  path.fresh_document();
  path.run_on_fresh_documents(state, "assembly.create_component", {{"occurrences", occurrences}}, draw_sub_assemblies, 1);
}
// A fixed count: every call needs the 200 sub-assemblies drawn afresh, which takes far longer
// off the clock than the command does on it.
BENCHMARK(BM_ComponentCommandOfSubAssemblies)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
