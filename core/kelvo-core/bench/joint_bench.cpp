// The finger joint's tools and cut, and the dovetail and finger joint commands in process, beside
// the bare Open CASCADE boolean they stand on. A corner 250 mm long cut at a pitch of about half a
// millimetre holds 501 fingers (251 socket blocks): the socket tool is gathered into one compound in
// one step, timed for pitches of 125 to 4,001 fingers to show it linear in their count (and beside
// the pairwise gathering it replaces, which wraps the growing compound once per block); the cut of
// that tool out of the plate is timed through the kernel's combine and as a bare BRepAlgoAPI_Cut of
// the same compound, whose own cost grows faster than the count (the plate's faces take a notch per
// socket). The commands run on their tests' pieces: two stacked boxes, and an upright
// plate on a flat one 250 mm long cut into 125 fingers.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Compound.hxx>

#include <cstdint>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "feature/finger_corner.hpp"
#include "feature/finger_layout.hpp"
#include "feature/joint_geometry.hpp"
#include "kernel/assembly.hpp"
#include "kernel/combine.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/primitives.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace feature = kelvo::feature;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::PlaneFrame;

constexpr double kPitch = 250.0 / 501;  // what a fingerWidth of 0.5 gives over 250 mm
constexpr double kClearance = 0.2;
constexpr double kThickness = 5;

// A corner `length` long and 5 across, on the top of a flat plate 40 deep whose near edge it
// lies on, with the socket tool's frame: across, into the plate, along.
struct Corner {
  explicit Corner(std::uint64_t fingers) : length(kPitch * static_cast<double>(fingers)) {
    rectangle.status = feature::RectangleStatus::ok;
    rectangle.along_max = length;
    rectangle.across_min = -5;
    overruns = {1, 1, kClearance, 1};
    layout = feature::layout_fingers(length, fingers, kClearance);
    kernel::KernelError error;
    plate = kernel::make_box({0, 0, 0}, length, 40, kThickness, error);
  }

  kernel::Solid tool(kernel::KernelError& error) const {
    return feature::finger_tool(feature::FingerToolKind::sockets, layout, rectangle, overruns, kThickness, frame, error);
  }

  double length;
  feature::JointRectangle rectangle;
  feature::SocketOverruns overruns;
  feature::FingerLayout layout;
  PlaneFrame frame{{0, 0, kThickness}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}};
  kernel::Solid plate;
};

void BM_SocketToolInOneStep(benchmark::State& state) {
  const Corner corner(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::Solid tool = corner.tool(error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(tool);
  }
  state.counters["blocks"] = static_cast<double>(corner.layout.sockets.size());
  kelvo::bench::declare_size(state, state.range(0));
}

// The tool's blocks: its profile in the corner's frame, and the stretch along the corner of each.
struct SocketBlocks {
  explicit SocketBlocks(const Corner& corner) : frame(corner.frame), intervals(corner.layout.sockets) {
    profile.frame = corner.frame;
    profile.outer = feature::quad_loop(corners[0], corners[1], corners[2], corners[3]);
    intervals.front().first = -1;
    intervals.back().second = corner.length + 1;
  }
  PlaneFrame frame;
  kelvo::Vec2 corners[4] = {{-5 - kClearance, -0.5}, {1, -0.5}, {1, kThickness + 1}, {-5 - kClearance, kThickness + 1}};
  kelvo::SketchRegion profile;
  std::vector<feature::Interval> intervals;
};

// The same blocks straight from Open CASCADE: per block its square, its face on the plane it lies in
// and its prism, all of them
// gathered into one compound, and the compound's faces, edges and vertices listed, as the kernel's
// tool holds them.
void BM_BareSocketToolInOneStep(benchmark::State& state) {
  const Corner corner(static_cast<std::uint64_t>(state.range(0)));
  const SocketBlocks blocks(corner);
  const auto at = [&](const kelvo::Vec2& p, double along) {
    const PlaneFrame& f = blocks.frame;
    return gp_Pnt(f.origin.x + p.x * f.x_axis.x + p.y * f.y_axis.x + along * f.normal.x,
                  f.origin.y + p.x * f.x_axis.y + p.y * f.y_axis.y + along * f.normal.y,
                  f.origin.z + p.x * f.x_axis.z + p.y * f.y_axis.z + along * f.normal.z);
  };
  const gp_Vec normal(blocks.frame.normal.x, blocks.frame.normal.y, blocks.frame.normal.z);
  const gp_Dir direction(normal);
  const gp_Dir x_direction(blocks.frame.x_axis.x, blocks.frame.x_axis.y, blocks.frame.x_axis.z);
  std::size_t faces = 0;
  for (auto _ : state) {
    BRep_Builder builder;
    TopoDS_Compound tool;
    builder.MakeCompound(tool);
    for (const auto& [lo, hi] : blocks.intervals) {
      BRepBuilderAPI_MakePolygon square(at(blocks.corners[0], lo), at(blocks.corners[1], lo), at(blocks.corners[2], lo),
                                        at(blocks.corners[3], lo), Standard_True);
      const gp_Pln plane(gp_Ax3(at({0, 0}, lo), direction, x_direction));
      builder.Add(tool, BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(plane, square.Wire(), Standard_True).Face(),
                                              normal * (hi - lo))
                            .Shape());
    }
    TopTools_IndexedMapOfShape listed[3];
    TopExp::MapShapes(tool, TopAbs_FACE, listed[0]);
    TopExp::MapShapes(tool, TopAbs_EDGE, listed[1]);
    TopExp::MapShapes(tool, TopAbs_VERTEX, listed[2]);
    faces = static_cast<std::size_t>(listed[0].Extent());
    benchmark::DoNotOptimize(tool);
  }
  kernel::KernelError error;
  if (faces != corner.tool(error).shape.face_count()) state.SkipWithError("the bare tool has other faces");
  kelvo::bench::declare_size(state, state.range(0));
}

// The same blocks, made as the tool makes them, gathered one at a time: each step wraps the
// compound made so far anew.
void BM_SocketToolBlockByBlock(benchmark::State& state) {
  const Corner corner(static_cast<std::uint64_t>(state.range(0)));
  const SocketBlocks blocks(corner);
  const kelvo::SketchRegion& profile = blocks.profile;
  const std::vector<feature::Interval>& intervals = blocks.intervals;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::Solid tool;
    for (const auto& [lo, hi] : intervals) {
      kernel::Solid block = kernel::make_prism(profile, lo, hi, error);
      if (tool.empty()) {
        tool = std::move(block);
        continue;
      }
      kernel::CombineHistory history;
      tool = kernel::assemble_bodies(tool, block, error, history);
    }
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(tool);
  }
  kelvo::bench::declare_size(state, state.range(0));
}

void BM_SocketCut(benchmark::State& state) {
  const Corner corner(static_cast<std::uint64_t>(state.range(0)));
  kernel::KernelError error;
  const kernel::Solid tool = corner.tool(error);
  for (auto _ : state) {
    kernel::CombineHistory history;
    const kernel::Solid cut = kernel::combine(corner.plate, tool, kernel::combine_cut, error, &history);
    if (error.reports_failure() || cut.empty()) state.SkipWithError("the cut failed");
    benchmark::DoNotOptimize(cut);
  }
  kelvo::bench::declare_size(state, state.range(0));
}

void BM_BareCut(benchmark::State& state) {
  const Corner corner(static_cast<std::uint64_t>(state.range(0)));
  kernel::KernelError error;
  const kernel::Solid tool = corner.tool(error);
  for (auto _ : state) {
    BRepAlgoAPI_Cut cut;
    TopTools_ListOfShape arguments;
    arguments.Append(kernel::occt_shape(corner.plate.shape));
    TopTools_ListOfShape tools;
    tools.Append(kernel::occt_shape(tool.shape));
    cut.SetArguments(arguments);
    cut.SetTools(tools);
    cut.SetNonDestructive(Standard_True);
    cut.Build();
    if (!cut.IsDone()) state.SkipWithError("the cut failed");
    benchmark::DoNotOptimize(cut.Shape());
  }
  kelvo::bench::declare_size(state, state.range(0));
}

json box(double width, double depth, double height, double x, double y, double z) {
  return {{"width", width}, {"depth", depth}, {"height", height}, {"origin", {{"x", x}, {"y", y}, {"z", z}}}};
}

void BM_DovetailCommand(benchmark::State& state) {
  kelvo::bench::CommandPath path;
  path.run_on_fresh_documents(
      state, "feature.dovetail", {{"bodyIds", {"bd:1", "bd:2"}}, {"direction", {{"x", 0}, {"y", 1}, {"z", 0}}}},
      [](kelvo::bench::CommandPath& fresh) {
        fresh.run("body.box", box(20, 40, 10, 0, 0, 0));
        fresh.run("body.box", box(20, 40, 10, 0, 0, 10));
      },
      1);
}

void BM_FingerJointCommand(benchmark::State& state) {
  kelvo::bench::CommandPath path;
  path.run_on_fresh_documents(
      state, "feature.finger_joint", {{"bodyIds", {"bd:2", "bd:1"}}, {"fingers", 125}},
      [](kelvo::bench::CommandPath& fresh) {
        fresh.run("body.box", box(250, 40, 5, 0, 0, 0));
        fresh.run("body.box", box(250, 5, 45, 0, 0, 5));
      },
      1);
}

// Finger counts, all odd: 501 is the 250 mm corner at a fingerWidth of 0.5, 4001 the most a width gives.
void finger_counts(benchmark::internal::Benchmark* b, std::int64_t most) {
  for (const std::int64_t fingers : {125, 251, 501, 1001, 2001, 4001}) {
    if (fingers <= most) b->Arg(fingers);
  }
}

BENCHMARK(BM_SocketToolInOneStep)
    ->Apply([](benchmark::internal::Benchmark* b) { finger_counts(b, 4001); })
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSocketToolInOneStep)
    ->Apply([](benchmark::internal::Benchmark* b) { finger_counts(b, 4001); })
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SocketToolInOneStep", "BM_BareSocketToolInOneStep", "same");
// The tool built a block at a time is the road the socket command no longer takes.
KELVO_BENCH_PAIR("BM_SocketToolBlockByBlock", "BM_SocketToolInOneStep", "same road");
BENCHMARK(BM_SocketToolBlockByBlock)
    ->Apply([](benchmark::internal::Benchmark* b) { finger_counts(b, 1001); })
    ->Complexity(benchmark::oNSquared)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketCut)
    ->Apply([](benchmark::internal::Benchmark* b) { finger_counts(b, 1001); })
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCut)
    ->Apply([](benchmark::internal::Benchmark* b) { finger_counts(b, 1001); })
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SocketCut", "BM_BareCut", "part");
BENCHMARK(BM_DovetailCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerJointCommand)->Unit(benchmark::kMillisecond);

}  // namespace
