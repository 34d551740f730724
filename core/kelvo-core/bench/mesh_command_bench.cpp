// body.to_mesh in process beside the bare Open CASCADE calls it stands on: a topology copy of a
// 1,000-face body meshed by BRepMesh_IncrementalMesh at the same tolerances, and its triangles read
// back into plain lists. The command adds the weld, the closure check, both sides' measures and the
// new body's step.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <numbers>
#include <vector>

#include "base/platform.hpp"
#include "bench_pairs.hpp"
#include "bus/command/command_def.hpp"
#include "command_path.hpp"
#include "modelling/new_body_reply.hpp"
#include "thousand_faces.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;
using kelvo::bench::thousand_faces;

// The argument is in whole micrometres, since benchmark arguments are integers: 100 gives 0.1 mm
// and 20 gives 0.02 mm. The cast comes before the division, which would otherwise truncate both to
// 0.
double tolerance_mm(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 1000.0; }

void BM_BareMeshAndReadBack(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(thousand_faces().shape);
  std::size_t triangles = 0;
  for (auto _ : state) {
    // New topology over shared geometry, with any mesh left behind. The mesher stores its
    // triangles on the faces and reuses ones that are fine enough, so without a fresh copy later
    // rounds would find the work done, and the shared body would carry a mesh.
    BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
    const BRepMesh_IncrementalMesh mesher(copier.Shape(), tolerance_mm(state), Standard_False,
                                          std::numbers::pi / 12.0, Standard_False);
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    for (TopExp_Explorer faces(copier.Shape(), TopAbs_FACE); faces.More(); faces.Next()) {
      TopLoc_Location location;
      const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
      if (mesh.IsNull()) continue;
      // The number of points before this face, which shifts its indices into the common list.
      // Nodes count from 1: after 8 earlier points, corners 1, 2, 3 become 8, 9, 10. Points on an
      // edge between faces are repeated for each face.
      const auto first = static_cast<std::uint32_t>(positions.size() / 3);
      for (Standard_Integer node = 1; node <= mesh->NbNodes(); ++node) {
        // The nodes are stored in the face's own frame, so its location has to be applied.
        const gp_Pnt p = mesh->Node(node).Transformed(location.Transformation());
        positions.insert(positions.end(), {p.X(), p.Y(), p.Z()});
      }
      for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
        Standard_Integer a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        indices.insert(indices.end(), {first + a - 1, first + b - 1, first + c - 1});
      }
    }
    triangles = indices.size() / 3;
    benchmark::DoNotOptimize(positions.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_BodyToMeshCommand(benchmark::State& state) {
  CommandPath path;
  const kelvo::bus::CommandDef adder{.name = "bench.add_part"};
  const auto draw = [&](CommandPath& on) {
    kelvo::bus::Context adding;
    adding.session = &on.session;
    adding.connection = &on.connection;
    adding.command = &adder;
    kelvo::bus::add_built_body(adding, {.base_name = "part", .built = thousand_faces()});
  };
  path.run_on_fresh_documents(state, "body.to_mesh", {{"body", "bd:1"}, {"tolerance", tolerance_mm(state)}}, draw);
}

// The initialiser registers the benchmarks before main runs; the flag itself holds nothing of use.
// Each tolerance registers the bare run and the command side by side.
const bool mesh_command_registered = [] {
  for (int micrometres : {100, 20}) {
    benchmark::RegisterBenchmark("BM_BareMeshAndReadBack", BM_BareMeshAndReadBack)
        ->Arg(micrometres)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BodyToMeshCommand", BM_BodyToMeshCommand)
        ->Arg(micrometres)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();
KELVO_BENCH_PAIR("BM_BodyToMeshCommand", "BM_BareMeshAndReadBack", "part");

}  // namespace
