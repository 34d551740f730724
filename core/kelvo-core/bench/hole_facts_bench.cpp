// A plate drilled with 200 holes by the hole feature, asked for the holes it holds, beside the bare
// walk of its faces that finds the walls and their axes: what the tracing of names and the
// measuring on top of that walk cost; whether each wall opens at its ends, beside Open CASCADE's
// own map of the faces round every edge and the normals across the walls' ends; the hole chart of
// its top view, which asks the same and matches the bores the view sees against it; and the parts
// of the view's answer that read the holes, sharing one tracing or each tracing them. And the
// views of a plate whose tapped holes carry modelled threads, which draw each thread as the wall it
// was cut in, beside the same views of the plate whose threads are cosmetic and beside the bare
// hidden-line removal of that plain plate; the grooves taken out, as the first view does once. And
// a sheet of a plate whose threads are modelled written out beside the same sheet whose threads
// are cosmetic: both drawn as the standard draws a thread.
#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <benchmark/benchmark.h>
#include <gp_Ax2.hxx>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bare_hidden_lines.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "document/drawing_table.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/view_chains.hpp"
#include "feature/hole_facts.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/thread.hpp"
#include "shape/shape_impl.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int kColumns = 20;
constexpr int kRows = 10;

// A 10 mm thick plate of columns x rows squares `step` wide, each drilled through from the top at
// its middle: answers the hole feature.
std::string drill_grid(CommandPath& path, int columns, int rows, double step, double diameter) {
  path.run("body.box", {{"width", step * columns}, {"depth", step * rows}, {"height", 10}});
  const std::string plane =
      path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}}).result["planeId"];
  const std::string sketch = path.run("sketch.new", {{"constructionPlane", plane}}).result["sketchId"];
  json curves = json::array();
  json points = json::array();
  for (int k = 0; k < columns * rows; ++k) {
    curves.push_back(
        {{"type", "point"}, {"start", {{"x", step * (0.5 + k % columns)}, {"y", step * (0.5 + k / columns)}}}});
    points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
  }
  path.run("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
  return path.run("feature.hole", {{"points", points}, {"diameter", diameter}, {"depth", -30}}).result["featureId"];
}

// A 200 x 100 x 10 plate with a 4 mm hole every 10 mm, drilled through from its top.
struct DrilledPlate {
  CommandPath path;

  DrilledPlate() {
    const std::string hole = drill_grid(path, kColumns, kRows, 10, 4);
    path.run("drawing.create", json::object());
    path.run("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 420}, {"height", 297}});
    path.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}});
    path.run("drawing.insert_hole_table", {{"view", "vw:1"}, {"origin", "vx:1.0"}});
    path.run("drawing.add_annotation", {{"view", "vw:1"}, {"kind", "callout"}, {"entities", {hole}}});
  }

  const kelvo::doc::Document& document() { return *path.session.documents[0].document; }
  const kelvo::doc::Body& body() { return *document().find(kelvo::doc::BodyNumber{1}); }
};

DrilledPlate& plate() {
  static DrilledPlate made;
  return made;
}

// The plate's top view as the sheet frames it, read with no face reader (the plate has no thread).
struct TopView {
  const kelvo::doc::View* view = nullptr;
  kelvo::drawing::ViewBasis basis;
  kelvo::drawing::FaceReader faces;
};
std::optional<TopView> top_view(const kelvo::doc::Document& document, benchmark::State& state) {
  const auto place = document.drawings().locate<kelvo::doc::View>("vw:1");
  if (!place) {
    state.SkipWithError("the plate has no top view");
    return std::nullopt;
  }
  return TopView{place.view,
                 kelvo::drawing::view_basis_of(*place.sheet, *place.view, kelvo::doc::ProjectionAngle::first),
                 {.read = [](std::string_view, kelvo::kernel::Face&) { return false; }, .surface_words = nullptr}};
}

void BM_BodyHoles(benchmark::State& state) {
  DrilledPlate& drilled = plate();
  std::size_t found = 0;
  for (auto _ : state) {
    const auto holes = kelvo::feature::body_holes(drilled.document(), drilled.body());
    found = holes.size();
    benchmark::DoNotOptimize(holes);
  }
  if (found != kColumns * kRows) state.SkipWithError("the plate does not hold its 200 holes");
}
BENCHMARK(BM_BodyHoles)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ViewHoleChart", "BM_BodyHoles", "part");

// The top view's hole chart as query.view_geometry works it out: the holes above, the bores the
// view sees end-on matched against them, and a row of cells for each.
void BM_ViewHoleChart(benchmark::State& state) {
  const kelvo::doc::Document& document = plate().document();
  const std::optional<TopView> top = top_view(document, state);
  if (!top) return;
  const kelvo::drawing::ViewBasis& basis = top->basis;
  const kelvo::doc::View* const view = top->view;
  std::size_t rows = 0;
  for (auto _ : state) {
    kelvo::drawing::ReferenceResolver references(document);
    const json tables = kelvo::drawing::hole_charts_json(kelvo::drawing::view_hole_charts(document, *view, basis, references));
    rows = tables.empty() ? 0 : tables[0]["rows"].size();
    benchmark::DoNotOptimize(tables);
  }
  if (rows != kColumns * kRows) state.SkipWithError("the chart does not list the plate's 200 holes");
}
BENCHMARK(BM_ViewHoleChart)->Unit(benchmark::kMillisecond);

// The three parts of query.view_geometry's answer that read the view's holes (its hole list, its
// callouts and its chart), reading one tracing of the holes between them, beside each tracing them
// itself, as they did before they shared one. The rows come out the same either way.
void view_hole_rows(benchmark::State& state, bool shared) {
  const kelvo::doc::Document& document = plate().document();
  const std::optional<TopView> top = top_view(document, state);
  if (!top) return;
  const kelvo::drawing::ViewBasis& basis = top->basis;
  const kelvo::drawing::FaceReader& faces = top->faces;
  const kelvo::doc::View* const view = top->view;
  std::size_t rows = 0;
  for (auto _ : state) {
    kelvo::drawing::ReferenceResolver references(document);
    kelvo::drawing::HeldHoles held(document, *view);
    kelvo::drawing::HeldHoles* given = shared ? &held : nullptr;
    kelvo::drawing::HeldHoles own(document, *view);
    const json holes = kelvo::drawing::view_holes_json(
        kelvo::drawing::view_feature_holes(document, *view, basis, faces, (given ? *given : own).get()));
    const json callouts = kelvo::drawing::annotation_rows_json(
        kelvo::drawing::annotation_view_rows(document, *view, basis, {}, faces, references, given));
    const json tables =
        kelvo::drawing::hole_charts_json(kelvo::drawing::view_hole_charts(document, *view, basis, references, given));
    rows = holes.size() + callouts[0]["points"].size() + tables[0]["rows"].size();
    benchmark::DoNotOptimize(tables);
  }
  if (rows != 3 * kColumns * kRows) state.SkipWithError("a part does not list the plate's 200 holes");
}
void BM_ViewHoleRowsShared(benchmark::State& state) { view_hole_rows(state, true); }
void BM_ViewHoleRowsEachTraced(benchmark::State& state) { view_hole_rows(state, false); }
BENCHMARK(BM_ViewHoleRowsShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewHoleRowsEachTraced)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ViewHoleRowsEachTraced", "BM_ViewHoleRowsShared", "part");

// Every face's surface read without its bounds, and each cylinder's axis taken.
void BM_FaceWalkBare(benchmark::State& state) {
  DrilledPlate& drilled = plate();
  const TopoDS_Shape& shape = kelvo::kernel::occt_shape(drilled.body().brep_solid().shape);
  std::size_t cylinders = 0;
  for (auto _ : state) {
    cylinders = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const BRepAdaptor_Surface surface(TopoDS::Face(faces.Current()), Standard_False);
      if (surface.GetType() != GeomAbs_Cylinder) continue;
      benchmark::DoNotOptimize(surface.Cylinder().Axis());
      ++cylinders;
    }
  }
  if (cylinders != kColumns * kRows) state.SkipWithError("the plate does not hold its 200 walls");
}
BENCHMARK(BM_FaceWalkBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BodyHoles", "BM_FaceWalkBare", "part");

// Whether each of the plate's 200 walls opens at either end: the faces met across its end edges,
// each asked for its outward normal there.
void BM_WallEnds(benchmark::State& state) {
  DrilledPlate& drilled = plate();
  const kelvo::kernel::Shape& shape = drilled.body().brep_solid().shape;
  const std::vector<kelvo::kernel::CylindricalFace> cylinders = kelvo::kernel::find_cylindrical_faces(shape);
  std::vector<std::uint64_t> walls;
  for (std::uint64_t i = 0; i < cylinders.size(); ++i) {
    if (cylinders[i].present) walls.push_back(i);
  }
  std::size_t open = 0;
  for (auto _ : state) {
    open = 0;
    for (const kelvo::kernel::WallEnds& ends : kelvo::kernel::wall_ends(shape, walls)) {
      open += (ends.start == kelvo::kernel::WallEnd::open) + (ends.end == kelvo::kernel::WallEnd::open);
    }
  }
  if (open != 2 * kColumns * kRows) state.SkipWithError("the plate's holes do not open at both ends");
}
BENCHMARK(BM_WallEnds)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_WallEnds", "BM_WallEndsBare", "same");

// The same by Open CASCADE alone: every edge's faces mapped, and across each wall's edges but its
// seam the other face's normal found at the edge's middle.
void BM_WallEndsBare(benchmark::State& state) {
  DrilledPlate& drilled = plate();
  const TopoDS_Shape& shape = kelvo::kernel::occt_shape(drilled.body().brep_solid().shape);
  std::size_t normals = 0;
  for (auto _ : state) {
    normals = 0;
    TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& wall = TopoDS::Face(faces.Current());
      if (BRepAdaptor_Surface(wall, Standard_False).GetType() != GeomAbs_Cylinder) continue;
      for (TopExp_Explorer edges(wall, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        if (BRep_Tool::IsClosed(edge, wall)) continue;
        double first = 0.0, last = 0.0;
        const gp_Pnt middle = BRep_Tool::Curve(edge, first, last)->Value((first + last) / 2.0);
        for (const TopoDS_Shape& other : edge_faces.FindFromKey(edge)) {
          if (other.IsSame(wall)) continue;
          GeomAPI_ProjectPointOnSurf on(middle, BRep_Tool::Surface(TopoDS::Face(other)));
          double u = 0.0, v = 0.0;
          on.LowerDistanceParameters(u, v);
          BRepLProp_SLProps props(BRepAdaptor_Surface(TopoDS::Face(other), Standard_False), u, v, 1, 1e-7);
          normals += props.IsNormalDefined();
        }
      }
    }
  }
  if (normals != 2 * kColumns * kRows) state.SkipWithError("the plate's walls do not meet two faces each");
}
BENCHMARK(BM_WallEndsBare)->Unit(benchmark::kMillisecond);


constexpr int kTappedColumns = 4;
constexpr int kTappedRows = 2;

// An 80 x 40 x 10 plate with eight 5 mm holes drilled through and tapped M6 x 1, modelled or
// cosmetic, drawn from the front with its hidden lines and from the top.
struct TappedPlate {
  CommandPath path;

  explicit TappedPlate(bool modeled) {
    drill_grid(path, kTappedColumns, kTappedRows, 20, 5);
    json walls = json::array();
    const std::vector<kelvo::kernel::CylindricalFace> cylinders =
        kelvo::kernel::find_cylindrical_faces(body().brep_solid().shape);
    for (std::uint64_t i = 0; i < cylinders.size(); ++i) {
      if (cylinders[i].present && cylinders[i].bore) walls.push_back("fc:1." + std::to_string(i));
    }
    path.run("feature.thread", {{"faces", walls}, {"pitch", 1}, {"modeled", modeled}});
    path.run("drawing.create", json::object());
    path.run("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 420}, {"height", 297}});
    path.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "front"}, {"hiddenLines", true}});
    path.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}});
  }

  const kelvo::doc::Document& document() { return *path.session.documents[0].document; }
  const kelvo::doc::Body& body() { return *document().find(kelvo::doc::BodyNumber{1}); }
};

TappedPlate& tapped_plate(bool modeled) {
  static TappedPlate cosmetic(false), modelled(true);
  return modeled ? modelled : cosmetic;
}

void tapped_plate_views(benchmark::State& state, bool modeled) {
  TappedPlate& tapped = tapped_plate(modeled);
  std::size_t curves = 0;
  for (auto _ : state) {
    curves = 0;
    for (const char* view : {"vw:1", "vw:2"}) {
      const kelvo::bus::Outcome drawn = tapped.path.run("query.view_geometry", {{"view", view}});
      if (!drawn.ok) {
        state.SkipWithError("the plate's view is not drawn");
        return;
      }
      curves += drawn.result["visible"].size() + drawn.result["hidden"].size();
    }
  }
  state.counters["curves"] = static_cast<double>(curves);
}
void BM_ModelledThreadPlateViews(benchmark::State& state) { tapped_plate_views(state, true); }
void BM_CosmeticThreadPlateViews(benchmark::State& state) { tapped_plate_views(state, false); }
BENCHMARK(BM_ModelledThreadPlateViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CosmeticThreadPlateViews)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ModelledThreadPlateViews", "BM_CosmeticThreadPlateViews", "same");
KELVO_BENCH_PAIR("BM_ModelledThreadPlateViews", "BM_PlainPlateViewsBare", "part");

// The bare hidden-line removal of the plain plate from the same two directions.
void BM_PlainPlateViewsBare(benchmark::State& state) {
  const TopoDS_Shape& shape = kelvo::kernel::occt_shape(tapped_plate(false).body().brep_solid().shape);
  for (auto _ : state) {
    for (const gp_Dir normal : {gp_Dir(0, -1, 0), gp_Dir(0, 0, 1)}) {
      kelvo::bench::bare_view_hidden_lines(shape, gp_Ax2(gp_Pnt(), normal));
    }
  }
}
BENCHMARK(BM_PlainPlateViewsBare)->Unit(benchmark::kMillisecond);

// The modelled plate's grooves taken out, on a shape that has not kept them out yet, as the first
// view of a newly threaded body does.
void BM_ThreadGroovesTakenOut(benchmark::State& state) {
  TappedPlate& tapped = tapped_plate(true);
  const kelvo::doc::Body& body = tapped.body();
  const std::vector<std::uint64_t> grooves =
      kelvo::feature::thread_groove_faces(tapped.document(), kelvo::feature::HoleFeatureRecords(tapped.document()), body);
  const kelvo::kernel::Shape::Impl& kept = *body.brep_solid().shape.impl();
  for (auto _ : state) {
    state.PauseTiming();
    const kelvo::kernel::Solid fresh = kelvo::kernel::wrap_shape_with_faces(kept.shape, kept.faces.to_vector(), kept.face_labels.to_vector());
    state.ResumeTiming();
    if (!kelvo::kernel::without_thread_grooves(fresh, grooves)) {
      state.SkipWithError("the plate's grooves are not taken out");
      return;
    }
  }
}
BENCHMARK(BM_ThreadGroovesTakenOut)->Unit(benchmark::kMillisecond);

// The A1 sheet a shop is handed, of a 200 x 120 x 12 plate standing an M12 x 1.75 threaded boss
// and four M8 x 1.25 tapped holes, two through and two blind, the two through ones crossed by a
// 4 mm cross hole where `crossed`; its threads modelled or cosmetic: a front view and its four
// projections with hidden lines, an isometric, a section through the holes, a detail of the boss,
// a parts list and the holes' callouts.
struct ThreadedSheet {
  CommandPath path;
  std::string file;
  bool threaded = false;  // both threads cut or recorded

  json walls_of(const std::string& body, double radius) {
    json walls = json::array();
    const json found = path.run("query.find_entities", {{"kind", "face"},
                                                          {"bodies", {body}},
                                                          {"surface", "cylinder"},
                                                          {"radius", {{"value", radius}, {"tolerance", 1e-6}}}})
                           .result;
    for (const json& match : found["matches"]) walls.push_back(match["id"]);
    return walls;
  }
  std::string drill(const std::string& plane, const json& at, double depth) {
    const std::string sketch = path.run("sketch.new", {{"constructionPlane", plane}}).result["sketchId"];
    json curves = json::array(), points = json::array();
    for (const json& p : at) {
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(curves.size()));
      curves.push_back({{"type", "point"}, {"start", p}});
    }
    path.run("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return path.run("feature.hole", {{"points", points}, {"diameter", 6.8}, {"depth", depth}}).result["featureId"];
  }

  ThreadedSheet(bool modeled, bool crossed) {
    path.run("body.box", {{"width", 200}, {"depth", 120}, {"height", 12}});
    const std::string top =
        path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 12}}).result["planeId"];
    const std::string circle = path.run("sketch.new", {{"constructionPlane", top}}).result["sketchId"];
    path.run("sketch.draw",
             {{"sketchId", circle}, {"curves", {{{"type", "circle"}, {"center", {{"x", 150}, {"y", 60}}}, {"radius", 6}}}}});
    const json profiles = path.run("query.profiles", {{"sketchId", circle}}).result["profiles"];
    path.run("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                                 {"extent", {{"end", {{"type", "distance"}, {"distance", 20}}}}},
                                 {"operation", "join"},
                                 {"targets", {"bd:1"}}});
    const std::string through = drill(top, {{{"x", 30}, {"y", 30}}, {{"x", 30}, {"y", 90}}}, -20);
    const std::string blind = drill(top, {{{"x", 80}, {"y", 30}}, {{"x", 80}, {"y", 90}}}, -8);
    if (crossed) {
      // Along y through both through holes at mid-thickness.
      const std::string side = path.run("sketch.new", {{"plane", "XZ"}}).result["sketchId"];
      path.run("sketch.draw", {{"sketchId", side}, {"curves", {{{"type", "point"}, {"start", {{"x", 30}, {"y", 6}}}}}}});
      path.run("feature.hole", {{"points", {"cu:" + side.substr(3) + ".0"}}, {"diameter", 4}, {"depth", -130}});
    }
    // The parts list's row, made before the threads are cut: a modelled thread's body may not pass
    // the check a component's copy is made under.
    path.run("assembly.create_component", {{"name", "Plate"}, {"bodies", {"bd:1"}}});
    threaded = path.run("feature.thread", {{"faces", walls_of("bd:1", 6)}, {"pitch", 1.75}, {"modeled", modeled}}).ok &&
               path.run("feature.thread", {{"faces", walls_of("bd:1", 3.4)}, {"pitch", 1.25}, {"modeled", modeled}}).ok;
    path.run("drawing.create", {{"standard", "iso"}});
    path.run("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "iso-a1"}});
    const std::string front =
        path.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "front"}, {"hiddenLines", true}}).result["view"];
    for (const char* to : {"right", "left", "above", "below"}) {
      path.run("drawing.project_view", {{"view", front}, {"side", to}});
    }
    path.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "isometric"}, {"hiddenLines", true}});
    path.run("drawing.section_view", {{"view", "vw:5"}, {"side", "right"}, {"position", 30}});
    path.run("drawing.detail_view", {{"view", front}, {"detail", {{"x", 150}, {"y", 20}, {"radius", 15}}}, {"scale", 2}});
    path.run("drawing.insert_bom", {{"sheet", "sh:1"}});
    for (const std::string& hole : {through, blind}) {
      path.run("drawing.add_annotation", {{"view", "vw:5"}, {"kind", "callout"}, {"entities", {hole}}});
    }
    file = (std::filesystem::temp_directory_path() /
            ("kelvo-threaded-sheet-" + std::to_string(modeled) + std::to_string(crossed) + ".pdf"))
               .string();
  }
};

ThreadedSheet& threaded_sheet(bool modeled, bool crossed) {
  static std::map<std::pair<bool, bool>, std::unique_ptr<ThreadedSheet>> made;
  std::unique_ptr<ThreadedSheet>& sheet = made[{modeled, crossed}];
  if (!sheet) sheet = std::make_unique<ThreadedSheet>(modeled, crossed);
  return *sheet;
}

void threaded_sheet_export(benchmark::State& state, bool modeled) {
  ThreadedSheet& sheet = threaded_sheet(modeled, state.range(0) != 0);
  if (!sheet.threaded) {
    state.SkipWithError("the plate's threads are not cut");
    return;
  }
  for (auto _ : state) {
    const kelvo::bus::Outcome written =
        sheet.path.run("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", sheet.file}});
    if (!written.ok) {
      state.SkipWithError("the sheet is not written");
      return;
    }
    state.counters["curves"] = written.result["curves"].get<double>();
  }
}
void BM_ModelledThreadSheetExport(benchmark::State& state) { threaded_sheet_export(state, true); }
void BM_CosmeticThreadSheetExport(benchmark::State& state) { threaded_sheet_export(state, false); }
BENCHMARK(BM_ModelledThreadSheetExport)->ArgName("crossed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CosmeticThreadSheetExport)->ArgName("crossed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ModelledThreadSheetExport", "BM_CosmeticThreadSheetExport", "same");

}  // namespace
