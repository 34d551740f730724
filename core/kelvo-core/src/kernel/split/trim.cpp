/*
 * Cuts a sheet with a tool or a plane and drops the pieces nearest to the remove points. The
 * splitter's faces are regrouped into pieces, joined across edges that come from the sheet but not
 * across edges made by the cut or lying along the tool. Each remove point then marks its nearest
 * piece, and the faces of unmarked pieces form the result. Faces and edges are tied to their piece
 * numbers and flags by position: Open CASCADE's indexed maps count from 1, the vectors from 0.
 * Both entry points end in trim_sheet_impl, which checks the operands before anything is cut.
 */
#include "kernel/split.hpp"

#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <limits>

#include "kernel/kernel.hpp"
#include "shape/occt_values.hpp"
#include "split/split_support.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kTrimNoTool{"kernel.trim_needs_cutting_tool_no",
                                      "A trim needs a cutting tool and this one has no geometry"};
constexpr MessageTemplate kTrimNoSheet{
    "kernel.trim_needs_sheet_body_cut_operand",
    "A trim needs a sheet body to cut and this operand has no geometry"};
constexpr MessageTemplate kTrimNoDirection{
    "kernel.trim_plane_needs_direction_normal_no",
    "A trim plane needs a direction and this normal has no length"};
constexpr MessageTemplate kTrimOnSolid{
    "kernel.trim_cuts_sheet_bodies_faces_no",
    "A trim cuts SHEET bodies — faces with no enclosed material — and this operand already holds "
    "a solid. feature.split divides a solid; feature.combine with \"cut\" removes solid "
    "material."};
constexpr MessageTemplate kTrimNoRemovePoint{
    "kernel.trim_needs_least_remove_point_say",
    "A trim needs at least one remove point to say which piece goes"};
constexpr MessageTemplate kTrimNotSplit{
    "kernel.not_split_sheet_tool", "The geometry kernel could not split that sheet with that tool"};
constexpr MessageTemplate kTrimNotDivided{
    "kernel.tool_not_divide_sheet_no_piece",
    "The tool does not divide the sheet — no piece can be removed"};
constexpr MessageTemplate kTrimNotMeasured{
    "kernel.not_measure_remove_point_against_pieces",
    "The geometry kernel could not measure a remove point against the pieces"};
constexpr MessageTemplate kTrimEquidistant{
    "kernel.remove_point_sits_equidistant_between_two_pieces",
    "The remove point ({x}, {y}, {z}) sits equidistant between two pieces"};
constexpr MessageTemplate kTrimEverything{"kernel.trim_remove_every_piece_sheet",
                                          "The trim would remove every piece of the sheet"};
constexpr MessageTemplate kTrimRefused{"kernel.refused_trim",
                                       "The geometry kernel refused that trim{because}"};

// Nearer than this to the nearest piece, a second piece leaves the remove point undecided.
constexpr double kRemovePointMargin = 1e-7;
// An edge within this of the tool everywhere lies on it.
constexpr double kOnToolDistance = 1e-6;

// One flag per edge of the split result: the edge is, or came from, an edge of the sheet. The
// others were made by the cut.
std::vector<bool> sheet_edge_flags(BRepAlgoAPI_Splitter& splitter, const Shape& sheet,
                                   const TopTools_IndexedMapOfShape& result_edges) {
  std::vector<bool> flags(static_cast<std::size_t>(result_edges.Extent()), false);
  const auto flag = [&](const TopoDS_Shape& edge) {
    // An index of 0 means the edge is not in the result, as when the cut replaced it by shorter
    // ones, and is passed over.
    const int found = result_edges.FindIndex(edge);
    if (found != 0) flags[static_cast<std::size_t>(found - 1)] = true;
  };
  for (const TopoDS_Edge& edge : sheet.impl()->edges) {
    // Modified lists what an edge was turned into and is empty for one the cut left alone, so the
    // edge itself is flagged as well. An edge cut in two has both halves flagged here.
    for (const TopoDS_Shape& image : splitter.Modified(edge)) flag(image);
    flag(edge);
  }
  return flags;
}

// Whether an edge between faces runs along the tool, which then parts those faces. The tool's box
// rules out most edges before any distance is measured: a sample point outside it, widened by the
// distance, is farther than that from the tool.
class ToolContact {
public:
  explicit ToolContact(const TopoDS_Shape& tool) : tool_(tool) {
    BRepBndLib::Add(tool, box_);
    box_.Enlarge(kOnToolDistance);
  }
  bool edge_on_tool(const TopoDS_Edge& edge) const {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    // An edge without a 3D curve, such as the degenerated one at the tip of a cone, has nothing to
    // sample and counts as off the tool.
    if (curve.IsNull()) return false;
    // Five samples at the quarters of the parameter range: a range of 2 to 6 is sampled at 2, 3,
    // 4, 5 and 6. One sample outside the box settles the answer as no, but all five inside prove
    // nothing yet, so edge_lies_on decides.
    for (int i = 0; i <= 4; ++i) {
      if (box_.IsOut(curve->Value(first + (last - first) * i / 4.0))) return false;
    }
    return edge_lies_on(edge, tool_);
  }

private:
  // Held by reference, so the tool must outlive this object; piece_numbers builds one for the
  // length of its own call.
  const TopoDS_Shape& tool_;
  Bnd_Box box_;
};

// The piece number of every face of the split result (in face map order): faces joined across the
// sheet's edges the cut did not run along, numbered in the order of their first face.
std::vector<std::size_t> piece_numbers(BRepAlgoAPI_Splitter& splitter, const Shape& sheet,
                                       const TopoDS_Shape& tool,
                                       const TopTools_IndexedMapOfShape& faces,
                                       std::size_t& pieces) {
  const TopoDS_Shape& split = splitter.Shape();
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(split, TopAbs_EDGE, edges);
  const std::vector<bool> from_sheet = sheet_edge_flags(splitter, sheet, edges);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(split, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const ToolContact contact(tool);
  PositionSets sets(static_cast<std::size_t>(faces.Extent()));
  for (int e = 1; e <= edge_faces.Extent(); ++e) {
    // The flags follow the order of the edges map, so the key is looked up there instead of
    // assuming that both maps number their edges alike.
    const int edge = edges.FindIndex(edge_faces.FindKey(e));
    if (edge == 0 || !from_sheet[static_cast<std::size_t>(edge - 1)]) continue;
    const TopTools_ListOfShape& bordering = edge_faces.FindFromIndex(e);
    // A tool that runs along an edge the sheet already had makes no new edge there, so the flag
    // alone would join the two faces it parts. For two faces meeting at a fold with the tool
    // through the fold, this test is what keeps them as two pieces. An edge with a single face
    // parts nothing, so its distance to the tool is not measured.
    if (bordering.Extent() >= 2 && contact.edge_on_tool(TopoDS::Edge(edge_faces.FindKey(e)))) {
      continue;
    }
    // The face map was filled from this same split shape, so a bordering face is found with an
    // index of at least 1 and the subtraction cannot wrap around.
    const std::size_t first = static_cast<std::size_t>(faces.FindIndex(bordering.First()) - 1);
    for (const TopoDS_Shape& face : bordering) {
      sets.join(first, static_cast<std::size_t>(faces.FindIndex(face) - 1));
    }
  }
  const std::size_t count = static_cast<std::size_t>(faces.Extent());
  constexpr std::size_t kUnnumbered = std::numeric_limits<std::size_t>::max();
  // Indexed by the root of a set, and filled when the first face of that set comes up. Four faces
  // with roots 0, 1, 0 and 3 get the numbers 0, 1, 0 and 2, and pieces ends at 3.
  std::vector<std::size_t> number_of_root(count, kUnnumbered);
  std::vector<std::size_t> numbers(count);
  pieces = 0;
  for (std::size_t f = 0; f < count; ++f) {
    std::size_t& number = number_of_root[sets.root(f)];
    if (number == kUnnumbered) number = pieces++;
    numbers[f] = number;
  }
  return numbers;
}

// Marks the piece nearest to each point. False with `error` set when a point cannot be measured or
// sits as near to a second piece.
bool mark_removed_pieces(const std::vector<TopoDS_Compound>& pieces,
                         const std::vector<Vec3>& points, std::vector<bool>& removed,
                         KernelError& error) {
  constexpr double kFar = std::numeric_limits<double>::infinity();
  for (const Vec3& point : points) {
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(to_pnt(point));
    double nearest = kFar, second = kFar;
    // One past the last piece stands for no piece measured yet.
    std::size_t nearest_piece = pieces.size();
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      BRepExtrema_DistShapeShape distance(vertex, pieces[p], Extrema_ExtFlag_MINMAX,
                                          Extrema_ExtAlgo_Grad);
      if (!distance.IsDone()) continue;
      const double value = distance.Value();
      // Keeps the two smallest distances in a single pass. Distances of 5, 2 and 3 set nearest to
      // 5, then nearest to 2 with second at 5, then second to 3, so piece 1 is chosen with a gap
      // of 1.
      if (value < nearest) {
        second = nearest;
        nearest = value;
        nearest_piece = p;
      } else if (value < second) {
        second = value;
      }
    }
    // No distance could be computed for this point. Leaving here also keeps the index below from
    // running past the end of the flags.
    if (nearest_piece == pieces.size()) {
      error.set(kTrimNotMeasured);
      return false;
    }
    // A point on the cut between two pieces is at distance 0 from both, so the gap is 0 and the
    // point is refused; otherwise the order of the pieces would decide which one goes.
    if (second - nearest < kRemovePointMargin) {
      error.kind = KernelError::Kind::ambiguous_point;
      error.set(kTrimEquidistant, {{"x", stream_number_text(point.x)},
                                   {"y", stream_number_text(point.y)},
                                   {"z", stream_number_text(point.z)}});
      return false;
    }
    // Several points may fall to the same piece; they set the same flag, so repeats change
    // nothing.
    removed[nearest_piece] = true;
  }
  return true;
}

// Cuts, groups, marks and rebuilds in that order, and fills the history only after the last
// refusal is past. The face map, in the order MapShapes gives it, is the common numbering for all
// of these steps.
Solid cut_and_remove(const Shape& sheet, const TopoDS_Shape& tool,
                     const std::vector<Vec3>& remove_points, KernelError& error,
                     CombineHistory* history) {
  BRepAlgoAPI_Splitter splitter;
  TopTools_IndexedMapOfShape faces;
  if (run_splitter(splitter, occt_shape(sheet), tool)) {
    TopExp::MapShapes(splitter.Shape(), TopAbs_FACE, faces);
  }
  // A cut that failed and a result without faces both leave the map empty, so one refusal serves
  // both.
  if (faces.IsEmpty()) {
    error.set(kTrimNotSplit);
    return {};
  }
  std::size_t piece_count = 0;
  const std::vector<std::size_t> numbers = piece_numbers(splitter, sheet, tool, faces, piece_count);
  // Counts pieces and not faces: a sheet of six joined faces that the tool misses is still one
  // piece, and the refusal is marked no_effect.
  if (piece_count < 2) {
    error.kind = KernelError::Kind::no_effect;
    error.set(kTrimNotDivided);
    return {};
  }
  BRep_Builder builder;
  std::vector<TopoDS_Compound> pieces(piece_count);
  for (TopoDS_Compound& piece : pieces) builder.MakeCompound(piece);
  for (std::size_t f = 0; f < numbers.size(); ++f) {
    // Position f in the numbers is index f + 1 in the map, so numbers[0] belongs to faces(1).
    builder.Add(pieces[numbers[f]], faces(static_cast<int>(f) + 1));
  }
  std::vector<bool> removed(piece_count, false);
  if (!mark_removed_pieces(pieces, remove_points, removed, error)) return {};
  // At least one flag must still be false. With three pieces and points that mark two of them the
  // trim goes on; with all three marked it is refused, as nothing would be left to return.
  if (std::find(removed.begin(), removed.end(), false) == removed.end()) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kTrimEverything);
    return {};
  }
  TopoDS_Compound kept;
  builder.MakeCompound(kept);
  // Walks the faces and not the pieces, so the kept faces stay in the order of the split result
  // whichever pieces go.
  for (std::size_t f = 0; f < numbers.size(); ++f) {
    if (!removed[numbers[f]]) builder.Add(kept, faces(static_cast<int>(f) + 1));
  }
  Solid result = wrap_shape(kept);
  // Captured against the kept faces and not the splitter's whole shape, so the history is sized to
  // what is returned.
  if (history != nullptr) capture_division_history(splitter, sheet, result.shape, *history);
  return result;
}

// The checks of the sheet, the remove points and the tool, then the trim under a guard. A null
// history is not filled.
Solid trim_sheet_impl(const Shape& sheet, const TopoDS_Shape& tool,
                      const std::vector<Vec3>& remove_points, KernelError& error,
                      CombineHistory* history) {
  // The first failing check names the refusal: the sheet's geometry, then its kind, then the
  // remove points, then the tool.
  if (occt_shape(sheet).IsNull() || sheet.face_count() == 0) {
    error.set(kTrimNoSheet);
    return {};
  }
  if (sheet.solidity() != Solidity::sheet) {
    error.set(kTrimOnSolid);
    return {};
  }
  if (remove_points.empty()) {
    error.set(kTrimNoRemovePoint);
    return {};
  }
  if (tool.IsNull()) {
    error.set(kTrimNoTool);
    return {};
  }
  return run_division(kTrimRefused, error, history,
                      [&] { return cut_and_remove(sheet, tool, remove_points, error, history); });
}

}  // namespace

Solid trim_sheet(const Shape& sheet, const Shape& tool, const std::vector<Vec3>& remove_points,
                 KernelError& error, CombineHistory& history) {
  history = CombineHistory{};
  // Tested before the sheet and the points, so an empty tool is the refusal given when several
  // arguments are wrong.
  if (!tool) {
    error.set(kTrimNoTool);
    return {};
  }
  return trim_sheet_impl(sheet, occt_shape(tool), remove_points, error, &history);
}

Solid trim_sheet_with_plane(const Shape& sheet, const Vec3& point, const Vec3& normal,
                            const std::vector<Vec3>& remove_points, KernelError& error,
                            CombineHistory& history) {
  // The plane's face is built before trim_sheet_impl runs, so a solid given with a plane that has
  // no direction is refused for the plane and not for being a solid.
  return divide_with_plane(sheet, point, normal, {kTrimNoSheet, kTrimNoDirection, kTrimRefused},
                           error, history, [&](const TopoDS_Shape& plane) {
                             return trim_sheet_impl(sheet, plane, remove_points, error, &history);
                           });
}

}  // namespace kelvo::kernel
