/*
 * Turns faces of a body into 2D sketch curves, either one face alone or several laid out on one
 * sheet. read_face_drawing resolves the face's plane and body, takes a projected outline or a kerf
 * path from the kernel, and passes every edge through a temporary sketch. lay_out_sheet checks the
 * shape of all entries first, then reads, turns, measures and slides each part in that order. Both
 * functions return false with the refusal filled in when they stop, and their results are meant to
 * be used only after true.
 */
#include "modelling/face_drawing.hpp"

#include <cmath>
#include <numbers>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/kerf.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/projection.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/geometry_adders.hpp"
#include "sketch/placement.hpp"

namespace kelvo::bus {
namespace face_drawing_detail {

// One refusal serves two situations: the argument hole set to "yes" picks the wording about a
// closed hole, and any other value picks the wording about the outline.
constexpr Refusal kerf_closes{
    ErrorCode::invalid_argument, "sketch.export_kerf_closes",
    "{hole, select, yes {A kerf of {kerf} mm closes a hole in {face}.} other {A kerf of {kerf} mm closes the outline "
    "of {face} on itself.}}",
    "{hole, select, yes {That hole is narrower than the cutter, so there is no path round it - drill it instead, make "
    "it bigger, or use a narrower cutter. Send kerf 0, or leave it out, to export the face's own outline.} other "
    "{Somewhere on that outline is a slot or a neck narrower than the cutter, so the path crosses itself - use a "
    "narrower cutter, or send kerf 0 to export the face's own outline.}}"};
constexpr Refusal outline_unreadable{
    ErrorCode::kernel_op_failed, "kernel.outline_unreadable",
    "The geometry kernel could not read the outline of {face}: {reason}",
    "Try a different face. If this keeps happening, the body may be damaged - rebuild it from its sketch."};
constexpr Refusal answered_curve{
    ErrorCode::kernel_op_failed, "sketch.geometry_kernel_answered_curve",
    "The geometry kernel answered a curve Kelvo cannot draw, reading {face}.",
    "Try a different face, and report this - a projection is exact arithmetic and should not be able to do that."};
constexpr Refusal no_faces{
    ErrorCode::invalid_argument, "sketch.given_faces_put_sheet", "{command} was given no faces to put on the sheet.",
    "Send at least one face in faces, or send faceId for a single face - query.tree at depth 3 lists this body's live "
    "face IDs."};
constexpr Refusal entry_incomplete{
    ErrorCode::invalid_argument, "sketch.every_entry_faces_needs", "Every entry in faces needs a face and a position.",
    "Each one is {example} in millimetres, and position says where that part's bottom-left corner lands on the "
    "sheet."};
constexpr Refusal unturned{ErrorCode::kernel_op_failed, "sketch.kelvo_turn_drawing",
                           "Kelvo could not turn the drawing of {id}.",
                           "Report this - rotating a projected curve is exact arithmetic and should not be able to "
                           "fail."};
constexpr Refusal no_outline{ErrorCode::invalid_argument, "sketch.face_outline_placed_sheet",
                             "Face {id} has no outline, so it cannot be placed on the sheet.",
                             "Leave it out of faces, or export a face that has a boundary - query.tree at depth 3 "
                             "lists this body's live face IDs."};
constexpr Refusal unplaced{ErrorCode::kernel_op_failed, "sketch.kelvo_place_drawing_sheet",
                           "Kelvo could not place the drawing of {id} on the sheet.",
                           "Report this - sliding a projected curve is exact arithmetic and should not be able to "
                           "fail."};

bool is_number(const json& value) { return value.is_number(); }

// Checked before any face is read, so a bad entry late in the list is reported before an unknown
// face early in it.
bool entry_complete(const json& entry) {
  // The names come from the same SheetFaceMembers object that carries the schema, so the check and
  // the later reads look for the same keys.
  const SheetFaceMembers& m = argument_fields<SheetFaceMembers>();
  if (!entry.is_object()) return false;
  const json* face = m.face.find(entry);
  const json* position = m.position.find(entry);
  if (face == nullptr || !face->is_string()) return false;
  // The size and number checks let lay_out_sheet index position[0] and position[1] and convert
  // them to double without testing again.
  if (position == nullptr || !position->is_array() || position->size() != 2) return false;
  if (!is_number((*position)[0]) || !is_number((*position)[1])) return false;
  // A missing rotation is accepted and later read as 0 degrees; one that is there must be a
  // number.
  const json* rotation = m.rotation.find(entry);
  return rotation == nullptr || rotation->is_number();
}

// Works in place and stops at the first curve that cannot be transformed, so on false the earlier
// curves have already moved. Callers drop the whole list in that case.
bool move_all(std::vector<sketch::SketchCurve>& curves, const sketch::Placement2d& placement) {
  for (sketch::SketchCurve& curve : curves) {
    if (!sketch::curve_transform(curve, placement)) return false;
  }
  return true;
}

}  // namespace face_drawing_detail

// Replaces the contents of curves instead of appending, and does so only on success; on failure
// curves is left as it was and refusal says why.
bool read_face_drawing(const doc::Document& document, std::string_view face, const FaceDrawingRequest& request,
                       std::vector<sketch::SketchCurve>& curves, Outcome& refusal) {
  using namespace face_drawing_detail;
  sketch::Support support;
  // The support comes first because its frame is the plane the kernel projects onto, and the
  // temporary sketch is built on the same support, so both use the same 2D coordinates.
  if (!resolve_face_support(document, face, request.curved_face_hint, support, refusal)) return false;
  const doc::Body* body = nullptr;
  std::uint64_t index = 0;
  if (!lookup_body_of_entity(document, face, body, index, refusal)) return false;
  const kernel::Solid& solid = body->brep_solid();
  const kernel::SubShapeRef element{.kind = kernel::sub_shape_face, .index = index};
  kernel::KernelError error;
  // Only a kerf above zero asks for an offset path. With 0 the face's own outline is projected.
  const std::vector<kernel::Curve2d> edges =
      request.kerf > 0.0 ? kernel::kerf_path(solid, element, support.frame, request.kerf, error)
                         : kernel::project_to_plane(solid, element, support.frame, error);
  const std::string face_text(face);
  // Tested before the general failure below so that a kerf too wide for the shape gets advice
  // about the cutter. When the kernel does not say whether a hole was involved, the message speaks
  // of the outline.
  if (error.kind == kernel::KernelError::Kind::kerf_closes) {
    refusal = Outcome::failure(kerf_closes,
                               {{"hole", error.kerf_hole.value_or(false) ? "yes" : "no"},
                                {"kerf", format_number(request.kerf)},
                                {"face", face_text}},
                               {face_text});
    return false;
  }
  if (error.reports_failure()) {
    refusal = Outcome::failure(outline_unreadable, {{"face", face_text}, {"reason", kernel::kernel_error_message(error)}},
                               {face_text});
    return false;
  }
  // Going through a sketch holds every curve to the rules stored curves obey, so the writers never
  // meet a record a sketch could not hold.
  sketch::Sketch scratch(0, std::string(request.command), support);
  for (const kernel::Curve2d& edge : edges) {
    // The first edge the sketch cannot hold ends the read, so a caller is never handed an outline
    // with a piece left out.
    if (!sketch::add_curve_geometry(scratch, edge, face_text)) {
      refusal = Outcome::failure(answered_curve, {{"face", face_text}}, {face_text});
      return false;
    }
  }
  curves = std::move(scratch.curves);
  return true;
}

// Nothing in layout changes until the request passes the entry checks. After that a refusal can
// leave it partly filled, for example with the curves of the parts before the one that failed.
bool lay_out_sheet(const doc::Document& document, const json* faces, const FaceDrawingRequest& request,
                   SheetLayout& layout, Outcome& refusal) {
  using namespace face_drawing_detail;
  // A missing list, a value that is not an array and an empty array all get the same refusal.
  if (!faces || !faces->is_array() || faces->empty()) {
    refusal = Outcome::failure(no_faces, {{"command", std::string(request.command)}});
    return false;
  }
  for (const json& entry : *faces) {
    if (!entry_complete(entry)) {
      refusal = Outcome::failure(entry_incomplete, {{"example", "{face: \"fc:1.5\", position: [x, y]}"}});
      return false;
    }
  }
  const SheetFaceMembers& m = argument_fields<SheetFaceMembers>();
  // Clears whatever the caller's layout held, since the code below appends to it.
  layout = {};
  // One ID is recorded per entry, so a face listed twice appears twice here. Dereferencing the
  // lookup relies on entry_complete having found a string face in every entry.
  for (const json& entry : *faces) layout.entity_ids.push_back(m.face.find(entry)->get<std::string>());
  layout.faces = faces->size();
  layout.subject = std::to_string(faces->size()) + (faces->size() == 1 ? " face on one sheet" : " faces on one sheet");
  for (const json& entry : *faces) {
    const std::string id = m.face.find(entry)->get<std::string>();
    std::vector<sketch::SketchCurve> part;
    if (!read_face_drawing(document, id, request, part, refusal)) return false;
    const json* rotation = m.rotation.find(entry);
    const double degrees = rotation ? rotation->get<double>() : 0.0;
    // Degrees become radians for the turn, so 90 gives pi / 2. Turning about the origin is enough,
    // because the slide below cancels wherever the part ends up. At 0 the turn is skipped and the
    // projected coordinates stay untouched.
    if (degrees != 0.0 &&
        !move_all(part, sketch::rotation2d_about({0.0, 0.0}, degrees * std::numbers::pi / 180.0))) {
      refusal = Outcome::failure(unturned, {{"id", id}}, {id});
      return false;
    }
    // Has to be measured after the turn: a part 100 by 20 turned by 90 degrees has a box of 20 by
    // 100, and its bottom-left corner is a different point of the part.
    const sketch::Bounds2 box = sketch::curves_bounds(part);
    // Without a valid box there is no corner to bring to the position.
    if (!box.valid) {
      refusal = Outcome::failure(no_outline, {{"id", id}}, {id});
      return false;
    }
    const json& position = *m.position.find(entry);
    const double x = position[0].get<double>(), y = position[1].get<double>();
    // Shifts by the difference between the wanted corner and the present one. With a box starting
    // at (-20, 0) and a position of (10, 5), the part moves by (30, 5).
    if (!move_all(part, sketch::translation2d(x - box.min_x, y - box.min_y))) {
      refusal = Outcome::failure(unplaced, {{"id", id}}, {id});
      return false;
    }
    // The size is that of the turned part; sliding does not alter it. Sizes follow the order of
    // the entries, while the curves of all parts run together in one list.
    layout.parts.push_back({{"size", {box.max_x - box.min_x, box.max_y - box.min_y}}});
    layout.curves.insert(layout.curves.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return true;
}

// The trailing true marks face and position as required; rotation leaves it out and stays
// optional.
SheetFaceMembers::SheetFaceMembers()
    : face{"face",
           {{"type", "string"},
            {"description",
             "Face entity ID of a FLAT face, e.g. \"fc:1.5\". The same face may appear more than once - two of one part "
             "on one sheet is the ordinary case, not a mistake."}},
           true},
      position{"position",
               {{"type", "array"},
                {"minItems", 2},
                {"maxItems", 2},
                {"items", {{"type", "number"}}},
                {"description",
                 "[x, y] in millimetres: where this part's bottom-left corner lands on the sheet. Required, because "
                 "there is no sensible default - parts with no position would all stack on the origin, which is a "
                 "drawing that opens cleanly and cuts wrong."}},
               true},
      rotation{"rotation",
               {{"type", "number"},
                {"description",
                 "Degrees counter-clockwise, applied before the part is placed, so the corner still lands exactly on "
                 "position. Omit it for none. Turning a long part is how it fits across the stock."}}} {}

}  // namespace kelvo::bus
