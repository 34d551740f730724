/*
 * Leans chosen faces of a solid about a neutral plane. The faces and angles are checked first,
 * then the plane, so that the guarded part can index the body's faces directly. The faces then go
 * one at a time into a single builder, which is built only after it has taken them all; a refusal
 * ends the work and is turned into an error naming a face. Both public entry points run the same
 * procedure and differ in whether they hand it a history to fill.
 */
#include "kernel/draft.hpp"

#include <BRepOffsetAPI_DraftAngle.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "blends/local_operation.hpp"
#include "naming/edit_history.hpp"
#include "shape/face_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kDraftWithoutBody{
    "kernel.draft_needs_solid_taper_body_no",
    "A draft needs a solid to taper and this body has no geometry"};
constexpr MessageTemplate kDraftWithoutFaces{
    "kernel.draft_needs_least_face_taper_none",
    "A draft needs at least one face to taper and none were named. Read query.tree at depth 3 and "
    "name one of the face positions it reports."};
constexpr MessageTemplate kDraftFaceTwice{
    "kernel.face_named_twice_taper_face_once",
    "Face {face} was named twice. Taper a face once, or make two drafts."};
constexpr MessageTemplate kDraftAngleNotFinite{"kernel.draft_angle_must_finite_number_degrees",
                                               "A draft angle must be a finite number of degrees"};
constexpr MessageTemplate kDraftAngleTooSteep{
    "kernel.draft_must_strictly_between_90_90",
    "A draft must be strictly between -90 and 90 degrees; at 90 the wall lies in the neutral "
    "plane and encloses nothing"};
constexpr MessageTemplate kDraftAngleZero{
    "kernel.draft_zero_degrees_leans_nothing_give",
    "A draft of zero degrees leans nothing. Give face {face} an angle, or leave it out of the "
    "request."};
constexpr MessageTemplate kNeutralPlaneUnusable{
    "kernel.draft_neutral_plane_not_usable",
    "A draft needs a neutral plane with a finite origin and a normal that is finite and not zero"};
// A face the caller named gets the plain sentence; one that was not named gets the tangency clause
// as well, to explain why it is mentioned.
constexpr MessageTemplate kFaceNotTapered{
    "kernel.face_not_tapered",
    "Face {face} cannot be tapered{named, select, yes {.} other { — the taper ran into it along "
    "tangency.}}"};
constexpr MessageTemplate kDraftTooLarge{
    "kernel.draft_angle_too_large_around_faces",
    "That draft angle is too large for the geometry around one of those faces — the leaned wall "
    "consumes something it has to meet. Use a smaller angle, or taper fewer faces at once."};
constexpr MessageTemplate kDraftRefused{"kernel.refused_draft",
                                        "The geometry kernel refused that draft{because}"};

// Stops at the first fault in the caller's order, with the index of an entry tested before its
// angle.
bool check_draft_faces(const Shape& body, const std::vector<DraftFace>& faces,
                       KernelError& error) {
  if (!body) {
    error.set(kDraftWithoutBody);
    return false;
  }
  if (faces.empty()) {
    error.set(kDraftWithoutFaces);
    return false;
  }
  const std::uint64_t face_count = body.face_count();
  std::vector<std::uint64_t> named;
  named.reserve(faces.size());
  for (const DraftFace& entry : faces) {
    if (entry.face >= face_count) {
      error.set(kFaceIndexPastBody, {{"faces", face_count}, {"index", entry.face}});
      return false;
    }
    // Compares with the entries accepted so far, so faces 2, 5, 2 fail at the third even when the
    // two angles agree.
    if (std::find(named.begin(), named.end(), entry.face) != named.end()) {
      error.set(kDraftFaceTwice, {{"face", entry.face}});
      return false;
    }
    named.push_back(entry.face);
    // Has to come before the limits: NaN compares false with 90 and with 0, so it would pass both
    // tests below.
    if (!std::isfinite(entry.angle)) {
      error.set(kDraftAngleNotFinite);
      return false;
    }
    // The limit itself is refused on both sides: 89.9 and -89.9 pass, 90 and -90 do not.
    if (std::abs(entry.angle) >= 90.0) {
      error.set(kDraftAngleTooSteep);
      return false;
    }
    if (entry.angle == 0.0) {
      error.set(kDraftAngleZero, {{"face", entry.face}});
      return false;
    }
  }
  return true;
}

// The builder refused `entry`: the face it names as the problem, when that is a face of the body,
// is the one at fault; otherwise the face being added, unless the caller already chose one.
void blame_untapered_face(const BRepOffsetAPI_DraftAngle& taper, const Shape::Impl& body,
                          const std::vector<DraftFace>& faces, const DraftFace& entry,
                          KernelError& error) {
  error.kind = KernelError::Kind::face_not_tapered;
  const TopoDS_Shape& problem = taper.ProblematicShape();
  // IsSame ignores orientation, so the face is found even if the builder hands it back reversed.
  const auto at_fault = std::find_if(body.faces.begin(), body.faces.end(),
                                     [&](const TopoDS_Face& face) { return face.IsSame(problem); });
  // Suppose faces 2 and 5 were named and the builder points at face 7 of the body: index 7 is
  // recorded as not named. A null shape, an edge or vertex, or a face that is not in the body
  // falls through to the entry being added.
  if (!problem.IsNull() && problem.ShapeType() == TopAbs_FACE && at_fault != body.faces.end()) {
    const auto index = static_cast<std::uint64_t>(at_fault - body.faces.begin());
    const bool named = std::any_of(faces.begin(), faces.end(),
                                   [&](const DraftFace& face) { return face.face == index; });
    error.face = KernelError::FaceAtFault{index, named};
  } else if (!error.face) {
    error.face = KernelError::FaceAtFault{entry.face, true};
  }
  // The optional holds a value here on each path: the branches above either set it or were skipped
  // because it was already set.
  const std::string named_word = error.face->named ? "yes" : "no";
  error.set(kFaceNotTapered, {{"face", error.face->index}, {"named", named_word}});
}

}  // namespace

// `history` may be null, and is written only after a successful build. An empty solid is returned
// on failure.
Solid draft(const Solid& body, const std::vector<DraftFace>& faces, const PlaneFrame& neutral_plane,
            KernelError& error, DraftHistory* history) {
  if (!check_draft_faces(body.shape, faces, error)) return {};
  gp_Dir pull;
  // The normal serves twice, as the direction of pull and as the normal of the neutral plane, so
  // it must give a unit direction before either is made.
  if (!all_finite(neutral_plane.origin) || !unit_direction(neutral_plane.normal, pull)) {
    error.set(kNeutralPlaneUnusable);
    return {};
  }
  return run_guarded(
      [&] {
        const Shape::Impl& operand = *body.shape.impl();
        const gp_Pln plane(to_pnt(neutral_plane.origin), pull);
        BRepOffsetAPI_DraftAngle taper(operand.shape);
        for (const DraftFace& entry : faces) {
          // The builder takes radians, and the sign is turned round: an entry of 5 degrees is
          // passed as about -0.0873.
          const double radians = -entry.angle * std::numbers::pi / 180.0;
          taper.Add(operand.faces[entry.face], pull, radians, plane, Standard_True);
          // Asked after each Add, because the builder cannot take further faces once one has
          // failed, and because `entry` is still the face that met the refusal.
          if (!taper.AddDone()) {
            blame_untapered_face(taper, operand, faces, entry, error);
            return Solid{};
          }
        }
        Solid result = build_local_operation(taper, "the draft", kDraftTooLarge, error);
        // The history is read out of the builder, so it has to be captured while `taper` is still
        // alive.
        if (!result.empty() && history != nullptr) {
          capture_draft_history(taper, body.shape, result.shape, *history);
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kDraftRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid draft_without_history(const Solid& body, const std::vector<DraftFace>& faces,
                            const PlaneFrame& neutral_plane, KernelError& error) {
  return draft(body, faces, neutral_plane, error, nullptr);
}

Solid draft_with_history(const Solid& body, const std::vector<DraftFace>& faces,
                         const PlaneFrame& neutral_plane, KernelError& error,
                         DraftHistory& history) {
  // Cleared before the attempt, so a failed draft leaves an empty history and not that of an
  // earlier call.
  history = DraftHistory{};
  return draft(body, faces, neutral_plane, error, &history);
}

}  // namespace kelvo::kernel
