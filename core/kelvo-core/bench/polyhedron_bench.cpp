// Sewing a polyhedron from face records beside the bare Open CASCADE calls it is made of: a
// faceted sphere of 2,000 flat faces through polyhedron_solid, and the same faces through bare
// sewing, solid making and checking: with the faces made beforehand, made in the loop, and made
// and healed in the loop as polyhedron_solid makes them.
// Then what a crossing group costs: a shaft with a cross hole, beside the same shaft without the
// hole and beside the bare boolean that cuts such a hole.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

#include "bench_pairs.hpp"
#include "kernel/polyhedron.hpp"
#include "shape/occt_values.hpp"
#include "polyhedron/polyhedron_records.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr double kSewingTolerance = 1e-3;

// A sphere of radius 50 faceted by 50 meridians and 40 parallels: 2,000 faces, quadrilaterals
// between parallels and triangles at the poles, normals outward.
const std::vector<kernel::FlatFace>& faceted_sphere() {
  static const std::vector<kernel::FlatFace> faces = [] {
    constexpr int meridians = 50;
    constexpr int parallels = 40;
    const auto at = [](int i, int j) {
      const double longitude = 2 * M_PI * (i % meridians) / meridians;
      const double colatitude = M_PI * j / parallels;
      return kernel::Point3{50 * std::sin(colatitude) * std::cos(longitude),
                            50 * std::sin(colatitude) * std::sin(longitude),
                            50 * std::cos(colatitude)};
    };
    std::vector<kernel::FlatFace> made;
    for (int j = 0; j < parallels; ++j) {
      for (int i = 0; i < meridians; ++i) {
        std::vector<kernel::Point3> corners;
        if (j > 0) corners.push_back(at(i, j));
        corners.push_back(at(i, j + 1));
        if (j + 1 < parallels) corners.push_back(at(i + 1, j + 1));
        corners.push_back(at(i + 1, j));
        // Corners running counter-clockwise seen from outside: the normal is their winding's.
        const kernel::Vec3 a = corners[0], b = corners[1], c = corners[2];
        const kernel::Vec3 normal = kelvo::cross3({b.x - a.x, b.y - a.y, b.z - a.z},
                                                  {c.x - a.x, c.y - a.y, c.z - a.z});
        made.push_back({normal, {corners}, {}});
      }
    }
    return made;
  }();
  return faces;
}

TopoDS_Face bare_face(const kernel::FlatFace& record, bool healed = false) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const kernel::Point3& corner : record.loops.front()) polygon.Add(kernel::to_pnt(corner));
  polygon.Close();
  const TopoDS_Face face =
      BRepBuilderAPI_MakeFace(
          gp_Pln(kernel::to_pnt(record.loops.front().front()), kernel::to_dir(record.normal)),
          polygon.Wire(), Standard_True)
          .Face();
  if (!healed) return face;
  ShapeFix_Face fix(face);
  fix.Perform();
  return fix.Face();
}

// Sewing with the options polyhedron_solid uses, a solid of the one shell, and the check.
void sew_make_and_check(benchmark::State& state, const std::vector<TopoDS_Face>& faces) {
  BRepBuilderAPI_Sewing sewing(kSewingTolerance, Standard_True, Standard_True, Standard_True,
                               Standard_False);
  for (const TopoDS_Face& face : faces) sewing.Add(face);
  sewing.Perform();
  const TopoDS_Shape shell = TopExp_Explorer(sewing.SewedShape(), TopAbs_SHELL).Current();
  BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell));
  if (!BRepCheck_Analyzer(solid.Solid(), Standard_True).IsValid())
    state.SkipWithError("not valid");
}

void BM_BareSewingOfMadeFaces(benchmark::State& state) {
  std::vector<TopoDS_Face> faces;
  for (const kernel::FlatFace& record : faceted_sphere()) faces.push_back(bare_face(record));
  for (auto _ : state) sew_make_and_check(state, faces);
}

void BM_BareFacesAndSewing(benchmark::State& state) {
  const bool healed = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<TopoDS_Face> faces;
    for (const kernel::FlatFace& record : faceted_sphere())
      faces.push_back(bare_face(record, healed));
    sew_make_and_check(state, faces);
  }
}

void BM_PolyhedronSolid(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::polyhedron_solid(faceted_sphere(), {}, {}, kSewingTolerance, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

void run_shaft(benchmark::State& state, const std::vector<kernel::RoundFace>& round) {
  const std::vector<kernel::FlatFace> ends = kernel::test::shaft_ends();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::polyhedron_solid(ends, round, {}, kSewingTolerance, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

void BM_PolyhedronShaftWithCrossHole(benchmark::State& state) {
  run_shaft(state, kernel::test::shaft_with_cross_hole());
}

void BM_PolyhedronShaftAlone(benchmark::State& state) {
  std::vector<kernel::RoundFace> shaft = kernel::test::shaft_with_cross_hole();
  shaft.pop_back();
  shaft.front().crossings.clear();
  run_shaft(state, shaft);
}

void BM_BareCrossHoleCut(benchmark::State& state) {
  for (auto _ : state) {
    BRepAlgoAPI_Cut cut(
        BRepPrimAPI_MakeCylinder(5, 20).Shape(),
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-8, 0, 10), gp_Dir(1, 0, 0)), 2, 16).Shape());
    benchmark::DoNotOptimize(cut.Shape());
  }
}

}  // namespace

BENCHMARK(BM_BareSewingOfMadeFaces)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronSolid", "BM_BareSewingOfMadeFaces", "part");
BENCHMARK(BM_BareFacesAndSewing)->ArgName("healed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronSolid", "BM_BareFacesAndSewing", "part");
BENCHMARK(BM_PolyhedronSolid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyhedronShaftWithCrossHole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyhedronShaftAlone)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronShaftWithCrossHole", "BM_PolyhedronShaftAlone", "part");
BENCHMARK(BM_BareCrossHoleCut)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronShaftWithCrossHole", "BM_BareCrossHoleCut", "part");
