#include "kernel/press_pull.hpp"

#include <BOPAlgo_MakerVolume.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_History.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "naming/lineage_capture.hpp"
#include "offset/offset_skin.hpp"
#include "shape/face_indices.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kPressPullNeedsSolid{
    "kernel.press_pull_needs_solid_body_edit",
    "A press-pull needs a solid body to edit and this operand has no geometry"};
constexpr MessageTemplate kPressPullSheet{
    "kernel.press_pull_edits_solid_bodies_operand",
    "A press-pull edits SOLID bodies \u2014 this operand is a sheet, and the surface toolset "
    "(feature.offset, feature.trim, feature.extend) is how a sheet's faces move"};
constexpr MessageTemplate kPressPullNotFinite{"kernel.press_pull_distance_must_be_finite",
                                     "A press-pull distance must be a finite number of millimetres"};
constexpr MessageTemplate kPressPullCannotStretch{
    "kernel.neighbouring_faces_cannot_stretch_far_enough",
    "The neighbouring faces cannot stretch far enough to close the body at that distance"};
constexpr MessageTemplate kPressPullNothingLeft{
    "kernel.press_consumes_whole_body_nothing_left",
    "That press consumes the whole body \u2014 nothing would be left. Use a smaller distance, or "
    "feature.combine with \"cut\" to remove the body's material deliberately"};
constexpr MessageTemplate kPressPullCannotStretchBecause{
    "kernel.neighbouring_faces_cannot_stretch_far_enough_3",
    "The neighbouring faces cannot stretch far enough to close the body at that "
    "distance{because}"};

bool is_one_valid_solid(const TopoDS_Shape& shape) {
  return count_solids(shape) == 1 && has_positive_volume(shape) &&
         BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid();
}

// A press deep enough to pass another face of the body (the floor of a slot, say) leaves the
// offset's faces crossing one another: no longer one solid, and a naive volume test reads the
// material that is left as nothing. The faces' arrangement is cut into the cells it bounds and the
// cells are clipped to the body (a press only ever removes material), which leaves the pieces the
// press parts the body into, each face traced back through the offset to the body. A null shape
// when no cell holds material.
TopoDS_Shape parted_press(BRepOffset_MakeOffset& offset, const TopoDS_Shape& body, BRepTools_History& trace) {
  TopTools_ListOfShape offset_arguments;
  offset_arguments.Append(body);
  trace = BRepTools_History(offset_arguments, offset);
  BOPAlgo_MakerVolume cells;
  TopTools_ListOfShape faces;
  for (TopExp_Explorer it(offset.Shape(), TopAbs_FACE); it.More(); it.Next()) faces.Append(it.Current());
  cells.SetArguments(faces);
  run_bounded("the volume maker", [&](const Message_ProgressRange& range) { cells.Perform(range); });
  if (cells.HasErrors() || cells.Shape().IsNull()) return {};
  trace.Merge(cells.History());
  BRepAlgoAPI_Common clip;
  if (!run_common(clip, cells.Shape(), body)) return {};
  trace.Merge(clip.History());
  return has_positive_volume(clip.Shape()) ? clip.Shape() : TopoDS_Shape();
}

Solid refuse_press_pull_stretch(KernelError& error) {
  error.kind = KernelError::Kind::faces_cannot_stretch;
  error.set(kPressPullCannotStretch);
  return {};
}

Solid refuse_nothing_left(KernelError& error) {
  error.kind = KernelError::Kind::result_invalid;
  error.set(kPressPullNothingLeft);
  return {};
}

// A press of flat faces deeper than the body behind them leaves the offset nothing it can close, so
// it fails as if the neighbours could not stretch: the body is swept whole when nothing of it lies
// outside the prisms the pressed faces sweep back through.
bool press_sweeps_whole_body(const Shape::Impl& body, const std::vector<std::uint64_t>& faces, double depth) {
  try {
    TopTools_ListOfShape swept;
    for (const std::uint64_t index : faces) {
      const TopoDS_Face& face = TopoDS::Face(body.faces[index]);
      const BRepAdaptor_Surface surface(face);
      if (surface.GetType() != GeomAbs_Plane) return false;
      gp_Dir outward = surface.Plane().Axis().Direction();
      if (face.Orientation() == TopAbs_REVERSED) outward.Reverse();
      // Copied: a prism made on the face itself writes its side faces' curves onto the body's edges.
      BRepPrimAPI_MakePrism prism(face, gp_Vec(outward) * -depth, Standard_True);
      if (!prism.IsDone()) return false;
      swept.Append(prism.Shape());
    }
    TopTools_ListOfShape arguments;
    arguments.Append(body.shape);
    BRepAlgoAPI_Cut rest;
    rest.SetArguments(arguments);
    rest.SetTools(swept);
    rest.SetNonDestructive(Standard_True);
    run_bounded("the boolean", [&](const Message_ProgressRange& range) { rest.Build(range); });
    return rest.IsDone() && !rest.HasErrors() && !has_positive_volume(rest.Shape());
  } catch (const Standard_Failure&) {
    return false;
  }
}

}  // namespace

Solid press_pull(const Solid& body, const std::vector<std::uint64_t>& faces, double distance,
                 KernelError& error, CombineHistory& history) {
  history = CombineHistory{};
  const Solidity solidity = body.shape.solidity();
  if (solidity == Solidity::no_faces) {
    error.set(kPressPullNeedsSolid);
    return {};
  }
  if (solidity == Solidity::sheet) {
    error.set(kPressPullSheet);
    return {};
  }
  if (!check_face_indices(body.shape, faces, error)) return {};
  // The offset builder takes any double; a distance that is not a number must not reach it.
  if (!std::isfinite(distance)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kPressPullNotFinite);
    return {};
  }
  const Shape::Impl& operand = *body.shape.impl();
  const auto cannot_stretch = [&] {
    if (distance < 0.0 && press_sweeps_whole_body(operand, faces, -distance)) return refuse_nothing_left(error);
    return refuse_press_pull_stretch(error);
  };
  const LibraryTurn turn("the press or pull", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        // The body's shape is shared with the states its document keeps, and nothing here may
        // write onto it, refused or not: the cells of a parted press are cut, by a builder that
        // widens tolerances in place, from the offset's faces, among them the body's own faces the
        // press leaves where they were, and the offset builder promises no better. Both work on a
        // copy.
        const Shape own_copy = thick_solid_operand(body.shape);
        const Shape::Impl& own = *own_copy.impl();
        BRepOffset_MakeOffset offset;
        offset.Initialize(own.shape, 0.0, kOffsetTolerance, BRepOffset_Skin, Standard_True,
                          Standard_False, GeomAbs_Intersection, Standard_False, Standard_False);
        for (const std::uint64_t index : faces) offset.SetOffsetOnFace(own.faces[index], distance);
        offset.MakeOffsetShape();
        if (!offset.IsDone() || offset.Shape().IsNull()) return cannot_stretch();
        TopoDS_Shape moved = close_offset_shell(offset.Shape());
        BRepTools_History parting;
        const bool parted = distance < 0.0 && !is_one_valid_solid(moved);
        if (parted) moved = parted_press(offset, own.shape, parting);
        if (!has_positive_volume(moved)) return refuse_nothing_left(error);
        const double before = volume_of(operand.shape);
        const double after = volume_of(moved);
        if ((distance > 0.0 && before >= after) || (distance < 0.0 && before <= after)) return cannot_stretch();
        Solid result = wrap_shape(moved);
        size_history_to(history, result.shape);
        if (parted) {
          capture_operand_history(parting, own_copy, result.shape, history);
        } else {
          capture_operand_history(offset, own_copy, result.shape, history);
        }
        normalize_combine_history(history);
        return result;
      },
      [&](const Standard_Failure& failure) {
        if (distance < 0.0 && press_sweeps_whole_body(operand, faces, -distance)) return refuse_nothing_left(error);
        error.kind = KernelError::Kind::faces_cannot_stretch;
        error.set(kPressPullCannotStretchBecause, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
