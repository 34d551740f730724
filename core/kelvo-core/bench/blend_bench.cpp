// Fillets and drafts of the kernel against the bare Open CASCADE builders they wrap: what the
// checks, the wrapping of the result and the naming history add to the builder's own work.
#include <benchmark/benchmark.h>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <map>
#include <vector>

#include "bare_kernel_work.hpp"
#include "bench_pairs.hpp"
#include "kernel/draft.hpp"
#include "drilled_plate.hpp"
#include "kernel/fillet.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

// A body and the edges a fillet rounds on it.
struct FilletCase {
  // Held as the wrapped solid, so the kernel runs take it whole while the bare runs reach the raw
  // shape through `shape.impl()`.
  kernel::Solid body;
  // Positions in the body's own edge list, meaningful only together with `body`.
  std::vector<std::uint64_t> edges;
  double radius = 0.0;
};

// A 20 mm cube with all 12 edges rounded by 2 mm.
const FilletCase& box_edges() {
  // Built on the first call and kept, so making the cube stays out of the timed loops and the
  // returned reference remains valid.
  static const FilletCase made = [] {
    FilletCase box{kernel::wrap_shape(BRepPrimAPI_MakeBox(20.0, 20.0, 20.0).Shape()), {}, 2.0};
    for (std::uint64_t e = 0; e < box.body.shape.edge_count(); ++e) box.edges.push_back(e);
    return box;
  }();
  return made;
}

// A 100 x 100 x 10 plate drilled with `holes` through holes of radius 3 on a 10 mm grid, both
// rims of every hole rounded by 1 mm.
const FilletCase& rimmed_plate(int holes) {
  // A map's nodes never move, so a reference handed out for 1 hole still holds after the 9-hole
  // plate is added. Nothing locks it: callers must stay on one thread.
  static std::map<int, FilletCase> made;
  auto found = made.find(holes);
  if (found != made.end()) return found->second;
  // Nine centres to a row run from x = 10 to x = 90, so 27 holes fill three rows. Neighbouring
  // rims stand 10 - 2 * 3 = 4 mm apart, which leaves 2 mm between them once each is rounded by 1
  // mm.
  const kelvo::bench::HoleGrid grid{.count = holes, .per_row = 9, .radius = 3.0, .first_x = 10.0, .first_y = 10.0};
  FilletCase plate{kernel::wrap_shape(kelvo::bench::drilled_plate_shape(100.0, 100.0, 10.0, grid)), {}, 1.0};
  for (std::uint64_t e = 0; e < plate.body.shape.edge_count(); ++e) {
    kernel::KernelError error;
    // The plate's outer edges and the seams along the hole walls are straight, so only rims pass:
    // two per hole, 54 edges for 27 holes.
    if (kernel::measure_edge(plate.body.shape, e, error).curve == "circle") plate.edges.push_back(e);
  }
  return made.emplace(holes, std::move(plate)).first->second;
}

const FilletCase& fillet_case(std::int64_t holes) {
  // 0 is a marker for the cube, not a plate without holes, which would have no circular edge to
  // round.
  return holes == 0 ? box_edges() : rimmed_plate(static_cast<int>(holes));
}

// With `wrapped`, the result is also wrapped as every kernel result is (canonical lists, tight
// box), which separates the wrapping's cost from the operation's own.
void run_bare_fillet(benchmark::State& state, bool wrapped) {
  const FilletCase& input = fillet_case(state.range(0));
  // `body.edges` is indexed with the same numbers the kernel runs pass to `fillet_edges`, so both
  // sides round the same edges.
  const kernel::Shape::Impl& body = *input.body.shape.impl();
  for (auto _ : state) {
    // A builder keeps its added edges and its result, so each iteration needs a fresh one; its
    // construction is part of the measured time.
    BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
    for (const std::uint64_t e : input.edges) fillet.Add(input.radius, body.edges[e]);
    fillet.Build();
    if (!fillet.IsDone()) state.SkipWithError("fillet not done");
    if (wrapped) {
      benchmark::DoNotOptimize(kernel::wrap_shape(fillet.Shape()));
    } else {
      benchmark::DoNotOptimize(fillet.Shape());
    }
  }
  state.counters["edges"] = static_cast<double>(input.edges.size());
}

void BM_BareFillet(benchmark::State& state) { run_bare_fillet(state, false); }
void BM_BareFilletWrapped(benchmark::State& state) { run_bare_fillet(state, true); }

void run_fillet_edges(benchmark::State& state, bool with_history) {
  const FilletCase& input = fillet_case(state.range(0));
  std::vector<kernel::FilletEdge> edges;
  // The requests are filled in before the loop, leaving only the kernel call and its error and
  // history objects to be timed.
  for (const std::uint64_t e : input.edges) edges.push_back({e, input.radius, {}});
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::BlendHistory history;
    // The overload without `history` leaves it empty, so the two variants differ by what recording
    // the names costs.
    const kernel::Solid result = with_history ? kernel::fillet_edges(input.body, edges, error, history)
                                              : kernel::fillet_edges(input.body, edges, error);
    // A refusal shows as an empty solid.
    if (result.empty()) state.SkipWithError("fillet refused");
    benchmark::DoNotOptimize(history);
  }
  state.counters["edges"] = static_cast<double>(input.edges.size());
}

void BM_FilletEdges(benchmark::State& state) { run_fillet_edges(state, false); }
void BM_FilletEdgesWithHistory(benchmark::State& state) { run_fillet_edges(state, true); }

// {holes in the plate; 0 for the cube's 12 edges}
void fillet_cases(benchmark::internal::Benchmark* bench) {
  // These give 12, 2, 18 and 54 rounded edges in turn. Every fillet benchmark applies this same
  // list, so each paired run has a partner with equal input.
  for (std::int64_t holes : {0, 1, 9, 27}) bench->Arg(holes);
  bench->ArgName("holes")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareFillet)->Apply(fillet_cases);
// Pairs refer to benchmarks by name in a string, so renaming a function means changing its pairs
// too. "part" marks the second as doing only part of the first's work.
KELVO_BENCH_PAIR("BM_BareFilletWrapped", "BM_BareFillet", "part");
KELVO_BENCH_PAIR("BM_FilletEdges", "BM_BareFillet", "part");
KELVO_BENCH_PAIR("BM_FilletEdgesWithHistory", "BM_BareFillet", "part");
BENCHMARK(BM_BareFilletWrapped)->Apply(fillet_cases);
BENCHMARK(BM_FilletEdges)->Apply(fillet_cases);
BENCHMARK(BM_FilletEdgesWithHistory)->Apply(fillet_cases);

// The four walls of a 20 mm cube leaning 5 degrees about its bottom.
const kernel::Solid& draft_box() {
  // The cube's corner sits at the origin, so its bottom lies in z = 0, the neutral plane both
  // draft runs use.
  static const kernel::Solid box = kernel::wrap_shape(BRepPrimAPI_MakeBox(20.0, 20.0, 20.0).Shape());
  return box;
}

std::vector<kernel::DraftFace> four_walls() {
  std::vector<kernel::DraftFace> walls;
  for (std::uint64_t f = 0; f < draft_box().shape.face_count(); ++f) {
    kernel::KernelError error;
    // The normal's z is 0 on a wall and 1 or -1 on top and bottom, so 0.5 parts them clearly and
    // four of the six faces remain.
    if (std::abs(kernel::face_at(draft_box().shape, f, error).normal.z) < 0.5) walls.push_back({f, 5.0});
  }
  return walls;
}

void BM_BareDraft(benchmark::State& state) {
  const kernel::Shape::Impl& body = *draft_box().shape.impl();
  const std::vector<kernel::DraftFace> walls = four_walls();
  const gp_Dir pull(0, 0, 1);
  // Faces turn about their line in this plane, so the bottom outline stays 20 x 20 while each
  // wall's top edge shifts by 20 * tan 5°, about 1.75 mm.
  const gp_Pln neutral(gp_Pnt(0, 0, 0), pull);
  for (auto _ : state) {
    BRepOffsetAPI_DraftAngle taper(body.shape);
    for (const kernel::DraftFace& wall : walls) {
      // The builder takes radians, with the sign opposite to `DraftFace`: 5 degrees goes in as
      // about -0.0873.
      taper.Add(body.faces[wall.face], pull, -wall.angle * M_PI / 180.0, neutral, Standard_True);
    }
    taper.Build();
    if (!taper.IsDone()) state.SkipWithError("draft not done");
    benchmark::DoNotOptimize(taper.Shape());
  }
}

void BM_BareDraftChecked(benchmark::State& state) {
  const kernel::Shape::Impl& body = *draft_box().shape.impl();
  std::vector<std::pair<TopoDS_Face, double>> walls;
  // Faces and angles are resolved ahead of the loop, with the same sign and unit change as in the
  // bare run.
  for (const kernel::DraftFace& wall : four_walls()) walls.emplace_back(body.faces[wall.face], -wall.angle * M_PI / 180.0);
  for (auto _ : state) {
    if (!kelvo::bench::bare_checked_draft(body.shape, walls)) state.SkipWithError("draft not done");
  }
}

void run_draft(benchmark::State& state, bool with_history) {
  const std::vector<kernel::DraftFace> walls = four_walls();
  // Origin, then the x, y and z directions; the last matches the bare run's pull.
  const kelvo::PlaneFrame neutral{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::DraftHistory history;
    const kernel::Solid result = with_history
                                     ? kernel::draft_with_history(draft_box(), walls, neutral, error, history)
                                     : kernel::draft_without_history(draft_box(), walls, neutral, error);
    if (result.empty()) state.SkipWithError("draft refused");
    benchmark::DoNotOptimize(history);
  }
}

void BM_Draft(benchmark::State& state) { run_draft(state, false); }
void BM_DraftWithHistory(benchmark::State& state) { run_draft(state, true); }

BENCHMARK(BM_BareDraft)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BareDraftChecked", "BM_BareDraft", "part");
KELVO_BENCH_PAIR("BM_Draft", "BM_BareDraft", "part");
KELVO_BENCH_PAIR("BM_DraftWithHistory", "BM_BareDraft", "part");
BENCHMARK(BM_BareDraftChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftWithHistory)->Unit(benchmark::kMillisecond);

}  // namespace
