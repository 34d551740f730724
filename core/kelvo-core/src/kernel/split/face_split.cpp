/*
 * Divides chosen faces of a solid body along the curves where a tool shape crosses them. Both
 * entry points, one taking a tool shape and one a plane, end in split_faces_impl, which checks the
 * operands and indices before imprint_on_faces does the work under a guard. The imprint has two
 * stages: a section finds the crossing edges together with the face each lies on, and a splitter
 * then cuts those edges into the body. The history is filled only from a result that passed both
 * outcome checks.
 */
#include "kernel/split.hpp"

#include <BRepAlgoAPI_Section.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "shape/face_indices.hpp"
#include "split/split_support.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFaceSplitNoTool{
    "kernel.face_split_needs_cutting_tool_no",
    "A face split needs a cutting tool and this one has no geometry"};
constexpr MessageTemplate kFaceSplitNoBody{
    "kernel.face_split_needs_solid_body_imprint",
    "A face split needs a solid body to imprint and this operand has no geometry"};
constexpr MessageTemplate kFaceSplitNoDirection{
    "kernel.face_split_plane_needs_direction_normal",
    "A face split's plane needs a direction and this normal has no length"};
constexpr MessageTemplate kFaceSplitOnSheet{
    "kernel.face_split_imprints_solid_bodies_operand",
    "A face split imprints SOLID bodies — this operand is a sheet, and feature.project_curve "
    "imprints a sheet while feature.trim divides one"};
constexpr MessageTemplate kFaceSplitNotImprinted{
    "kernel.not_imprint_tool_onto_faces",
    "The geometry kernel could not imprint that tool onto those faces"};
constexpr MessageTemplate kFaceSplitCrossesNone{
    "kernel.tool_crosses_none_faces_nothing_imprinted",
    "The tool crosses none of those faces — nothing would be imprinted"};
constexpr MessageTemplate kFaceSplitRefused{"kernel.refused_face_split",
                                            "The geometry kernel refused that face split{because}"};

// Every visit counts: an edge between two faces counts twice.
std::size_t edge_visits(const TopoDS_Shape& shape) {
  std::size_t visits = 0;
  for (TopExp_Explorer explorer(shape, TopAbs_EDGE); explorer.More(); explorer.Next()) ++visits;
  return visits;
}

Solid imprint_on_faces(const Shape& body, const std::vector<std::uint64_t>& faces,
                       const TopoDS_Shape& tool, KernelError& error, CombineHistory* history) {
  const TopoDS_Shape& shape = occt_shape(body);
  // The splitter works on the whole body, so faces that were not named are carried into the result
  // as well.
  BRepFeat_SplitShape splitter(shape);
  BRep_Builder builder;
  TopoDS_Compound named;
  builder.MakeCompound(named);
  // The compound limits the section to the named faces. They are the body's own faces, not copies,
  // which lets the splitter recognise them when the section hands them back. Indexing is direct,
  // so the indices must have been checked before this call.
  for (const std::uint64_t index : faces) builder.Add(named, body.impl()->faces[index]);
  // The last argument holds back the computation, so that the option below is in force when Build
  // runs.
  BRepAlgoAPI_Section section(named, tool, Standard_False);
  // The named faces are the live body's: an edge or vertex whose tolerance the section must raise
  // is copied, not changed in place.
  section.SetNonDestructive(Standard_True);
  run_bounded("the section", [&](const Message_ProgressRange& range) { section.Build(range); });
  // A section that did not finish adds no edges, and the checks after the split settle the
  // outcome.
  if (section.IsDone()) {
    for (TopExp_Explorer explorer(section.Shape(), TopAbs_EDGE); explorer.More(); explorer.Next()) {
      TopoDS_Shape face;
      // The named faces are the section's first argument, so ancestor 1 is the body face the edge
      // lies on. An edge without such a face has nothing to divide and is left out.
      if (section.HasAncestorFaceOn1(explorer.Current(), face) && face.ShapeType() == TopAbs_FACE) {
        splitter.Add(TopoDS::Edge(explorer.Current()), TopoDS::Face(face));
      }
    }
  }
  run_bounded("the face split", [&](const Message_ProgressRange& range) { splitter.Build(range); });
  if (!splitter.IsDone() || splitter.Shape().IsNull()) {
    error.set(kFaceSplitNotImprinted);
    return {};
  }
  // The splitter can finish without having cut anything. Dividing a face adds edge visits, so a
  // count that has not grown means the tool missed, and this is reported as no effect instead of
  // returning an unchanged body.
  if (edge_visits(splitter.Shape()) <= edge_visits(shape)) {
    error.kind = KernelError::Kind::no_effect;
    error.set(kFaceSplitCrossesNone);
    return {};
  }
  Solid result = wrap_shape(splitter.Shape());
  if (history != nullptr) {
    // The order matters: the splitter's own record goes in first, the new edges are then named
    // from the divided faces, the vertices from the divided edges, and the clean-up comes after
    // all entries exist.
    size_history_to(*history, result.shape);
    capture_operand_history(splitter, body, result.shape, *history);
    // The face splitter reports what each face and edge became, but nothing as made: the cut
    // edges are named after the faces they divide, their ends after the edges they divide.
    name_new_edges_by_cut_faces(result.shape, *history);
    name_new_vertices_by_cut_edges(result.shape, *history);
    normalize_combine_history(*history);
  }
  return result;
}

// The checks of the body, the tool and the face indices, then the imprint under a guard. A null
// history is not filled.
Solid split_faces_impl(const Shape& body, const std::vector<std::uint64_t>& faces,
                       const TopoDS_Shape& tool, KernelError& error, CombineHistory* history) {
  if (!solid_and_tool_ok(body, tool, kFaceSplitNoBody, kFaceSplitOnSheet, kFaceSplitNoTool,
                         error)) {
    return {};
  }
  // imprint_on_faces indexes the face list without a check of its own, so bad indices must stop
  // here.
  if (!check_face_indices(body, faces, error)) return {};
  return run_division(kFaceSplitRefused, error, history,
                      [&] { return imprint_on_faces(body, faces, tool, error, history); });
}

}  // namespace

Solid split_faces_with_tool(const Shape& body, const std::vector<std::uint64_t>& faces,
                            const Shape& tool, KernelError& error, CombineHistory& history) {
  // Cleared before any check, so an early return leaves no entries from a previous call.
  history = CombineHistory{};
  // An empty handle is turned away before occt_shape is asked for its geometry.
  if (!tool) {
    error.set(kFaceSplitNoTool);
    return {};
  }
  return split_faces_impl(body, faces, occt_shape(tool), error, &history);
}

Solid split_faces_with_plane(const Shape& body, const std::vector<std::uint64_t>& faces,
                             const Vec3& point, const Vec3& normal, KernelError& error,
                             CombineHistory& history) {
  // divide_with_plane takes the point and normal and hands back the plane as a shape, which then
  // goes down the same path as any other tool. The messages passed in are this operation's own for
  // a missing body, a normal without length and a kernel refusal.
  return divide_with_plane(body, point, normal,
                           {kFaceSplitNoBody, kFaceSplitNoDirection, kFaceSplitRefused}, error,
                           history, [&](const TopoDS_Shape& plane) {
                             return split_faces_impl(body, faces, plane, error, &history);
                           });
}

}  // namespace kelvo::kernel
