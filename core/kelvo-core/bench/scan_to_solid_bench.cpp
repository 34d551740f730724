// Scan to solid on a perforated plate of 188,416 triangles and 4,102 flat faces, phase by
// phase: welding and adjacency alone, then with the flat regions, then the whole fit; a turned
// shaft of 200,704 triangles the same way, with round-face detection as a phase of its own; then the
// fitted faces built and sewn by polyhedron_solid beside the bare Open CASCADE calls that build
// and sew the same faces (faces with their holes made and healed, sewing, the solid, the check);
// a shaft with a hole across it, meshed finely from its exact solid, fitted, and its crossing
// round faces built by polyhedron_solid beside the bare cut of the hole from the shaft; the common
// filleted part, a 20 mm cube with its four vertical edges rounded to 3 mm, meshed as body.to_mesh
// meshes it (0.01 mm, 10 degrees), fitted, and its fitted faces built and sewn beside the bare
// sewing of the exact cube's own ten faces; a ball meshed from its exact sphere at two
// finenesses, its round-face detection and its whole fit; last, a pin with a V-notched end, fitted
// and built beside the bare cut that made it. And the issue's scans: a 60 x 40 x 20 box, and the
// same block with a bore of 16 and a boss of 12, evened out at 2, 1 and 0.5 mm and shaken by a
// scanner's noise, converted as body.from_mesh converts them (the fit, the faces built and sewn,
// and for a refusal the larger tolerance tried to name one that converts), each beside the bare
// welding of the same mesh; the converted ones also at 0.17 mm, as fine as a scanner gives (about
// 700,000 triangles), and the growth of both the conversion and the welding with the triangles is
// fitted as n log n. Last, a scanner's finest scans (about 900,000 triangles) of a 40 x 30 x 20 box
// and of the same block chamfered along its upright edges, shaken by 0.02 or 0.05 mm, converted at
// a tolerance below their noise, at it and at twice it (a refusal below the noise included, with
// the larger tolerances it tries), each beside the bare welding of the same scan.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <map>
#include <tuple>
#include <vector>

#include "bench_pairs.hpp"
#include "feature/mesh_conversion.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/polyhedron.hpp"
#include "mesh/mesh_planes.hpp"
#include "polyhedron/scanned_shapes.hpp"
#include "scan/scan_pass.hpp"
#include "scan/scan_fixtures.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "scanned_block.hpp"
#include "scanned_parts.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace mesh = kelvo::mesh;

constexpr double kTolerance = 0.01;

const mesh::fixtures::IndexedMesh& plate() {
  static const mesh::fixtures::IndexedMesh made = mesh::fixtures::perforated_plate(32, 1.0);
  return made;
}

mesh::MeshPlanesOptions options() {
  mesh::MeshPlanesOptions made;
  made.tolerance = kTolerance;
  return made;
}

// The fitted faces as the kernel takes them: flat faces with straight edges only.
const std::vector<kernel::FlatFace>& fitted_faces() {
  static const std::vector<kernel::FlatFace> faces = [] {
    const mesh::MeshPlanes fitted = mesh::fit_mesh_faces(plate().positions, plate().indices, options());
    std::vector<kernel::FlatFace> made;
    for (const mesh::FlatFace& face : fitted.flat_faces) made.push_back({face.normal, face.loops, {}});
    return made;
  }();
  return faces;
}

void BM_ScanWeld(benchmark::State& state) {
  plate();  // made once, outside the timing
  for (auto _ : state) {
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, plate().positions, plate().indices)) state.SkipWithError("not closed");
    benchmark::DoNotOptimize(pass.across.data());
  }
  state.counters["triangles"] = plate().triangle_count();
}

void BM_ScanWeldAndFlatRegions(benchmark::State& state) {
  plate();
  for (auto _ : state) {
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, plate().positions, plate().indices) || !mesh::scan::find_flat_regions(pass)) {
      state.SkipWithError("no regions");
    }
    benchmark::DoNotOptimize(pass.regions.data());
  }
}

void BM_ScanWholeFit(benchmark::State& state) {
  plate();
  std::size_t faces = 0;
  for (auto _ : state) {
    const mesh::MeshPlanes fitted = mesh::fit_mesh_faces(plate().positions, plate().indices, options());
    if (fitted.status != mesh::MeshPlanesStatus::fitted) state.SkipWithError("not fitted");
    faces = fitted.flat_faces.size();
  }
  state.counters["faces"] = static_cast<double>(faces);
}

void BM_PolyhedronSolidOfFittedFaces(benchmark::State& state) {
  fitted_faces();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::polyhedron_solid(fitted_faces(), {}, {}, kTolerance, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

// A turned shaft of 200,704 triangles in 256 steps round: a cylinder of radius 10, a cone down to
// radius 5, a longer cylinder and a domed end, each band of the profile a ring of quads.
const mesh::fixtures::IndexedMesh& shaft() {
  static const mesh::fixtures::IndexedMesh made = [] {
    std::vector<std::pair<double, double>> profile{{0, 0}};
    for (int k = 0; k <= 160; ++k) profile.emplace_back(10.0, 0.25 * k);
    for (int k = 1; k <= 20; ++k) profile.emplace_back(10.0 - 0.25 * k, 40.0 + 0.25 * k);
    for (int k = 1; k <= 200; ++k) profile.emplace_back(5.0, 45.0 + 0.2 * k);
    mesh::fixtures::add_arc(profile, 0, 85, 5, 0, 90, 12);
    return mesh::fixtures::lathe(profile, 256);
  }();
  return made;
}

void BM_ScanRoundWeldAndFlatRegions(benchmark::State& state) {
  shaft();
  for (auto _ : state) {
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, shaft().positions, shaft().indices) || !mesh::scan::find_flat_regions(pass)) {
      state.SkipWithError("no regions");
    }
    benchmark::DoNotOptimize(pass.regions.data());
  }
  state.counters["triangles"] = shaft().triangle_count();
}

void BM_ScanRoundDetection(benchmark::State& state) {
  shaft();
  std::size_t rounds = 0;
  for (auto _ : state) {
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, shaft().positions, shaft().indices) || !mesh::scan::find_flat_regions(pass)) {
      state.SkipWithError("no regions");
    }
    mesh::scan::find_round_faces(pass);
    rounds = pass.round_regions.size();
  }
  state.counters["round_faces"] = static_cast<double>(rounds);
}

void BM_ScanRoundWholeFit(benchmark::State& state) {
  shaft();
  for (auto _ : state) {
    const mesh::MeshPlanes fitted = mesh::fit_mesh_faces(shaft().positions, shaft().indices, options());
    if (fitted.status != mesh::MeshPlanesStatus::fitted) state.SkipWithError(fitted.reason.key.c_str());
  }
}

TopoDS_Wire bare_wire(const std::vector<kernel::Point3>& loop) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const kernel::Point3& corner : loop) polygon.Add(kernel::to_pnt(corner));
  polygon.Close();
  return polygon.Wire();
}

void BM_BareFacesSewingOfFittedFaces(benchmark::State& state) {
  fitted_faces();
  for (auto _ : state) {
    BRepBuilderAPI_Sewing sewing(kTolerance, Standard_True, Standard_True, Standard_True, Standard_False);
    for (const kernel::FlatFace& record : fitted_faces()) {
      BRepBuilderAPI_MakeFace face(gp_Pln(kernel::to_pnt(record.loops.front().front()), kernel::to_dir(record.normal)),
                                   bare_wire(record.loops.front()), Standard_True);
      for (std::size_t hole = 1; hole < record.loops.size(); ++hole) face.Add(bare_wire(record.loops[hole]));
      ShapeFix_Face fix(face.Face());
      fix.Perform();
      sewing.Add(fix.Face());
    }
    sewing.Perform();
    const TopoDS_Shape shell = TopExp_Explorer(sewing.SewedShape(), TopAbs_SHELL).Current();
    BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell));
    if (!BRepCheck_Analyzer(solid.Solid(), Standard_True).IsValid()) state.SkipWithError("not valid");
  }
}

// The shaft of radius 10 and length 60 with a hole of radius 3 across it, meshed within 0.002 mm and
// half a degree: 13,576 triangles.
const mesh::Triangles& holed_shaft() {
  static const mesh::Triangles made = [] {
    kernel::KernelError error;
    return kernel::to_mesh(kernel::test::body(kernel::test::cross_holed_shaft_shape()), 0.002, 0.5, error).mesh;
  }();
  return made;
}

void BM_ScanCrossHoledShaftWholeFit(benchmark::State& state) {
  holed_shaft();
  std::size_t rounds = 0;
  for (auto _ : state) {
    const mesh::MeshPlanes fitted = mesh::fit_mesh_faces(holed_shaft().positions, holed_shaft().triangles, options());
    if (fitted.status != mesh::MeshPlanesStatus::fitted) state.SkipWithError(fitted.reason.key.c_str());
    rounds = fitted.round_faces.size();
  }
  state.counters["triangles"] = static_cast<double>(holed_shaft().triangles.size() / 3);
  state.counters["round_faces"] = static_cast<double>(rounds);
}

using KernelFaces = kernel::test::KernelRecords;
using kernel::test::kernel_records;

// The fitted shaft's faces: its end discs, the shaft and the hole that crosses it.
const KernelFaces& holed_shaft_faces() {
  static const KernelFaces faces =
      kernel_records(mesh::fit_mesh_faces(holed_shaft().positions, holed_shaft().triangles, options()));
  return faces;
}

void BM_PolyhedronSolidOfCrossHoledShaft(benchmark::State& state) {
  holed_shaft_faces();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::polyhedron_solid(holed_shaft_faces().flat, holed_shaft_faces().round, {}, kTolerance, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

// The same solid straight from Open CASCADE: the hole's cylinder cut from the shaft's, and checked.
void BM_BareCutOfCrossHoledShaft(benchmark::State& state) {
  for (auto _ : state) {
    const TopoDS_Shape shaft = BRepPrimAPI_MakeCylinder(10, 60).Shape();
    const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, -15, 30), gp_Dir(0, 1, 0)), 3, 30).Shape();
    BRepAlgoAPI_Cut cut(shaft, hole);
    if (!cut.IsDone() || !BRepCheck_Analyzer(cut.Shape(), Standard_True).IsValid()) state.SkipWithError("not valid");
  }
}

// The exact rounded cube, made by the bare fillet.
const TopoDS_Shape& rounded_cube() {
  static const TopoDS_Shape made = [] {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(20, 20, 20).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    for (TopExp_Explorer edges(box, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      const gp_Pnt a = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
      const gp_Pnt b = BRep_Tool::Pnt(TopExp::LastVertex(edge));
      if (a.X() == b.X() && a.Y() == b.Y()) fillet.Add(3, edge);
    }
    return fillet.Shape();
  }();
  return made;
}

const mesh::Triangles& rounded_cube_scan() {
  static const mesh::Triangles made = [] {
    kernel::KernelError error;
    return kernel::to_mesh(kernel::wrap_shape(rounded_cube()).shape, kTolerance, 10, error).mesh;
  }();
  return made;
}

const KernelFaces& rounded_cube_faces() {
  static const KernelFaces faces =
      kernel_records(mesh::fit_mesh_faces(rounded_cube_scan().positions, rounded_cube_scan().triangles, options()));
  return faces;
}

void BM_ScanRoundedCubeWholeFit(benchmark::State& state) {
  rounded_cube_scan();
  std::size_t rounds = 0;
  for (auto _ : state) {
    const mesh::MeshPlanes fitted =
        mesh::fit_mesh_faces(rounded_cube_scan().positions, rounded_cube_scan().triangles, options());
    if (fitted.status != mesh::MeshPlanesStatus::fitted) state.SkipWithError(fitted.reason.key.c_str());
    rounds = fitted.round_faces.size();
  }
  state.counters["triangles"] = static_cast<double>(rounded_cube_scan().triangles.size() / 3);
  state.counters["cylinders"] = static_cast<double>(rounds);
}

void BM_PolyhedronSolidOfRoundedCube(benchmark::State& state) {
  rounded_cube_faces();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::polyhedron_solid(rounded_cube_faces().flat, rounded_cube_faces().round, {}, kTolerance, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

void BM_BareSewingOfRoundedCubeFaces(benchmark::State& state) {
  rounded_cube();
  for (auto _ : state) {
    BRepBuilderAPI_Sewing sewing(kTolerance, Standard_True, Standard_True, Standard_True, Standard_False);
    // Each face copied on its own, so that no two share an edge until they are sewn.
    for (TopExp_Explorer faces(rounded_cube(), TopAbs_FACE); faces.More(); faces.Next()) {
      sewing.Add(BRepBuilderAPI_Copy(faces.Current()).Shape());
    }
    sewing.Perform();
    const TopoDS_Shape shell = TopExp_Explorer(sewing.SewedShape(), TopAbs_SHELL).Current();
    BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell));
    if (!BRepCheck_Analyzer(solid.Solid(), Standard_True).IsValid()) state.SkipWithError("not valid");
  }
}

// A ball of radius 10 meshed from its exact sphere within 0.01 mm and the given tenths of a degree:
// 10 degrees, as the end-to-end conversion meshes it, gives 10,106 triangles, 1.6 degrees ten times
// as many.
const mesh::Triangles& meshed_ball(std::int64_t tenths) {
  static std::map<std::int64_t, mesh::Triangles> made;
  auto [at, added] = made.try_emplace(tenths);
  if (added) {
    kernel::KernelError error;
    at->second = kernel::to_mesh(kernel::test::body(BRepPrimAPI_MakeSphere(10).Shape()), 0.01,
                                 static_cast<double>(tenths) / 10.0, error)
                     .mesh;
  }
  return at->second;
}

void BM_ScanBallRoundDetection(benchmark::State& state) {
  const mesh::Triangles& ball = meshed_ball(state.range(0));
  std::size_t rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, ball.positions, ball.triangles) || !mesh::scan::find_flat_regions(pass)) {
      state.SkipWithError("no regions");
    }
    state.ResumeTiming();
    mesh::scan::find_round_faces(pass);
    rounds = pass.round_regions.size();
  }
  state.counters["triangles"] = static_cast<double>(ball.triangles.size() / 3);
  state.counters["round_faces"] = static_cast<double>(rounds);
}

void BM_ScanBallWholeFit(benchmark::State& state) {
  const mesh::Triangles& ball = meshed_ball(state.range(0));
  std::size_t spheres = 0;
  for (auto _ : state) {
    const mesh::MeshPlanes fitted = mesh::fit_mesh_faces(ball.positions, ball.triangles, options());
    if (fitted.status != mesh::MeshPlanesStatus::fitted) state.SkipWithError(fitted.reason.key.c_str());
    spheres = fitted.spheres.size();
  }
  state.counters["triangles"] = static_cast<double>(ball.triangles.size() / 3);
  state.counters["spheres"] = static_cast<double>(spheres);
}

// A pin of radius 10, 20 high, its top a V-notch of two planes cut by the bare boolean: fitted as
// body.to_mesh meshes it, its round face capped by its flat end and notched by the V, and built
// beside that bare cut (the V's prism made and cut from the cylinder, and the result checked).
const std::vector<std::pair<double, double>> kVNotch = {{-15, 18.75}, {0, 15}, {15, 18.75}, {15, 30}, {-15, 30}};

const mesh::Triangles& v_notched_scan() {
  static const mesh::Triangles made = [] {
    return kernel::test::scanned(kernel::test::cut_beyond(BRepPrimAPI_MakeCylinder(10, 20).Shape(), kVNotch));
  }();
  return made;
}

const KernelFaces& v_notched_faces() {
  static const KernelFaces faces =
      kernel_records(mesh::fit_mesh_faces(v_notched_scan().positions, v_notched_scan().triangles, options()));
  return faces;
}

void BM_ScanVNotchedPinWholeFit(benchmark::State& state) {
  v_notched_scan();
  for (auto _ : state) {
    const mesh::MeshPlanes fitted = mesh::fit_mesh_faces(v_notched_scan().positions, v_notched_scan().triangles, options());
    if (fitted.status != mesh::MeshPlanesStatus::fitted) state.SkipWithError(fitted.reason.key.c_str());
  }
  state.counters["triangles"] = static_cast<double>(v_notched_scan().triangles.size() / 3);
}

void BM_PolyhedronSolidOfVNotchedPin(benchmark::State& state) {
  v_notched_faces();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::polyhedron_solid(v_notched_faces().flat, v_notched_faces().round, {}, kTolerance, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

void BM_BareCutOfVNotchedPin(benchmark::State& state) {
  for (auto _ : state) {
    const TopoDS_Shape cut = kernel::test::cut_beyond(BRepPrimAPI_MakeCylinder(10, 20).Shape(), kVNotch);
    if (!BRepCheck_Analyzer(cut, Standard_True).IsValid()) state.SkipWithError("not valid");
  }
}

// The issue's parts, scanned: range(0) picks the part (0 the box, 1 the block), range(1) the edge
// in hundredths of a millimetre, range(2) the noise in thousandths; made once each.
const mesh::Triangles& issue_scan(std::int64_t part, std::int64_t hundredths, std::int64_t thousandths) {
  static std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, mesh::Triangles> made;
  auto [at, added] = made.try_emplace({part, hundredths, thousandths});
  if (added) {
    TopoDS_Shape shape = BRepPrimAPI_MakeBox(60, 40, 20).Shape();
    if (part == 1) {
      shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -1), gp_Dir(0, 0, 1)), 8, 22).Shape())
                  .Shape();
      shape = BRepAlgoAPI_Fuse(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(45, 20, 20), gp_Dir(0, 0, 1)), 6, 8).Shape())
                  .Shape();
    }
    at->second = kelvo::feature::test::shaken(kelvo::feature::test::evened(shape, static_cast<double>(hundredths) / 100.0),
                                              static_cast<double>(thousandths) / 1000.0);
  }
  return at->second;
}

// body.from_mesh's conversion of one scan at range(3) thousandths of a millimetre: a success when
// the noise lies within half of it, else a refusal.
void BM_ScanToSolidOfAScan(benchmark::State& state) {
  const mesh::Triangles& scan = issue_scan(state.range(0), state.range(1), state.range(2));
  const double tolerance = static_cast<double>(state.range(3)) / 1000.0;
  bool converted = false;
  for (auto _ : state) {
    const kelvo::feature::MeshConversion conversion = kelvo::feature::convert_mesh({&scan, tolerance, false, {}, 10.0});
    converted = conversion.status == kelvo::feature::MeshConversionStatus::converted;
    benchmark::DoNotOptimize(conversion.fitted.flat_faces.data());
  }
  kelvo::bench::declare_size(state, static_cast<std::int64_t>(scan.triangles.size() / 3));
  state.counters["triangles"] = static_cast<double>(scan.triangles.size() / 3);
  state.counters["converted"] = converted ? 1 : 0;
}

// The same scan welded and its neighbours found, as the conversion's first phase does.
void BM_ScanWeldOfAScan(benchmark::State& state) {
  const mesh::Triangles& scan = issue_scan(state.range(0), state.range(1), state.range(2));
  for (auto _ : state) {
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, scan.positions, scan.triangles)) state.SkipWithError("not closed");
    benchmark::DoNotOptimize(pass.across.data());
  }
  kelvo::bench::declare_size(state, static_cast<std::int64_t>(scan.triangles.size() / 3));
  state.counters["triangles"] = static_cast<double>(scan.triangles.size() / 3);
}

// Part, edge in hundredths, noise in thousandths, tolerance in thousandths: each part at three
// mesh sizes, converted through noise of 0.03 at 0.1, and at a scanner's finest as well; refused
// with noise of 0.05 at 0.05.
constexpr std::int64_t kFinest = 17;
void issue_scans(benchmark::internal::Benchmark* b, std::int64_t noise, std::int64_t tolerance, bool finest) {
  for (std::int64_t part : {0, 1}) {
    for (std::int64_t hundredths : {std::int64_t{200}, std::int64_t{100}, std::int64_t{50}, kFinest}) {
      if (hundredths != kFinest || finest) b->Args({part, hundredths, noise, tolerance});
    }
  }
}
void converted_scans(benchmark::internal::Benchmark* b) { issue_scans(b, 30, 100, true); }
void refused_scans(benchmark::internal::Benchmark* b) { issue_scans(b, 50, 50, false); }
void welded_scans(benchmark::internal::Benchmark* b) {
  for (std::int64_t part : {0, 1}) {
    for (std::int64_t hundredths : {std::int64_t{200}, std::int64_t{100}, std::int64_t{50}, kFinest}) {
      for (std::int64_t noise : {30, 50}) {
        if (hundredths != kFinest || noise == 30) b->Args({part, hundredths, noise});
      }
    }
  }
}


// The finest scans: range(0) the chamfer (0 the box, 29 squares the block), range(1) the noise in
// thousandths of a millimetre; made once each.
const mesh::Triangles& fine_scan(std::int64_t chamfer, std::int64_t thousandths) {
  static std::map<std::pair<std::int64_t, std::int64_t>, mesh::Triangles> made;
  auto [at, added] = made.try_emplace({chamfer, thousandths});
  if (added) {
    at->second = kelvo::test::scanned_block(
        {{380, 285, 190}, static_cast<int>(chamfer), 2.0 / 19.0, static_cast<double>(thousandths) / 1000.0});
  }
  return at->second;
}

// body.from_mesh's conversion of a finest scan at range(2) thousandths of a millimetre.
void BM_ScanToSolidOfAFineScan(benchmark::State& state) {
  const mesh::Triangles& scan = fine_scan(state.range(0), state.range(1));
  const double tolerance = static_cast<double>(state.range(2)) / 1000.0;
  bool converted = false;
  for (auto _ : state) {
    const kelvo::feature::MeshConversion conversion = kelvo::feature::convert_mesh({&scan, tolerance, false, {}, 10.0});
    converted = conversion.status == kelvo::feature::MeshConversionStatus::converted;
    benchmark::DoNotOptimize(conversion.fitted.flat_faces.data());
  }
  state.counters["triangles"] = static_cast<double>(scan.triangles.size() / 3);
  state.counters["converted"] = converted ? 1 : 0;
}

// The same scan welded and its neighbours found, as the conversion's first phase does; range(2) is
// the tolerance of the conversion it stands beside, which welding does not read.
void BM_ScanWeldOfAFineScan(benchmark::State& state) {
  const mesh::Triangles& scan = fine_scan(state.range(0), state.range(1));
  for (auto _ : state) {
    mesh::MeshPlanes result;
    mesh::scan::ScanPass pass(result, options());
    if (!mesh::scan::weld_mesh(pass, scan.positions, scan.triangles)) state.SkipWithError("not closed");
    benchmark::DoNotOptimize(pass.across.data());
  }
  state.counters["triangles"] = static_cast<double>(scan.triangles.size() / 3);
}

// Chamfer, noise and tolerance: below the noise, at it and at twice it.
void fine_scans(benchmark::internal::Benchmark* b) {
  for (std::int64_t chamfer : {0, 29}) {
    for (std::int64_t noise : {20, 50}) {
      for (std::int64_t tolerance : {noise * 3 / 4, noise, 2 * noise}) b->Args({chamfer, noise, tolerance});
    }
  }
}

}  // namespace

BENCHMARK(BM_ScanWeld)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanWeldAndFlatRegions", "BM_ScanWeld", "part");
BENCHMARK(BM_ScanWeldAndFlatRegions)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanWholeFit", "BM_ScanWeldAndFlatRegions", "part");
BENCHMARK(BM_ScanWholeFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRoundWeldAndFlatRegions)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanRoundDetection", "BM_ScanRoundWeldAndFlatRegions", "part");
BENCHMARK(BM_ScanRoundDetection)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanRoundWholeFit", "BM_ScanRoundDetection", "part");
BENCHMARK(BM_ScanRoundWholeFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyhedronSolidOfFittedFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFacesSewingOfFittedFaces)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronSolidOfFittedFaces", "BM_BareFacesSewingOfFittedFaces", "part");
BENCHMARK(BM_ScanCrossHoledShaftWholeFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyhedronSolidOfCrossHoledShaft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCutOfCrossHoledShaft)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronSolidOfCrossHoledShaft", "BM_BareCutOfCrossHoledShaft", "part");
BENCHMARK(BM_ScanRoundedCubeWholeFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyhedronSolidOfRoundedCube)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSewingOfRoundedCubeFaces)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronSolidOfRoundedCube", "BM_BareSewingOfRoundedCubeFaces", "part");
BENCHMARK(BM_ScanBallRoundDetection)->Arg(100)->Arg(16)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanBallWholeFit", "BM_ScanBallRoundDetection", "part");
BENCHMARK(BM_ScanBallWholeFit)->Arg(100)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanVNotchedPinWholeFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyhedronSolidOfVNotchedPin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCutOfVNotchedPin)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PolyhedronSolidOfVNotchedPin", "BM_BareCutOfVNotchedPin", "part");
BENCHMARK(BM_ScanWeldOfAScan)->Apply(welded_scans)->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanToSolidOfAScan", "BM_ScanWeldOfAScan", "part");
BENCHMARK(BM_ScanToSolidOfAScan)
    ->Name("BM_ScanToSolidOfAScan/converted")
    ->Apply(converted_scans)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWeldOfAFineScan)->Apply(fine_scans)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScanToSolidOfAFineScan", "BM_ScanWeldOfAFineScan", "part");
BENCHMARK(BM_ScanToSolidOfAFineScan)->Apply(fine_scans)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToSolidOfAScan)
    ->Name("BM_ScanToSolidOfAScan/refused")
    ->Apply(refused_scans)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
