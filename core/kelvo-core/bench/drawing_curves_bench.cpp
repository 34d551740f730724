// Chains, projections, offsets and hidden-line views against the bare Open CASCADE calls they
// wrap, in the same run: what the checks, the guards, the conversion to plane curves and the
// de-duplication add to the library's own work.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepProj_Projection.hxx>
#include <GeomProjLib.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <map>
#include <vector>

#include "bare_hidden_lines.hpp"
#include "bench_pairs.hpp"
#include "curves/curve_chain.hpp"
#include "curves/curves.hpp"
#include "curves/offset_wire.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/view_geometry.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "drilled_plate.hpp"
#include "kernel/composite_curve.hpp"
#include "kernel/hidden_lines.hpp"
#include "kernel/kerf.hpp"
#include "kernel/projection.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;
namespace bus = kelvo::bus;

// The world's XY plane as a frame: origin, x axis, y axis, normal. The bare forms spell out the
// same plane with gp_Ax3 or gp_Pln, so a plane curve has the same world coordinates on both sides
// of a pair.
const kelvo::PlaneFrame kTop{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A closed zigzag of `count` lines around a circle of radius 50: a path with as many corners.
std::vector<kernel::Curve2d> zigzag(std::int64_t count) {
  std::vector<kernel::Curve2d> curves;
  // `count` must be even. The radius alternates with the corner's index, and the last line ends at
  // corner(count): for 8, index 8 is even and gives radius 50, the same as corner 0. An odd count
  // would end at radius 45 and leave the path open.
  const double step = 2.0 * 3.141592653589793 / static_cast<double>(count);
  const auto corner = [&](std::int64_t i) {
    const double radius = i % 2 == 0 ? 50.0 : 45.0;
    // The index is wrapped before the angle is taken, so the last end has an angle of exactly 0
    // and equals the first start bit for bit. The sine of a full turn computed in doubles is not
    // exactly zero.
    return kelvo::Vec2{radius * std::cos(step * static_cast<double>(i % count)),
                       radius * std::sin(step * static_cast<double>(i % count))};
  };
  for (std::int64_t i = 0; i < count; ++i) {
    kernel::Curve2d line;
    line.start = corner(i);
    line.end = corner(i + 1);
    curves.push_back(line);
  }
  return curves;
}

// Times edge making, wire joining and the building of 3-D curves. The plane and the conversion to
// Geom2d curves are prepared before the loop, while the kernel's form takes the unconverted curves
// and so carries any conversion in its own time.
void BM_ChainCurvesBare(benchmark::State& state) {
  const std::vector<kernel::Curve2d> curves = zigzag(state.range(0));
  const Handle(Geom_Plane) plane =
      new Geom_Plane(gp_Ax3(gp_Pnt(), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)));
  std::vector<Handle(Geom2d_Curve)> on_plane;
  for (const kernel::Curve2d& curve : curves) on_plane.push_back(kernel::spline_to_geom2d(curve));
  for (auto _ : state) {
    BRepBuilderAPI_MakeWire builder;
    for (const Handle(Geom2d_Curve) & curve : on_plane)
      builder.Add(BRepBuilderAPI_MakeEdge(curve, plane).Edge());
    TopoDS_Wire wire = builder.Wire();
    // The edges were made from a 2-D curve and a plane, so they hold no 3-D curve until this call
    // computes one. Without it the bare wire would be less finished than a usable path and the
    // comparison would flatter it.
    BRepLib::BuildCurves3d(wire);
    benchmark::DoNotOptimize(wire);
  }
}
BENCHMARK(BM_ChainCurvesBare)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
// Pairs are declared by the benchmarks' names as strings, so renaming a benchmark function means
// changing its pair too. Both sides also take the same Arg values, which is what lets their rows
// be compared size by size.
KELVO_BENCH_PAIR("BM_ChainCurvesKernel", "BM_ChainCurvesBare", "part");

// The curves are made before the loop; the error object is made anew in each turn, so one turn's
// outcome cannot carry over into the next.
void BM_ChainCurvesKernel(benchmark::State& state) {
  const std::vector<kernel::Curve2d> curves = zigzag(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    TopoDS_Wire wire = kernel::chain_curves_to_wire(kTop, curves, "path", "sweep", error);
    benchmark::DoNotOptimize(wire);
  }
}
BENCHMARK(BM_ChainCurvesKernel)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// The composite curve adds the copy and the wrapping to the chain.
void BM_CompositeCurveBare(benchmark::State& state) {
  const std::vector<kernel::Curve2d> curves = zigzag(state.range(0));
  const Handle(Geom_Plane) plane =
      new Geom_Plane(gp_Ax3(gp_Pnt(), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)));
  for (auto _ : state) {
    BRepBuilderAPI_MakeWire builder;
    for (const kernel::Curve2d& curve : curves) {
      // Here the conversion to Geom2d is inside the timing, unlike in BM_ChainCurvesBare, because
      // the kernel's composite curve also starts from plain Curve2d members. The two bare figures
      // therefore differ by more than the copy.
      builder.Add(BRepBuilderAPI_MakeEdge(kernel::spline_to_geom2d(curve), plane).Edge());
    }
    TopoDS_Wire wire = builder.Wire();
    BRepLib::BuildCurves3d(wire);
    // The first flag copies the geometry, so the result has curves of its own and shares none with
    // the wire; the second leaves out any triangulation.
    BRepBuilderAPI_Copy copy(wire, Standard_True, Standard_False);
    benchmark::DoNotOptimize(copy.Shape());
  }
}
BENCHMARK(BM_CompositeCurveBare)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_CompositeCurveKernel", "BM_CompositeCurveBare", "part");

void BM_CompositeCurveKernel(benchmark::State& state) {
  // Each member carries its own frame beside its curve. Here they all share kTop, which makes the
  // input the same flat zigzag the bare form chains. The list is filled outside the timing.
  std::vector<kernel::CompositeCurveMember> members;
  for (const kernel::Curve2d& curve : zigzag(state.range(0))) {
    kernel::CompositeCurveMember member;
    member.frame = kTop;
    member.curve = curve;
    members.push_back(member);
  }
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::make_composite_curve(members, error));
  }
}
BENCHMARK(BM_CompositeCurveKernel)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// A plate with a grid of side x side holes, and the index of its top face.
struct DrilledPlate {
  kernel::Solid body;
  // An index into the shape's `faces` list. The bare forms use it to fetch the TopoDS_Face, and
  // the kernel forms pass it on as the number of a face sub-shape, so it must follow that list's
  // order.
  std::uint64_t top = 0;
};

const DrilledPlate& drilled_plate(std::int64_t side) {
  // Plates are kept by grid side, so a benchmark entered again with the same argument reuses its
  // body. Callers hold references into the map, which stay valid when another size is added
  // because std::map does not move its entries; a vector here would leave them dangling.
  static std::map<std::int64_t, DrilledPlate> made;
  auto found = made.find(side);
  if (found != made.end()) return found->second;
  const int holes = static_cast<int>(side);
  DrilledPlate plate{kernel::wrap_shape(kelvo::bench::drilled_plate_shape(holes, holes)), 0};
  const auto& faces = plate.body.shape.impl()->faces;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const BRepAdaptor_Surface surface(faces[f]);
    // The face is chosen by its geometry and not by a fixed index: it must be a plane whose point
    // at the low end of both parameter ranges lies at z = 2, within 1e-9. There is no break, so
    // the last match is kept, and `top` stays 0 if nothing matches.
    if (surface.GetType() == GeomAbs_Plane &&
        std::abs(surface.Value(surface.FirstUParameter(), surface.FirstVParameter()).Z() - 2.0) <
            1e-9) {
      plate.top = f;
    }
  }
  // The plate is moved only after the loop has finished with `faces`, which refers into its body.
  return made.emplace(side, std::move(plate)).first->second;
}

// Projecting the top face's edges: the bare form projects each 3-D curve onto the plane as a new
// 3-D curve, the kernel's gives exact plane curves.
void BM_ProjectFaceBare(benchmark::State& state) {
  const DrilledPlate& plate = drilled_plate(state.range(0));
  const TopoDS_Face& face = plate.body.shape.impl()->faces[plate.top];
  const Handle(Geom_Plane) plane = new Geom_Plane(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)));
  for (auto _ : state) {
    for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      double first = 0, last = 0;
      // The edge's own range comes back in `first` and `last` and goes unused: the underlying
      // curve is projected untrimmed. The last argument below keeps the source curve's
      // parametrisation.
      const Handle(Geom_Curve) curve =
          BRep_Tool::Curve(TopoDS::Edge(explorer.Current()), first, last);
      benchmark::DoNotOptimize(
          GeomProjLib::ProjectOnPlane(curve, plane, gp_Dir(0, 0, 1), Standard_True));
    }
  }
}
BENCHMARK(BM_ProjectFaceBare)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_ProjectFaceKernel", "BM_ProjectFaceBare", "part");

// Projects the same face of the same cached plate as the bare form. The plate is fetched before
// the loop, so drilling it is never timed.
void BM_ProjectFaceKernel(benchmark::State& state) {
  const DrilledPlate& plate = drilled_plate(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::project_to_plane(plate.body, {kernel::sub_shape_face, plate.top}, kTop, error));
  }
}
BENCHMARK(BM_ProjectFaceKernel)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

// A closed square wire with `count` collinear pieces per side.
TopoDS_Wire square_wire(std::int64_t count) {
  BRepBuilderAPI_MakePolygon polygon;
  const double side = 100.0;
  const gp_Pnt corners[] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
  for (int c = 0; c < 4; ++c) {
    const gp_Pnt& from = corners[c];
    const gp_Pnt& to = corners[(c + 1) % 4];
    // Each side adds its start corner and the points between, but not its end corner, which the
    // next side adds as its own first point. With a count of 16 the points lie 6.25 apart and 64
    // are added in all; with 1 just the four corners are.
    for (std::int64_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(count);
      polygon.Add(
          gp_Pnt(from.X() + t * (to.X() - from.X()), from.Y() + t * (to.Y() - from.Y()), 0));
    }
  }
  // The first point is not added again, so the last edge comes from this call. Without it a count
  // of 1 would give three sides and an open wire.
  polygon.Close();
  return polygon.Wire();
}

void BM_OffsetWireBare(benchmark::State& state) {
  const TopoDS_Wire wire = square_wire(state.range(0));
  for (auto _ : state) {
    // GeomAbs_Intersection extends neighbouring sides until they meet, keeping corners sharp where
    // an arc join would round them; Standard_False asks for a closed result. The builder is made
    // inside the loop, so its set-up is part of the time.
    BRepOffsetAPI_MakeOffset builder(wire, GeomAbs_Intersection, Standard_False);
    builder.Perform(2.0, 0.0);
    benchmark::DoNotOptimize(builder.Shape());
  }
}
BENCHMARK(BM_OffsetWireBare)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_OffsetWireKernel", "BM_OffsetWireBare", "part");

void BM_OffsetWireKernel(benchmark::State& state) {
  const TopoDS_Wire wire = square_wire(state.range(0));
  // The wire's edges in the explorer's order, given to the kernel beside the wire itself. They are
  // gathered once outside the timing, while `origins` is made anew in each turn so that entries
  // cannot pile up across iterations.
  std::vector<TopoDS_Shape> sources;
  for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next())
    sources.push_back(explorer.Current());
  for (auto _ : state) {
    std::vector<kernel::OriginSeed> origins;
    benchmark::DoNotOptimize(kernel::offset_wire(wire, 2.0, sources, 0, &origins));
  }
}
BENCHMARK(BM_OffsetWireKernel)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

// The kerf path offsets every loop of the face and projects the answer.
void BM_KerfPathBare(benchmark::State& state) {
  const DrilledPlate& plate = drilled_plate(state.range(0));
  const TopoDS_Face& face = plate.body.shape.impl()->faces[plate.top];
  for (auto _ : state) {
    // Each wire of the face is one loop: the outline and one per hole, so a side of 2 gives 5
    // offsets and a side of 4 gives 17.
    for (TopExp_Explorer loops(face, TopAbs_WIRE); loops.More(); loops.Next()) {
      BRepOffsetAPI_MakeOffset builder(TopoDS::Wire(loops.Current()), GeomAbs_Intersection,
                                       Standard_False);
      // Half of the 1.0 that BM_KerfPathKernel passes as the kerf, so the two numbers must change
      // together.
      builder.Perform(0.5, 0.0);
      benchmark::DoNotOptimize(builder.Shape());
    }
  }
}
BENCHMARK(BM_KerfPathBare)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_KerfPathKernel", "BM_KerfPathBare", "part");

void BM_KerfPathKernel(benchmark::State& state) {
  const DrilledPlate& plate = drilled_plate(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::kerf_path(plate.body, {kernel::sub_shape_face, plate.top}, kTop, 1.0, error));
  }
}
BENCHMARK(BM_KerfPathKernel)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A square sheet and a circle well inside it.
void BM_ImprintBare(benchmark::State& state) {
  // The sheet spans 0 to 40 in x and y at z = 0. The circle, of radius 5 about (20, 20), hangs 5
  // above it and reaches from 15 to 25, so its projection stays clear of the border and splits the
  // sheet into a disc and the surround.
  const TopoDS_Shape sheet =
      BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), 0, 40, 0, 40).Shape();
  const TopoDS_Wire circle =
      BRepBuilderAPI_MakeWire(
          BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(20, 20, 5), gp_Dir(0, 0, 1)), 5)).Edge())
          .Wire();
  for (auto _ : state) {
    BRepProj_Projection projection(circle, sheet, gp_Dir(0, 0, 1));
    TopTools_ListOfShape arguments, tools;
    arguments.Append(sheet);
    tools.Append(projection.Shape());
    // A splitter made without arguments computes nothing until Build is called. Shapes given as
    // arguments are the ones divided; the tools only cut, so the sheet and the projected circle
    // cannot trade places.
    BRepAlgoAPI_Splitter splitter;
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.Build();
    benchmark::DoNotOptimize(splitter.Shape());
  }
}
BENCHMARK(BM_ImprintBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ImprintKernel", "BM_ImprintBare", "part");

void BM_ImprintKernel(benchmark::State& state) {
  const kernel::Solid sheet = kernel::wrap_shape(
      BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), 0, 40, 0, 40).Shape());
  kernel::Curve2d circle;
  circle.kind = kernel::Curve2dKind::circle;
  circle.center = {20, 20};
  circle.radius = 5;
  // The circle's centre is given in this frame's plane, so (20, 20) with an origin at z = 5 is the
  // world point (20, 20, 5) the bare form uses.
  const kelvo::PlaneFrame above{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    benchmark::DoNotOptimize(kernel::imprint_projection(sheet, above, {circle}, error, history));
  }
}
BENCHMARK(BM_ImprintKernel)->Unit(benchmark::kMillisecond);

// A block with every edge rounded, seen along its diagonal: sharp, outline and smooth edges.
const kernel::Solid& rounded_block() {
  static const kernel::Solid made = [] {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(20, 20, 20).Shape();
    BRepFilletAPI_MakeFillet fillet(block);
    // The explorer reaches an edge through each face that uses it, so the box's 12 edges come up
    // 24 times. Naming an edge again with the same radius leaves the fillet as it was. The result
    // has 26 faces: 6 flats, 12 quarter cylinders and 8 corner patches.
    for (TopExp_Explorer explorer(block, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      fillet.Add(3, TopoDS::Edge(explorer.Current()));
    }
    return kernel::wrap_shape(fillet.Shape());
  }();
  return made;
}

// Reads the benchmark's argument: 0 is the rounded block, and any other value is the side of the
// drilled plate's hole grid, so 4 means 16 holes.
const kernel::Solid& hidden_line_body(std::int64_t which) {
  return which == 0 ? rounded_block() : drilled_plate(which).body;
}

// The axes must be of unit length, square to each other and right-handed. Here (1, -1, 0) x (1, 1,
// -2) = (2, 2, 2), which points along the normal (1, 1, 1), the direction the bare forms look
// along.
const kelvo::PlaneFrame kDiagonal{{0, 0, 0},
                                  {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0},
                                  {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)},
                                  {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}};

// The bare form stops at the 3-D edge compounds the kernel then projects and cleans.
void BM_HiddenLinesBare(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(hidden_line_body(state.range(0)).shape);
  // gp_Dir scales (1, 1, 1) to unit length. The gp_Ax2 below is given no x direction and picks its
  // own, so the bare picture may be turned about the line of sight relative to kDiagonal's.
  const gp_Dir normal(1, 1, 1);
  for (auto _ : state) {
    kelvo::bench::bare_view_hidden_lines(shape, gp_Ax2(gp_Pnt(), normal));
  }
}
BENCHMARK(BM_HiddenLinesBare)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_HiddenLinesKernel", "BM_HiddenLinesBare", "part");

void BM_HiddenLinesKernel(benchmark::State& state) {
  const kernel::Solid& body = hidden_line_body(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::project_hidden_lines({&body}, kDiagonal, error));
  }
}
BENCHMARK(BM_HiddenLinesKernel)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A turned shaft of ten faces, revolved from its half profile as a lathe part is drawn: three
// steps along z, chamfered at both ends and at one shoulder.
const kernel::Solid& turned_shaft() {
  static const kernel::Solid made = [] {
    BRepBuilderAPI_MakePolygon profile;
    // Pairs of radius and height. The 11 points begin and end on the axis, so the closing line
    // lies along it and sweeps out no face; the other 10 lines give one face each. The line from
    // (18, 0) to (20, 2), for instance, becomes the first chamfer.
    for (const auto& [r, z] : std::vector<std::pair<double, double>>{{0, 0}, {18, 0}, {20, 2}, {20, 40}, {15, 40}, {15, 68},
                                                                    {13, 70}, {10, 70}, {10, 88}, {8, 90}, {0, 90}}) {
      profile.Add(gp_Pnt(r, 0, z));
    }
    profile.Close();
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(profile.Wire(), Standard_True).Face();
    // Without an angle the profile is turned through a full circle, about the z axis that its
    // first and last points lie on.
    return kernel::wrap_shape(BRepPrimAPI_MakeRevol(face, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))).Shape());
  }();
  return made;
}

// Seen from the front (across its axis) and from its end (along it).
const kelvo::PlaneFrame kShaftFront{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
const kelvo::PlaneFrame kShaftEnd{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void BM_TurnedViewBare(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(turned_shaft().shape);
  // Argument 0 picks the front and anything else the end. BM_TurnedViewKernel and
  // BM_TurnedViewGeometry read their argument the same way, which keeps the rows of a pair on the
  // same view.
  const kelvo::PlaneFrame& frame = state.range(0) == 0 ? kShaftFront : kShaftEnd;
  const gp_Ax2 axes(gp_Pnt(), gp_Dir(frame.normal.x, frame.normal.y, frame.normal.z));
  for (auto _ : state) kelvo::bench::bare_view_hidden_lines(shape, axes);
}
BENCHMARK(BM_TurnedViewBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TurnedViewKernel", "BM_TurnedViewBare", "part");

// The front view (0) beside the end view (1): a view along the axis costs what one across it does.
void BM_TurnedViewKernel(benchmark::State& state) {
  const kernel::Solid& body = turned_shaft();
  const kelvo::PlaneFrame& frame = state.range(0) == 0 ? kShaftFront : kShaftEnd;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::project_hidden_lines({&body}, frame, error));
  }
}
BENCHMARK(BM_TurnedViewKernel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shaft on a drawing sheet, seen from the front and from its end (the top view).
const doc::Document& shaft_drawing() {
  static const doc::Document made = [] {
    const doc::StepOptions step{"bench", "", "cl:1", ""};
    doc::Document document("Shaft", "mm");
    doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, step);
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, step);
    doc::BodyDraft draft;
    draft.shape_text = "shaft";
    draft.shape = std::make_shared<const kernel::Solid>(turned_shaft());
    // One entry per face of the shape, all empty: the list's length has to follow the face count
    // if the body changes.
    draft.face_names.assign(draft.shape->shape.face_count(), "");
    document.create_body(std::move(draft));
    // The order of this list settles the views' ids: the front is placed first and is read back as
    // vw:1, the top as vw:2. The drawing and the sheet come earlier because each later step names
    // its parent by number.
    for (const doc::ViewDirection direction : {doc::ViewDirection::front, doc::ViewDirection::top}) {
      doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, direction, 100, 100}, step);
    }
    return document;
  }();
  return made;
}

// The front view (0) beside the end view (1) as query.view_geometry answers them.
void BM_TurnedViewGeometry(benchmark::State& state) {
  const doc::Document& document = shaft_drawing();
  // The ids rest on the order in which shaft_drawing places its views. The result is dereferenced
  // at once, so an id that is not in the document must not be asked for.
  const doc::View& view = *doc::find_drawing_view(document, state.range(0) == 0 ? "vw:1" : "vw:2");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        drawing::view_geometry_json(drawing::compute_view_geometry(document, view, {}), bus::curve2d_to_json));
  }
}
BENCHMARK(BM_TurnedViewGeometry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TurnedViewGeometry", "BM_TurnedViewBare", "part");

// Plates of 100, 1,000 and 5,000 faces (47 x 2, 71 x 14 and 227 x 22 holes) seen along the diagonal:
// whether the view grows as the library's removal does, or the kernel's own cleaning grows faster.
// The largest takes minutes a run: one repetition tells its time.
const kernel::Solid& plate_of_faces(std::int64_t faces) {
  static std::map<std::int64_t, kernel::Solid> made;
  auto found = made.find(faces);
  if (found != made.end()) return found->second;
  // A hole adds one face to the plate's own six: 47 x 2 + 6 = 100, 71 x 14 + 6 = 1,000 and 227 x
  // 22 + 6 = 5,000. Other arguments fall into one of these three sizes, so 200 would give the
  // 1,000-face plate under a misleading key.
  const int columns = faces <= 100 ? 47 : faces <= 1000 ? 71 : 227;
  const int rows = faces <= 100 ? 2 : faces <= 1000 ? 14 : 22;
  return made.emplace(faces, kernel::wrap_shape(kelvo::bench::drilled_plate_shape(columns, rows))).first->second;
}

void BM_HiddenLinesGrowthBare(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(plate_of_faces(state.range(0)).shape);
  for (auto _ : state) kelvo::bench::bare_view_hidden_lines(shape, gp_Ax2(gp_Pnt(), gp_Dir(1, 1, 1)));
}
// A fixed count of one iteration stops the library from repeating a slow run to fill its minimum
// time. The 5,000-face plate is registered apart because Repetitions holds for a whole
// registration, and its single repetition must not bind the smaller plates.
BENCHMARK(BM_HiddenLinesGrowthBare)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HiddenLinesGrowthBare)->Arg(5000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_HiddenLinesGrowthKernel", "BM_HiddenLinesGrowthBare", "part");

void BM_HiddenLinesGrowthKernel(benchmark::State& state) {
  // The plate is built or found before the loop, so neither side of the pair counts the drilling,
  // however large the plate.
  const kernel::Solid& body = plate_of_faces(state.range(0));
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::project_hidden_lines({&body}, kDiagonal, error));
  }
}
BENCHMARK(BM_HiddenLinesGrowthKernel)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HiddenLinesGrowthKernel)->Arg(5000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// The 256-hole plate on a drawing sheet in a front, a top and an isometric view.
const doc::Document& plate_drawing() {
  static const doc::Document made = [] {
    const doc::StepOptions step{"bench", "", "cl:1", ""};
    doc::Document document("Plate", "mm");
    doc::add_drawing(document, "", doc::DraftingStandard::asme, doc::ProjectionAngle::third, step);
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, step);
    doc::BodyDraft draft;
    draft.shape_text = "plate";
    // A copy of the cached 16 x 16 plate, the same one BM_ViewGeometryPlateBare reads, so both
    // sides of that pair work on the same 256 holes.
    draft.shape = std::make_shared<const kernel::Solid>(drilled_plate(16).body);
    draft.face_names.assign(draft.shape->shape.face_count(), "");
    document.create_body(std::move(draft));
    // Placed in this order the views become vw:1, vw:2 and vw:3, the ids BM_ViewGeometryPlate asks
    // for.
    for (const doc::ViewDirection direction :
         {doc::ViewDirection::front, doc::ViewDirection::top, doc::ViewDirection::isometric}) {
      doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, direction, 100, 100}, step);
    }
    return document;
  }();
  return made;
}

// The three pictures as query.view_geometry answers them: hidden-line removal, curve cleaning, the
// snap lists and the reply's JSON.
void BM_ViewGeometryPlate(benchmark::State& state) {
  const doc::Document& document = plate_drawing();
  for (auto _ : state) {
    // One iteration answers all three views, so the time reported is their sum, as it is in the
    // bare form.
    for (const char* view : {"vw:1", "vw:2", "vw:3"}) {
      benchmark::DoNotOptimize(drawing::view_geometry_json(
          drawing::compute_view_geometry(document, *doc::find_drawing_view(document, view), {}), bus::curve2d_to_json));
    }
  }
}
BENCHMARK(BM_ViewGeometryPlate)->Unit(benchmark::kMillisecond);

// The bare hidden-line removal of the same three directions, stopping at the 3-D edge compounds.
void BM_ViewGeometryPlateBare(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(drilled_plate(16).body.shape);
  for (auto _ : state) {
    // The normals of the front, top and isometric views, in the order plate_drawing places them. A
    // view added or changed there needs its direction changed here, or the pair no longer compares
    // the same pictures.
    for (const gp_Dir normal : {gp_Dir(0, -1, 0), gp_Dir(0, 0, 1), gp_Dir(1, -1, 1)}) {
      kelvo::bench::bare_view_hidden_lines(shape, gp_Ax2(gp_Pnt(), normal));
    }
  }
}
BENCHMARK(BM_ViewGeometryPlateBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ViewGeometryPlate", "BM_ViewGeometryPlateBare", "part");

}  // namespace
