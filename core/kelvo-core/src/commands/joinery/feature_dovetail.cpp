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
#include "feature/dovetail_key.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/joint_geometry.hpp"
#include "kelvo/messages.hpp"
#include "kernel/combine.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/probe.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_dovetail_detail {

struct FeatureDovetailArguments {
  TextListField body_ids{"bodyIds",
                         "The two pieces to join, e.g. [\"bd:1\", \"bd:2\"] - two exact solids that meet face to face "
                         "on a plane, as feature.split leaves them. ORDER MATTERS: the first gains the dovetail's tail, "
                         "the second takes its socket and slides onto the tail.",
                         true,
                         {.min_items = 2, .max_items = 2}};
  NumberField width{"width",
                    "The tail's width at its root on the shared face, in millimetres - its narrowest. It widens by "
                    "angle on each side going into the second piece.",
                    {.minimum = 1, .maximum = 200, .fallback = 10}};
  NumberField depth{"depth",
                    "How far the tail reaches into the second piece, in millimetres, measured from the shared face. "
                    "The second piece keeps at least max(1.2 mm, depth / 2) of wall above and beside the socket.",
                    {.minimum = 0.5, .maximum = 100, .fallback = 5}};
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
constexpr MessageTemplate not_exact{
    "not_exact.dovetail",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A dovetail is cut into and grown out of material."};
constexpr MessageTemplate wire_body{"wire_body.dovetail",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A dovetail "
                                    "is cut into and grown out of material."};
constexpr MessageTemplate sheet_body{"dovetail_cut.sheet_body",
                                     "{id} is a sheet body - it has no material to cut a dovetail into."};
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

const JointWords& dovetail_words() {
  static const JointWords words{named_twice, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

constexpr double kLeastVolume = 1e-6;  // mm3: less is a shape the booleans made of nothing
constexpr double kProbeStart = 0.5;    // mm before the shared plane each wall probe starts
constexpr double kOnPlane = 1e-4;       // mm a probe's material may start off the plane or end short
constexpr double kProbeInset = 0.001;  // mm the side probes stay inside the socket's outline

// The key laid on the shared plane: its centre line through `origin` along `direction` and the
// frame its cross-sections are drawn in.
struct KeyLine {
  Vec3 origin;
  Vec3 direction;
  Vec3 across;
  PlaneFrame section;
};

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
  return invalid_argument_with_details(face_too_narrow, std::move(args), joint_piece_ids(pieces),
                                       {{"reason", "tooNarrow"}, {"room", placement.room}, {"needed", sizes.needed}});
}

// The first of the 45 wall probes (nine stations along the key, five offsets at each) that finds
// less material in the second piece than the socket and its walls need; none when all pass.
std::optional<Vec3> thin_wall_at(const kernel::Solid& second, const KeyLine& key,
                                 const feature::KeyPlacement& placement, const feature::DovetailSizes& sizes,
                                 const Vec3& normal, kernel::KernelError& error) {
  const double s0 = placement.from + sizes.needed;
  const double s1 = placement.to - sizes.needed;
  const double top = sizes.clearance + sizes.depth + sizes.wall;
  const double side = sizes.clearance + sizes.depth;
  const struct {
    double offset;
    double height;
  } probes[] = {{0, top},
                {sizes.socket_half - kProbeInset, top},
                {-(sizes.socket_half - kProbeInset), top},
                {sizes.wall + sizes.socket_half - kProbeInset, side},
                {-(sizes.wall + sizes.socket_half - kProbeInset), side}};
  std::vector<Vec3> points;
  std::vector<double> heights;
  std::vector<kernel::ProbeRay> rays;
  for (int j = 0; j <= 8; ++j) {
    const double s = s1 > s0 ? s0 + (s1 - s0) * j / 8 : (placement.from + placement.to) / 2;
    const Vec3 station = add3(key.origin, scale3(key.direction, s));
    for (const auto& probe : probes) {
      const Vec3 at = add3(station, scale3(key.across, probe.offset));
      points.push_back(at);
      heights.push_back(probe.height);
      rays.push_back({sub3(at, scale3(normal, kProbeStart)), normal, probe.height + kProbeStart});
    }
  }
  const std::vector<std::vector<kernel::ProbeSpan>> spans = kernel::probe(second.shape, rays, error);
  if (error.reports_failure()) return std::nullopt;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const double reach = heights[k] + kProbeStart - kOnPlane;
    const bool held = std::any_of(spans[k].begin(), spans[k].end(), [&](const kernel::ProbeSpan& span) {
      return span.kind == kernel::probe_material && span.from <= kProbeStart + kOnPlane && span.to >= reach;
    });
    if (!held) return points[k];
  }
  return std::nullopt;
}

Outcome cut_dovetail(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const FeatureDovetailArguments& fields = argument_fields<FeatureDovetailArguments>();
  // The schema holds the list to exactly two texts.
  const json& ids = *fields.body_ids.find(context.args);
  JointPieces pieces;
  if (std::optional<Outcome> refusal = find_exact_joint_pieces(document, ids, dovetail_words(), pieces)) return std::move(*refusal);
  std::optional<Vec3> given;
  if (fields.direction.present(context.args)) {
    given = fields.direction.read(context.args);
    if (std::sqrt(dot3(*given, *given)) < 1e-9) return invalid_argument_with_details(zero_direction, json::object(), {});
  }
  const feature::DovetailSizes sizes =
      feature::dovetail_sizes(fields.width.read(context.args), fields.depth.read(context.args),
                              fields.angle.read(context.args), fields.clearance.read(context.args));

  kernel::KernelError error;
  const std::optional<feature::SharedPlane> plane = shared_plane_of(pieces, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (!plane) {
    return invalid_argument_with_details(no_shared_face, joint_pieces_args(pieces), joint_piece_ids(pieces),
        {{"reason", "noSharedFace"}});
  }
  const Vec3& n = plane->normal;
  const feature::JointAxes axes = feature::joint_frame(n);
  const PlaneFrame frame{plane->origin, axes.u, axes.v, n};
  const JointRegions regions = flatten_joint_faces(pieces, *plane, frame, error);
  if (error.reports_failure()) return refuse_kernel_error(error);

  Vec2 d;
  if (given) {
    const Vec3 in_plane = sub3(*given, scale3(n, dot3(*given, n)));
    const double length = std::sqrt(dot3(in_plane, in_plane));
    if (length < 1e-6 * std::sqrt(dot3(*given, *given))) {
      return invalid_argument_with_details(direction_through_face, joint_pieces_args(pieces), joint_piece_ids(pieces));
    }
    d = {dot3(axes.u, in_plane) / length, dot3(axes.v, in_plane) / length};
  } else {
    d = feature::principal_axis(regions.first, {1, 0});
  }
  const double d_length = std::hypot(d.x, d.y);
  d = {d.x / d_length, d.y / d_length};

  const feature::KeyPlacement placement =
      feature::place_dovetail_key(regions.first, regions.second, d, sizes.needed, sizes.needed);
  if (placement.status == feature::KeyStatus::no_overlap) {
    return invalid_argument_with_details(faces_do_not_overlap, joint_pieces_args(pieces), joint_piece_ids(pieces),
        {{"reason", "noOverlap"}});
  }
  if (placement.status == feature::KeyStatus::too_narrow) return refuse_too_narrow(placement, sizes, pieces);

  KeyLine key;
  key.direction = add3(scale3(axes.u, d.x), scale3(axes.v, d.y));
  key.across = cross3(n, key.direction);
  key.origin = add3(plane->origin, add3(scale3(axes.u, placement.base.x), scale3(axes.v, placement.base.y)));
  key.section = {key.origin, key.across, n, key.direction};
  const auto [a0, a1] = feature::region_extent_along(regions.first, placement.base, d);
  const auto [b0, b1] = feature::region_extent_along(regions.second, placement.base, d);
  const SketchRegion key_section = feature::dovetail_profile(sizes, key.section, 0.0);
  const SketchRegion socket_section = feature::dovetail_profile(sizes, key.section, sizes.clearance);
  const kernel::Solid& second = pieces.second->brep_solid();

  // The socket's outline carried a millimetre past either end of the second piece's face must find
  // none of it: else the piece goes on there and could not slide on.
  for (const auto& [from, to] : {std::pair{b0 - 1, b0}, std::pair{b1, b1 + 1}}) {
    const kernel::Solid run = kernel::make_prism(socket_section, from, to, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    const double caught = result_volume(kernel::common(second.shape, run.shape, error), error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (caught > kLeastVolume) {
      return invalid_argument_with_details(
          slide_blocked, {{"name", pieces.second->name}, {"id", pieces.second_id}, {"first", pieces.first_id}},
          {pieces.second_id, pieces.first_id}, {{"reason", "blocked"}});
    }
  }
  const std::optional<Vec3> thin = thin_wall_at(second, key, placement, sizes, n, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (thin) {
    return invalid_argument_with_details(piece_too_thin,
                                         {{"name", pieces.second->name},
                                          {"id", pieces.second_id},
                                          {"x", format_number(thin->x)},
                                          {"y", format_number(thin->y)},
                                          {"z", format_number(thin->z)},
                                          {"needs", format_number(sizes.clearance + sizes.depth + sizes.wall)},
                                          {"wall", format_number(sizes.wall)}},
                                         {pieces.second_id},
                                         {{"reason", "runsOut"}, {"at", point3_to_json_unsigned_zero(*thin)}});
  }

  const kernel::Solid key_prism = kernel::make_prism(key_section, std::max(a0, b0), std::min(a1, b1), error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const kernel::Solid socket = kernel::make_prism(socket_section, b0 - 1, b1 + 1, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const kernel::Solid tail = kernel::common(second.shape, key_prism.shape, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  const double tail_volume = result_volume(tail, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (!(tail_volume > kLeastVolume)) {
    return Outcome::failure(key_holds_none, joint_pieces_args(pieces), joint_piece_ids(pieces));
  }

  std::vector<JointResult> results;
  if (std::optional<Outcome> refusal =
          move_material(pieces,
                        {&socket, tool_name_tags(socket, true, "dovetail-socket", "dovetail:socket"), &tail,
                         tool_name_tags(tail, false, "dovetail-tail", "dovetail:tail")},
                        {nothing_left, severs_piece, tail_would_not_join}, results)) {
    return std::move(*refusal);
  }
  const std::optional<std::uint64_t> feature =
      record_joint(context, std::move(results), "Dovetail " + pieces.first->name + " to " + pieces.second->name);
  if (!feature) return Outcome::failure(record_refused, json::object(), joint_piece_ids(pieces));
  json reply = joint_reply(document, *feature, pieces);
  reply["plane"] = joint_plane_json(*plane);
  reply["direction"] = point3_to_json_unsigned_zero(key.direction);
  reply["line"] = {{"origin", point3_to_json_unsigned_zero(key.origin)}, {"from", placement.from}, {"to", placement.to}};
  reply["width"] = sizes.width;
  reply["topWidth"] = sizes.top_width;
  reply["depth"] = sizes.depth;
  reply["angle"] = sizes.angle;
  reply["clearance"] = sizes.clearance;
  return Outcome::success(std::move(reply), {joint_event(pieces)});
}

}  // namespace feature_dovetail_detail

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
