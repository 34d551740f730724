// feature.finger_joint: two plates that meet at a square corner, the first's end face against the
// second's side, cut into an odd number of interleaving fingers. The corner block behind the first
// plate's end is divided along the joint; the first plate takes both end fingers and every second
// one between, through the second plate's whole thickness, and the second plate loses sockets that
// are those fingers grown by the clearance. The corner is measured and every refusal found before
// either plate changes.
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
#include "feature/finger_corner.hpp"
#include "feature/finger_joint.hpp"
#include "feature/finger_layout.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace feature_finger_joint_detail {

// Shared by the schema and the handler through argument_fields. The two ways to divide the joint
// have no fallback, so the handler can tell an omitted value from a sent one.
struct FeatureFingerJointArguments {
  JointPiecesField body_ids{
      "bodyIds",
      "The two plates to join, e.g. [\"bd:1\", \"bd:2\"] - two exact solids meeting at a square "
      "corner, the first's END face against the second's SIDE. ORDER MATTERS: the first is the "
      "plate whose end meets the other; it takes the two end fingers and every second one between.",
      true,
      {.min_items = 2, .max_items = 2}};
  // Oddness is checked in refuse_division, not by these limits. With five fingers the first plate
  // takes 1, 3 and 5 and the second keeps 2 and 4; with four, the last end would fall to the
  // second plate.
  IntegerField fingers{"fingers",
                       "How many fingers the joint is cut into - an ODD number, so the first plate takes both ends. "
                       "Omit it (and fingerWidth) for fingers about twice the second plate's thickness wide. Not "
                       "together with fingerWidth.",
                       {.minimum = 3, .maximum = 401}};
  // Read with find, like the count, so leaving it out reaches the geometry code as an empty
  // optional and not as some default width.
  NumberField finger_width{"fingerWidth",
                           "About how wide each finger is, in millimetres: the joint takes the odd number of equal "
                           "fingers nearest its length over this, at least three. Omit it (and fingers) for about "
                           "twice the second plate's thickness. Not together with fingers.",
                           {.minimum = 0.5, .maximum = 500}};
  // Zero is allowed and gives sockets the same size as the fingers. The value used is repeated in
  // the reply, which shows a caller who left it out that 0.2 was applied.
  NumberField clearance{"clearance",
                        "The gap on every side of a finger, in millimetres, AS DRAWN. 0.2 suits most FDM printers. To "
                        "get a gap measured in the PRINT, work it out from the printer's fit calibration "
                        "(query.fit_calibrations' holeFit and pinFit) and send the result - this command never reads "
                        "a calibration itself, so the part reopens the same on every machine.",
                        {.minimum = 0, .maximum = 2, .fallback = 0.2}};
  SchemaField group{"group", group_schema()};
};

// This and the next three texts are handed to the shared plate lookup through finger_joint_words,
// so the lookup stays common while the wording speaks of finger joints.
constexpr Refusal named_twice{ErrorCode::invalid_argument, "finger_joint_cut.plate_named_twice",
                              "{id} is named twice in `bodyIds`.",
                              "Name the two plates the joint joins - the one whose end meets the other first, then "
                              "the one whose side it meets."};
// The select picks a word by the representation passed in: mesh, subdiv and field name themselves,
// and any other value falls to "non-exact".
constexpr MessageTemplate not_exact{
    "not_exact.finger_joint",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A finger joint is cut into and grown out of material."};
constexpr MessageTemplate wire_body{"wire_body.finger_joint",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A finger "
                                    "joint is cut into and grown out of material."};
constexpr MessageTemplate sheet_body{"finger_joint_cut.sheet_body",
                                     "{id} is a sheet body - it has no material to cut a finger joint into."};
constexpr Refusal both_divisions{
    ErrorCode::invalid_argument, "finger_joint_cut.both_divisions",
    "fingers and fingerWidth both say how the joint is divided, so only one of them can be sent.",
    "Send fingers for an exact count, or fingerWidth for about that wide - not both."};
// Even counts inside the field's limits run from 4 to 400, so both suggestions can be sent: 4
// offers 3 or 5, and 400 offers 399 or 401.
constexpr Refusal even_count{
    ErrorCode::invalid_argument, "finger_joint_cut.even_count",
    "A finger joint has an odd number of fingers, so that the first plate takes both ends - {sent} is even.",
    "Send {below} or {above}."};
constexpr Refusal no_shared_face{
    ErrorCode::invalid_argument, "finger_joint_cut.no_shared_face",
    "{first} and {second} share no flat face, so there is no corner to cut fingers into.",
    "A finger joint joins two plates where one's end face lies against the other's side. Move the plates back "
    "together if one has been moved away."};
// The closing advice depends on the "larger" argument, which refuse_joint sets from the two areas:
// "yes" advises swapping the plates, anything else advises another kind of joint.
constexpr Refusal not_a_corner{
    ErrorCode::invalid_argument, "finger_joint_cut.not_a_corner",
    "The face {first} has on the plane it shares with {second} ({areaFirst} mm^2) is not smaller than {second}'s "
    "({areaSecond} mm^2), so {first}'s end does not meet {second}'s side.",
    "{larger, select, yes {Name the plates the other way round - the one whose END meets the other's side first.} "
    "other {These look like one plate cut straight across - feature.dovetail or feature.dowel joins those.}}"};
constexpr Refusal faces_do_not_overlap{
    ErrorCode::invalid_argument, "finger_joint_cut.faces_do_not_overlap",
    "The faces {first} and {second} have on their shared plane do not overlap, so there is no corner to cut.",
    "Move the plates back into line - a finger joint joins two plates that meet face to face."};
// The placeholders x, y and z are filled by point_args, as they are in uneven_plate below.
constexpr Refusal not_rectangular{
    ErrorCode::invalid_argument, "finger_joint_cut.not_rectangular",
    "The region {first} and {second} share is not a full rectangle - at ({x}, {y}, {z}) one of the faces has a hole "
    "or a notch - so the fingers would not be whole.",
    "A finger joint joins two flat plates at a straight corner. Fill the hole, or join these pieces with "
    "feature.dowel."};
constexpr Refusal uneven_plate{
    ErrorCode::invalid_argument, "finger_joint_cut.uneven_plate",
    "{name} ({id}) is not one even thickness behind the corner - at ({x}, {y}, {z}) it differs from the rest - so the "
    "fingers through it would not all be one length.",
    "A finger joint joins two flat plates. Make the plate even behind the corner, or join these pieces with "
    "feature.dowel. Nothing was changed."};
// Here {least} is the fixed 1 mm floor and {needed} is that floor plus the clearance, both filled
// in refuse_too_fine.
constexpr Refusal fingers_too_fine{
    ErrorCode::invalid_argument, "finger_joint_cut.fingers_too_fine",
    "Cut into {count} fingers, the {length} mm joint gives each one {step} mm, and with {clearance} mm of clearance a "
    "finger would be {narrowest} mm - narrower than {least} mm, which snaps on assembly.",
    "Send fewer fingers or a wider fingerWidth (each needs at least {needed} mm), or a smaller clearance."};
// An invalid result rather than an invalid argument: the plates had already passed as sharing a
// face, so the caller has nothing to correct and is asked to report it.
constexpr Refusal fingers_hold_none{
    ErrorCode::result_invalid, "finger_joint.fingers_hold_none",
    "The fingers hold none of {second}, so there is nothing to move to {first}.",
    "Report it with the two plates - the face was measured as shared. Nothing was changed."};
// This and the next two describe faults found while the material is being moved. They are passed
// to move_material by position, so their order in that call matters.
constexpr Refusal nothing_left{ErrorCode::result_invalid, "finger_joint.cutting_sockets_would_leave",
                               "Cutting the sockets would leave {id} with no material at all.",
                               "Send fewer fingers, or join a larger plate."};
// Its counterpart among the geometry checks would come too soon: whether the second plate falls
// apart is known once the sockets have been cut from it.
constexpr Refusal severs_plate{
    ErrorCode::invalid_argument, "finger_joint_cut.severs_plate",
    "The sockets would cut {name} ({id}) into {count} pieces - its fingers would stand on nothing.",
    "A finger joint's second plate must go on past the corner, so its fingers hang from it. Join a larger plate, or "
    "name the two the other way round. Nothing was changed."};
constexpr Refusal fingers_would_not_join{
    ErrorCode::result_invalid, "finger_joint.fingers_would_not_join", "The fingers would not join {first} into one solid.",
    "Report it with the two plates - the fingers stand on the face they share. Nothing was changed."};
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "finger_joint.document_refused_record_finger",
    "The document refused to record that finger joint.",
    "Call query.tree and try again - a body this feature was about is no longer in the document."};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The members are set by position: named twice, not exact, wire, sheet, record refused.
const JointWords& finger_joint_words() {
  static const JointWords words{named_twice, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

// Takes the object by value and returns it, so a call can wrap joint_pieces_args and add the three
// coordinates in one expression.
json point_args(json args, const Vec3& p) {
  args["x"] = format_number(p.x);
  args["y"] = format_number(p.y);
  args["z"] = format_number(p.z);
  return args;
}

// The refusal of fingers sent as an even count, or as a count and a width at once.
std::optional<Outcome> refuse_division(const FeatureFingerJointArguments& fields, const json& args) {
  // An omitted count comes back empty and skips both tests, which leaves a width on its own, or
  // neither value, to pass.
  const std::optional<std::int64_t> fingers = fields.fingers.find(args);
  // Tested before evenness, so a caller who sends 6 fingers and a width hears about the conflict
  // first, not about a number that may be dropped anyway.
  if (fingers && fields.finger_width.present(args)) return invalid_argument_with_details(both_divisions, json::object(), {});
  // Sending 6 is refused with 5 and 7 as the suggestions. The count is not rounded to a neighbour,
  // since that would make a joint other than the one asked for.
  if (fingers && *fingers % 2 == 0) {
    return invalid_argument_with_details(even_count, {{"sent", *fingers}, {"below", *fingers - 1}, {"above", *fingers + 1}},
                                         {});
  }
  return std::nullopt;
}

// The sentence gets its lengths as formatted text, while the details carry step, needed and the
// finger count as plain numbers a client can calculate with.
Outcome refuse_too_fine(const feature::FingerLayout& layout, double length, double clearance,
                        const JointPieces& pieces) {
  // The 1 mm floor with the clearance added back: at a clearance of 0.2 each finger needs 1.2 mm.
  // The floor appears again as {least} below, and the two have to change together.
  const double needed = clearance + 1;
  return invalid_argument_with_details(fingers_too_fine,
                                       {{"count", layout.count},
                                        {"length", format_number(length)},
                                        {"step", format_number(layout.step)},
                                        {"clearance", format_number(clearance)},
                                        {"narrowest", format_number(layout.narrowest)},
                                        {"least", format_number(1)},
                                        {"needed", format_number(needed)}},
                                       joint_piece_ids(pieces),
                                       {{"reason", "tooFine"}, {"step", layout.step}, {"needed", needed},
                                        {"fingers", layout.count}});
}

// The joint's refusal in the command's words.
Outcome refuse_joint(const feature::FingerJoint& joint, double clearance, const JointPieces& pieces) {
  using feature::FingerJointStatus;
  // Statuses that are the caller's to fix return from inside the switch. The kernel_failed case
  // breaks out to the kernel error at the end; cut is listed to complete the switch, since the
  // handler calls this for other statuses only.
  switch (joint.status) {
    case FingerJointStatus::cut:
    case FingerJointStatus::kernel_failed: break;
    case FingerJointStatus::no_shared_face:
      return invalid_argument_with_details(no_shared_face, joint_pieces_args(pieces), joint_piece_ids(pieces),
                                           {{"reason", "noSharedFace"}});
    case FingerJointStatus::not_a_corner: {
      json args = joint_pieces_args(pieces);
      args["areaFirst"] = format_number(joint.area_first);
      args["areaSecond"] = format_number(joint.area_second);
      // Areas of 800 and 200 give "yes", so the advice is to name the plates the other way round.
      // Equal areas, say 400 and 400, give "no", because swapping them would change nothing.
      args["larger"] = joint.area_first > joint.area_second ? "yes" : "no";
      return invalid_argument_with_details(not_a_corner, std::move(args), joint_piece_ids(pieces),
                                           {{"reason", "notACorner"}});
    }
    case FingerJointStatus::faces_do_not_overlap:
      return invalid_argument_with_details(faces_do_not_overlap, joint_pieces_args(pieces), joint_piece_ids(pieces),
                                           {{"reason", "noOverlap"}});
    // The point goes into the sentence as formatted text and into the details as JSON, so the spot
    // can be both read and marked on screen.
    case FingerJointStatus::not_rectangular:
      return invalid_argument_with_details(
          not_rectangular, point_args(joint_pieces_args(pieces), joint.at), joint_piece_ids(pieces),
          {{"reason", "notRectangular"}, {"at", point3_to_json_unsigned_zero(joint.at)}});
    // This concerns the second plate alone, so only its name and ID are given, and the point comes
    // from the plate's own measurement, not from joint.at.
    case FingerJointStatus::uneven_plate:
      return invalid_argument_with_details(
          uneven_plate, point_args({{"name", pieces.second->name}, {"id", pieces.second_id}}, joint.plate.at),
          {pieces.second_id}, {{"reason", "uneven"}, {"at", point3_to_json_unsigned_zero(joint.plate.at)}});
    // The length of the shared rectangle is the length being divided, which lets the message show
    // how the count led to so small a step.
    case FingerJointStatus::fingers_too_fine:
      return refuse_too_fine(joint.layout, joint.rectangle.length(), clearance, pieces);
    case FingerJointStatus::fingers_hold_none:
      return Outcome::failure(fingers_hold_none, joint_pieces_args(pieces), joint_piece_ids(pieces));
  }
  // Reached through the breaks above, with the error the geometry code stored in the joint.
  return refuse_kernel_error(joint.error);
}

// Finds the plates, checks the division, works out the joint, moves the material, then records.
// The document is changed by the recording alone, so a refusal at an earlier stage leaves both
// plates as they were.
Outcome cut_finger_joint(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const FeatureFingerJointArguments& fields = argument_fields<FeatureFingerJointArguments>();
  // The schema holds the list to exactly two texts.
  JointPieces pieces;
  // On success this fills pieces, which everything below depends on: the two bodies with their
  // IDs, in the order sent. That order decides which plate gains the fingers.
  if (std::optional<Outcome> refusal =
          find_exact_joint_pieces(document, fields.body_ids, context.args, finger_joint_words(), pieces))
    return std::move(*refusal);
  // Settled before the geometry is worked out, so a contradictory or even count is refused without
  // any kernel work.
  if (std::optional<Outcome> refusal = refuse_division(fields, context.args)) return std::move(*refusal);
  const double clearance = fields.clearance.read(context.args);

  // The count and the width go in as optionals. After refuse_division at most one is set, and with
  // neither the layout chooses its own division.
  const feature::FingerJoint joint = feature::cut_finger_joint({.pieces = exact_pieces(pieces),
                                                                 .fingers = fields.fingers.find(context.args),
                                                                 .finger_width = fields.finger_width.find(context.args),
                                                                 .clearance = clearance});
  // The solids and measurements read below are meaningful for the status cut; any other status has
  // to leave here.
  if (joint.status != feature::FingerJointStatus::cut) return refuse_joint(joint, clearance, pieces);
  // References into the joint, which is a local that lives to the end of the function, so the
  // pointers passed to move_material stay valid while it runs.
  const kernel::Solid& socket_tool = joint.sockets;
  const kernel::Solid& taken = joint.taken;

  std::vector<JointResult> results;
  // The socket tool is what the second plate loses and the taken solid is what the first plate
  // gains. Because the sockets are larger by the clearance, a gap remains round each finger. The
  // tags differ, so faces left by a socket can be told from faces brought by a finger.
  if (std::optional<Outcome> refusal =
          move_material(pieces,
                        {&socket_tool, tool_name_tags(socket_tool, true, "finger-socket", "finger:socket"), &taken,
                         tool_name_tags(taken, false, "finger-finger", "finger:finger")},
                        {nothing_left, severs_plate, fingers_would_not_join}, results)) {
    return std::move(*refusal);
  }
  // Both changed plates go into one call and so become one feature, undone together. The results
  // are moved in and must not be read afterwards.
  const std::optional<std::uint64_t> feature =
      record_joint(context, std::move(results), "Finger joint " + pieces.first->name + " to " + pieces.second->name);
  // An empty optional means nothing was recorded, so there is no feature number to build a reply
  // from.
  if (!feature) return Outcome::failure(record_refused, json::object(), joint_piece_ids(pieces));
  // Built after recording, from the document, so it describes the plates as they now stand. The
  // lines below add what was measured on the corner.
  json reply = joint_reply(document, *feature, pieces);
  reply["plane"] = joint_plane_json(joint.plane);
  reply["direction"] = point3_to_json_unsigned_zero(joint.direction);
  reply["origin"] = point3_to_json_unsigned_zero(joint.origin);
  // Length and width are those of the shared rectangle, and depth is the second plate's thickness,
  // because the fingers pass right through that plate.
  reply["length"] = joint.rectangle.length();
  reply["width"] = joint.rectangle.width();
  reply["depth"] = joint.plate.thickness;
  // The division actually used, which matters when the caller sent only a width or nothing. The
  // width reported is the layout's step, before any clearance is taken off.
  reply["fingers"] = joint.layout.count;
  reply["fingerWidth"] = joint.layout.step;
  reply["clearance"] = clearance;
  return Outcome::success(std::move(reply), {joint_event(pieces)});
}

}  // namespace feature_finger_joint_detail

// The handler needs an open document, which it dereferences at once, hence needs_document. The
// command is recorded so the joint becomes a step that can be undone.
CommandDef feature_finger_joint() {
  using namespace feature_finger_joint_detail;
  const FeatureFingerJointArguments& fields = argument_fields<FeatureFingerJointArguments>();
  // The reasons named in the summary are the strings refuse_joint and refuse_too_fine put in their
  // details, so a reason changed there has to be changed in this text as well.
  return {
      .name = "feature.finger_joint",
      .summary =
          "Join two plates at a square corner with a finger joint (a box joint): the corner is cut into an odd number "
          "of equal fingers that interleave, the first plate taking the two end fingers and every second one "
          "between, the second plate keeping the rest - so the two press together like a laser-cut box and both "
          "outside faces show the fingers. The plates are two exact solids where the first's END face lies against "
          "the second's SIDE (a butt corner, or a T); the shared face is found. Each finger the first plate gains is "
          "the second plate's own material, through its whole thickness, and the second plate's socket is the finger "
          "grown by clearance on every side. Give fingers (odd) or fingerWidth, or neither for fingers about twice "
          "the second plate's thickness. Nothing else is made. Refused, each with details.reason, when the plates "
          "share no flat face (noSharedFace), when the faces do not overlap (noOverlap), when the first's face on "
          "the plane is not smaller than the second's - the order is reversed, or the pieces are a plate cut "
          "straight across (notACorner), when the shared region is not a full rectangle (notRectangular), when the "
          "second plate is not one even thickness behind it (uneven, with at), when a finger would be narrower than "
          "1 mm once the clearance is taken (tooFine, with step and needed), and when the sockets would cut the "
          "second plate in two (severs). One feature, one undo; both bodies keep their IDs. The reply gives the "
          "direction along the joint, the joint's corner (origin), its length, width and depth (the second plate's "
          "thickness), and the fingers and their width.",
      .schema = object_schema({fields.body_ids, fields.fingers, fields.finger_width, fields.clearance, fields.group}),
      .handler = cut_finger_joint,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
