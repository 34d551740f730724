// A 200,000-triangle scanned tail cut at 100 ball joints, in one program: the cut tool by tool (each
// gap tool on what is left of the body, the socket put on what is left ahead) beside the bare
// corefinements of the same tools in the same order, then the same segments with one boolean on
// the body per joint, and with one boolean on the body for all of them (the segments' regions
// made first); the probes the command checks every joint with; and a ring of 24 segments on a
// 192,000-triangle loop cut tool by tool, with its sockets put on the segments, and by slabs. Each
// cut takes half a minute to minutes: one repetition tells its time to a few percent, where five
// would keep the program past the benchmark table's time limit.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "bare_cgal.hpp"
#include "bench_pairs.hpp"
#include "flexify_cuts.hpp"
#include "mesh/flexify.hpp"
#include "mesh/flexify_joints.hpp"
#include "mesh/mesh_probe.hpp"
#include "mesh/solid.hpp"

namespace {

namespace mesh = kelvo::mesh;
namespace cuts = kelvo::mesh::flexify_cuts;
namespace bare = kelvo::bench::bare_cgal;
using kelvo::Vec3;
using kelvo::mesh_flexify::Joint;
using kelvo::mesh_flexify::JointSizes;
using bare::bare_mesh;
using bare::ExactMesh;

constexpr double kPi = std::numbers::pi;

// A closed tube round a spine, `around` points a ring and `along` rings, its radius waving a little
// as a scan's does, capped flat at both ends: 2 x around x along triangles and the caps'.
mesh::Triangles tube(std::uint32_t around, std::uint32_t along, const std::function<Vec3(double)>& centre,
                     const std::function<std::array<Vec3, 2>(double)>& across) {
  mesh::Triangles t;
  for (std::uint32_t j = 0; j <= along; ++j) {
    const double s = static_cast<double>(j) / along;
    const Vec3 c = centre(s);
    const auto [u, v] = across(s);
    for (std::uint32_t i = 0; i < around; ++i) {
      const double a = 2 * kPi * i / around;
      const double r = 6 + 0.25 * std::sin(5 * a) * std::sin(40 * kPi * s);
      t.positions.insert(t.positions.end(), {c.x + r * (std::cos(a) * u.x + std::sin(a) * v.x),
                                             c.y + r * (std::cos(a) * u.y + std::sin(a) * v.y),
                                             c.z + r * (std::cos(a) * u.z + std::sin(a) * v.z)});
    }
  }
  for (std::uint32_t j = 0; j < along; ++j) {
    for (std::uint32_t i = 0; i < around; ++i) {
      const std::uint32_t a = j * around + i, b = j * around + (i + 1) % around, c = a + around, d = b + around;
      t.triangles.insert(t.triangles.end(), {a, b, d, a, d, c});
    }
  }
  const auto cap = [&](std::uint32_t ring, bool flip) {
    const Vec3 c = centre(ring == 0 ? 0.0 : 1.0);
    const std::uint32_t middle = static_cast<std::uint32_t>(t.positions.size() / 3);
    t.positions.insert(t.positions.end(), {c.x, c.y, c.z});
    for (std::uint32_t i = 0; i < around; ++i) {
      const std::uint32_t a = ring * around + i, b = ring * around + (i + 1) % around;
      if (flip) {
        t.triangles.insert(t.triangles.end(), {middle, a, b});
      } else {
        t.triangles.insert(t.triangles.end(), {middle, b, a});
      }
    }
  };
  cap(0, false);
  cap(along, true);
  return t;
}

// 1000 mm along x, 200 x 500: 200,400 triangles; joints every 9.8 mm from x = 19.8.
struct Tail {
  mesh::Triangles body = tube(
      200, 500, [](double s) { return Vec3{1000 * s, 0, 0}; },
      [](double) { return std::array<Vec3, 2>{Vec3{0, 1, 0}, Vec3{0, 0, 1}}; });
  std::vector<Joint> joints = [] {
    std::vector<Joint> placed;
    for (int k = 1; k <= 100; ++k) placed.push_back({{10 + 9.8 * k, 0, 0}, {1, 0, 0}, 9.8 * k});
    return placed;
  }();
  std::vector<JointSizes> sizes = std::vector<JointSizes>(100, kelvo::mesh_flexify::joint_sizes(4, 0.4, 15 * kPi / 180));
};
const Tail& tail() {
  static const Tail made;
  return made;
}

// A loop of radius 60 round z, 200 x 480 (192,000 triangles with no caps needed: its ends meet),
// and 24 joints round it.
struct Loop {
  mesh::Triangles body = [] {
    mesh::Triangles open = tube(
        200, 480, [](double s) { return Vec3{60 * std::cos(2 * kPi * s), 60 * std::sin(2 * kPi * s), 0}; },
        [](double s) { return std::array<Vec3, 2>{Vec3{std::cos(2 * kPi * s), std::sin(2 * kPi * s), 0}, Vec3{0, 0, 1}}; });
    // The last ring is the first: close the loop onto it and drop the caps.
    const std::uint32_t rings = 481, around = 200;
    mesh::Triangles closed;
    closed.positions.assign(open.positions.begin(), open.positions.begin() + 3 * around * (rings - 1));
    for (std::size_t at = 0; at < 2 * 3 * around * (rings - 1); ++at) {
      closed.triangles.push_back(open.triangles[at] % (around * (rings - 1)));
    }
    return closed;
  }();
  std::vector<Joint> joints = [] {
    std::vector<Joint> placed;
    for (int k = 0; k < 24; ++k) {
      const double a = 2 * kPi * k / 24;
      placed.push_back({{60 * std::cos(a), 60 * std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, 60 * a});
    }
    return placed;
  }();
  std::vector<JointSizes> sizes = std::vector<JointSizes>(24, kelvo::mesh_flexify::joint_sizes(4, 0.4, 15 * kPi / 180));
};
const Loop& loop() {
  static const Loop made;
  return made;
}

void report(benchmark::State& state, const mesh::FlexifyResult& result) {
  if (!result.ok) state.SkipWithError(result.reason.text.c_str());
  std::size_t triangles = 0;
  for (const mesh::Triangles& segment : result.segments) triangles += segment.triangles.size() / 3;
  state.counters["segments"] = static_cast<double>(result.segments.size());
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_TailToolByTool(benchmark::State& state) {
  const Tail& t = tail();
  for (auto _ : state) report(state, cuts::ball_segments(t.body, t.joints, t.sizes, false, cuts::CutOrder::tool_by_tool));
}
BENCHMARK(BM_TailToolByTool)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_TailOneCutPerJoint", "BM_TailToolByTool", "same");
KELVO_BENCH_PAIR("BM_TailSlabs", "BM_TailToolByTool", "same");

// The cut's corefinements on bare meshes, in the same order: every tool already moved to its
// joint, so only the booleans are timed, each on its operands as they come (the library refines its
// inputs, and each is used once more at most, as it is).
void BM_TailBareCorefinements(benchmark::State& state) {
  const Tail& t = tail();
  const cuts::BallCutParts parts = cuts::ball_cut_parts(t.body, t.joints, t.sizes);
  if (parts.frames.empty()) {
    state.SkipWithError("no parts");
    return;
  }
  const ExactMesh behind = bare_mesh(parts.behind), ahead = bare_mesh(parts.ahead);
  std::array<ExactMesh, 4> solids;
  for (std::size_t k = 0; k < 4; ++k) solids[k] = bare_mesh(parts.joints.front()[k]);
  const std::size_t n = parts.frames.size();
  for (auto _ : state) {
    state.PauseTiming();
    ExactMesh rest = bare_mesh(t.body);
    std::vector<std::array<ExactMesh, 6>> tools;  // behind, ahead, room, ball, socket, cavity
    for (const kelvo::RigidMotion& frame : parts.frames) {
      tools.push_back({bare::moved(behind, frame), bare::moved(ahead, frame), bare::moved(solids[0], frame),
                       bare::moved(solids[1], frame), bare::moved(solids[2], frame), bare::moved(solids[3], frame)});
    }
    state.ResumeTiming();
    bool closed = true;
    const auto step = [&](auto operation, ExactMesh& a, ExactMesh& b) {
      ExactMesh out;
      closed = operation(a, b, out) && closed;
      return out;
    };
    const auto intersect = [](ExactMesh& a, ExactMesh& b, ExactMesh& out) {
      return bare::corefine_and_compute_intersection(a, b, out);
    };
    const auto cut = [](ExactMesh& a, ExactMesh& b, ExactMesh& out) { return bare::corefine_and_compute_difference(a, b, out); };
    const auto join = [](ExactMesh& a, ExactMesh& b, ExactMesh& out) { return bare::corefine_and_compute_union(a, b, out); };
    std::size_t faces = 0;
    ExactMesh piece = step(intersect, rest, tools[0][0]);
    for (std::size_t i = 0; i < n; ++i) {
      ExactMesh roomed = step(cut, piece, tools[i][2]);
      faces += step(join, roomed, tools[i][3]).number_of_faces();
      ExactMesh cut_off = step(intersect, rest, tools[i][1]);
      ExactMesh socketed = step(join, cut_off, tools[i][4]);
      rest = step(cut, socketed, tools[i][5]);
      if (i + 1 < n) piece = step(intersect, rest, tools[i + 1][0]);
    }
    faces += rest.number_of_faces();
    if (!closed) state.SkipWithError("a corefinement gave no closed result");
    state.counters["triangles"] = static_cast<double>(faces);
  }
}
BENCHMARK(BM_TailBareCorefinements)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_TailToolByTool", "BM_TailBareCorefinements", "part");

void BM_TailOneCutPerJoint(benchmark::State& state) {
  const Tail& t = tail();
  for (auto _ : state) {
    report(state, cuts::ball_segments(t.body, t.joints, t.sizes, false, cuts::CutOrder::one_cut_per_joint));
  }
}
BENCHMARK(BM_TailOneCutPerJoint)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

void BM_TailSlabs(benchmark::State& state) {
  const Tail& t = tail();
  for (auto _ : state) report(state, cuts::ball_segments(t.body, t.joints, t.sizes, false, cuts::CutOrder::slabs));
}
BENCHMARK(BM_TailSlabs)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

// What the command asks of the scan before it cuts: each joint's centre and the end of its neck.
void BM_TailProbes(benchmark::State& state) {
  const Tail& t = tail();
  for (auto _ : state) {
    double room = 1e300;
    for (const Joint& joint : t.joints) {
      room = std::min(room, mesh::probe_mesh_point(t.body, joint.position).distance);
      benchmark::DoNotOptimize(mesh::probe_mesh_point(t.body, kelvo::mesh_flexify::point_along_joint(joint, -4)));
    }
    state.counters["room"] = room;
  }
}
BENCHMARK(BM_TailProbes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoopToolByTool(benchmark::State& state) {
  const Loop& l = loop();
  for (auto _ : state) report(state, cuts::ball_segments(l.body, l.joints, l.sizes, true, cuts::CutOrder::tool_by_tool));
}
BENCHMARK(BM_LoopToolByTool)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_LoopOneCutPerJoint", "BM_LoopToolByTool", "same");
KELVO_BENCH_PAIR("BM_LoopSlabs", "BM_LoopToolByTool", "same");

void BM_LoopOneCutPerJoint(benchmark::State& state) {
  const Loop& l = loop();
  for (auto _ : state) {
    report(state, cuts::ball_segments(l.body, l.joints, l.sizes, true, cuts::CutOrder::one_cut_per_joint));
  }
}
BENCHMARK(BM_LoopOneCutPerJoint)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

void BM_LoopSlabs(benchmark::State& state) {
  const Loop& l = loop();
  for (auto _ : state) report(state, cuts::ball_segments(l.body, l.joints, l.sizes, true, cuts::CutOrder::slabs));
}
BENCHMARK(BM_LoopSlabs)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace

