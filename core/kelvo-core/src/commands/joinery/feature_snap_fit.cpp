// feature.snap_fit: a cantilever snap-fit grown square out of one flat face of an exact solid - a
// straight beam with a hook at its tip - fused into the face's body, and with a mating part named,
// the window the hook catches in cut through it. The beam's strain is reported, never judged. Every
// refusal, the window's included, is found on copies before the document is touched.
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
#include "feature/footprint_geometry.hpp"
#include "feature/snap_fit.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_snap_fit_detail {

// The command's input, read by grow_snap_fit and published by feature_snap_fit from the same
// objects. The four beam sizes are required; the angles and clearance have fallbacks; the catch
// body, position and direction may be left out, and the handler treats each absence as a choice of
// its own.
struct FeatureSnapFitArguments {
  // Not limited to faces by its kind policy, so grow_snap_fit tests the kind itself before it
  // takes the owner from the ID, and read_face_argument has the final word on the text.
  EntityIdField<AnyKind> face_id{"faceId",
                                 "The flat face the beam grows from, e.g. \"fc:1.5\" - it stands square to the face, "
                                 "along its outward normal, and is joined to that face's body."};
  // Length has the strongest effect on the strain, 1.5 x thickness x hook / length^2. With a 2 mm
  // beam and a 1 mm hook, 20 mm gives 3 / 400 = 0.0075, and halving the length to 10 mm gives 3 /
  // 100 = 0.03, four times as much.
  NumberField length{"length",
                     "How far the beam stands off the face, root to tip, in millimetres - the hook included. A longer "
                     "beam bends more easily (the strain falls with the square of the length).",
                     {.minimum = 1, .maximum = 500, .required = true}};
  NumberField thickness{"thickness",
                        "The beam's thickness in the direction it bends (the way the hook points), in millimetres. "
                        "For an FDM print, two or more line widths.",
                        {.minimum = 0.4, .maximum = 50, .required = true}};
  // Width plays no part in the strain; it matters for the footprint, which must lie wholly on the
  // face.
  NumberField width{"width", "The beam's width across the way it bends, in millimetres.",
                    {.minimum = 0.5, .maximum = 500, .required = true}};
  NumberField hook{"hook",
                   "How far the hook stands proud of the beam - the undercut, and how far the beam must bend to go "
                   "in, in millimetres.",
                   {.minimum = 0.1, .maximum = 50, .required = true}};
  // The angle is taken from the beam's axis, so a small one makes a long ramp that uses up beam: a
  // 1 mm hook at 30 degrees needs 1 / tan 30, about 1.73 mm of length, and at 10 degrees about
  // 5.67 mm. That length counts towards the too-short refusal.
  NumberField insert_angle{"insertAngle",
                           "The hook's lead-in, in degrees from the beam's axis: the ramp the catch rides up as the "
                           "parts go together. Smaller is an easier push.",
                           {.minimum = 5, .maximum = 80, .fallback = 30}};
  // At 90 degrees the retaining face takes none of the beam's length; at 45 degrees a 1 mm hook
  // takes another 1 mm.
  NumberField retain_angle{"retainAngle",
                           "The hook's retaining face, in degrees from the beam's axis. 90 is a permanent catch - "
                           "square to the pull, it cannot be ramped back over; less lets the parts be pulled apart.",
                           {.minimum = 20, .maximum = 90, .fallback = 90}};
  // The trailing false makes the field optional. Whether it was sent decides if a second body is
  // changed at all, and if the reply carries catchBodyId.
  IdField<doc::Body, JoineryBody> catch_body_id{
      "catchBodyId",
      "The mating part, e.g. \"bd:2\" - an exact solid placed where it will sit when snapped in. The window the hook "
      "catches in is cut through it where the hook is. Omit it to make the beam alone.",
      false};
  // Affects the window only. The reply echoes it even when no mating part is named and no window
  // is cut. Zero is allowed and draws the window with no gap.
  NumberField clearance{"clearance",
                        "The window's gap round the hook on every side, in millimetres, AS DRAWN. 0.2 suits most FDM "
                        "printers. To get a gap measured in the PRINT, work it out from the printer's fit calibration "
                        "(query.fit_calibrations' holeFit and pinFit) and send the result - this command never reads "
                        "a calibration itself, so the part reopens the same on every machine.",
                        {.minimum = 0, .maximum = 2, .fallback = 0.2}};
  PointField at{"at", point3_schema_described(
                          "Where on the face the beam stands, as {x, y, z} in millimetres - the middle of its "
                          "footprint, laid onto the face's plane. Omit it for the face's centre (its area centroid).")};
  // The vector need not be of unit length, but it must be at least kLeastDirection long and must
  // not run along the face's normal. These two faults are found at different places and have
  // separate refusals.
  PointField direction{"direction",
                       point3_schema_described(
                           "Which way the hook points, as {x, y, z} - the way the beam bends as it goes in. It is laid "
                           "onto the face, so only its direction across the face matters. Omit it for across the "
                           "face's long axis, so the beam is wide along a long face (a square or round face takes its "
                           "plane's own axes); the reply says the direction used.")};
  // Published in the schema but not read by grow_snap_fit, which passes the full context to
  // record_joint.
  SchemaField group{"group", group_schema()};
};

// The three body messages are used through snap_words, for the body of the face and for the catch
// part alike, so their wording has to suit both growing and cutting.
constexpr MessageTemplate not_exact{
    "not_exact.snap_fit",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A snap-fit is grown out of and cut into material."};
constexpr MessageTemplate wire_body{"wire_body.snap_fit",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A snap-fit "
                                    "is grown out of and cut into material."};
constexpr MessageTemplate sheet_body{"snap_fit_cut.sheet_body", "{id} is a sheet body - it has no material for a snap-fit."};
constexpr Refusal face_not_flat{ErrorCode::invalid_argument, "snap_fit_cut.face_not_flat", "Face {id} is {surface}.",
                                "A snap-fit's beam stands square to a FLAT face - pick one."};
constexpr Refusal catch_is_beam_body{
    ErrorCode::invalid_argument, "snap_fit_cut.catch_is_beam_body",
    "{id} is the body the beam grows from, so it cannot also be the part the hook catches in.",
    "Name the mating part as catchBodyId, or omit it to make the beam alone."};
// Raised by the handler before any geometry is worked out, as a vector without length has no
// direction to lay onto the face.
constexpr Refusal zero_direction{
    ErrorCode::invalid_argument, "snap_fit_cut.zero_direction",
    "A direction of zero length points nowhere, so the hook has no way to face.",
    "Give direction a way across the face, e.g. '{\"x\": 1, \"y\": 0, \"z\": 0}', or omit it for across the face's "
    "long axis."};
// The needed placeholder is used twice, in the sentence and in the advice, and is filled from one
// value. The beam has to be longer than that figure, as the advice says.
constexpr Refusal beam_too_short{
    ErrorCode::invalid_argument, "snap_fit_cut.beam_too_short",
    "A hook {hook} mm proud with a {insert} degree lead-in and a {retain} degree retaining face takes {needed} mm of "
    "the beam's length, which leaves nothing of a {length} mm beam to bend.",
    "Make the beam longer than {needed} mm, the hook shallower, or the angles steeper."};
constexpr Refusal face_resolved_face_body{ErrorCode::result_invalid, "snap_fit.face_resolved_face_body",
                                          "Face {face} resolved to a face its body's list does not hold.",
                                          "Report it with the part - call query.tree and try again."};
// Differs from zero_direction: the vector has length, but nothing of it is left once laid onto the
// face. On a face with normal (0, 0, 1), the direction (0, 0, 5) flattens to (0, 0, 0).
constexpr Refusal direction_out_of_face{
    ErrorCode::invalid_argument, "snap_fit_cut.direction_out_of_face",
    "The direction given points straight out of face {id}, the way the beam grows, so it says nothing about which "
    "way the hook faces.",
    "Give a direction that lies along the face, or omit it for across the face's long axis."};
// Thickness comes before width, so the first figure is the one along the bend. The point tells the
// caller where the footprint left the face.
constexpr Refusal footprint_off_face{
    ErrorCode::invalid_argument, "snap_fit_cut.footprint_off_face",
    "The beam's {thickness} x {width} mm footprint is not wholly on face {id} - at ({x}, {y}, {z}) it stands on air "
    "or a hole.",
    "Move it with at, turn it with direction, or make it smaller. Nothing was changed."};
constexpr Refusal window_misses_catch{
    ErrorCode::invalid_argument, "snap_fit_cut.window_misses_catch",
    "The window the hook catches in would not reach {name} ({id}) - it is not beside the hook, on the side it points.",
    "Place the mating part where it sits when snapped in, beside the hook on the side it points, or turn the hook "
    "with direction. Nothing was changed."};
// Filled with the catch part's ID under the key catch, whereas the neighbouring window refusals
// take a name and an ID.
constexpr Refusal cutting_window_would_leave{
    ErrorCode::result_invalid, "snap_fit.cutting_window_would_leave",
    "Cutting the window would leave {catch} with no material at all.",
    "The catch part lies wholly inside the hook's window - place a larger part, or a smaller hook."};
constexpr Refusal window_severs_catch{
    ErrorCode::invalid_argument, "snap_fit_cut.window_severs_catch", "The window would cut {name} ({id}) into {count} pieces.",
    "The hook's window must leave the catch part whole - give it a wall that goes on past the hook every way, or make "
    "the hook narrower. Nothing was changed."};
constexpr Refusal beam_would_join_would{
    ErrorCode::result_invalid, "snap_fit.beam_would_join_would", "The beam would not join {body} - it would stand apart from it.",
    "Report it with the part - the beam stands on the face it was given. Nothing was changed."};
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "snap_fit.document_refused_record_snap", "The document refused to record that snap-fit.",
    "Call query.tree and try again - a body this feature was about is no longer in the document."};

// Only the body checks of the frame's words are asked; the rest never speak for a snap-fit.
const JointWords& snap_words() {
  // The empty first slot is where hinge_words puts its twice-named refusal. The similar mistake
  // here, naming the beam's own body as the catch, is found by find_catch_body and has its own
  // text.
  static const JointWords words{{}, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

// Shortest direction accepted, compared with the vector's length and not with its square. The test
// is strict: (0.001, 0, 0) passes, (1e-10, 0, 0) is refused as zero.
constexpr double kLeastDirection = 1e-9;

// The mating part named, or the refusal of one the document lacks, the beam's own body or a body
// that is no exact solid.
std::optional<Outcome> find_catch_body(const doc::Document& document, const json& args, const doc::Body& body,
                                       const doc::Body*& found) {
  // Fetches the shared field object itself, so the caller passes only the raw arguments and calls
  // this once it knows that an ID was sent.
  const IdField<doc::Body, JoineryBody>& field = argument_fields<FeatureSnapFitArguments>().catch_body_id;
  const std::string catch_id = field.text(args);
  Found<doc::Body> named = field.resolve(document, args);
  // Returns before `found` is written, so the caller's pointer remains null for a part the
  // document lacks.
  if (named.refusal) return named.refusal;
  found = named.record;
  // Compares the records rather than the ID texts, so the test does not depend on how either ID
  // was written. The part must be a different body because the beam is fused to one solid and the
  // window cut from the other, as two separate results.
  if (found == &body) return invalid_argument_with_details(catch_is_beam_body, {{"id", catch_id}}, {catch_id});
  // Gives nothing back for an exact solid, which is this function's success; a mesh, wire or sheet
  // body is refused in the snap-fit's words.
  return refuse_inexact_piece(*found, snap_words());
}

// The fit's refusal in the command's words: the statuses of the window name the catch part, the
// others the face.
Outcome refuse_fit(const feature::SnapFit& fit, const feature::SnapFitSizes& sizes, const std::string& face_id,
                   const doc::Body& body, const doc::Body* catch_body, const std::string& catch_id) {
  using feature::SnapFitStatus;
  // The grown case is there only to complete the switch, since the caller comes here for other
  // statuses. It and kernel_failed go on to the kernel error after the switch.
  switch (fit.status) {
    case SnapFitStatus::grown:
    case SnapFitStatus::kernel_failed: break;
    // The needed length is formatted for the sentence and given raw in the details, so a caller
    // can retry with a longer beam without parsing text.
    case SnapFitStatus::beam_too_short:
      return invalid_argument_with_details(beam_too_short,
                                           {{"hook", format_number(sizes.hook)},
                                            {"insert", format_number(sizes.insert_angle)},
                                            {"retain", format_number(sizes.retain_angle)},
                                            {"needed", format_number(fit.profile.needed)},
                                            {"length", format_number(sizes.length)}},
                                           {face_id}, {{"reason", "tooShort"}, {"needed", fit.profile.needed}});
    case SnapFitStatus::face_not_in_body:
      return Outcome::failure(face_resolved_face_body, {{"face", face_id}}, {face_id});
    case SnapFitStatus::direction_out_of_face:
      return invalid_argument_with_details(direction_out_of_face, {{"id", face_id}}, {face_id});
    // The message gives the point as three formatted numbers, and the details give the same point
    // as JSON under "at".
    case SnapFitStatus::footprint_off_face: {
      const Vec3& at = fit.off_face;
      return invalid_argument_with_details(footprint_off_face,
                                           {{"thickness", format_number(sizes.thickness)},
                                            {"width", format_number(sizes.width)},
                                            {"id", face_id},
                                            {"x", format_number(at.x)},
                                            {"y", format_number(at.y)},
                                            {"z", format_number(at.z)}},
                                           {face_id}, {{"reason", "offFace"}, {"at", point3_to_json_zeroed(at)}});
    }
    // The window cases for a miss and a severed part read catch_body, which is null when no
    // catchBodyId was sent. They depend on those statuses arising only when a catch solid was in
    // the request.
    case SnapFitStatus::window_misses_catch:
      return invalid_argument_with_details(window_misses_catch, {{"name", catch_body->name}, {"id", catch_id}},
                                           {catch_id, face_id}, {{"reason", "missesCatch"}});
    case SnapFitStatus::window_leaves_nothing:
      return Outcome::failure(cutting_window_would_leave, {{"catch", catch_id}}, {catch_id});
    case SnapFitStatus::window_severs_catch:
      return invalid_argument_with_details(window_severs_catch,
                                           {{"name", catch_body->name}, {"id", catch_id}, {"count", fit.catch_pieces}},
                                           {catch_id}, {{"reason", "severs"}});
    // The message names the body, but the entity pointed at is the face, as that is what the
    // caller chose.
    case SnapFitStatus::beam_stands_apart:
      return Outcome::failure(beam_would_join_would, {{"body", body.id}}, {face_id});
  }
  return refuse_kernel_error(fit.error);
}

// Checks the face's body, the face, the mating part and the direction in turn, then has the whole
// fit worked out, and writes only through record_joint. Each earlier return therefore leaves the
// document as it was.
Outcome grow_snap_fit(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const FeatureSnapFitArguments& fields = argument_fields<FeatureSnapFitArguments>();
  // No refusal is returned at this point. The parsed ID is used for the early body check below,
  // and the text goes to read_face_argument, whose refusal is the one the caller sees.
  const SentId face_sent = fields.face_id.read(context.args);
  const std::string& face_id = face_sent.text;

  // A face of a body that is no exact solid is refused as the body's, before its face is read.
  doc::BodyNumber body_number;
  // The body number is set only for a well-formed face ID with an owner. For anything else it
  // stays empty and the early check is skipped, leaving the answer to read_face_argument. An owner
  // that is not in the document is likewise passed over here and dealt with further down.
  if (const std::optional<doc::EntityId>& id = face_sent.id; id && id->kind == doc::EntityKind::face && id->owner) {
    body_number = doc::BodyNumber{*id->owner};
    if (const doc::Body* body = document.find(body_number)) {
      if (std::optional<Outcome> refusal = refuse_inexact_piece(*body, snap_words())) return std::move(*refusal);
    }
  }
  kernel::Face face;
  std::uint64_t face_index = 0;
  Outcome refusal;
  // Fills both the face's measurements and its index in the body. The index goes into the request
  // so that the fit can find the same face on the solid.
  if (!read_face_argument(document, face_id, face, refusal, &face_index)) return refusal;
  const doc::Body* body = document.find(body_number);
  if (!body) {
    // An empty body number has no ID to format, so the refusal then carries an empty text in its
    // place.
    const std::string body_id =
        body_number ? doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, body_number.value)) : "";
    return refuse_missing_body(body_id, {face_id});
  }
  // The normal is required along with the plane because the beam grows along it and the given
  // direction is laid against it.
  if (face.surface != "plane" || !face.has_normal) {
    return invalid_argument_with_details(face_not_flat, {{"id", face_id}, {"surface", surface_kind_message(face)}},
                                         {face_id});
  }

  // A null catch_body stands for a beam alone from here on: it leaves the request without a catch
  // solid and later skips the second result.
  const doc::Body* catch_body = nullptr;
  const json* catch_given = fields.catch_body_id.find(context.args);
  // Holds the ID as it was sent, and being set means that a mating part was named. A value that is
  // not text leaves it empty.
  const std::optional<std::string> catch_id = catch_given && catch_given->is_string()
                                                  ? std::optional<std::string>(catch_given->get<std::string>())
                                                  : std::nullopt;
  if (catch_id) {
    if (std::optional<Outcome> refused = find_catch_body(document, context.args, *body, catch_body)) {
      return std::move(*refused);
    }
  }

  // Read once into a const value that feeds the request, the refusal texts and the reply, so all
  // three speak of the same numbers, fallbacks included.
  const feature::SnapFitSizes sizes{.length = fields.length.read(context.args),
                                     .thickness = fields.thickness.read(context.args),
                                     .width = fields.width.read(context.args),
                                     .hook = fields.hook.read(context.args),
                                     .insert_angle = fields.insert_angle.read(context.args),
                                     .retain_angle = fields.retain_angle.read(context.args),
                                     .clearance = fields.clearance.read(context.args)};
  // The request points at the solids inside the document instead of holding copies, so it must be
  // used before record_joint changes those bodies. Direction and position stay unset unless sent,
  // which leaves the defaults to the fit.
  feature::SnapFitRequest request{.solid = &body->brep_solid(),
                                  .segments = body->segments,
                                  .face_index = face_index,
                                  .face_normal = face.normal,
                                  .face_centroid = face.centroid,
                                  .catch_solid = catch_body ? &catch_body->brep_solid() : nullptr,
                                  .sizes = sizes};
  if (fields.direction.present(context.args)) {
    request.direction = fields.direction.read(context.args);
    // The square root of the vector's dot product with itself is its length: (3, 4, 0) gives 5 and
    // passes, (0, 0, 0) gives 0 and is refused before the fit is tried.
    if (std::sqrt(dot3(*request.direction, *request.direction)) < kLeastDirection) {
      return invalid_argument_with_details(zero_direction, json::object(), {});
    }
  }
  if (fields.at.present(context.args)) request.at = fields.at.read(context.args);
  feature::SnapFit fit = feature::grow_snap_fit(request);
  if (fit.status != feature::SnapFitStatus::grown) {
    // The fallback to an empty ID is for a request with no mating part; only the window refusals
    // use that text.
    return refuse_fit(fit, sizes, face_id, *body, catch_body, catch_id.value_or(""));
  }

  std::vector<JointResult> results(1);
  // This reference points into the vector, and adding the catch result below may move the vector's
  // storage. All writes through it must therefore come before that emplace_back.
  JointResult& grown = results.front();
  grown.body = body;
  // Solid and history are moved out of the fit, but the beam stays because the next tags are taken
  // from it. Root, normal, direction and profile are also read later for the reply.
  grown.solid = std::move(fit.grown);
  grown.history = std::move(fit.grown_history);
  grown.tool_tags = tool_name_tags(fit.beam, true, "snap-beam", "snap:beam");
  // The second result exists only with a mating part. Its tags come from the window, the shape cut
  // away, just as the first result's come from the beam that was added.
  if (catch_body) {
    JointResult& cut = results.emplace_back();
    cut.body = catch_body;
    cut.solid = std::move(fit.cut);
    cut.history = std::move(fit.cut_history);
    cut.tool_tags = tool_name_tags(fit.window, true, "snap-window", "snap:window");
  }

  // One call takes both results, so beam and window form one feature and are undone together. No
  // removal list is passed, in contrast to the living hinge, as both bodies live on.
  const std::optional<std::uint64_t> feature = record_joint(context, std::move(results), "Snap fit on " + body->name);
  if (!feature) return Outcome::failure(record_refused, json::object(), {face_id});

  // The beam's body comes first and the mating part second, if there is one. The same list serves
  // the reply, the face lookup and the change event.
  std::vector<std::string> body_ids{body->id};
  if (catch_id) body_ids.push_back(*catch_id);
  // Sizes are echoed as used, so omitted angles and clearance show their defaults. The strain is
  // worked out here from thickness, hook and length, in that order: 2, 1 and 20 mm give 0.0075.
  json reply = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, *feature))},
                {"bodyIds", body_ids},
                {"faceIds", body_face_ids(document, body_ids)},
                {"origin", point3_to_json_zeroed(fit.root)},
                {"normal", point3_to_json_zeroed(fit.normal)},
                {"direction", point3_to_json_zeroed(fit.direction)},
                {"length", sizes.length},
                {"thickness", sizes.thickness},
                {"width", sizes.width},
                {"hook", sizes.hook},
                {"insertAngle", sizes.insert_angle},
                {"retainAngle", sizes.retain_angle},
                {"clearance", sizes.clearance},
                {"catchAt", fit.profile.bend_length},
                {"strain", feature::beam_strain(sizes.thickness, sizes.hook, sizes.length)}};
  // Added only when a mating part was named, so a caller tells the two forms of the reply apart by
  // the key's presence and not by a null.
  if (catch_id) reply["catchBodyId"] = *catch_id;
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace feature_snap_fit_detail

// The reasons listed in the summary, offFace, tooShort, missesCatch and severs, are the strings
// refuse_fit puts in the details, and the reply names match the keys built in grow_snap_fit. Texts
// and code have to change together, and a new argument must be added to the schema list to be
// published.
CommandDef feature_snap_fit() {
  using namespace feature_snap_fit_detail;
  const FeatureSnapFitArguments& fields = argument_fields<FeatureSnapFitArguments>();
  return {
      .name = "feature.snap_fit",
      .summary =
          "Grow a cantilever snap-fit from a flat face: a beam length long standing square to the face, thickness "
          "thick the way it bends and width wide, with a hook at its tip that stands hook proud of the beam - a "
          "lead-in ramp at insertAngle from the beam's axis (default 30) and a retaining face at retainAngle "
          "(default 90, a permanent catch). The beam is joined to the face's body, at the face's centre unless at "
          "says where, its hook pointing across the face's long axis unless direction says which way. With "
          "catchBodyId - the mating part, placed where it sits when snapped in - the window the hook catches in is "
          "cut through it where the hook is, clearance bigger than the hook on every side. The reply reports the "
          "beam's strain when it bends the hook's depth to go in, 1.5 x thickness x hook / length^2 (0.02 is 2%), as "
          "a number and never a verdict: compare it with the material's allowable strain - a beam that strains too "
          "much is not refused. Refused, each with details.reason, when the beam's footprint is not wholly on the "
          "face (offFace, with at), when the hook leaves no beam to bend (tooShort, with needed - the length the "
          "beam must exceed), when the window would not reach the catch body (missesCatch) and when it would cut "
          "the catch body in two (severs); and a face that is not flat, or a direction square to it, by name. One "
          "feature, one undo; both bodies keep their IDs. The reply gives the beam's root (origin, the middle of "
          "its footprint), the face's normal, the hook's direction, where the retaining face meets the beam "
          "(catchAt, from the root) and the strain.",
      .schema = object_schema({fields.face_id, fields.length, fields.thickness, fields.width, fields.hook,
                               fields.insert_angle, fields.retain_angle, fields.catch_body_id, fields.clearance,
                               fields.at, fields.direction, fields.group}),
      .handler = grow_snap_fit,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
