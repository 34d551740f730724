/*
 * Removes named faces from a solid and lets their neighbours extend to close the gap. Sheets,
 * empty bodies and bad indices are turned away before the library runs. The outcome is then tested
 * for a stop, for failure or a named face left behind, and for remaining volume, and only a result
 * that passes them is wrapped and given a history.
 */
#include "kernel/face_removal.hpp"

#include <BRepAlgoAPI_Defeaturing.hxx>

#include "naming/lineage_capture.hpp"
#include "shape/face_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kRemovalWithoutBody{
    "kernel.face_removal_needs_solid_body_edit",
    "A face removal needs a solid body to edit and this operand has no geometry"};
constexpr MessageTemplate kRemovalOnSheet{
    "kernel.face_removal_edits_solid_bodies_operand",
    "A face removal edits SOLID bodies — this operand is a sheet, and feature.trim is how a "
    "sheet's faces are cut away"};
constexpr MessageTemplate kCannotStretch{
    "kernel.neighbouring_faces_cannot_stretch_far_enough_2",
    "The neighbouring faces cannot stretch far enough to close the opening that removal would "
    "leave"};
constexpr MessageTemplate kNothingLeft{
    "kernel.removal_consumes_whole_body_nothing_left",
    "That removal consumes the whole body — nothing would be left. Remove fewer faces, or "
    "feature.combine with \"cut\" to remove material deliberately"};
constexpr MessageTemplate kCannotStretchBecause{
    "kernel.neighbouring_faces_cannot_stretch_far_enough_4",
    "The neighbouring faces cannot stretch far enough to close the opening that removal would "
    "leave{because}"};

// The library can finish and still leave in place a face it could not remove, so success alone
// proves little. If faces 3 and 8 were named and 8 is still in the result, this is true and the
// whole removal is refused, even though 3 is gone.
bool removal_left_named_face(const Shape::Impl& body, const std::vector<std::uint64_t>& faces,
                             const TopoDS_Shape& result) {
  for (const std::uint64_t index : faces) {
    for (TopExp_Explorer it(result, TopAbs_FACE); it.More(); it.Next()) {
      if (it.Current().IsSame(body.faces[index])) return true;
    }
  }
  return false;
}

}  // namespace

Solid remove_faces(const Solid& body, const std::vector<std::uint64_t>& faces, KernelError& error,
                   CombineHistory* history) {
  if (!body.shape || body.shape.face_count() == 0) {
    error.set(kRemovalWithoutBody);
    return {};
  }
  if (body.shape.is_sheet()) {
    error.set(kRemovalOnSheet);
    return {};
  }
  if (!check_face_indices(body.shape, faces, error)) return {};
  return run_guarded(
      [&] {
        const Shape::Impl& operand = *body.shape.impl();
        BRepAlgoAPI_Defeaturing removal;
        removal.SetShape(operand.shape);
        for (const std::uint64_t index : faces) removal.AddFaceToRemove(operand.faces[index]);
        // Has to be set before Build, since capture_operand_history reads from this builder
        // afterwards.
        removal.SetToFillHistory(Standard_True);
        BoundedOperation bound("the face removal");
        removal.Build(bound.range());
        // Asked first, so that a run cut short is not reported as neighbours that cannot stretch.
        if (bound.fail_if_stopped(error)) return Solid{};
        // The order matters: Shape() is read only once IsDone holds, and the search for named
        // faces only once the shape is not null.
        if (removal.HasErrors() || !removal.IsDone() || removal.Shape().IsNull() ||
            removal_left_named_face(operand, faces, removal.Shape())) {
          error.kind = KernelError::Kind::faces_cannot_stretch;
          error.set(kCannotStretch);
          return Solid{};
        }
        // A shape can come back that encloses nothing, which the tests above would let through.
        if (!has_positive_volume(removal.Shape())) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kNothingLeft);
          return Solid{};
        }
        Solid result = wrap_shape(removal.Shape());
        if (history != nullptr) {
          // Sized to the result before the capture fills it, and normalized last, when the entries
          // are there.
          size_history_to(*history, result.shape);
          capture_operand_history(removal, body.shape, result.shape, *history);
          normalize_combine_history(*history);
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        // A thrown failure gets the same kind as a refusal reported by the builder, so callers can
        // treat both alike; the sentence adds the library's reason.
        error.kind = KernelError::Kind::faces_cannot_stretch;
        error.set(kCannotStretchBecause, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid remove_faces_with_history(const Solid& body, const std::vector<std::uint64_t>& faces,
                                KernelError& error, CombineHistory& history) {
  // Starts empty, so nothing from an earlier call remains if the removal fails.
  history = CombineHistory{};
  return remove_faces(body, faces, error, &history);
}

}  // namespace kelvo::kernel
