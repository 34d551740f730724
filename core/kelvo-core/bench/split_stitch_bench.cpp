// The kernel's splits, trim, untrim, stitch and common against the bare Open CASCADE calls they
// wrap, on 1,000-face operands in the same run: a 100 x 100 x 2 plate with 994 round holes (six
// plane faces and 994 hole walls), its faces as loose sheets, and sheets made of its faces. What
// the checks, the piece grouping, the wrapping and the lineage add to the builders themselves.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Pln.hxx>

#include <vector>

#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/combine.hpp"
#include "kernel/split.hpp"
#include "kernel/stitch.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr int kHoles = 994;

// Holes of radius 0.8 on a 3 mm grid, 32 to a row, from (2, 2).
const kernel::Solid& holed_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(
      100.0, 100.0, 2.0, {.count = kHoles, .per_row = 32, .pitch = 3.0, .radius = 0.8, .first_x = 2.0, .first_y = 2.0}));
  return plate;
}

const TopoDS_Face& plate_face(double x, double y, double z) {
  for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
    const BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane) continue;
    if (surface.Plane().Distance(gp_Pnt(x, y, z)) < 1e-9) return face;
  }
  static const TopoDS_Face none;
  return none;
}

std::uint64_t plate_top() {
  const auto& faces = holed_plate().shape.impl()->faces;
  const TopoDS_Face& top = plate_face(50, 50, 2);
  for (std::uint64_t f = 0; f < faces.size(); ++f) {
    if (faces[f].IsSame(top)) return f;
  }
  return 0;
}

// Every face of the plate copied on its own: 1,000 sheets that share nothing.
const std::vector<kernel::Shape>& loose_faces() {
  static const std::vector<kernel::Shape> faces = [] {
    std::vector<kernel::Shape> list;
    for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
      list.push_back(kernel::wrap_shape(BRepBuilderAPI_Copy(face).Shape()).shape);
    }
    return list;
  }();
  return faces;
}

kernel::Solid sheet_of(const std::vector<TopoDS_Face>& faces) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  for (const TopoDS_Face& face : faces) builder.Add(shell, face);
  return kernel::wrap_shape(shell);
}

// The plate open at the bottom: a sheet of 999 faces.
const kernel::Solid& open_plate() {
  static const kernel::Solid sheet = [] {
    const TopoDS_Face& bottom = plate_face(50, 50, 0);
    std::vector<TopoDS_Face> faces;
    for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
      if (!face.IsSame(bottom)) faces.push_back(face);
    }
    return sheet_of(faces);
  }();
  return sheet;
}

// The plate's six plane faces without the hole walls: 1,988 holes no other face meets.
const kernel::Solid& plate_skin() {
  static const kernel::Solid sheet = [] {
    std::vector<TopoDS_Face> faces;
    for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
      if (BRepAdaptor_Surface(face).GetType() == GeomAbs_Plane) faces.push_back(face);
    }
    return sheet_of(faces);
  }();
  return sheet;
}

TopoDS_Face plane_face(const gp_Pnt& point, const gp_Dir& normal) {
  return BRepBuilderAPI_MakeFace(gp_Pln(point, normal), -300, 300, -300, 300).Face();
}

// ---- Splits and trim beside the splitters ----------------------------------------------------

// The plane through the plate's middle cuts every hole wall; the plane x = 50 cuts the top, the
// bottom and a column of 31 holes.
const gp_Pnt kMiddle(0, 0, 1);
const gp_Dir kUp(0, 0, 1);
const gp_Pnt kColumn(50, 0, 0);
const gp_Dir kAcross(1, 0, 0);

// The bare builder on one argument and one tool, operands given before building and copied rather
// than changed, as the kernel runs it; simplified afterwards when asked.
template <class Builder>
void run_bare(benchmark::State& state, const TopoDS_Shape& argument, const TopoDS_Shape& tool,
              bool simplify) {
  for (auto _ : state) {
    Builder builder;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(argument);
    tools.Append(tool);
    builder.SetArguments(arguments);
    builder.SetTools(tools);
    builder.SetNonDestructive(Standard_True);
    builder.Build();
    if (!builder.IsDone()) state.SkipWithError("builder not done");
    if (simplify) builder.SimplifyResult(Standard_True, Standard_True, 1e-12);
    benchmark::DoNotOptimize(builder.Shape());
  }
}

void BM_BareSplitter(benchmark::State& state) {
  run_bare<BRepAlgoAPI_Splitter>(state, kernel::occt_shape(holed_plate().shape),
                                 plane_face(kMiddle, kUp), false);
}

void BM_Split(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid pieces =
        kernel::split_with_plane(holed_plate().shape, {0, 0, 1}, {0, 0, 1}, error, history);
    if (pieces.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}

// The section of the top with the plane, laid into the top by the face splitter.
void BM_BareFaceSplitter(benchmark::State& state) {
  const TopoDS_Shape& plate = kernel::occt_shape(holed_plate().shape);
  const TopoDS_Face& top = plate_face(50, 50, 2);
  const TopoDS_Face tool = plane_face(kColumn, kAcross);
  for (auto _ : state) {
    BRepFeat_SplitShape splitter(plate);
    BRepAlgoAPI_Section section(top, tool, Standard_False);
    section.Build();
    for (TopExp_Explorer edges(section.Shape(), TopAbs_EDGE); edges.More(); edges.Next()) {
      TopoDS_Shape face;
      if (section.HasAncestorFaceOn1(edges.Current(), face)) {
        splitter.Add(TopoDS::Edge(edges.Current()), TopoDS::Face(face));
      }
    }
    splitter.Build();
    if (!splitter.IsDone()) state.SkipWithError("face splitter not done");
    benchmark::DoNotOptimize(splitter.Shape());
  }
}

void BM_FaceSplit(benchmark::State& state) {
  const std::uint64_t top = plate_top();
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid split = kernel::split_faces_with_plane(
        holed_plate().shape, {top}, {50, 0, 0}, {1, 0, 0}, error, history);
    if (split.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}

void BM_BareSheetSplitter(benchmark::State& state) {
  run_bare<BRepAlgoAPI_Splitter>(state, kernel::occt_shape(open_plate().shape),
                                 plane_face(kColumn, kAcross), false);
}

void BM_Trim(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid trimmed = kernel::trim_sheet_with_plane(
        open_plate().shape, {50, 0, 0}, {1, 0, 0}, {{10, 51.5, 2}}, error, history);
    if (trimmed.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}

// ---- Untrim beside the faces made again --------------------------------------------------------

void BM_BareUntrimFaces(benchmark::State& state) {
  const TopoDS_Face* faces[] = {&plate_face(50, 50, 2), &plate_face(50, 50, 0)};
  for (auto _ : state) {
    for (const TopoDS_Face* face : faces) {
      BRepBuilderAPI_MakeFace maker(BRep_Tool::Surface(*face), BRepTools::OuterWire(*face));
      benchmark::DoNotOptimize(maker.Face());
    }
  }
}

void BM_Untrim(benchmark::State& state) {
  const kernel::Solid& skin = plate_skin();
  std::vector<std::uint64_t> holed;
  for (std::uint64_t f = 0; f < skin.shape.face_count(); ++f) {
    if (skin.shape.face_hole_count(f) > 0) holed.push_back(f);
  }
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid whole = kernel::untrim(skin.shape, holed, error, history);
    if (whole.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
  state.counters["faces"] = static_cast<double>(holed.size());
}

// ---- Stitch beside the sewing ------------------------------------------------------------------

// {close into a solid}: with it, the solid is made of the sewn shell, measured and checked as the
// stitch does.
void BM_BareSewing(benchmark::State& state) {
  const std::vector<kernel::Shape>& faces = loose_faces();
  for (auto _ : state) {
    BRepBuilderAPI_Sewing sewing(1e-3, Standard_True, Standard_True, Standard_True, Standard_False);
    for (const kernel::Shape& face : faces) sewing.Add(kernel::occt_shape(face));
    sewing.Perform();
    benchmark::DoNotOptimize(sewing.SewedShape());
    if (state.range(0) == 0) continue;
    const TopExp_Explorer shell(sewing.SewedShape(), TopAbs_SHELL);
    BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell.Current()));
    GProp_GProps volume;
    BRepGProp::VolumeProperties(solid.Shape(), volume, Standard_False, Standard_False,
                                Standard_False);
    benchmark::DoNotOptimize(volume.Mass());
    benchmark::DoNotOptimize(BRepCheck_Analyzer(solid.Shape(), Standard_True).IsValid());
  }
}

// {make solid, with history}
void BM_Stitch(benchmark::State& state) {
  const std::vector<kernel::Shape>& faces = loose_faces();
  const std::vector<kernel::Shape> others(faces.begin() + 1, faces.end());
  const bool make_solid = state.range(0) != 0;
  const bool with_history = state.range(1) != 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid sewn = kernel::stitch(faces[0], others, 1e-3, make_solid, error,
                                              with_history ? &history : nullptr);
    if (sewn.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}

// ---- Common beside the boolean ---------------------------------------------------------------

// The half of the plate left of x = 50, through a column of holes.
const TopoDS_Shape& left_half() {
  static const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1, -1, -1), 51, 102, 4).Shape();
  return box;
}

// {simplified}
void BM_BareCommon(benchmark::State& state) {
  run_bare<BRepAlgoAPI_Common>(state, kernel::occt_shape(holed_plate().shape), left_half(),
                               state.range(0) != 0);
}

void BM_Common(benchmark::State& state) {
  const kernel::Shape half = kernel::wrap_shape(left_half()).shape;
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::Solid shared = kernel::common(holed_plate().shape, half, error);
    if (shared.empty()) state.SkipWithError("nothing shared");
    benchmark::DoNotOptimize(shared);
  }
}

BENCHMARK(BM_BareSplitter)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Split", "BM_BareSplitter", "part");
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFaceSplitter)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FaceSplit", "BM_BareFaceSplitter", "part");
BENCHMARK(BM_FaceSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSheetSplitter)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Trim", "BM_BareSheetSplitter", "part");
BENCHMARK(BM_Trim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUntrimFaces)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Untrim", "BM_BareUntrimFaces", "part");
BENCHMARK(BM_Untrim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSewing)->Arg(0)->Arg(1)->ArgName("solid")->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Stitch/solid:0/history:0", "BM_BareSewing/solid:0", "part");
KELVO_BENCH_PAIR("BM_Stitch/solid:1/history:0", "BM_BareSewing/solid:1", "part");
KELVO_BENCH_PAIR("BM_Stitch/solid:1/history:1", "BM_BareSewing/solid:1", "part");
BENCHMARK(BM_Stitch)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"solid", "history"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCommon)->Arg(0)->Arg(1)->ArgName("simplified")->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Common", "BM_BareCommon/simplified:1", "part");
BENCHMARK(BM_Common)->Unit(benchmark::kMillisecond);

}  // namespace
