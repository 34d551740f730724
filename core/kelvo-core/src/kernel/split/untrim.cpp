/*
 * Removes interior loops from chosen faces of a sheet, which fills the holes that no other face
 * meets. Each chosen face is rebuilt without its free loops and noted in one reshaper, which is
 * applied once to the whole sheet at the end, so a refusal partway returns no half-changed sheet.
 * The history then matches kept elements by identity and links each rebuilt face to the position
 * it had in the sheet.
 */
#include "kernel/split.hpp"

#include <BRepTools.hxx>
#include <BRepTools_ReShape.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>

#include <utility>

#include "split/split_support.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kUntrimNoSheet{
    "kernel.untrim_needs_sheet_body_operand_no",
    "An untrim needs a sheet body and this operand has no geometry"};
constexpr MessageTemplate kUntrimNoFaces{
    "kernel.untrim_needs_least_face_remove_interior",
    "An untrim needs at least one face to remove interior loops from"};
constexpr MessageTemplate kUntrimFaceMissing{
    "kernel.untrim_asked_face_sheet_not_hold",
    "An untrim was asked for a face this sheet does not hold"};
constexpr MessageTemplate kUntrimNoOuterWire{
    "kernel.not_find_face_outer_boundary",
    "The geometry kernel could not find that face's outer boundary"};
constexpr MessageTemplate kUntrimRefused{"kernel.refused_untrim",
                                         "The geometry kernel refused that untrim{because}"};

// The face on its own surface, location and orientation, bounded by its outer wire and the inner
// loops another face of the sheet meets. Null with `error` set when it has no outer wire.
TopoDS_Face face_without_free_loops(const TopoDS_Face& face,
                                    const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                                    KernelError& error) {
  const TopoDS_Wire outer = BRepTools::OuterWire(face);
  if (outer.IsNull()) {
    error.set(kUntrimNoOuterWire);
    return {};
  }
  // The copy starts without wires, so the original face is left as it was and only the loops added
  // below bound the new one.
  TopoDS_Face rebuilt = TopoDS::Face(face.EmptyCopied());
  const TopoDS_Builder builder;
  builder.Add(rebuilt, outer);
  for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
    const TopoDS_Wire wire = TopoDS::Wire(wires.Current());
    // The outer wire is already in and must not be added twice. A square hole whose four edges
    // border this face alone is dropped; if another face meets even one of the four, the whole
    // loop stays.
    if (wire.IsSame(outer) || loop_is_free(wire, edge_faces)) continue;
    builder.Add(rebuilt, wire);
  }
  return rebuilt;
}

// Kept elements by sameness; a rebuilt face names the face it replaced.
void capture_untrim_history(const Shape& sheet, const Shape& result,
                            const std::vector<std::pair<std::uint64_t, TopoDS_Face>>& replaced,
                            CombineHistory& history) {
  size_history_to(history, result);
  record_identical_sub_shapes(faces_of(sheet), faces_of(result), history.faces);
  record_identical_sub_shapes(edges_of(sheet), edges_of(result), history.edges);
  record_identical_sub_shapes(vertices_of(sheet), vertices_of(result), history.vertices);
  // A rebuilt face is a new shape, so the match by identity above cannot link it to its source. It
  // is looked up in the result instead, and one that is not found there gets no entry.
  const ShapePositionIndex result_faces(faces_of(result));
  for (const auto& [position, face] : replaced) {
    const std::size_t at = result_faces.position_of(face);
    if (at != result_faces.none()) history.faces[at].first.push_back(position);
  }
  normalize_combine_history(history);
}

Solid rebuild_faces(const Shape& sheet, const std::vector<std::uint64_t>& faces, KernelError& error,
                    CombineHistory* history) {
  const TopoDS_Shape& shape = occt_shape(sheet);
  // Built once from the sheet as given, so whether a loop is free does not depend on which other
  // faces are in the list or on their order.
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape();
  std::vector<std::pair<std::uint64_t, TopoDS_Face>> replaced;
  for (const std::uint64_t position : faces) {
    // Positions count from 0, so a sheet of 6 faces takes 0 to 5. This has to come before the face
    // is read from the list below.
    if (position >= sheet.face_count()) {
      error.set(kUntrimFaceMissing);
      return {};
    }
    const TopoDS_Face& face = sheet.impl()->faces[position];
    TopoDS_Face rebuilt = face_without_free_loops(face, edge_faces, error);
    if (rebuilt.IsNull()) return {};
    reshape->Replace(face, rebuilt);
    replaced.emplace_back(position, std::move(rebuilt));
  }
  // Replace only noted the pairs; Apply is what builds the new sheet, with whatever held the old
  // faces now holding the rebuilt ones.
  Solid result = wrap_shape(reshape->Apply(shape, TopAbs_SHAPE));
  if (history != nullptr) capture_untrim_history(sheet, result.shape, replaced, *history);
  return result;
}

// The checks of the sheet and the face list, then the rebuild under a guard. A null history is
// not filled.
Solid untrim_impl(const Shape& sheet, const std::vector<std::uint64_t>& faces, KernelError& error,
                  CombineHistory* history) {
  if (occt_shape(sheet).IsNull() || sheet.face_count() == 0) {
    error.set(kUntrimNoSheet);
    return {};
  }
  if (faces.empty()) {
    error.set(kUntrimNoFaces);
    return {};
  }
  return run_division(kUntrimRefused, error, history,
                      [&] { return rebuild_faces(sheet, faces, error, history); });
}

}  // namespace

Solid untrim(const Shape& sheet, const std::vector<std::uint64_t>& faces, KernelError& error,
             CombineHistory& history) {
  // Emptied before the checks, so a refused call does not leave the lineage of an earlier one
  // behind.
  history = CombineHistory{};
  return untrim_impl(sheet, faces, error, &history);
}

}  // namespace kelvo::kernel
