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
#include "document/body.hpp"
#include "document/document.hpp"
#include "feature/message_words.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/chain_geometry.hpp"
#include "mesh/flexify.hpp"
#include "mesh/flexify_joints.hpp"
#include "mesh/joint_placement.hpp"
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
    .family = "flexify",
    .verb = "cut",
    .noun = "cut",
    .representation_clause = "feature.flexify cuts a mesh body's triangles.",
    .exact_body_hint = "Turn it into a mesh first with body.to_mesh, then make that mesh body flexible."};

// 15 degrees unless the ball swings less.
constexpr double kDefaultBend = 15.0 * std::numbers::pi / 180.0;
// Segments: one more than the joints on an open spine, as many round a closed one.
constexpr std::size_t kMostJoints = 100;
constexpr std::size_t kMostOpenPoints = kMostJoints + 2;
// No fitted ball is smaller: under it a joint does not print free.
constexpr double kSmallestFittedBall = 2.0;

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

// What the checks settled, which the reply and the cut read.
struct Plan {
  JointKind kind = JointKind::ball;
  bool fit = false;
  double diameter = 0.0;
  double clearance = 0.0;
  double bend = 0.0;
  double bend_degrees = 0.0;  // as given, 15, or a swing: the reply's, never turned round twice
  JointSizes first;   // the asked ball unbent: its swing, and the reply's sizes
  JointSizes ball;    // the asked ball at the bend
  HingeSizes hinge;
  double minimum = 0.0;
  PathSpine spine;
  std::vector<Joint> joints;
  double pitch = 0.0;
  double leftover = 0.0;
  Vec3 axis;                        // hinges
  std::vector<double> rooms;        // per joint
  std::vector<JointSizes> fitted;   // per joint, with fitBalls
};

json sizes_json(const Plan& plan) {
  if (plan.kind == JointKind::hinge) {
    const HingeSizes& h = plan.hinge;
    return {{"pinDiameter", 2 * h.pin_radius},
            {"boreDiameter", 2 * h.bore_radius},
            {"knuckleDiameter", 2 * h.knuckle_radius},
            {"width", h.width}};
  }
  const JointSizes& j = plan.first;
  return {{"ballDiameter", plan.diameter},
          {"cavityDiameter", 2 * j.cavity_radius},
          {"socketDiameter", 2 * j.socket_radius},
          {"neckDiameter", 2 * j.neck_radius},
          {"neckLength", j.neck_length},
          {"wall", j.wall},
          {"openingAngle", degrees(j.opening_angle)}};
}

json plan_json(const Plan& plan, const std::string& body_id, const doc::Body& body, double requested_pitch) {
  json rows = json::array();
  for (std::size_t k = 0; k < plan.joints.size(); ++k) {
    const Joint& joint = plan.joints[k];
    json row = {{"centre", point_json(joint.position.x, joint.position.y, joint.position.z)},
                {"axis", point_json(joint.direction.x, joint.direction.y, joint.direction.z)},
                {"along", joint.station},
                {"room", plan.rooms[k]}};
    if (plan.fit) row["ballDiameter"] = 2 * plan.fitted[k].ball_radius;
    rows.push_back(std::move(row));
  }
  json reply = {{"bodyId", body_id},
                {"segments", plan.joints.size() + (plan.spine.closed ? 0 : 1)},
                {"joints", std::move(rows)},
                {"pitch", plan.pitch},
                {"clearance", plan.clearance},
                {"bend", plan.bend_degrees},
                {"jointType", joint_word(plan.kind)},
                {"minPitch", plan.minimum},
                {"length", plan.spine.length},
                {"leftover", plan.leftover},
                {"room", *std::min_element(plan.rooms.begin(), plan.rooms.end())},
                {"joint", sizes_json(plan)},
                {"trianglesBefore", body.mesh.triangles.size() / 3}};
  if (plan.kind == JointKind::hinge) {
    reply["hingeAxis"] = point_json(plan.axis.x, plan.axis.y, plan.axis.z);
  } else {
    reply["swing"] = degrees(plan.first.swing_angle);
  }
  if (plan.fit) reply["fitBalls"] = true;
  if (plan.spine.closed) {
    reply["ring"] = true;
    reply["requestedPitch"] = requested_pitch;
  }
  return reply;
}

// The joints along the spine, each one pitch from the last (open) or spaced evenly round it
// (closed); the refusals name the spine.
std::optional<Outcome> place_joints(Plan& plan, double pitch, const doc::Body& body, const std::string& body_id) {
  const PathSpine& spine = plan.spine;
  const std::vector<std::string> spine_ids = chain_member_ids(spine.chain);
  plan.pitch = pitch;
  if (spine.closed) {
    mesh::RingSpacing spacing = mesh::RingSpacing::spaced;
    const mesh::RingJoints ring = mesh::space_ring_joints(spine.samples, pitch, plan.minimum, spacing);
    if (spacing == mesh::RingSpacing::too_few_links) {
      return Outcome::failure(too_few_segments,
                              {{"length", format_number_6dp(spine.length)},
                               {"pitch", format_number(pitch)},
                               {"minimum", format_number_6dp(plan.minimum)},
                               {"joint", joint_word(plan.kind)}},
                              spine_ids);
    }
    if (spacing == mesh::RingSpacing::spaced) plan.joints = mesh_flexify::joints_from_ring(ring);
    if (spacing != mesh::RingSpacing::spaced || plan.joints.size() != ring.links) {
      return Outcome::failure(ring_not_even, json::object(), spine_ids);
    }
    plan.pitch = ring.pitch;
  } else {
    const mesh::JointRun run = mesh::place_joints_by_chord(spine.samples, pitch, kMostOpenPoints);
    plan.joints = mesh_flexify::joints_from_run(run);
    plan.leftover = std::max(0.0, run.total - run.reached);
  }
  if (plan.joints.empty()) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, no_chord_of_pitch, longer_spine_hint,
                                                     {{"pitch", format_number(pitch)}}, spine_ids));
  }
  if (plan.joints.size() > kMostJoints) {
    return Outcome::failure(too_many_segments,
                            {{"name", body.name},
                             {"id", body_id},
                             {"most", spine.closed ? kMostJoints : kMostJoints + 1},
                             {"length", format_number_6dp(spine.length)}},
                            spine_ids);
  }
  return std::nullopt;
}

// Hinges turn about the normal of the one plane the spine and every joint's direction lie in.
std::optional<Outcome> fit_hinge_plane(Plan& plan) {
  const PathSpine& spine = plan.spine;
  std::vector<Vec3> points;
  if (!spine.closed) points.push_back(spine.samples.front());
  for (const Joint& joint : plan.joints) points.push_back(joint.position);
  if (spine.closed) {
    points.push_back(plan.joints.front().position);
  } else if (spine.samples.size() > 1) {
    points.push_back(spine.samples.back());
  }
  const std::optional<Vec3> preferred =
      spine.chain.along_model ? std::nullopt : std::optional<Vec3>(spine.plane.normal);
  const mesh::ChainPlane plane = mesh::fit_chain_plane(points, preferred);
  bool flat = !plane.leaves;
  for (const Joint& joint : plan.joints) flat = flat && std::abs(dot3(joint.direction, plane.normal)) <= 1e-6;
  if (!flat) return Outcome::failure(leaves_plane, json::object(), chain_member_ids(spine.chain));
  plan.axis = plane.normal;
  return std::nullopt;
}

// Every joint against the body's skin: inside it, with room for its socket or hinge, and its neck
// or knuckles inside too. With fitBalls a joint short of room takes the largest ball that fits.
std::optional<Outcome> check_joints(Plan& plan, const doc::Body& body, const std::string& body_id) {
  const mesh::Triangles& skin = body.mesh;
  const double c = plan.clearance;
  for (std::size_t index = 0; index < plan.joints.size(); ++index) {
    const Joint& joint = plan.joints[index];
    const json where = {{"joint", index + 1}, {"station", format_number_2dp(joint.station)}, {"name", body.name}};
    const auto refuse = [&](const Refusal& refusal, json more) {
      json args = where;
      args.update(more);
      return Outcome::failure(refusal, std::move(args), {body_id});
    };
    const mesh::MeshProbe centre = mesh::probe_mesh_point(skin, joint.position);
    if (!centre.inside) return refuse(joint_outside, {{"id", body_id}});
    const double room = centre.distance;
    if (plan.kind == JointKind::hinge) {
      const HingeSizes& h = plan.hinge;
      if (h.room_radius > room + 1e-9) {
        const double largest = room - 2 * c;
        return refuse(hinge_near_skin, {{"distance", format_number_2dp(room)},
                                        {"needs", format_number_2dp(h.room_radius)},
                                        {"fits", largest > 0 ? "yes" : "no"},
                                        {"largest", largest > 0 ? format_number_floor_1dp(largest) : ""}});
      }
      for (const double side : {-1.0, 1.0}) {
        const mesh::MeshProbe knuckle = mesh::probe_mesh_point(
            skin, mesh_flexify::point_along_joint({joint.position, plan.axis, 0.0}, side * h.half_width));
        if (!knuckle.inside || knuckle.distance + 1e-9 < h.knuckle_radius) {
          return refuse(knuckle_leaves_skin, {{"width", format_number_2dp(h.width)}});
        }
      }
    } else {
      JointSizes sizes = plan.ball;
      if (room + 1e-9 < plan.ball.socket_radius) {
        const double largest = mesh_flexify::largest_ball_for_room(room, c);
        if (!plan.fit) {
          return refuse(joint_near_skin, {{"distance", format_number_2dp(room)},
                                          {"needs", format_number_2dp(plan.ball.socket_radius)},
                                          {"across", format_number_2dp(2 * plan.ball.socket_radius)},
                                          {"fits", largest > 0 ? "yes" : "no"},
                                          {"largest", largest > 0 ? format_number_floor_1dp(largest) : ""}});
        }
        const double fitted = std::floor(largest * 10 + 1e-9) / 10;
        if (fitted + 1e-9 < kSmallestFittedBall) {
          return refuse(joint_too_thin,
                        {{"distance", format_number_2dp(room)}, {"smallest", format_number(kSmallestFittedBall)}});
        }
        sizes = mesh_flexify::joint_sizes(fitted, c, plan.bend);
      }
      const mesh::MeshProbe neck =
          mesh::probe_mesh_point(skin, mesh_flexify::point_along_joint(joint, -sizes.neck_length));
      if (!neck.inside || sizes.neck_radius > neck.distance + 1e-9) {
        return refuse(neck_leaves_skin, {{"neck", format_number_2dp(sizes.neck_length)}});
      }
      if (plan.fit) plan.fitted.push_back(sizes);
    }
    plan.rooms.push_back(room);
  }
  return std::nullopt;
}

// With fitBalls the smallest ball's swing bounds the bend. A ball that cannot swing at all makes no
// joint, which is said as such rather than left for the cut to fail on.
std::optional<Outcome> fit_bend(Plan& plan, bool bend_given, const std::string& body_id) {
  std::size_t smallest = 0;
  for (std::size_t k = 1; k < plan.fitted.size(); ++k) {
    if (plan.fitted[k].swing_angle < plan.fitted[smallest].swing_angle) smallest = k;
  }
  const JointSizes& least = plan.fitted[smallest];
  if (!(least.swing_angle > 0.0)) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument, ball_makes_no_joint, ball_makes_no_joint_hint,
                                       {{"diameter", format_number(2 * least.ball_radius)},
                                        {"clearance", format_number(plan.clearance)}}));
  }
  if (!(plan.bend > least.swing_angle + 1e-9)) return std::nullopt;
  if (bend_given) {
    return Outcome::failure(bend_beyond_smallest,
                            {{"bend", format_number(degrees(plan.bend))},
                             {"joint", smallest + 1},
                             {"diameter", format_number(2 * least.ball_radius)},
                             {"swing", mesh::degrees_text(least.swing_angle)}},
                            {body_id});
  }
  plan.bend = least.swing_angle;
  plan.bend_degrees = degrees(plan.bend);
  for (JointSizes& sizes : plan.fitted) sizes = mesh_flexify::joint_sizes(2 * sizes.ball_radius, plan.clearance, plan.bend);
  return std::nullopt;
}

Outcome refuse_failed_cut(const mesh::FlexifyResult& cut, const Plan& plan, const doc::Body& body,
                          const std::string& body_id) {
  if (!cut.failed_segment) {
    return Outcome::failure(cut_failed, {{"id", body_id}, {"reason", cut.reason.to_message()}}, {body_id});
  }
  const std::uint64_t index = *cut.failed_segment, joints = plan.joints.size();
  const bool closed = plan.spine.closed;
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
  FoundMeshBody found = find_named_body(context);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.body;
  const std::string body_id = fields.body.read(args);
  if (body.representation != "mesh") {
    return Outcome::failure(exact_geometry, {{"id", body_id}, {"representation", body.representation}}, {body_id});
  }
  if (!kernel::mesh_is_closed_manifold(body.mesh.positions, body.mesh.triangles)) {
    return Outcome::failure(mesh_not_closed, {{"id", body_id}}, {body_id});
  }

  Plan plan;
  plan.kind = fields.joint.read(args);
  const bool hinged = plan.kind == JointKind::hinge;
  const JointDiameter diameter = read_joint_diameter(args, plan.kind, fields.ball_diameter, fields.pin_diameter,
                                                     other_joint_size, joint_size_missing);
  if (diameter.refusal) return std::move(*diameter.refusal);
  plan.diameter = diameter.value;
  plan.clearance = fields.clearance.read(args);
  const double pitch = fields.pitch.read(args);
  plan.fit = fields.fit_balls.read(args);
  if (hinged && fields.fit_balls.present(args)) return Outcome::failure(hinge_takes_no_fit);

  const json ball_words = {{"diameter", format_number(plan.diameter)}, {"clearance", format_number(plan.clearance)}};
  plan.first = mesh_flexify::joint_sizes(plan.diameter, plan.clearance, 0.0);
  if (!hinged && !(plan.first.swing_angle > 0.0)) {
    return Outcome::failure(
        make_error(ErrorCode::invalid_argument, ball_makes_no_joint, ball_makes_no_joint_hint, ball_words));
  }
  const std::optional<double> bend = fields.bend.find(args);
  if (bend) {
    plan.bend = *bend * std::numbers::pi / 180.0;
    plan.bend_degrees = *bend;
    if (!hinged && plan.bend > plan.first.swing_angle + 1e-9) {
      json refusal_args = ball_words;
      refusal_args.update({{"bend", format_number(*bend)}, {"swing", mesh::degrees_text(plan.first.swing_angle)}});
      return Outcome::failure(bend_beyond_swing, std::move(refusal_args));
    }
  } else {
    const bool swings_past_default = hinged || plan.first.swing_angle >= kDefaultBend;
    plan.bend = swings_past_default ? kDefaultBend : plan.first.swing_angle;
    plan.bend_degrees = swings_past_default ? 15.0 : degrees(plan.bend);
  }

  if (hinged) {
    plan.hinge = mesh_flexify::hinge_sizes(plan.diameter, plan.clearance, plan.bend);
    plan.minimum = plan.hinge.min_pitch;
    if (pitch + 1e-9 < plan.minimum) {
      return Outcome::failure(hinge_pitch_too_short, {{"pitch", format_number(pitch)},
                                                      {"pin", format_number(plan.diameter)},
                                                      {"knuckle", format_number_6dp(2 * plan.hinge.knuckle_radius)},
                                                      {"clearance", format_number(plan.clearance)},
                                                      {"minimum", format_number_6dp(plan.minimum)}});
    }
  } else {
    plan.ball = mesh_flexify::joint_sizes(plan.diameter, plan.clearance, plan.bend);
    plan.minimum = plan.ball.min_pitch;
    if (plan.minimum > pitch + 1e-9) {
      return Outcome::failure(make_error(ErrorCode::invalid_argument, pitch_too_short, ball_pitch_too_short_hint,
                                         {{"pitch", format_number(pitch)},
                                          {"diameter", format_number(plan.diameter)},
                                          {"socket", format_number_6dp(2 * plan.ball.socket_radius)},
                                          {"neck", format_number_6dp(plan.ball.neck_length)},
                                          {"minimum", format_number_6dp(plan.minimum)}}));
    }
  }

  const doc::Document& document = *context.document_slot().document;
  if (std::optional<Outcome> refusal = sample_path_spine(document, fields.path.list(args),
                                                         {"Path", "path", "flexi body"}, "spine", pitch, plan.spine)) {
    return std::move(*refusal);
  }
  if (pitch > plan.spine.length + 1e-9) {
    return Outcome::failure(make_error_with_entities(
        ErrorCode::invalid_argument, spine_shorter_than_pitch, longer_spine_hint,
        {{"length", format_number_6dp(plan.spine.length)}, {"pitch", format_number(pitch)}},
        chain_member_ids(plan.spine.chain)));
  }
  if (std::optional<Outcome> refusal = place_joints(plan, pitch, body, body_id)) return std::move(*refusal);
  if (hinged) {
    if (std::optional<Outcome> refusal = fit_hinge_plane(plan)) return std::move(*refusal);
  }
  const mesh_flexify::JointCrowding crowded =
      mesh_flexify::find_crowded_joints(plan.joints, plan.minimum, plan.spine.closed);
  if (crowded.found) {
    return Outcome::failure(joints_crowded,
                            {{"first", crowded.first + 1},
                             {"second", crowded.second + 1},
                             {"gap", format_number_2dp(crowded.gap)},
                             {"minimum", format_number_6dp(plan.minimum)}},
                            chain_member_ids(plan.spine.chain));
  }
  if (std::optional<Outcome> refusal = check_joints(plan, body, body_id)) return std::move(*refusal);
  if (plan.fit) {
    if (std::optional<Outcome> refusal = fit_bend(plan, bend.has_value(), body_id)) return std::move(*refusal);
  }

  json reply = plan_json(plan, body_id, body, pitch);
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  const double volume_before = std::abs(mesh::mesh_signed_volume(body.mesh));
  mesh::SelfIntersection known = body.mesh_self_intersection;
  const std::span<mesh::SelfIntersection> answer(&known, 1);
  const mesh::FlexifyResult cut =
      hinged ? mesh::flexify_hinged(body.mesh, plan.joints, plan.axis, plan.hinge, plan.spine.closed, answer)
      : plan.fit ? mesh::flexify_segments(body.mesh, plan.joints, plan.fitted, plan.spine.closed, answer)
                 : mesh::flexify_segments(body.mesh, plan.joints, plan.ball, plan.spine.closed, answer);
  if (!cut.ok) {
    // A refused cut leaves the body as it was but for what the check found, kept once its record
    // is done with, for keeping may copy it.
    Outcome refusal = refuse_failed_cut(cut, plan, body, body_id);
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
