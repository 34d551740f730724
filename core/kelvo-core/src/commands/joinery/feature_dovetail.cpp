// feature.dovetail: one sliding dovetail across the flat face two exact pieces share. A straight key,
// narrow at the face and wider away from it, runs the whole face along the slide; the second piece's
// material inside it (the tail) moves to the first piece, and the second piece loses the key grown
// by the clearance (the socket). Everything that could refuse - the slide, the walls the socket
// leaves, a piece cut in two - is found on copies before the document is touched.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "feature/dovetail_cut.hpp"
#include "feature/dovetail_key.hpp"
#include "kelvo/messages.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_dovetail_detail {

// One set of fields serves both ends of the command: feature_dovetail() lists these members in the
// schema and cut_dovetail() reads the same members from the call. A new field has to be added to
// the object_schema list by hand as well, or the handler would read an argument that the schema
// never mentions.
struct FeatureDovetailArguments {
  JointPiecesField body_ids{
      "bodyIds",
      "The two pieces to join, e.g. [\"bd:1\", \"bd:2\"] - two exact solids that meet face to face "
      "on a plane, as feature.split leaves them. ORDER MATTERS: the first gains the dovetail's tail, "
      "the second takes its socket and slides onto the tail.",
      true,
      {.min_items = 2, .max_items = 2}};
  // This is the narrow end, so the widest part follows from depth and angle. At the fallbacks each
  // side leans out by 5 x tan 15 = 1.34 mm, and a 10 mm root opens to about 12.68 mm at the tail's
  // far end. The socket takes the clearance on top of that.
  NumberField width{"width",
                    "The tail's width at its root on the shared face, in millimetres - its narrowest. It widens by "
                    "angle on each side going into the second piece.",
                    {.minimum = 1, .maximum = 200, .fallback = 10}};
  // Depth costs room twice, because the wall grows with it. At 5 mm the wall is max(1.2, 2.5) =
  // 2.5 mm; at 2 mm half the depth is only 1 mm, so the 1.2 mm floor decides.
  NumberField depth{"depth",
                    "How far the tail reaches into the second piece, in millimetres, measured from the shared face. "
                    "The second piece keeps at least max(1.2 mm, depth / 2) of wall above and beside the socket.",
                    {.minimum = 0.5, .maximum = 100, .fallback = 5}};
  // Measured from the shared face's normal, not from the face: 15 here is 90 - 15 = 75 degrees
  // from flat, and a 1:6 slope is atan(1/6), about 9.46. The minimum stays above zero because a
  // key with square sides would hold nothing; it could be pulled straight out.
  NumberField angle{"angle",
                    "How far each side of the tail leans out from square, in degrees. 15 suits a 3D print (the "
                    "socket's sides overhang 75 degrees from flat); woodworkers' 1:6 is about 9.5.",
                    {.minimum = 5, .maximum = 30, .fallback = 15}};
  NumberField clearance{"clearance",
                        "The gap between tail and socket on every side, in millimetres, AS DRAWN. 0.2 suits most FDM "
                        "printers. To get a gap measured in the PRINT, work it out from the printer's fit calibration "
                        "(query.fit_calibrations' holeFit and pinFit) and send the result - this command never reads "
                        "a calibration itself, so the part reopens the same on every machine.",
                        {.minimum = 0, .maximum = 2, .fallback = 0.2}};
  // This field has no fallback value. The handler asks whether it is present and passes an empty
  // optional when it is not, and that emptiness is what selects the face's long axis.
  PointField direction{"direction", point3_schema_described(
                                        "Which way the second piece slides onto the tail, as {x, y, z} - it is laid "
                                        "flat on the shared face, so only its direction across the face matters. Omit "
                                        "it to slide along the face's long axis (a square or round face takes the "
                                        "plane's own first axis); the reply says the direction used.")};
  SchemaField group{"group", group_schema()};
};

constexpr Refusal named_twice{ErrorCode::invalid_argument, "dovetail_cut.piece_named_twice",
                              "{id} is named twice in `bodyIds`.",
                              "Name the two pieces the dovetail joins - the one that gains the tail first, then the "
                              "one that takes the socket."};
// The select takes its noun from the representation argument: mesh, subdiv and field are named as
// they are, and any other value reads "non-exact". This and the two templates below carry only a
// sentence, with no error code or advice of their own, unlike the Refusal constants around them.
constexpr MessageTemplate not_exact{
    "not_exact.dovetail",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A dovetail is cut into and grown out of material."};
constexpr MessageTemplate wire_body{"wire_body.dovetail",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A dovetail "
                                    "is cut into and grown out of material."};
constexpr MessageTemplate sheet_body{"dovetail_cut.sheet_body",
                                     "{id} is a sheet body - it has no material to cut a dovetail into."};
// Kept apart from direction_through_face below: a zero vector can be refused from the arguments
// alone, while a direction square to the face can only be recognised once the shared plane is
// known.
constexpr Refusal zero_direction{
    ErrorCode::invalid_argument, "dovetail_cut.zero_direction",
    "A direction of zero length points nowhere, so there is no way for the second piece to slide.",
    "Give direction a way across the shared face, e.g. '{\"x\": 1, \"y\": 0, \"z\": 0}', or omit it to slide along the "
    "face's long axis."};
constexpr Refusal no_shared_face{
    ErrorCode::invalid_argument, "dovetail_cut.no_shared_face",
    "{first} and {second} share no flat face, so there is nowhere to put a dovetail between them.",
    "A dovetail joins two pieces that meet face to face on a plane, the way feature.split leaves them - "
    "query.build_fit plans such cuts. Move the pieces back together if one has been moved away."};
constexpr Refusal direction_through_face{
    ErrorCode::invalid_argument, "dovetail_cut.direction_through_face",
    "The direction given points straight through the face {first} and {second} share, so it says nothing about which "
    "way across the face to slide.",
    "Give a direction that lies along the shared face, or omit it to slide along the face's long axis."};
constexpr Refusal faces_do_not_overlap{
    ErrorCode::invalid_argument, "dovetail_cut.faces_do_not_overlap",
    "The faces {first} and {second} have on their shared plane do not overlap, so no key could join them.",
    "Move the pieces back into line - a dovetail joins two pieces that meet face to face."};
constexpr Refusal face_too_narrow{
    ErrorCode::invalid_argument, "dovetail_cut.face_too_narrow",
    "No line across the face {first} and {second} share has room for the socket: the most there is, each side of a "
    "line along the slide, is {room} mm, and a {width} mm tail {depth} mm deep at {angle} degrees with {clearance} mm "
    "clearance needs {needed} mm (half the socket's widest, {socket} mm, plus {wall} mm of wall).",
    "Pass a smaller width or depth, a smaller angle, or another direction - a narrow face takes a small dovetail "
    "along its length."};
// Only the second piece is named as blocked, since it is the one that moves; {first} just says
// which face is meant.
constexpr Refusal slide_blocked{
    ErrorCode::invalid_argument, "dovetail_cut.slide_blocked",
    "{name} ({id}) continues past the face it shares with {first} along the slide, so it could not slide onto the "
    "tail.",
    "Pass another direction - one along which the piece ends where the face does. Nothing was changed."};
constexpr Refusal piece_too_thin{
    ErrorCode::invalid_argument, "dovetail_cut.piece_too_thin",
    "{name} ({id}) is too thin to hold the socket at ({x}, {y}, {z}): it needs {needs} mm of material behind the "
    "shared face - the socket's depth and clearance, and {wall} mm of wall above it.",
    "Pass a smaller depth, or put the dovetail where the piece is thicker (another direction). Nothing was changed."};
// This and tail_would_not_join use result_invalid and ask for a report, because by then the face
// has been measured as shared and no change of size or direction is an obvious cure. Refusals the
// caller can cure with other arguments mostly use invalid_argument.
constexpr Refusal key_holds_none{ErrorCode::result_invalid, "dovetail.key_holds_none",
                                 "The dovetail's key holds none of {second}, so there is no tail to move to {first}.",
                                 "Report it with the two pieces - the face was measured as shared. Nothing was changed."};
constexpr Refusal nothing_left{ErrorCode::result_invalid, "dovetail.cutting_socket_would_leave",
                               "Cutting the socket would leave {id} with no material at all.",
                               "Pass a smaller width or depth."};
constexpr Refusal severs_piece{ErrorCode::invalid_argument, "dovetail_cut.severs_piece",
                               "The socket would cut {name} ({id}) into {count} pieces.",
                               "Pass a smaller width or depth, or another direction - a socket that parts a piece is a "
                               "mistake in the numbers."};
constexpr Refusal tail_would_not_join{
    ErrorCode::result_invalid, "dovetail.tail_would_not_join", "The tail would not join {first} into one solid.",
    "Report it with the two pieces - the tail stands on the face they share. Nothing was changed."};
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "dovetail.document_refused_record_dovetail",
    "The document refused to record that dovetail.",
    "Call query.tree and try again - a body this feature was about is no longer in the document."};

// The words the shared joinery code speaks when it turns a piece away for this command. The
// initialiser is positional, so its order must follow the members of JointWords. The object is a
// function static, so the reference stays good for the whole run and callers may hold on to it.
const JointWords& dovetail_words() {
  static const JointWords words{named_twice, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

// Builds on the arguments that name the two pieces and adds the eight numbers the message quotes.
// All of them come from the placement and sizes the cut worked out, not from the call's arguments,
// so the text shows the figures the decision was made on.
Outcome refuse_too_narrow(const feature::KeyPlacement& placement, const feature::DovetailSizes& sizes,
                          const JointPieces& pieces) {
  json args = joint_pieces_args(pieces);
  args["room"] = format_number(placement.room);
  args["width"] = format_number(sizes.width);
  args["depth"] = format_number(sizes.depth);
  args["angle"] = format_number(sizes.angle);
  args["clearance"] = format_number(sizes.clearance);
  args["needed"] = format_number(sizes.needed);
  args["socket"] = format_number(sizes.socket_half);
  args["wall"] = format_number(sizes.wall);
  // The message gets its numbers as formatted text, while the details carry room and needed as
  // plain numbers, so a caller can compute a smaller dovetail without parsing the sentence.
  return invalid_argument_with_details(face_too_narrow, std::move(args), joint_piece_ids(pieces),
                                       {{"reason", "tooNarrow"}, {"room", placement.room}, {"needed", sizes.needed}});
}

// The dovetail's refusal in the command's words.
Outcome refuse_dovetail(const feature::Dovetail& dovetail, const JointPieces& pieces) {
  using feature::DovetailStatus;
  // There is no default case, so a compiler that checks enum switches can point out a status added
  // later and not handled here. At run time such a status would leave the switch and be reported
  // as a kernel error.
  switch (dovetail.status) {
    // The handler calls this only when the status is not cut, so in practice only kernel_failed
    // breaks out to the kernel error at the end. The cut label is there to keep the switch
    // complete.
    case DovetailStatus::cut:
    case DovetailStatus::kernel_failed: break;
    case DovetailStatus::no_shared_face:
      return invalid_argument_with_details(no_shared_face, joint_pieces_args(pieces), joint_piece_ids(pieces),
                                           {{"reason", "noSharedFace"}});
    case DovetailStatus::direction_through_face:
      return invalid_argument_with_details(direction_through_face, joint_pieces_args(pieces), joint_piece_ids(pieces));
    case DovetailStatus::faces_do_not_overlap:
      return invalid_argument_with_details(faces_do_not_overlap, joint_pieces_args(pieces), joint_piece_ids(pieces),
                                           {{"reason", "noOverlap"}});
    case DovetailStatus::face_too_narrow: return refuse_too_narrow(dovetail.placement, dovetail.sizes, pieces);
    case DovetailStatus::slide_blocked:
      return invalid_argument_with_details(
          slide_blocked, {{"name", pieces.second->name}, {"id", pieces.second_id}, {"first", pieces.first_id}},
          {pieces.second_id, pieces.first_id}, {{"reason", "blocked"}});
    // The thickness asked for is the whole stack behind the face: clearance, depth and wall. At
    // the fallbacks that is 0.2 + 5 + 2.5 = 7.7 mm, so a second piece 7 mm thick is refused
    // although the 5 mm tail alone would fit in it.
    case DovetailStatus::piece_too_thin: {
      const feature::DovetailSizes& sizes = dovetail.sizes;
      const Vec3& thin = dovetail.thin_at;
      return invalid_argument_with_details(piece_too_thin,
                                           {{"name", pieces.second->name},
                                            {"id", pieces.second_id},
                                            {"x", format_number(thin.x)},
                                            {"y", format_number(thin.y)},
                                            {"z", format_number(thin.z)},
                                            {"needs", format_number(sizes.clearance + sizes.depth + sizes.wall)},
                                            {"wall", format_number(sizes.wall)}},
                                           {pieces.second_id},
                                           {{"reason", "runsOut"}, {"at", point3_to_json_unsigned_zero(thin)}});
    }
    case DovetailStatus::key_holds_none:
      return Outcome::failure(key_holds_none, joint_pieces_args(pieces), joint_piece_ids(pieces));
  }
  return refuse_kernel_error(dovetail.error);
}

// Runs in four stages: find the pieces, work out the key with its socket and tail, move the
// material into a list of results, then record that list as one feature. Each stage returns its
// refusal at once, and the document is handed the results only in the last, so the earlier stages
// can be left at any point with nothing to undo.
Outcome cut_dovetail(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const FeatureDovetailArguments& fields = argument_fields<FeatureDovetailArguments>();
  // The schema holds the list to exactly two texts.
  JointPieces pieces;
  // Comes before the direction is looked at, so a call with both a bad piece and a zero direction
  // is answered about the piece. Meshes, wires and sheets are turned away here with the words
  // above, and the later steps rely on both pieces being exact solids.
  if (std::optional<Outcome> refusal =
          find_exact_joint_pieces(document, fields.body_ids, context.args, dovetail_words(), pieces))
    return std::move(*refusal);
  std::optional<Vec3> given;
  if (fields.direction.present(context.args)) {
    given = fields.direction.read(context.args);
    // Only the way the vector points matters, not its length, so {0.001, 0, 0} is as good as {1,
    // 0, 0}. Below 1e-9 it is treated as having no direction, since scaling it to unit length
    // would divide by almost nothing.
    if (std::sqrt(dot3(*given, *given)) < 1e-9) return invalid_argument_with_details(zero_direction, json::object(), {});
  }
  // The result holds the socket and tail solids as well as the status, sizes and placement. It
  // stays alive to the end of the handler, because the references taken from it below and the
  // pointers given to move_material() look into it.
  const feature::Dovetail dovetail = feature::cut_dovetail({.pieces = exact_pieces(pieces),
                                                            .direction = given,
                                                            .width = fields.width.read(context.args),
                                                            .depth = fields.depth.read(context.args),
                                                            .angle = fields.angle.read(context.args),
                                                            .clearance = fields.clearance.read(context.args)});
  // The status has to be settled before the socket and tail are used; with any other status there
  // is no finished cut to apply.
  if (dovetail.status != feature::DovetailStatus::cut) return refuse_dovetail(dovetail, pieces);
  const kernel::Solid& socket = dovetail.socket;
  const kernel::Solid& tail = dovetail.tail;

  std::vector<JointResult> results;
  // Cutting and joining happen together here, and results is filled for record_joint(). The
  // socket's flag is true, as it is for dowel sockets, which are also cut away; the tail, which is
  // added, passes false. The three refusals are positional: nothing left, severed piece, tail not
  // joined. Swapping two of them would still compile and give the wrong explanation.
  if (std::optional<Outcome> refusal =
          move_material(pieces,
                        {&socket, tool_name_tags(socket, true, "dovetail-socket", "dovetail:socket"), &tail,
                         tool_name_tags(tail, false, "dovetail-tail", "dovetail:tail")},
                        {nothing_left, severs_piece, tail_would_not_join}, results)) {
    return std::move(*refusal);
  }
  // The first point at which the document can change. The results are moved in, so nothing after
  // this may read them; the reply is built from the pieces and the dovetail instead.
  const std::optional<std::uint64_t> feature =
      record_joint(context, std::move(results), "Dovetail " + pieces.first->name + " to " + pieces.second->name);
  if (!feature) return Outcome::failure(record_refused, json::object(), joint_piece_ids(pieces));
  json reply = joint_reply(document, *feature, pieces);
  reply["plane"] = joint_plane_json(dovetail.plane);
  reply["direction"] = point3_to_json_unsigned_zero(dovetail.key_direction);
  // A point on the centre line is origin plus a distance times direction. With origin {0, 0, 0},
  // direction {1, 0, 0}, from -20 and to 20, the key runs from x = -20 to x = 20; from can be
  // negative because the origin need not be at an end.
  reply["line"] = {{"origin", point3_to_json_unsigned_zero(dovetail.key_origin)},
                   {"from", dovetail.placement.from},
                   {"to", dovetail.placement.to}};
  const feature::DovetailSizes& sizes = dovetail.sizes;
  // The sizes come from the computed dovetail, so topWidth is reported beside the root width and
  // the caller need not work it out from depth and angle.
  reply["width"] = sizes.width;
  reply["topWidth"] = sizes.top_width;
  reply["depth"] = sizes.depth;
  reply["angle"] = sizes.angle;
  reply["clearance"] = sizes.clearance;
  return Outcome::success(std::move(reply), {joint_event(pieces)});
}

}  // namespace feature_dovetail_detail

// Ties the schema, the help text and the handler together. The handler dereferences the document
// slot without a test of its own, so needs_document has to stay true. No representations are set
// here, in contrast to feature.dowel, because this handler accepts exact solids only.
CommandDef feature_dovetail() {
  using namespace feature_dovetail_detail;
  const FeatureDovetailArguments& fields = argument_fields<FeatureDovetailArguments>();
  return {
      .name = "feature.dovetail",
      .summary =
          "Join two pieces of a part with a sliding dovetail: the first piece gains a tail - a wedge-shaped key that "
          "widens as it goes - and the second piece takes the matching socket, so the second slides onto the first "
          "along one direction and cannot be pulled apart any other way. The pieces are two exact solids that meet "
          "face to face on a plane, as feature.split leaves them; the shared face is found. The key runs straight "
          "across the WHOLE shared face along direction (default: the face's long axis), placed where the socket "
          "keeps the most wall each side - at least max(1.2 mm, depth / 2), beside it and above it. The tail is the "
          "second piece's own material inside the key, moved to the first piece, so its ends follow the part's own "
          "outline; the socket is the key grown by clearance on every side. Nothing else is made. Refused, each with "
          "details.reason, when the pieces share no flat face (noSharedFace), when the faces do not overlap "
          "(noOverlap), when no line across the face has room for the socket and its walls (tooNarrow, with room and "
          "needed), when the second piece continues past the face along the slide so it could not slide on (blocked "
          "- pass another direction), when it is too thin to hold the socket and its wall (runsOut, with at), and "
          "when the socket would cut it in two (severs). One feature, one undo; both bodies keep their IDs. The reply "
          "gives the direction used, the key's centre line on the face (line {origin, from, to}, from and to "
          "measured along direction), and the tail's width at its root and its widest (topWidth).",
      .schema = object_schema({fields.body_ids, fields.width, fields.depth, fields.angle, fields.clearance,
                               fields.direction, fields.group}),
      .handler = cut_dovetail,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
