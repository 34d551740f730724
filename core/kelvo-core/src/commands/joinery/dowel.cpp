/*
 * Turns the outcome of planning and cutting dowel sockets into what the caller reads: refusals
 * with their numbers filled in, or the members describing a finished joint. A caller first asks
 * refuse_layout whether the layout can be used, then has socket_centres lift the flat layout into
 * space, and uses those points for cutting, for naming a failing socket and for the reply. The
 * functions keep no state between calls apart from one constant table of wording. Nothing here
 * changes the document, so a refusal can be returned at any stage before the caller records its
 * edit.
 */
#include "dowel.hpp"

#include <string>

#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace dowel_detail {

constexpr Refusal named_twice{ErrorCode::invalid_argument, "dowel_join.body_named_twice",
                              "{id} is named twice in `bodyIds`.",
                              "Name the two pieces the dowels join - two different bodies, as feature.split leaves them."};
// The select picks its wording from the representation argument; a value other than mesh, subdiv
// or field falls to "non-exact".
constexpr MessageTemplate not_exact{
    "not_exact.dowel",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. Dowel sockets are drilled into material."};
constexpr MessageTemplate wire_body{"wire_body.dowel",
                                    "{id} is a wire body - curves with no faces and no enclosed material. Dowel "
                                    "sockets are drilled into material."};
constexpr MessageTemplate sheet_body{"dowel_join.sheet_body",
                                     "{id} is a sheet body - it has no material to drill a socket into."};
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "dowel.document_refused_record_those", "The document refused to record those dowels.",
    "Call query.tree and try again - a body this feature was about is no longer in the document."};

constexpr Refusal no_shared_face{
    ErrorCode::invalid_argument, "dowel_join.no_shared_face",
    "{first} and {second} share no flat face, so there is nowhere to put a dowel between them.",
    "Dowels join two pieces that meet face to face on a plane, the way feature.split leaves them - query.build_fit "
    "plans such cuts. Move the pieces back together if one has been moved away."};
constexpr Refusal faces_do_not_overlap{
    ErrorCode::invalid_argument, "dowel_join.faces_do_not_overlap",
    "The faces {first} and {second} have on their shared plane do not overlap, so no socket could open into both.",
    "Move the pieces back into line - dowels join two pieces that meet face to face."};
constexpr Refusal face_too_narrow{
    ErrorCode::invalid_argument, "dowel_join.face_too_narrow",
    "The face {first} and {second} share has room for a socket centre at most {room} mm from its edge, and a "
    "{diameter} mm dowel with {clearance} mm clearance needs {needs} mm (the socket's radius plus {wall} mm of wall).",
    "Pass a smaller diameter, or less clearance - a thin wall needs a thin dowel."};
// fit is used twice, in the sentence and in the hint, so the caller can resend the hint's count as
// it stands.
constexpr Refusal too_few_fit{
    ErrorCode::invalid_argument, "dowel_join.too_few_fit",
    "Only {fit, plural, one {# dowel fits} other {# dowels fit}} on the face {first} and {second} share with a "
    "{diameter} mm dowel with {clearance} mm clearance kept {spacing} mm apart, and count asks for {count}.",
    "Pass count: {fit}, or a smaller diameter."};
constexpr Refusal socket_runs_out{
    ErrorCode::invalid_argument, "dowel_join.socket_runs_out",
    "The socket at ({x}, {y}, {z}) would run out of {name} ({id}): the piece is thinner than {depth} mm there, or "
    "hollow.",
    "Pass a smaller depth, or fewer dowels so they sit where the piece is thicker."};
constexpr Refusal sockets_part_piece{
    ErrorCode::invalid_argument, "dowel_join.sockets_part_piece", "The sockets would cut {name} ({id}) into {count} pieces.",
    "Pass a smaller diameter or depth - a dowel socket that parts a piece is a mistake in the numbers."};

}  // namespace dowel_detail

const JointWords& dowel_words() {
  using namespace dowel_detail;
  // The entries are matched by position. The three in the middle share one type, so swapping two
  // of them would still compile and give a body the wrong explanation. Being static, the table
  // outlives the reference handed out.
  static const JointWords words{named_twice, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

// For pieces with no common plane at all; a plane whose two faces miss each other is refused by
// refuse_layout instead. The reason member lets a program tell the two apart without reading the
// sentence.
Outcome refuse_no_shared_face(const JointPieces& pieces) {
  using namespace dowel_detail;
  return invalid_argument_with_details(no_shared_face, joint_pieces_args(pieces), joint_piece_ids(pieces),
      {{"reason", "noSharedFace"}});
}

// An empty result means the sockets are placed and the caller may go on. Call it before using
// layout.centres, since the other statuses stand for a layout that cannot be drilled.
std::optional<Outcome> refuse_layout(const feature::DowelLayout& layout, const feature::DowelParameters& parameters,
                                     const JointPieces& pieces) {
  using namespace dowel_detail;
  // Starts with the arguments that name the pieces; each branch then adds what its own sentence
  // needs and moves the object away as it returns.
  json args = joint_pieces_args(pieces);
  switch (layout.status) {
    case feature::LayoutStatus::placed: return std::nullopt;
    case feature::LayoutStatus::no_overlap:
      return invalid_argument_with_details(faces_do_not_overlap, std::move(args), joint_piece_ids(pieces),
                                           {{"reason", "noOverlap"}});
    case feature::LayoutStatus::too_narrow:
      args["room"] = format_number(layout.best_room);
      args["diameter"] = format_number(parameters.diameter);
      args["clearance"] = format_number(parameters.clearance);
      args["needs"] = format_number(parameters.margin);
      args["wall"] = format_number(parameters.wall);
      // The sentence gets lengths as formatted text, while the details carry room and needed as
      // plain numbers, so a program can compute a smaller diameter without parsing words.
      return invalid_argument_with_details(
          face_too_narrow, std::move(args), joint_piece_ids(pieces),
          {{"reason", "tooNarrow"}, {"room", layout.best_room}, {"needed", parameters.margin}});
    // Leaves the switch for the refusal below. A new status added without its own case would also
    // land there and be reported as too few dowels.
    case feature::LayoutStatus::too_few: break;
  }
  args["fit"] = layout.fit;
  args["diameter"] = format_number(parameters.diameter);
  args["clearance"] = format_number(parameters.clearance);
  args["spacing"] = format_number(parameters.spacing);
  args["count"] = parameters.count;
  return invalid_argument_with_details(too_few_fit, std::move(args), joint_piece_ids(pieces),
                                       {{"reason", "tooFew"}, {"fit", layout.fit}});
}

// The mesh road calls this when a socket's measured volume falls below 99.5 percent of a full one.
// The centre appears both in the sentence and as the "at" detail, so the caller can locate the one
// socket that failed.
Outcome refuse_socket_runs_out(const Vec3& centre, const doc::Body& body, double depth) {
  using namespace dowel_detail;
  return invalid_argument_with_details(socket_runs_out,
                                       {{"x", format_number(centre.x)},
                                        {"y", format_number(centre.y)},
                                        {"z", format_number(centre.z)},
                                        {"name", body.name},
                                        {"id", body.id},
                                        {"depth", format_number(depth)}},
                                       {body.id}, {{"reason", "runsOut"}, {"at", point3_to_json_unsigned_zero(centre)}});
}

// count is the number of separate pieces the body would become, not the number of sockets; the
// mesh road calls this from 2 upwards.
Outcome refuse_sockets_part_piece(const doc::Body& body, std::uint64_t count) {
  using namespace dowel_detail;
  return invalid_argument_with_details(sockets_part_piece, {{"name", body.name}, {"id", body.id}, {"count", count}},
                                       {body.id});
}

// Entry k of the result belongs to entry k of the layout. The mesh road relies on this when it
// adds up the volume drilled at each socket by index, so the order must be kept.
std::vector<Vec3> socket_centres(const feature::DowelLayout& layout, const Vec3& origin, const feature::JointAxes& axes) {
  std::vector<Vec3> centres;
  centres.reserve(layout.centres.size());
  for (const Vec2& c : layout.centres) {
    // With origin (10, 0, 5), u (1, 0, 0) and v (0, 1, 0), a layout centre of (3, -2) becomes (13,
    // -2, 5). The axes must be the ones the layout was projected on, or the sockets land elsewhere
    // on the plane.
    centres.push_back(add3(origin, add3(scale3(axes.u, c.x), scale3(axes.v, c.y))));
  }
  return centres;
}

// Writes into a reply the caller has already begun, and replaces a member that has one of these
// names.
void add_dowel_members(json& reply, const feature::SharedPlane& plane, const std::vector<Vec3>& centres,
                       const feature::DowelParameters& parameters) {
  json sockets = json::array();
  for (const Vec3& c : centres) sockets.push_back(point3_to_json_unsigned_zero(c));
  reply["plane"] = joint_plane_json(plane);
  reply["sockets"] = std::move(sockets);
  reply["socketDiameter"] = 2 * parameters.socket_radius;
  reply["depth"] = parameters.depth;
  // The two sockets together are twice the depth long, and the dowel gives up one clearance at
  // each end: depth 10 and clearance 0.2 give 20 - 0.4 = 19.6. socketDiameter describes the hole,
  // diameter the dowel that goes into it.
  reply["dowel"] = {{"diameter", parameters.diameter}, {"length", 2 * parameters.depth - 2 * parameters.clearance}};
}

}  // namespace kelvo::bus
