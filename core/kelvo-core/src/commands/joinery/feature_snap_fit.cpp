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
#include "feature/joint_geometry.hpp"
#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/combine.hpp"
#include "kernel/extrusion.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_snap_fit_detail {

struct FeatureSnapFitArguments {
  TextField face_id{"faceId",
                    "The flat face the beam grows from, e.g. \"fc:1.5\" - it stands square to the face, along its "
                    "outward normal, and is joined to that face's body.",
                    {.required = true}};
  NumberField length{"length",
                     "How far the beam stands off the face, root to tip, in millimetres - the hook included. A longer "
                     "beam bends more easily (the strain falls with the square of the length).",
                     {.minimum = 1, .maximum = 500, .required = true}};
  NumberField thickness{"thickness",
                        "The beam's thickness in the direction it bends (the way the hook points), in millimetres. "
                        "For an FDM print, two or more line widths.",
                        {.minimum = 0.4, .maximum = 50, .required = true}};
  NumberField width{"width", "The beam's width across the way it bends, in millimetres.",
                    {.minimum = 0.5, .maximum = 500, .required = true}};
  NumberField hook{"hook",
                   "How far the hook stands proud of the beam - the undercut, and how far the beam must bend to go "
                   "in, in millimetres.",
                   {.minimum = 0.1, .maximum = 50, .required = true}};
  NumberField insert_angle{"insertAngle",
                           "The hook's lead-in, in degrees from the beam's axis: the ramp the catch rides up as the "
                           "parts go together. Smaller is an easier push.",
                           {.minimum = 5, .maximum = 80, .fallback = 30}};
  NumberField retain_angle{"retainAngle",
                           "The hook's retaining face, in degrees from the beam's axis. 90 is a permanent catch - "
                           "square to the pull, it cannot be ramped back over; less lets the parts be pulled apart.",
                           {.minimum = 20, .maximum = 90, .fallback = 90}};
  TextField catch_body_id{"catchBodyId",
                          "The mating part, e.g. \"bd:2\" - an exact solid placed where it will sit when snapped in. "
                          "The window the hook catches in is cut through it where the hook is. Omit it to make the "
                          "beam alone."};
  NumberField clearance{"clearance",
                        "The window's gap round the hook on every side, in millimetres, AS DRAWN. 0.2 suits most FDM "
                        "printers. To get a gap measured in the PRINT, work it out from the printer's fit calibration "
                        "(query.fit_calibrations' holeFit and pinFit) and send the result - this command never reads "
                        "a calibration itself, so the part reopens the same on every machine.",
                        {.minimum = 0, .maximum = 2, .fallback = 0.2}};
  PointField at{"at", point3_schema_described(
                          "Where on the face the beam stands, as {x, y, z} in millimetres - the middle of its "
                          "footprint, laid onto the face's plane. Omit it for the face's centre (its area centroid).")};
  PointField direction{"direction",
                       point3_schema_described(
                           "Which way the hook points, as {x, y, z} - the way the beam bends as it goes in. It is laid "
                           "onto the face, so only its direction across the face matters. Omit it for across the "
                           "face's long axis, so the beam is wide along a long face (a square or round face takes its "
                           "plane's own axes); the reply says the direction used.")};
  SchemaField group{"group", group_schema()};
};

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
constexpr Refusal zero_direction{
    ErrorCode::invalid_argument, "snap_fit_cut.zero_direction",
    "A direction of zero length points nowhere, so the hook has no way to face.",
    "Give direction a way across the face, e.g. '{\"x\": 1, \"y\": 0, \"z\": 0}', or omit it for across the face's "
    "long axis."};
constexpr Refusal beam_too_short{
    ErrorCode::invalid_argument, "snap_fit_cut.beam_too_short",
    "A hook {hook} mm proud with a {insert} degree lead-in and a {retain} degree retaining face takes {needed} mm of "
    "the beam's length, which leaves nothing of a {length} mm beam to bend.",
    "Make the beam longer than {needed} mm, the hook shallower, or the angles steeper."};
constexpr Refusal face_resolved_face_body{ErrorCode::result_invalid, "snap_fit.face_resolved_face_body",
                                          "Face {face} resolved to a face its body's list does not hold.",
                                          "Report it with the part - call query.tree and try again."};
constexpr Refusal direction_out_of_face{
    ErrorCode::invalid_argument, "snap_fit_cut.direction_out_of_face",
    "The direction given points straight out of face {id}, the way the beam grows, so it says nothing about which "
    "way the hook faces.",
    "Give a direction that lies along the face, or omit it for across the face's long axis."};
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
  static const JointWords words{{}, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

constexpr double kLeastVolume = 1e-6;   // mm3: a smaller overlap is the window missing the part
constexpr double kLeastDirection = 1e-9;
constexpr double kOutOfFace = 1e-6;      // of the direction's length: less along the face points out of it
constexpr double kWindowPast = 1.0;      // mm the window runs on past the catch part

// The window the hook catches in, through everything of the catch part beside the hook.
Outcome refuse_window_misses_catch(const doc::Body& catch_body, const std::string& catch_id, const std::string& face_id) {
  return invalid_argument_with_details(window_misses_catch, {{"name", catch_body.name}, {"id", catch_id}},
                                       {catch_id, face_id}, {{"reason", "missesCatch"}});
}

// The catch part with the window cut through it: the refusal when there is no part beside the hook
// for a window, or the window would leave none of it or part it.
std::optional<Outcome> cut_window(const doc::Body& catch_body, const std::string& catch_id, const std::string& face_id,
                                  const PlaneFrame& beam, const feature::HookProfile& profile, double length,
                                  double thickness, double width, double clearance, JointResult& cut) {
  const kernel::Solid& part = catch_body.brep_solid();
  const Box box = kernel::bounding_box_or_zero(part.shape);
  double reach = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 c{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                 (corner & 4) ? box.max.z : box.min.z};
    reach = std::max(reach, dot3(sub3(c, beam.origin), beam.x_axis));
  }
  if (!(reach > thickness / 2)) return refuse_window_misses_catch(catch_body, catch_id, face_id);

  kernel::KernelError error;
  SketchRegion outline;
  outline.frame = beam;
  outline.outer = feature::polygon_loop({{0, profile.bend_length - clearance},
                                         {reach + kWindowPast, profile.bend_length - clearance},
                                         {reach + kWindowPast, length + clearance},
                                         {0, length + clearance}});
  const double half = width / 2 + clearance;
  const kernel::Solid window = kernel::make_prism(outline, -half, half, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const double overlap = result_volume(kernel::common(part.shape, window.shape, error), error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (!(overlap > kLeastVolume)) return refuse_window_misses_catch(catch_body, catch_id, face_id);

  cut.body = &catch_body;
  cut.solid = kernel::combine(part, window, kernel::combine_cut, error, &cut.history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (cut.solid.empty()) return Outcome::failure(cutting_window_would_leave, {{"catch", catch_id}}, {catch_id});
  const std::size_t before = result_solid_count(part, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const std::size_t after = result_solid_count(cut.solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (after > before) {
    return invalid_argument_with_details(window_severs_catch,
                                         {{"name", catch_body.name}, {"id", catch_id}, {"count", after - before + 1}},
                                         {catch_id}, {{"reason", "severs"}});
  }
  cut.tool_tags = tool_name_tags(window, true, "snap-window", "snap:window");
  return std::nullopt;
}

Outcome grow_snap_fit(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const FeatureSnapFitArguments& fields = argument_fields<FeatureSnapFitArguments>();
  const std::string face_id = fields.face_id.read(context.args);

  // A face of a body that is no exact solid is refused as the body's, before its face is read.
  std::string body_id;
  if (const std::optional<doc::EntityId> id = doc::parse_entity_id(face_id);
      id && id->kind == doc::EntityKind::face && id->owner) {
    body_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
    if (const doc::Body* body = document.find_body(body_id)) {
      if (std::optional<Outcome> refusal = refuse_inexact_piece(*body, snap_words())) return std::move(*refusal);
    }
  }
  kernel::Face face;
  std::uint64_t face_index = 0;
  Outcome refusal;
  if (!read_face_argument(document, face_id, face, refusal, &face_index)) return refusal;
  const doc::Body* body = document.find_body(body_id);
  if (!body) return refuse_missing_body(body_id, {face_id});
  if (face.surface != "plane" || !face.has_normal) {
    return invalid_argument_with_details(face_not_flat, {{"id", face_id}, {"surface", surface_kind_message(face)}},
                                         {face_id});
  }

  const doc::Body* catch_body = nullptr;
  const std::optional<std::string> catch_id = fields.catch_body_id.find(context.args);
  if (catch_id) {
    catch_body = document.find_body(*catch_id);
    if (!catch_body) {
      std::vector<std::string> entities;
      if (doc::parse_entity_id(*catch_id)) entities.push_back(*catch_id);
      return refuse_missing_body(*catch_id, std::move(entities));
    }
    if (catch_body == body) return invalid_argument_with_details(catch_is_beam_body, {{"id", *catch_id}}, {*catch_id});
    if (std::optional<Outcome> refused = refuse_inexact_piece(*catch_body, snap_words())) return std::move(*refused);
  }

  const double length = fields.length.read(context.args);
  const double thickness = fields.thickness.read(context.args);
  const double width = fields.width.read(context.args);
  const double hook = fields.hook.read(context.args);
  const double insert_angle = fields.insert_angle.read(context.args);
  const double retain_angle = fields.retain_angle.read(context.args);
  const double clearance = fields.clearance.read(context.args);
  std::optional<Vec3> given;
  if (fields.direction.present(context.args)) {
    given = fields.direction.read(context.args);
    if (std::sqrt(dot3(*given, *given)) < kLeastDirection) {
      return invalid_argument_with_details(zero_direction, json::object(), {});
    }
  }
  const feature::HookProfile profile = feature::hook_profile(length, thickness, hook, insert_angle, retain_angle);
  if (!profile.fits) {
    return invalid_argument_with_details(beam_too_short,
                                         {{"hook", format_number(hook)},
                                          {"insert", format_number(insert_angle)},
                                          {"retain", format_number(retain_angle)},
                                          {"needed", format_number(profile.needed)},
                                          {"length", format_number(length)}},
                                         {face_id}, {{"reason", "tooShort"}, {"needed", profile.needed}});
  }

  const Vec3 n = unit_vector_or_zero(face.normal);
  const Vec3 h = std::abs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 u = unit_vector_or_zero(cross3(n, h));
  const Vec3 v = cross3(n, u);
  const Vec3 o = face.centroid;
  const kernel::Solid& solid = body->brep_solid();
  if (solid.shape.face_count() == 0 || face_index >= solid.shape.face_count() ||
      face_index >= solid.face_labels.size()) {
    return Outcome::failure(face_resolved_face_body, {{"face", face_id}}, {face_id});
  }
  kernel::KernelError error;
  const feature::FaceRegion2d region = feature::flatten_faces(solid, body->segments, {face_index}, {o, u, v, n}, error);
  if (error.reports_failure()) return refuse_kernel_error(error);

  Vec2 a;
  if (given) {
    const Vec3 along = sub3(*given, scale3(n, dot3(*given, n)));
    const double size = std::sqrt(dot3(along, along));
    if (size < kOutOfFace * std::sqrt(dot3(*given, *given))) {
      return invalid_argument_with_details(direction_out_of_face, {{"id", face_id}}, {face_id});
    }
    a = {dot3(along, u) / size, dot3(along, v) / size};
  } else {
    // Square to the face's long axis, so that the beam's width lies along it.
    const Vec2 axis = feature::principal_axis(region, {0, 1});
    a = {axis.y, -axis.x};
  }
  const double a_length = std::hypot(a.x, a.y);
  a = {a.x / a_length, a.y / a_length};
  const Vec2 b{-a.y, a.x};

  Vec2 centre{0, 0};
  if (fields.at.present(context.args)) {
    const Vec3 p = sub3(fields.at.read(context.args), o);
    centre = {dot3(p, u), dot3(p, v)};
  }
  Vec2 off;
  if (!feature::footprint_covered(region, {centre, a, thickness, b, width}, off)) {
    const Vec3 at = feature::plane_point({o, u, v, n}, off.x, off.y);
    return invalid_argument_with_details(footprint_off_face,
                                         {{"thickness", format_number(thickness)},
                                          {"width", format_number(width)},
                                          {"id", face_id},
                                          {"x", format_number(at.x)},
                                          {"y", format_number(at.y)},
                                          {"z", format_number(at.z)}},
                                         {face_id}, {{"reason", "offFace"}, {"at", point3_to_json_zeroed(at)}});
  }

  // The beam frame: its profile drawn across the hook (D) and up the face's normal, extruded along
  // its width.
  const Vec3 root = feature::plane_point({o, u, v, n}, centre.x, centre.y);
  const Vec3 d = feature::point_in_frame(u, a.x, v, a.y);
  const PlaneFrame beam{root, d, n, cross3(d, n)};
  SketchRegion side;
  side.frame = beam;
  side.outer = feature::polygon_loop(profile.outline);
  const kernel::Solid beam_solid = kernel::make_prism(side, -width / 2, width / 2, error);
  if (error.reports_failure()) return refuse_kernel_error(error);

  std::vector<JointResult> results(1);
  if (catch_body) {
    JointResult cut;
    if (std::optional<Outcome> refused = cut_window(*catch_body, *catch_id, face_id, beam, profile, length, thickness,
                                                    width, clearance, cut)) {
      return std::move(*refused);
    }
    results.push_back(std::move(cut));
  }

  const std::size_t lumps = result_solid_count(solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  JointResult& grown = results.front();
  grown.body = body;
  grown.solid = kernel::combine(solid, beam_solid, kernel::combine_fuse, error, &grown.history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const std::size_t joined = result_solid_count(grown.solid, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (joined == 0 || joined != lumps) return Outcome::failure(beam_would_join_would, {{"body", body->id}}, {face_id});
  grown.tool_tags = tool_name_tags(beam_solid, true, "snap-beam", "snap:beam");

  const std::optional<std::uint64_t> feature = record_joint(context, std::move(results), "Snap fit on " + body->name);
  if (!feature) return Outcome::failure(record_refused, json::object(), {face_id});

  std::vector<std::string> body_ids{body->id};
  if (catch_id) body_ids.push_back(*catch_id);
  json reply = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, *feature))},
                {"bodyIds", body_ids},
                {"faceIds", body_face_ids(document, body_ids)},
                {"origin", point3_to_json_zeroed(root)},
                {"normal", point3_to_json_zeroed(n)},
                {"direction", point3_to_json_zeroed(d)},
                {"length", length},
                {"thickness", thickness},
                {"width", width},
                {"hook", hook},
                {"insertAngle", insert_angle},
                {"retainAngle", retain_angle},
                {"clearance", clearance},
                {"catchAt", profile.bend_length},
                {"strain", feature::beam_strain(thickness, hook, length)}};
  if (catch_id) reply["catchBodyId"] = *catch_id;
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace feature_snap_fit_detail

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
