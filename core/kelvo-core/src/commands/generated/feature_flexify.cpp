// feature.flexify: a closed mesh body cut along a spine into rigid segments, each joined to the
// next by a joint that prints in place (a ball in a socket, or a pin in a bored fork), where it
// stands and as one undo step. Every joint is placed and checked against the body's skin before
// anything is cut, so a preview answers exactly what the real call would cut.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "generated_commands.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/assembly_records.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "feature/message_words.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/chain_geometry.hpp"
#include "mesh/flexify.hpp"
#include "mesh/flexify_plan.hpp"
#include "mesh/mesh_probe.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/path_spine.hpp"

namespace kelvo::bus {
namespace feature_flexify_detail {

using feature::format_number_2dp;
using feature::format_number_6dp;
using feature::format_number_floor_1dp;
using mesh_flexify::HingeSizes;
using mesh_flexify::Joint;
using mesh_flexify::JointSizes;

constexpr Refusal exact_geometry{
    ErrorCode::invalid_argument, "flexify_body.exact_geometry",
    "Body {id} is exact geometry (representation \"{representation}\"), and feature.flexify cuts a mesh body's "
    "triangles.",
    "Turn it into a mesh first with body.to_mesh on {id}, then make that mesh body flexible."};
constexpr Refusal mesh_not_closed{
    ErrorCode::invalid_argument, "flexify_body.mesh_not_closed",
    "{id}'s triangles do not close up into a solid, so it has no inside to cut segments and sockets from.",
    "Run feature.repair_mesh on {id} first; its reply says closed: true once the surface encloses a volume."};
constexpr Refusal other_joint_size{
    ErrorCode::invalid_argument, "flexify_hinge.other_joint_size",
    "{joint, select, hinge {Hinge joints take no ballDiameter: they are sized by pinDiameter.} other {Ball joints take "
    "no pinDiameter: they are sized by ballDiameter.}}",
    "{joint, select, hinge {Leave ballDiameter out, or set joint to \"ball\" to use it.} other {Leave pinDiameter out, "
    "or set joint to \"hinge\" to use it.}}"};
constexpr Refusal joint_size_missing{
    ErrorCode::invalid_argument, "flexify_hinge.joint_size_missing",
    "{joint, select, hinge {Hinge joints need pinDiameter: every size of the hinge follows from it and the "
    "clearance.} other {Ball joints need ballDiameter: every size of the joint follows from it and the clearance.}}",
    "{joint, select, hinge {Add pinDiameter in millimetres - 2 to 3 mm prints well on an FDM printer.} other {Add "
    "ballDiameter in millimetres - 4 to 8 mm prints well on an FDM printer.}}"};
constexpr Refusal hinge_takes_no_fit{ErrorCode::invalid_argument, "flexify_fit.hinge_takes_no_fit",
                                     "fitBalls sizes ball joints, and these are hinges.",
                                     "Leave fitBalls out, or use a smaller pinDiameter where the body is thin."};
constexpr MessageTemplate ball_makes_no_joint{
    "flexify_body.ball_makes_no_joint",
    "A {diameter} mm ball with {clearance} mm clearance makes no joint: a socket that still holds the ball leaves no "
    "room for the neck to pass the rim."};
constexpr Refusal bend_beyond_swing{
    ErrorCode::invalid_argument, "flexify_body.bend_beyond_swing",
    "A bend of {bend} degrees is more than these joints can turn: with a {diameter} mm ball and {clearance} mm "
    "clearance the neck meets the socket's rim at {swing} degrees.",
    "Use a bend of at most {swing} degrees, a larger ball, or a smaller clearance."};
constexpr Refusal hinge_pitch_too_short{
    ErrorCode::invalid_argument, "flexify_hinge.pitch_too_short",
    "A pitch of {pitch} mm puts neighbouring hinges into each other: with a {pin} mm pin each knuckle is {knuckle} mm "
    "across and needs {clearance} mm clear round it.",
    "Make pitch at least {minimum} mm, or use a smaller pin."};
constexpr MessageTemplate pitch_too_short{
    "flexify_body.pitch_too_short",
    "A pitch of {pitch} mm puts neighbouring joints into each other: with a {diameter} mm ball each socket is {socket} "
    "mm across and its neck runs {neck} mm back."};
// Two messages share one hint.
constexpr MessageTemplate spine_shorter_than_pitch{
    "flexify_body.spine_shorter_than_pitch",
    "That spine is {length} mm long, shorter than one pitch of {pitch} mm, so not one joint fits on it."};
constexpr MessageTemplate no_chord_of_pitch{
    "flexify_body.no_chord_of_pitch",
    "No two points of that spine are {pitch} mm apart in a straight line, so not one joint fits on it."};
constexpr MessageTemplate longer_spine_hint{"flexify_body.longer_spine.hint", "Use a longer spine or a shorter pitch."};
constexpr Refusal too_few_segments{
    ErrorCode::invalid_argument, "flexify_ring.too_few_segments",
    "That spine is a loop {length} mm round, and fewer than three segments of {pitch} mm go round it - a ring of "
    "segments needs at least three joints.",
    "Use a shorter pitch (down to {minimum} mm), {joint, select, hinge {a smaller pin} other {a smaller ball}}, or a "
    "larger loop."};
constexpr Refusal ring_not_even{
    ErrorCode::invalid_argument, "flexify_ring.not_even",
    "The joints could not be spaced evenly round that loop so the last segment closes on the first.",
    "Smooth the spine (query.measure its length) or try a slightly different pitch."};
constexpr Refusal too_many_segments{
    ErrorCode::invalid_argument, "flexify_body.too_many_segments",
    "That spine would cut {name} ({id}) into more than {most} segments.",
    "Use a larger pitch - the spine is {length} mm long - and check pitch is in millimetres."};
constexpr Refusal leaves_plane{
    ErrorCode::invalid_argument, "flexify_hinge.leaves_plane",
    "Hinge joints bend in one plane only, and that spine does not lie in one.",
    "Use joint \"ball\", whose joints turn every way, or draw the spine flat - one sketch's curves."};
constexpr Refusal joints_crowded{
    ErrorCode::invalid_argument, "flexify_body.joints_crowded",
    "Joints {first} and {second} are only {gap} mm apart, closer than two joints may be ({minimum} mm) - the spine "
    "comes back near itself.",
    "Open the spine out there, or use a smaller ball."};
constexpr Refusal joint_outside{
    ErrorCode::invalid_argument, "flexify_body.joint_outside",
    "Joint {joint}, {station} mm along the spine, is outside {name} ({id}): every joint's ball sits on the spine, so "
    "the spine must run inside the body.",
    "Draw the spine through the middle of the body - on a sketch plane through it - or end it before it leaves the "
    "body."};
constexpr Refusal hinge_near_skin{
    ErrorCode::invalid_argument, "flexify_hinge.joint_near_skin",
    "Joint {joint}, {station} mm along the spine, is only {distance} mm from {name}'s skin, and its hinge needs "
    "{needs} mm all round.",
    "{fits, select, yes {Use a pinDiameter of at most {largest} mm, move the spine to the thicker middle there, or "
    "end it before the body thins.} other {Use a smaller pin, move the spine to the thicker middle there, or end it "
    "before the body thins.}}"};
constexpr Refusal knuckle_leaves_skin{
    ErrorCode::invalid_argument, "flexify_hinge.knuckle_leaves_skin",
    "The hinge of joint {joint} ({station} mm along the spine) is {width} mm wide along its pin, and its knuckles "
    "would come through {name}'s skin.",
    "Use a smaller pin (the hinge's width follows from it), or move the spine to where the body is wider across the "
    "hinge."};
constexpr Refusal joint_too_thin{
    ErrorCode::invalid_argument, "flexify_fit.joint_too_thin",
    "Joint {joint}, {station} mm along the spine, is only {distance} mm from {name}'s skin: the largest ball that "
    "fits there is under {smallest} mm, too small to print free.",
    "Move the spine to the thicker middle there, or end it before the body thins."};
constexpr Refusal joint_near_skin{
    ErrorCode::invalid_argument, "flexify_body.joint_near_skin",
    "Joint {joint}, {station} mm along the spine, is only {distance} mm from {name}'s skin, and its socket needs "
    "{needs} mm all round (it is {across} mm across).",
    "{fits, select, yes {Use a ballDiameter of at most {largest} mm, move the spine to the thicker middle there, or "
    "end it before the body thins.} other {Use a smaller ball, move the spine to the thicker middle there, or end it "
    "before the body thins.}}"};
constexpr Refusal neck_leaves_skin{
    ErrorCode::invalid_argument, "flexify_body.neck_leaves_skin",
    "The neck of joint {joint} ({station} mm along the spine) runs {neck} mm back into the segment before it, and "
    "there it leaves {name}'s skin.",
    "Move the spine to the thicker middle there, use a smaller ball, or start the spine further in."};
constexpr Refusal bend_beyond_smallest{
    ErrorCode::invalid_argument, "flexify_fit.bend_beyond_smallest",
    "A bend of {bend} degrees is more than joint {joint} can turn: the {diameter} mm ball that fits there meets its "
    "socket's rim at {swing} degrees.",
    "Use a bend of at most {swing} degrees, or move the spine to where the body is thicker there."};
constexpr Refusal segment_falls_apart{
    ErrorCode::invalid_argument, "flexify_body.segment_falls_apart",
    "Segment {segment} ({where, select, first {before joint 1} last {past joint {joints}} other {between joints {at} "
    "and {next}}}) {empty, select, yes {would hold nothing of {name}.} other {would print as {pieces} separate "
    "pieces: a cut also passes through {name} away from the spine there, and what it cuts off would come off the bed "
    "loose.}}",
    "Move the spine so it runs down the middle of everything that should bend, use a longer pitch or a smaller bend "
    "(a narrower gap), or split off what sticks out - a leg, a fin - with feature.split first."};
constexpr Refusal cut_failed{ErrorCode::kernel_op_failed, "feature.flexify.cut_failed",
                             "Cutting {id} into segments failed: {reason}.",
                             "Check the body closes (feature.repair_mesh) and try again; report it if it does."};

constexpr MeshCommandWords flexify_words{
    .exact_body = {ErrorCode::invalid_argument, "flexify.body_exact_geometry_representation",
                   "Body {text} is exact geometry (representation \"{representation}\"), and feature.flexify cuts a "
                   "mesh body's triangles.",
                   "Turn it into a mesh first with body.to_mesh, then make that mesh body flexible."},
    .broken_mesh = {ErrorCode::kernel_op_failed, "flexify.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to cut.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {ErrorCode::kernel_op_failed, "flexify.document_refused_record_cut",
                       "The document refused to record that cut.",
                       "Call query.tree and try again -- the body this cut was about is no longer in the document."}};

// Segments: one more than the joints on an open spine, as many round a closed one.
constexpr std::size_t kMostJoints = 100;

struct FlexifyArguments {
  TextField body{"body",
                 "The MESH body to make flexible, e.g. \"bd:1\" (a scan, or an exact body turned into a mesh with "
                 "body.to_mesh). Its triangles must close up into a solid: feature.repair_mesh closes a scan that does "
                 "not.",
                 {.required = true}};
  IdListField path{
      "path",
      "The spine: sketch curve ids (\"cu:2.0\") of ONE sketch or edge ids (\"eg:1.3\") of ONE body - a spline, an arc, "
      "a line or a smooth run of them, in any order (chained by where their ends meet). It must run INSIDE the body, "
      "down the middle of what should bend. A closed path (a circle, or a run ending where it began) cuts a ring of "
      "segments.",
      "Sketch curve or body edge entity ID, e.g. \"cu:2.0\" or \"eg:1.3\".",
      {.least = 1, .most = 1000, .required = true}};
  ChoiceField<JointKind> joint{
      "joint",
      "\"ball\": the segment before each joint carries a ball on a neck and the one after it a socket holding the "
      "ball, so every joint turns every way. \"hinge\": a centre knuckle with a pin turning in a bored fork, so every "
      "joint turns about one axis - the normal of the plane the spine lies in (`hingeAxis` in the reply), which must "
      "lie flat. Each kind takes only its own size; the other one is refused.",
      {{"ball", JointKind::ball}, {"hinge", JointKind::hinge}},
      JointKind::ball};
  NumberField ball_diameter{
      "ballDiameter",
      positive_length_schema(
          "For ball joints: the ball's diameter in mm. Every other size follows from it and the clearance: the wall "
          "is 0.15 of it, the neck 0.3 of it across, the opening holds the ball by 0.075 of it, and the socket's "
          "outside is 1.3 times it plus twice the clearance across. 4 to 8 mm prints well on an FDM printer. With "
          "fitBalls it is the largest ball."),
      false};
  NumberField pin_diameter{
      "pinDiameter",
      positive_length_schema(
          "For hinge joints: the pin's diameter in mm. The bore is the pin plus the clearance all round, the knuckle "
          "twice the pin plus twice the clearance across, and the hinge four knuckle radii and two clearances wide "
          "along its pin. 2 to 3 mm prints well on an FDM printer."),
      false};
  NumberField pitch{
      "pitch",
      positive_length_schema("The straight distance in mm from one joint to the next - the length of a segment along "
                             "the spine. At least the minimum pitch (`minPitch` of a preview). Round a closed spine it "
                             "is adjusted to the nearest pitch that divides the loop evenly."),
      true};
  NumberField clearance = joint_clearance_field(
      "The gap in mm between ball and socket, between neck and rim, and between two segments' faces at the "
      "joint's centre. 0.3 to 0.5 suits FDM with a 0.4 mm nozzle, about 0.15 to 0.2 resin.");
  NumberField bend{
      "bend",
      json{{"type", "number"},
           {"exclusiveMinimum", 0},
           {"maximum", 60},
           {"description",
            "How far in degrees each joint can turn from the pose the body was cut in, any way: the gap between two "
            "segments opens by this much. Left out: 15, or the ball's swing when that is less. More than the swing "
            "is refused."}},
      false};
  FlagField fit_balls{"fitBalls",
                      "Ball joints only: size each joint's ball to the room the body has there, ballDiameter being the "
                      "largest. A joint too thin for it takes the largest ball that fits (to a tenth of a millimetre, "
                      "never under 2 mm), and the smallest ball sets the bend when bend is left out."};
  FlagField preview{"preview",
                    "Do every read, placement and check and cut nothing: the reply carries the plan with preview true "
                    "and no featureId, and nothing is recorded."};
  SchemaField group{"group", group_schema()};
};

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

json sizes_json(const mesh::FlexifySizes& sizes) {
  if (sizes.hinged) {
    const HingeSizes& h = sizes.hinge;
    return {{"pinDiameter", 2 * h.pin_radius},
            {"boreDiameter", 2 * h.bore_radius},
            {"knuckleDiameter", 2 * h.knuckle_radius},
            {"width", h.width}};
  }
  const JointSizes& j = sizes.first;
  return {{"ballDiameter", sizes.diameter},
          {"cavityDiameter", 2 * j.cavity_radius},
          {"socketDiameter", 2 * j.socket_radius},
          {"neckDiameter", 2 * j.neck_radius},
          {"neckLength", j.neck_length},
          {"wall", j.wall},
          {"openingAngle", degrees(j.opening_angle)}};
}

json plan_json(const mesh::FlexifyPlan& plan, const PathSpine& spine, const std::string& body_id, const doc::Body& body,
               double requested_pitch) {
  const mesh::FlexifySizes& sizes = plan.sizes;
  json rows = json::array();
  for (std::size_t k = 0; k < plan.joints.size(); ++k) {
    const Joint& joint = plan.joints[k];
    json row = {{"centre", point_json(joint.position.x, joint.position.y, joint.position.z)},
                {"axis", point_json(joint.direction.x, joint.direction.y, joint.direction.z)},
                {"along", joint.station},
                {"room", plan.rooms[k]}};
    if (sizes.fit) row["ballDiameter"] = 2 * plan.fitted[k].ball_radius;
    rows.push_back(std::move(row));
  }
  json reply = {{"bodyId", body_id},
                {"segments", plan.joints.size() + (spine.closed ? 0 : 1)},
                {"joints", std::move(rows)},
                {"pitch", plan.pitch},
                {"clearance", sizes.clearance},
                {"bend", sizes.bend_degrees},
                {"jointType", joint_word(sizes.hinged ? JointKind::hinge : JointKind::ball)},
                {"minPitch", sizes.minimum},
                {"length", spine.length},
                {"leftover", plan.leftover},
                {"room", *std::min_element(plan.rooms.begin(), plan.rooms.end())},
                {"joint", sizes_json(sizes)},
                {"trianglesBefore", body.mesh.triangles.size() / 3}};
  if (sizes.hinged) {
    reply["hingeAxis"] = point_json(plan.axis.x, plan.axis.y, plan.axis.z);
  } else {
    reply["swing"] = degrees(sizes.first.swing_angle);
  }
  if (sizes.fit) reply["fitBalls"] = true;
  if (spine.closed) {
    reply["ring"] = true;
    reply["requestedPitch"] = requested_pitch;
  }
  return reply;
}

// The sizes' refusal: the ball and the bend name nothing, nor does the pitch.
Outcome refuse_sizes(mesh::FlexifySizing status, const mesh::FlexifySizes& sizes, double pitch) {
  const json ball_words = {{"diameter", format_number(sizes.diameter)}, {"clearance", format_number(sizes.clearance)}};
  switch (status) {
    case mesh::FlexifySizing::sized:
    case mesh::FlexifySizing::ball_makes_no_joint: break;
    case mesh::FlexifySizing::bend_beyond_swing: {
      json refusal_args = ball_words;
      refusal_args.update(
          {{"bend", format_number(sizes.bend_degrees)}, {"swing", mesh::degrees_text(sizes.first.swing_angle)}});
      return Outcome::failure(bend_beyond_swing, std::move(refusal_args));
    }
    case mesh::FlexifySizing::pitch_too_short:
      if (sizes.hinged) {
        return Outcome::failure(hinge_pitch_too_short, {{"pitch", format_number(pitch)},
                                                        {"pin", format_number(sizes.diameter)},
                                                        {"knuckle", format_number_6dp(2 * sizes.hinge.knuckle_radius)},
                                                        {"clearance", format_number(sizes.clearance)},
                                                        {"minimum", format_number_6dp(sizes.minimum)}});
      }
      return Outcome::failure(make_error(ErrorCode::invalid_argument, pitch_too_short, ball_pitch_too_short_hint,
                                         {{"pitch", format_number(pitch)},
                                          {"diameter", format_number(sizes.diameter)},
                                          {"socket", format_number_6dp(2 * sizes.ball.socket_radius)},
                                          {"neck", format_number_6dp(sizes.ball.neck_length)},
                                          {"minimum", format_number_6dp(sizes.minimum)}}));
  }
  return Outcome::failure(
      make_error(ErrorCode::invalid_argument, ball_makes_no_joint, ball_makes_no_joint_hint, ball_words));
}

// The plan's refusal: the spine's faults name the spine, a joint's the body.
Outcome refuse_plan(const mesh::FlexifyPlan& plan, const PathSpine& spine, double pitch, const doc::Body& body,
                    const std::string& body_id) {
  using mesh::FlexifyPlanStatus;
  const mesh::FlexifySizes& sizes = plan.sizes;
  const std::vector<std::string> spine_ids = chain_member_ids(spine.chain);
  const auto refuse_at_joint = [&](const Refusal& refusal, json more) {
    const Joint& joint = plan.joints[plan.joint];
    json args = {{"joint", plan.joint + 1}, {"station", format_number_2dp(joint.station)}, {"name", body.name}};
    args.update(more);
    return Outcome::failure(refusal, std::move(args), {body_id});
  };
  const auto largest = [&](json words) {
    words["fits"] = plan.largest > 0 ? "yes" : "no";
    words["largest"] = plan.largest > 0 ? format_number_floor_1dp(plan.largest) : "";
    return words;
  };
  switch (plan.status) {
    case FlexifyPlanStatus::planned:
    case FlexifyPlanStatus::spine_shorter_than_pitch: break;
    case FlexifyPlanStatus::too_few_segments:
      return Outcome::failure(too_few_segments,
                              {{"length", format_number_6dp(spine.length)},
                               {"pitch", format_number(pitch)},
                               {"minimum", format_number_6dp(sizes.minimum)},
                               {"joint", joint_word(sizes.hinged ? JointKind::hinge : JointKind::ball)}},
                              spine_ids);
    case FlexifyPlanStatus::ring_not_even: return Outcome::failure(ring_not_even, json::object(), spine_ids);
    case FlexifyPlanStatus::no_chord_of_pitch:
      return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, no_chord_of_pitch,
                                                       longer_spine_hint, {{"pitch", format_number(pitch)}},
                                                       spine_ids));
    case FlexifyPlanStatus::too_many_segments:
      return Outcome::failure(too_many_segments,
                              {{"name", body.name},
                               {"id", body_id},
                               {"most", spine.closed ? kMostJoints : kMostJoints + 1},
                               {"length", format_number_6dp(spine.length)}},
                              spine_ids);
    case FlexifyPlanStatus::leaves_plane: return Outcome::failure(leaves_plane, json::object(), spine_ids);
    case FlexifyPlanStatus::joints_crowded:
      return Outcome::failure(joints_crowded,
                              {{"first", plan.joint + 1},
                               {"second", plan.other + 1},
                               {"gap", format_number_2dp(plan.gap)},
                               {"minimum", format_number_6dp(sizes.minimum)}},
                              spine_ids);
    case FlexifyPlanStatus::joint_outside: return refuse_at_joint(joint_outside, {{"id", body_id}});
    case FlexifyPlanStatus::hinge_near_skin:
      return refuse_at_joint(hinge_near_skin, largest({{"distance", format_number_2dp(plan.room)},
                                                       {"needs", format_number_2dp(sizes.hinge.room_radius)}}));
    case FlexifyPlanStatus::knuckle_leaves_skin:
      return refuse_at_joint(knuckle_leaves_skin, {{"width", format_number_2dp(sizes.hinge.width)}});
    case FlexifyPlanStatus::joint_near_skin:
      return refuse_at_joint(joint_near_skin, largest({{"distance", format_number_2dp(plan.room)},
                                                       {"needs", format_number_2dp(sizes.ball.socket_radius)},
                                                       {"across", format_number_2dp(2 * sizes.ball.socket_radius)}}));
    case FlexifyPlanStatus::joint_too_thin:
      return refuse_at_joint(joint_too_thin, {{"distance", format_number_2dp(plan.room)},
                                              {"smallest", format_number(mesh::kSmallestFittedBall)}});
    case FlexifyPlanStatus::neck_leaves_skin:
      return refuse_at_joint(neck_leaves_skin, {{"neck", format_number_2dp(plan.neck)}});
    case FlexifyPlanStatus::fitted_ball_no_joint:
      return Outcome::failure(make_error(ErrorCode::invalid_argument, ball_makes_no_joint, ball_makes_no_joint_hint,
                                         {{"diameter", format_number(plan.diameter)},
                                          {"clearance", format_number(sizes.clearance)}}));
    case FlexifyPlanStatus::bend_beyond_smallest:
      return Outcome::failure(bend_beyond_smallest,
                              {{"bend", format_number(degrees(sizes.bend))},
                               {"joint", plan.joint + 1},
                               {"diameter", format_number(plan.diameter)},
                               {"swing", mesh::degrees_text(plan.swing)}},
                              {body_id});
  }
  return Outcome::failure(make_error_with_entities(
      ErrorCode::invalid_argument, spine_shorter_than_pitch, longer_spine_hint,
      {{"length", format_number_6dp(spine.length)}, {"pitch", format_number(pitch)}}, spine_ids));
}

Outcome refuse_failed_cut(const mesh::FlexifyResult& cut, const mesh::FlexifyPlan& plan, bool closed,
                          const doc::Body& body, const std::string& body_id) {
  if (!cut.failed_segment) {
    return Outcome::failure(cut_failed, {{"id", body_id}, {"reason", cut.reason.to_message()}}, {body_id});
  }
  const std::uint64_t index = *cut.failed_segment, joints = plan.joints.size();
  const char* where = !closed && index == 0 ? "first" : !closed && index == joints ? "last" : "between";
  return Outcome::failure(segment_falls_apart,
                          {{"segment", index + 1},
                           {"where", where},
                           {"joints", joints},
                           {"at", closed ? index + 1 : index},
                           {"next", closed ? (index + 1) % joints + 1 : index + 1},
                           {"empty", cut.piece_count == 0 ? "yes" : "no"},
                           {"pieces", cut.piece_count},
                           {"name", body.name}},
                          {body_id});
}

Outcome flexify(Context& context) {
  const FlexifyArguments& fields = argument_fields<FlexifyArguments>();
  const json& args = context.args;
  FoundMeshBody found = find_named_body(context, argument_fields<FlexifyArguments>().body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& body_id = found.text;
  if (body.representation != "mesh") {
    return Outcome::failure(exact_geometry, {{"id", body_id}, {"representation", body.representation}}, {body_id});
  }
  if (!kernel::mesh_is_closed_manifold(body.mesh.positions, body.mesh.triangles)) {
    return Outcome::failure(mesh_not_closed, {{"id", body_id}}, {body_id});
  }

  const JointKind kind = fields.joint.read(args);
  const bool hinged = kind == JointKind::hinge;
  const JointDiameter diameter = read_joint_diameter(args, kind, fields.ball_diameter, fields.pin_diameter,
                                                     other_joint_size, joint_size_missing);
  if (diameter.refusal) return std::move(*diameter.refusal);
  const double pitch = fields.pitch.read(args);
  if (hinged && fields.fit_balls.present(args)) return Outcome::failure(hinge_takes_no_fit);
  const std::optional<double> bend = fields.bend.find(args);
  mesh::FlexifySizes sizes;
  const mesh::FlexifySizing sizing = mesh::size_flexify(hinged, diameter.value, fields.clearance.read(args), bend,
                                                        fields.fit_balls.read(args), pitch, sizes);
  if (sizing != mesh::FlexifySizing::sized) return refuse_sizes(sizing, sizes, pitch);

  const doc::Document& document = *context.document_slot().document;
  PathSpine spine;
  if (std::optional<Outcome> refusal =
          sample_path_spine(document, fields.path.list(args), {"Path", "path", "flexi body"}, "spine", pitch, spine)) {
    return std::move(*refusal);
  }
  const mesh::FlexifyPlan plan = mesh::plan_flexify(
      sizes,
      {.samples = &spine.samples,
       .closed = spine.closed,
       .length = spine.length,
       .plane = spine.chain.along_model ? std::nullopt : std::optional<Vec3>(spine.plane.normal)},
      pitch, body.mesh, bend.has_value(), kMostJoints);
  if (plan.status != mesh::FlexifyPlanStatus::planned) return refuse_plan(plan, spine, pitch, body, body_id);

  json reply = plan_json(plan, spine, body_id, body, pitch);
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  const double volume_before = std::abs(mesh::mesh_signed_volume(body.mesh));
  mesh::SelfIntersection known = body.mesh_self_intersection;
  const std::span<mesh::SelfIntersection> answer(&known, 1);
  const mesh::FlexifyResult cut = mesh::cut_flexify(body.mesh, plan, spine.closed, answer);
  if (!cut.ok) {
    // A refused cut leaves the body as it was but for what the check found, kept once its record
    // is done with, for keeping may copy it.
    Outcome refusal = refuse_failed_cut(cut, plan, spine.closed, body, body_id);
    context.document_slot().document->keep_mesh_self_intersection(doc::BodyNumber{body.number}, known);
    return refusal;
  }
  mesh::Triangles segments;
  double volume = 0.0;
  for (const mesh::Triangles& segment : cut.segments) mesh::append_triangles(segments, segment);
  for (const double piece : cut.volumes) volume += piece;
  reply["volumeBefore"] = volume_before;
  reply["volume"] = volume;
  return finish_mesh_change(context, body, flexify_words, std::move(reply), std::move(segments),
                            "Make " + body.name + " flexible", {.triangles = true, .changed = false},
                            cut.segments_self_intersection);
}

}  // namespace feature_flexify_detail

CommandDef feature_flexify() {
  using namespace feature_flexify_detail;
  const FlexifyArguments& fields = argument_fields<FlexifyArguments>();
  return {
      .name = "feature.flexify",
      .summary =
          "Make a MESH body flexible: cut it along a spine into rigid segments joined by print-in-place ball joints, "
          "so a scanned dragon, fish, snake or tentacle prints as one part and moves when it comes off the bed. "
          "Joints are spaced pitch apart in a straight line along the spine, the first one pitch from its start, or "
          "evenly round a closed spine (a bracelet scan becomes a ring of segments). Each ball joint is body.chain's "
          "ball joint, sized by ballDiameter and clearance, and the two segments are parted by a V-shaped gap that "
          "lets the joint turn bend degrees any way from the pose the body was cut in (15 by default, never more "
          "than the ball's swing). Hinge joints (joint \"hinge\") are a knuckle and pin in a bored fork sized by "
          "pinDiameter, whose gap opens in one plane, the plane a flat spine lies in. Every joint is checked before "
          "anything is cut: room for the socket (naming the joint, the room and the largest ball that fits), joints "
          "that are not neighbours must not crowd each other, and every segment must come out one piece, else it is "
          "refused naming the segment. The body keeps its ID, name, material and appearance and stays a mesh body "
          "holding every segment as a separate closed surface, so it exports as one file; one undo takes it back. An "
          "exact body is refused (turn it into a mesh with body.to_mesh first). preview true shows the plan without "
          "cutting.",
      .schema = object_schema({fields.body, fields.path, fields.joint, fields.ball_diameter, fields.pin_diameter,
                               fields.pitch, fields.clearance, fields.bend, fields.fit_balls, fields.preview,
                               fields.group}),
      .handler = flexify,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
