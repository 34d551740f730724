// Profile finding on a plate of a few hundred curves (a rectangle holding an n by n grid of
// squares, each with a round hole), which runs on every sketch edit; and the plate's outer profile
// laid on a face through the sketch's regions and the kernel, beside Open CASCADE building the same
// face straight from the points, in the same run.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "region/region_face.hpp"
#include "sketch/plane_frames.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace {

namespace sk = kelvo::sketch;

constexpr double kCell = 10.0;
constexpr double kSquare = 6.0;

struct Square {
  double x, y, size;
};

std::vector<Square> grid_squares(int n) {
  std::vector<Square> squares;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) squares.push_back({i * kCell + 2.0, j * kCell + 2.0, kSquare});
  }
  return squares;
}

void add_square(sk::Sketch& sketch, const Square& s) {
  sketch.add_line(s.x, s.y, s.x + s.size, s.y, false);
  sketch.add_line(s.x + s.size, s.y, s.x + s.size, s.y + s.size, false);
  sketch.add_line(s.x + s.size, s.y + s.size, s.x, s.y + s.size, false);
  sketch.add_line(s.x, s.y + s.size, s.x, s.y, false);
}

sk::Sketch plate(int n, const std::string& name = "Plate") {
  sk::Sketch sketch(1, name, {});
  sketch.support.frame = sk::base_plane_frame(sk::Plane::xy);
  add_square(sketch, {0, 0, n * kCell + 2.0});
  for (const Square& s : grid_squares(n)) {
    add_square(sketch, s);
    sketch.add_circle(s.x + s.size / 2.0, s.y + s.size / 2.0, 1.5, false);
  }
  return sketch;
}

// The profiles are remembered for the last few sketches asked about: each iteration asks about
// another of more sketches than that, so every one is found afresh.
void BM_SketchProfiles(benchmark::State& state) {
  std::vector<sk::Sketch> sketches;
  for (int i = 0; i < 8; ++i) sketches.push_back(plate(static_cast<int>(state.range(0)), "Plate " + std::to_string(i)));
  const sk::Sketch& sketch = sketches.front();
  std::size_t profiles = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const sk::ProfileSet set = sk::sketch_profiles(sketches[next++ % sketches.size()]);
    profiles = set.profiles.size();
    benchmark::DoNotOptimize(set);
  }
  state.counters["curves"] = static_cast<double>(sketch.curves.size());
  state.counters["profiles"] = static_cast<double>(profiles);
}
BENCHMARK(BM_SketchProfiles)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

// From the sketch's own profile list: the region's records, then the kernel's face.
void BM_RegionFaceFromProfile(benchmark::State& state) {
  const sk::Sketch sketch = plate(static_cast<int>(state.range(0)));
  const sk::ProfileSet set = sk::sketch_profiles(sketch);
  const sk::Profile& outer = set.profiles.front();
  for (auto _ : state) {
    int status = -1;
    const kelvo::SketchRegion region = sk::profile_region_loops(sketch, set, outer, status);
    kelvo::kernel::KernelError error;
    gp_Pnt point;
    gp_Dir normal;
    const TopoDS_Face face = kelvo::kernel::make_region_face(region, 0.0, point, normal, error, nullptr);
    if (face.IsNull()) state.SkipWithError("no face");
    benchmark::DoNotOptimize(face);
  }
  state.counters["holes"] = static_cast<double>(outer.holes.size());
}
BENCHMARK(BM_RegionFaceFromProfile)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

TopoDS_Wire square_wire(const Square& s) {
  const gp_Pnt corners[] = {{s.x, s.y, 0}, {s.x + s.size, s.y, 0}, {s.x + s.size, s.y + s.size, 0},
                            {s.x, s.y + s.size, 0}};
  BRepBuilderAPI_MakeWire wire;
  for (int i = 0; i < 4; ++i) wire.Add(BRepBuilderAPI_MakeEdge(corners[i], corners[(i + 1) % 4]).Edge());
  return wire.Wire();
}

// The same face straight from its corner points: edges, wires, the face and its holes.
void BM_BareFace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Square> squares = grid_squares(n);
  const gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  for (auto _ : state) {
    BRepBuilderAPI_MakeFace face(plane, square_wire({0, 0, n * kCell + 2.0}));
    for (const Square& s : squares) {
      TopoDS_Wire hole = square_wire(s);
      hole.Reverse();
      face.Add(hole);
    }
    if (!face.IsDone()) state.SkipWithError("no face");
    benchmark::DoNotOptimize(face.Face());
  }
}
BENCHMARK(BM_BareFace)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_RegionFaceFromProfile", "BM_BareFace", "part");

}  // namespace
