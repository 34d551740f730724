// feature.dowel in process beside the booleans it stands on. Mesh road: two blocks of 199,692
// triangles each (a 129 x 129 grid on every face) meeting on a face of 33,282 triangles; the
// sockets measured by one intersection per socket, as the road was first laid out, or by one
// intersection of each piece with all its prisms, which lie apart (what the command does), each
// beside the bare corefinement on meshes already built and on meshes built from the same triangles;
// and the cut of all prisms beside the bare difference. The facade is told the pieces pass through
// nothing, as the command tells it from their records. Exact road: the command on two stacked boxes,
// to be read beside the kernel's combine benchmark (kelvo_bench_kernel, BM_Combine).
// The bare runs copy their operands outside the timing, since a corefinement refines its inputs.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "bare_cgal.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/joint_faces.hpp"
#include "gridded_block.hpp"
#include "kernel/primitives.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/solid.hpp"

namespace {

namespace mesh = kelvo::mesh;
namespace feature = kelvo::feature;
namespace bare = kelvo::bench::bare_cgal;
using kelvo::json;
using kelvo::Vec3;
using bare::bare_mesh;
using bare::ExactMesh;

constexpr std::uint32_t kGrid = 129;

// A closed block from `low` to `high` with a kGrid x kGrid grid of quads on every face.
mesh::Triangles gridded_block(const Vec3& low, const Vec3& high) {
  mesh::Triangles soup;
  kelvo::bench::add_gridded_block(soup, low, high, kGrid);
  return mesh::weld_triangles(soup).triangles;
}

struct Pieces {
  mesh::Triangles bottom = gridded_block({0, 0, 0}, {60, 60, 20});
  mesh::Triangles top = gridded_block({0, 0, 20}, {60, 60, 40});
};
const Pieces& pieces() {
  static const Pieces made;
  return made;
}

// The prisms the command cuts into the bottom piece for `count` dowels of 5 mm with 0.2 clearance.
std::vector<mesh::Triangles> bottom_prisms(std::int64_t count) {
  const Pieces& p = pieces();
  const std::optional<feature::SharedPlane> plane = feature::find_mesh_shared_plane(p.bottom, p.top);
  const feature::JointAxes axes = feature::joint_frame(plane->normal);
  const kelvo::PlaneFrame frame{plane->origin, axes.u, axes.v, plane->normal};
  const feature::DowelParameters dowel = feature::dowel_parameters(5, 8, 0.2, static_cast<std::int32_t>(count));
  const feature::DowelLayout layout =
      feature::layout_dowels(feature::project_triangles(p.bottom, plane->first_faces, frame),
                             feature::project_triangles(p.top, plane->second_faces, frame), dowel.margin,
                             dowel.spacing, count);
  std::vector<mesh::Triangles> prisms;
  for (const kelvo::Vec2& c : layout.centres) {
    const Vec3 centre = kelvo::add3(plane->origin, kelvo::add3(kelvo::scale3(axes.u, c.x), kelvo::scale3(axes.v, c.y)));
    prisms.push_back(feature::socket_prism(centre, kelvo::scale3(plane->normal, -1.0), dowel.socket_radius, dowel.depth));
  }
  return prisms;
}

// What the booleans are told of their inputs passing through themselves: the base's answer, then
// the prisms', which the command knows to be clean. A record that knows nothing has its base
// checked by the first boolean handed the list.
std::vector<mesh::SelfIntersection> known_answers(mesh::SelfIntersection base, std::size_t prisms) {
  std::vector<mesh::SelfIntersection> known(prisms + 1, mesh::SelfIntersection::clean);
  known[0] = base;
  return known;
}

mesh::Triangles joined(const std::vector<mesh::Triangles>& parts) {
  mesh::Triangles all;
  for (const mesh::Triangles& part : parts) mesh::append_triangles(all, part);
  return all;
}

void BM_FacadeIntersectPerSocket(benchmark::State& state) {
  const std::vector<mesh::Triangles> prisms = bottom_prisms(state.range(0));
  for (auto _ : state) {
    for (const mesh::Triangles& prism : prisms) {
      std::vector<mesh::SelfIntersection> known = known_answers(mesh::SelfIntersection::clean, 1);
      const mesh::MeshBooleanResult inside = mesh::mesh_boolean(pieces().bottom, {prism}, mesh::mesh_intersect, known);
      if (!inside.ok) state.SkipWithError(inside.reason.text.c_str());
    }
  }
}

void BM_FacadeIntersectBatched(benchmark::State& state) {
  const std::vector<mesh::Triangles> prisms = bottom_prisms(state.range(0));
  for (auto _ : state) {
    std::vector<mesh::SelfIntersection> known = known_answers(mesh::SelfIntersection::clean, prisms.size());
    const mesh::MeshBooleanResult inside = mesh::mesh_boolean(pieces().bottom, prisms, mesh::mesh_intersect, known);
    if (!inside.ok || inside.pieces.size() != prisms.size()) state.SkipWithError("not one piece per socket");
  }
}

// The bare intersections on meshes built before the clock starts: per socket, or with every prism
// in one mesh.
void run_bare_intersect(benchmark::State& state, bool batched) {
  const std::vector<mesh::Triangles> prisms = bottom_prisms(state.range(0));
  const ExactMesh base = bare_mesh(pieces().bottom);
  std::vector<ExactMesh> tools;
  if (batched) {
    tools.push_back(bare_mesh(joined(prisms)));
  } else {
    for (const mesh::Triangles& prism : prisms) tools.push_back(bare_mesh(prism));
  }
  for (auto _ : state) {
    for (const ExactMesh& tool : tools) {
      state.PauseTiming();
      ExactMesh first = base;
      ExactMesh second = tool;
      ExactMesh out;
      state.ResumeTiming();
      if (!bare::corefine_and_compute_intersection(first, second, out)) state.SkipWithError("no closed result");
      benchmark::DoNotOptimize(out.number_of_faces());
    }
  }
}
void BM_BareIntersectPerSocket(benchmark::State& state) { run_bare_intersect(state, false); }
void BM_BareIntersectBatched(benchmark::State& state) { run_bare_intersect(state, true); }

// The same with the facade's edges on the clock: meshes built from the triangle lists.
void BM_BareIntersectBatchedFromTriangles(benchmark::State& state) {
  const std::vector<mesh::Triangles> prisms = bottom_prisms(state.range(0));
  const mesh::Triangles tools = joined(prisms);
  for (auto _ : state) {
    ExactMesh first = bare_mesh(pieces().bottom);
    ExactMesh second = bare_mesh(tools);
    ExactMesh out;
    if (!bare::corefine_and_compute_intersection(first, second, out)) state.SkipWithError("no closed result");
    benchmark::DoNotOptimize(out.number_of_faces());
  }
}

void BM_FacadeSubtract(benchmark::State& state) {
  const std::vector<mesh::Triangles> prisms = bottom_prisms(state.range(0));
  for (auto _ : state) {
    std::vector<mesh::SelfIntersection> known = known_answers(mesh::SelfIntersection::clean, prisms.size());
    const mesh::MeshBooleanResult cut = mesh::mesh_subtract_tools(pieces().bottom, prisms, known);
    if (!cut.ok || cut.pieces.size() != 1) state.SkipWithError("no cut");
  }
}

void BM_BareDifference(benchmark::State& state) {
  const ExactMesh base = bare_mesh(pieces().bottom);
  const ExactMesh tool = bare_mesh(joined(bottom_prisms(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    ExactMesh first = base;
    ExactMesh second = tool;
    ExactMesh out;
    state.ResumeTiming();
    if (!bare::corefine_and_compute_difference(first, second, out)) state.SkipWithError("no closed result");
    benchmark::DoNotOptimize(out.number_of_faces());
  }
}

void BM_BareDifferenceFromTriangles(benchmark::State& state) {
  const mesh::Triangles tools = joined(bottom_prisms(state.range(0)));
  for (auto _ : state) {
    ExactMesh first = bare_mesh(pieces().bottom);
    ExactMesh second = bare_mesh(tools);
    ExactMesh out;
    if (!bare::corefine_and_compute_difference(first, second, out)) state.SkipWithError("no closed result");
    benchmark::DoNotOptimize(out.number_of_faces());
  }
}

// What the command asks of one piece: read once, intersected with all its prisms, then cut by
// them; beside the bare pair on a mesh built once from the same triangles. Its record knows
// (range 1 is 1) or knows nothing of whether it passes through itself (0: checked once for both).
void BM_FacadePieceBooleans(benchmark::State& state) {
  const std::vector<mesh::Triangles> prisms = bottom_prisms(state.range(0));
  const mesh::SelfIntersection answer = state.range(1) ? mesh::SelfIntersection::clean : mesh::SelfIntersection::unknown;
  for (auto _ : state) {
    std::vector<mesh::SelfIntersection> known = known_answers(answer, prisms.size());
    const mesh::MeshBase base(pieces().bottom);
    const mesh::MeshBooleanResult inside = mesh::mesh_boolean(base, prisms, mesh::mesh_intersect, known);
    const mesh::MeshBooleanResult cut = mesh::mesh_subtract_tools(base, prisms, known);
    if (!inside.ok || !cut.ok) state.SkipWithError("not cut");
  }
}

void BM_BarePieceBooleansFromTriangles(benchmark::State& state) {
  const mesh::Triangles tools = joined(bottom_prisms(state.range(0)));
  for (auto _ : state) {
    const ExactMesh base = bare_mesh(pieces().bottom);
    const ExactMesh tool = bare_mesh(tools);
    ExactMesh first = base, second = tool, inside;
    if (!bare::corefine_and_compute_intersection(first, second, inside)) state.SkipWithError("no closed result");
    first = base;
    second = tool;
    ExactMesh cut;
    if (!bare::corefine_and_compute_difference(first, second, cut)) state.SkipWithError("no closed result");
    benchmark::DoNotOptimize(cut.number_of_faces());
  }
}

// A mesh body as an import leaves it, its record knowing it passes through nothing, or (`answer`
// unknown) as a record made before anything was checked.
void add_mesh_body(kelvo::bench::CommandPath& path, const mesh::Triangles& triangles, mesh::SelfIntersection answer) {
  kelvo::doc::Document& document = *path.session.documents[0].document;
  kelvo::doc::BodyDraft draft;
  draft.shape_text = "scan";
  draft.mesh = triangles;
  draft.mesh_self_intersection = answer;
  draft.feature_number = document.next_entity_number();
  draft.command = "body.test_scan";
  document.create_body(std::move(draft));
}

// The whole command on both pieces: plane, layout, both pieces measured and cut, the step; the
// pieces' records knowing (range 1 is 1) or not knowing whether they pass through themselves.
void BM_DowelMeshCommand(benchmark::State& state) {
  kelvo::bench::CommandPath path;
  const mesh::SelfIntersection answer = state.range(1) ? mesh::SelfIntersection::clean : mesh::SelfIntersection::unknown;
  path.run_on_fresh_documents(
      state, "feature.dowel", {{"bodyIds", {"bd:1", "bd:2"}}, {"count", state.range(0)}},
      [answer](kelvo::bench::CommandPath& on) {
        add_mesh_body(on, pieces().bottom, answer);
        add_mesh_body(on, pieces().top, answer);
      },
      1);
}

void BM_DowelExactCommand(benchmark::State& state) {
  kelvo::kernel::KernelError error;
  const kelvo::kernel::Solid bottom = kelvo::kernel::make_box({0, 0, 0}, 20, 40, 10, error);
  const kelvo::kernel::Solid top = kelvo::kernel::make_box({0, 0, 10}, 20, 40, 10, error);
  kelvo::bench::CommandPath::run_on_bodies(state, {&bottom, &top}, "feature.dowel",
                                           {{"bodyIds", {"bd:1", "bd:2"}}, {"count", state.range(0)}});
}

BENCHMARK(BM_FacadeIntersectPerSocket)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FacadeIntersectBatched)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareIntersectPerSocket)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_FacadeIntersectPerSocket", "BM_BareIntersectPerSocket", "part");
BENCHMARK(BM_BareIntersectBatched)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_FacadeIntersectBatched", "BM_BareIntersectBatched", "part");
BENCHMARK(BM_BareIntersectBatchedFromTriangles)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_FacadeIntersectBatched", "BM_BareIntersectBatchedFromTriangles", "part");
BENCHMARK(BM_FacadeSubtract)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareDifference)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_FacadeSubtract", "BM_BareDifference", "part");
BENCHMARK(BM_BareDifferenceFromTriangles)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_FacadeSubtract", "BM_BareDifferenceFromTriangles", "part");
BENCHMARK(BM_FacadePieceBooleans)->ArgsProduct({{2, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_DowelMeshCommand", "BM_FacadePieceBooleans", "part");
BENCHMARK(BM_BarePieceBooleansFromTriangles)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_FacadePieceBooleans", "BM_BarePieceBooleansFromTriangles", "part");
BENCHMARK(BM_DowelMeshCommand)->ArgsProduct({{2, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DowelExactCommand)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
