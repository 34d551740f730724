// construct.reattach: the repair of a construction plane whose reference was split or consumed.
// The plane keeps its id, name, type and numbers, so everything standing on it keeps standing on
// it; only what it is built from and the frame built from that change.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "plane_reattachment.hpp"
#include "plane_rebuild_messages.hpp"
#include "document/construction.hpp"
#include "feature/support_equality.hpp"
#include "modelling/edge_positions.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"
#include "modelling/plane_reporting.hpp"
#include "modelling/point_references.hpp"
#include "sketch/plane_frames.hpp"

namespace kelvo::bus {
namespace construct_reattach_detail {

// "{name} is an offset", "{name} is a three_point", ...: the opening of every refusal that tells
// the plane's type, one literal with each ending.
#define KELVO_REATTACH_TYPE_OPENING                                                                              \
  "{name} is {type, select, offset {an offset} midplane {a midplane} angle {an angle} tangent {a tangent} "    \
  "point_normal {a point_normal} three_point {a three_point} coordinates {a coordinates} other {a {type}}}"

// request_refusal passes kernel as yes, so the hint a caller reads is the longer one, which names
// face and edge as well as plane and constructionPlane.
constexpr Refusal reattach_nothing{
    ErrorCode::invalid_argument, "sketch.plane_edit_nothing", "{name} was given nothing to re-point.",
    "{kernel, select, yes {Pass exactly one of plane, face or constructionPlane to re-point a base, or edge to "
    "re-point an angled plane's edge.} other {Pass exactly one of plane or constructionPlane to re-point a base.}}"};
constexpr Refusal reattach_by_numbers{
    ErrorCode::invalid_argument, "sketch.placed_numbers_built_from",
    "{name} is placed by numbers, so it is built from nothing in this document and there is nothing to re-point.",
    "Make the plane you want with construct.plane type coordinates, then move what stands on this one with "
    "sketch.reattach."};
constexpr Refusal reattach_index_alone{
    ErrorCode::invalid_argument, "sketch.baseindex_says_base_re",
    "baseIndex says which base to re-point, and no base was given.",
    "Pass the new base beside it - exactly one of plane, face or constructionPlane - or drop baseIndex."};
constexpr Refusal reattach_index_one_base{
    ErrorCode::invalid_argument, "sketch.built_from_base_index",
    "{name} is built from one base, so there is no index to choose.",
    "Send the new base on its own - query.plane reports it as base rather than bases when there is only one."};
constexpr Refusal reattach_index_missing{
    ErrorCode::invalid_argument, "sketch.built_from_bases_none",
    "{name} is built from {count} bases, and none was named.",
    "Pass baseIndex to say which one to re-point - 0 for the first of the bases in query.plane's reply, 1 for the "
    "second."};
constexpr Refusal reattach_index_range{ErrorCode::invalid_argument, "sketch.baseindex_out_range_built",
                                       "baseIndex {given} is out of range: {name} is built from {count} bases.",
                                       "Pass baseIndex 0 or 1, matching the order of bases in query.plane's reply."};
// The opening and the ending are adjacent literals, so they join into one template at compile
// time. With name Lid and type offset it reads "Lid is an offset plane, and only an angled plane
// swings about an edge."
constexpr MessageTemplate reattach_edge_type{
    "sketch.plane_edit.edge_needs_angle", KELVO_REATTACH_TYPE_OPENING " plane, and only an angled plane swings about an edge."};
constexpr MessageTemplate reattach_cylinder_type{
    "sketch.plane_edit.cylinder_needs_tangent",
    KELVO_REATTACH_TYPE_OPENING " plane, and only a tangent plane touches a cylinder."};
constexpr MessageTemplate reattach_point_type{
    "sketch.plane_edit.point_needs_point_normal",
    KELVO_REATTACH_TYPE_OPENING " plane, and only a point_normal plane stands on a point."};
constexpr MessageTemplate reattach_points_type{
    "sketch.plane_edit.points_need_three_point",
    KELVO_REATTACH_TYPE_OPENING " plane, and only a three_point plane stands on three points."};
constexpr MessageTemplate reattach_curve_type{
    "sketch.plane_edit.curve_needs_along_curve",
    KELVO_REATTACH_TYPE_OPENING " plane, and only an along_curve plane stands square to a curve."};
constexpr MessageTemplate reattach_other_type_hint{"sketch.plane_edit.repoint_base.hint",
                                                   "Re-point its base instead, with plane, face or constructionPlane."};
constexpr MessageTemplate reattach_no_base{"sketch.plane_edit.no_base",
                                           KELVO_REATTACH_TYPE_OPENING " plane, which is built from no base at all."};
constexpr MessageTemplate reattach_no_base_points_hint{
    "sketch.plane_edit.no_base.hint",
    "Re-point what it IS built from: points, the three corners or sketch points it stands on."};
constexpr MessageTemplate reattach_no_base_curve_hint{
    "sketch.plane_edit.no_base.hint_curve",
    "Re-point what it IS built from: curve, the edge or sketch curve it stands square to."};
constexpr MessageTemplate reattach_no_base_point_hint{
    "sketch.plane_edit.no_base.hint_2",
    "Re-point what it IS built from: point for the sketch point it stands on, normal for the edge it takes its "
    "direction from."};
constexpr MessageTemplate reattach_curved_hint{
    "support_curved_face.plane_edit", "A construction plane is built from a flat surface; pick a planar face, or a base plane."};
constexpr Refusal reattach_loop{
    ErrorCode::invalid_argument, "sketch.plane_edit_loop",
    "{itself, select, yes {{name} cannot be built from itself.} other {{base} is built from {name}, so building "
    "{name} from it would be a loop.}}",
    "Pick a base plane, a planar face, or a construction plane that does not stand on this one."};

// The rebuild's own refusals where a first build would say something else.
constexpr MessageTemplate reattach_edge_crosses_hint{
    "sketch.edge_crosses_plane_would.hint_sketch",
    "Pick an edge that runs along that plane - one of its own edges, or an edge parallel to it."};
// The angle is read from the plane's record and cannot be sent, so the only ways out are another
// base or another edge.
constexpr Refusal reattach_angle_on_base{
    ErrorCode::invalid_argument, "sketch.plane_own_angle_would",
    "The plane's own angle would put it on top of that base.",
    "The angle is unchanged by a reattach - pick a base or an edge that leaves the plane off it."};
constexpr MessageTemplate reattach_axis_crosses_hint{"sketch.face_axis_crosses_plane.hint",
                                                     "Pick a base the cylinder runs along - a plane parallel to its axis."};
constexpr MessageTemplate reattach_tangent_on_base_hint{
    "sketch.base_already_tangent_plane.hint_sketch",
    "The angle is unchanged by a reattach - pick a base or a cylinder that leaves the plane off it."};
constexpr Refusal reattach_not_three{ErrorCode::invalid_argument, "sketch.hold_three_points_rebuild",
                                     "{name} does not hold three points to rebuild from.",
                                     "Delete it and build it again with construct.plane type three_point."};
// The text has no {name}, so rebuild_plane_frame names the plane through the entities list
// instead; the collinear refusal below works the same way.
constexpr Refusal reattach_points_coincide{
    ErrorCode::invalid_argument, "sketch.two_plane_three_points",
    "Two of that plane's three points are now in the same place, so they span no plane.",
    "Pass points with three that are genuinely apart."};
constexpr Refusal reattach_points_collinear{
    ErrorCode::invalid_argument, "sketch.plane_three_points_now",
    "That plane's three points now lie on one straight line, so infinitely many planes pass through them.",
    "Pass points with one of them off the line."};

#undef KELVO_REATTACH_TYPE_OPENING

// For refusals whose message and hint are chosen separately, as when several messages share one
// hint. The code is fixed to invalid_argument, and args must carry each placeholder the two
// templates use.
Outcome reattach_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object(),
                         std::vector<std::string> entities = {}) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)));
}

// A frame construction's answer as the call's answer: nothing when it made the frame, else the
// refusal for the way it could not.
template <class Impossible, class Degenerate>
std::optional<Outcome> unless_frame_made(sketch::FrameStatus answer, Impossible impossible, Degenerate degenerate) {
  if (answer == sketch::FrameStatus::impossible) return impossible();
  if (answer == sketch::FrameStatus::degenerate) return degenerate();
  return std::nullopt;
}

// What the call may send. Each member counts as sent when its key is present, whatever it holds.
struct ConstructReattachArguments {
  TextField plane_id{"planeId", "Construction plane entity ID, e.g. \"pl:1\".", {.required = true}};
  SupportFields support{"re-point the plane at"};
  // The schema can hold only the lower bound, because the upper one depends on how many bases the
  // named plane has; request_refusal checks that once the plane is known.
  IntegerField base_index{
      "baseIndex",
      "Which base to re-point, 0-based, for a plane built from more than one. A midplane reports its two as bases, "
      "and this indexes that list; a plane that reports a single base takes no index at all.",
      {.minimum = 0}};
  TextField edge{
      "edge",
      "For a plane of type angle: the straight edge to swing about instead, e.g. \"eg:1.3\". The angle is unchanged. "
      "May be sent with a new base in the same call, which recomputes the frame once."};
  TextField cylinder{
      "cylinder",
      "For a plane of type tangent: the cylindrical face to touch instead, e.g. \"fc:1.2\". The angle is unchanged, "
      "and the new cylinder's own radius places the plane. May be sent with a new base in the same call, which "
      "recomputes the frame once."};
  TextField point{
      "point",
      "For a plane of type point_normal: the sketch point to stand on instead, e.g. \"cu:1.0\". The plane's origin "
      "follows it."};
  TextField normal{
      "normal",
      "For a plane of type point_normal: the straight edge to take the normal from instead, e.g. \"eg:1.3\". May be "
      "sent with a new point in the same call, which recomputes the frame once."};
  // The exact count of three is declared here, and rebuild_plane_frame tests it again on the
  // record before it indexes the points.
  ListField points{
      "points",
      "For a plane of type three_point: the three points to stand on instead, in order - corners (\"vx:1.4\") or "
      "sketch points (\"cu:1.0\"). All three are replaced at once, because the order is what fixes the frame and a "
      "single-entry repair would leave the caller unable to say which position they meant. Re-send the two that "
      "are still good beside the replacement for the one that broke; query.plane reports the current three as "
      "points, and pointIssues says which of them is the problem.",
      {{"type", "string"}},
      {.least = 3, .most = 3}};
  TextField curve{
      "curve",
      "For a plane of type along_curve: the edge or sketch curve to stand square to instead, e.g. \"eg:1.3\" or "
      "\"cu:2.0\". The fraction is unchanged, so the plane stands the same share of the way along the new curve."};
  SchemaField group{"group", group_schema()};
};

// A field left out of this list is not advertised to the caller, even if ReattachRequest reads it.
// The support bundle is spelled out as its three keys so that each gets its place in the order.
json construct_reattach_schema() {
  const auto& f = argument_fields<ConstructReattachArguments>();
  return object_schema({f.plane_id, f.support.plane, f.support.face, f.support.construction_plane, f.base_index, f.edge,
                        f.cylinder, f.point, f.normal, f.points, f.curve, f.group});
}

// What the call sends, read once.
struct ReattachRequest {
  bool base = false;
  bool index = false;
  std::int64_t base_index = 0;
  bool edge = false, cylinder = false, point = false, normal = false, points = false, curve = false;
  // The constructor leaves targets.base unfilled, since turning the base into a support needs the
  // document. reattach_plane fills it through resolve_support, and nothing may compare or store it
  // before then.
  ReattachTargets targets;  // the texts of what was sent, empty otherwise

  explicit ReattachRequest(const json& args) {
    const auto& f = argument_fields<ConstructReattachArguments>();
    const auto text = [&args](const TextField& field) { return field.find(args).value_or(std::string()); };
    // Three keys fold into one flag, and it is true as well when two of them are sent together.
    // The constructor does not count them; the full arguments go to resolve_support later.
    base = f.support.plane.present(args) || f.support.face.present(args) || f.support.construction_plane.present(args);
    index = f.base_index.present(args);
    base_index = f.base_index.find(args).value_or(0);
    edge = f.edge.present(args);
    cylinder = f.cylinder.present(args);
    point = f.point.present(args);
    normal = f.normal.present(args);
    points = f.points.present(args);
    curve = f.curve.present(args);
    targets.base_sent = base;
    targets.edge = text(f.edge);
    targets.cylinder = text(f.cylinder);
    targets.point = text(f.point);
    targets.normal = text(f.normal);
    targets.curve = text(f.curve);
    // Binding to a const reference keeps the list alive through the whole if statement even when
    // the call returns a temporary. A value that is not an array leaves the target points empty.
    if (const json& sent = f.points.list(args); sent.is_array()) {
      // An entry that is not a string still takes its slot, as an empty text, so the later entries
      // keep their positions: "vx:1.4", 7, "cu:1.0" stays three entries with "cu:1.0" third.
      // Dropping it would shift the order that fixes the frame.
      for (const json& entry : sent)
        targets.points.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
    }
  }
};

// Gives the way out for a plane with no base to re-point. The last return is the fallback for
// every type not tested above it, so a new type without bases needs its own branch here or it will
// be told about point and normal. The references point at namespace constants and stay valid after
// the return.
const MessageTemplate& no_base_hint_for(const std::string& type) {
  if (type == "three_point") return reattach_no_base_points_hint;
  if (type == "along_curve") return reattach_no_base_curve_hint;
  return reattach_no_base_point_hint;
}

// The checks that need nothing but the request and the plane as found, in the order the command
// promises them.
std::optional<Outcome> request_refusal(const doc::ConstructionPlane& plane, const ReattachRequest& in) {
  const json named = {{"name", plane.name}};
  const json typed = {{"name", plane.name}, {"type", plane.type}};
  const std::size_t count = plane.bases.size();
  // baseIndex is not part of this test, because it picks a base and is not itself a reference. A
  // call with only planeId and baseIndex therefore ends here.
  if (!in.base && !in.edge && !in.cylinder && !in.point && !in.normal && !in.points && !in.curve) {
    return Outcome::failure(reattach_nothing, {{"name", plane.name}, {"kernel", "yes"}});
  }
  // Placed ahead of the type checks, so an edge or a point sent for such a plane is answered with
  // the real reason, that it is built from nothing, and not with a type mismatch.
  if (plane.type == "coordinates") return Outcome::failure(reattach_by_numbers, named, {id_text(plane)});
  // Reached when another reference came with the index, for example edge and baseIndex without a
  // base.
  if (in.index && !in.base) return Outcome::failure(reattach_index_alone);
  if (in.base && count < 2 && in.index) return Outcome::failure(reattach_index_one_base, named);
  if (in.base && count >= 2 && !in.index) {
    return Outcome::failure(reattach_index_missing, {{"name", plane.name}, {"count", count}});
  }
  // With two bases, 0 and 1 pass while 2 and -1 are refused. The sign is tested before the cast to
  // unsigned, and passing here is what lets reattach_plane cast the same number to a vector index.
  if (in.base && count >= 2 && (in.base_index < 0 || static_cast<std::uint64_t>(in.base_index) >= count)) {
    return Outcome::failure(reattach_index_range, {{"given", in.base_index}, {"name", plane.name}, {"count", count}});
  }
  if (in.edge && plane.type != "angle") return reattach_refusal(reattach_edge_type, reattach_other_type_hint, typed);
  if (in.cylinder && plane.type != "tangent") {
    return reattach_refusal(reattach_cylinder_type, reattach_other_type_hint, typed);
  }
  // One gate serves both keys, and either may come alone: the one not sent keeps its stored value
  // and is used again in the rebuild.
  if ((in.point || in.normal) && plane.type != "point_normal") {
    return reattach_refusal(reattach_point_type, reattach_other_type_hint, typed);
  }
  if (in.points && plane.type != "three_point") {
    return reattach_refusal(reattach_points_type, reattach_other_type_hint, typed);
  }
  if (in.curve && plane.type != "along_curve") {
    return reattach_refusal(reattach_curve_type, reattach_other_type_hint, typed);
  }
  const std::vector<std::string>& points = in.targets.points;
  // Compares each pair once: 0 with 1, 0 with 2, then 1 with 2. Only the texts are compared, so
  // two different ids that lie at the same place pass here and are caught when the frame is built.
  for (std::size_t a = 0; a < points.size(); ++a) {
    for (std::size_t b = a + 1; b < points.size(); ++b) {
      if (points[a] == points[b]) {
        return Outcome::failure(plane_point_named_twice, {{"point", points[a]}}, {points[a]});
      }
    }
  }
  // Covers the types that keep no bases, such as three_point. Without it, reattach_changes would
  // read an element of an empty vector.
  if (in.base && count == 0) return reattach_refusal(reattach_no_base, no_base_hint_for(plane.type), typed);
  return std::nullopt;
}

// Tells a real edit from a repeat of what the plane already stands on. One differing reference is
// enough, so a known base sent with a new edge is a change. Points are compared in order, so the
// same three in another order also count as a change. The index must be in range whenever a base
// was sent, which request_refusal has settled.
bool reattach_changes(const doc::ConstructionPlane& plane, const ReattachRequest& in, std::size_t index) {
  if (in.base && !feature::support_equal(in.targets.base, plane.bases[index])) return true;
  if (in.edge && in.targets.edge != plane.edge) return true;
  if (in.cylinder && in.targets.cylinder != plane.cylinder) return true;
  if (in.point && in.targets.point != plane.point) return true;
  if (in.normal && in.targets.normal != plane.normal) return true;
  if (in.points && in.targets.points != plane.points) return true;
  return in.curve && in.targets.curve != plane.curve;
}

// The plane's frame made again from its (updated) record by its own construction.
std::optional<Outcome> rebuild_plane_frame(const doc::Document& document, doc::ConstructionPlane& plane) {
  const std::string& type = plane.type;
  // The three types listed stand on points, edges or curves alone. Other types read bases[0]
  // below, and midplane also bases[1], so the size test that follows must stay ahead of the
  // branches.
  const bool needs_base = type != "point_normal" && type != "along_curve" && type != "three_point";
  if (needs_base && plane.bases.size() < (type == "midplane" ? 2u : 1u)) {
    return reattach_refusal(reattach_no_base, no_base_hint_for(type), {{"name", plane.name}, {"type", type}});
  }
  // The lookups below return false and put their reason in here, so it has meaning only right
  // after one of them has failed.
  Outcome refusal;
  if (type == "midplane") {
    // Impossible means the two bases are not parallel, and degenerate that they are the same
    // plane. Both bases are used through their stored frames, so the one that was not re-pointed
    // takes part as it stands.
    return unless_frame_made(
        sketch::midplane(plane.bases[0].frame, plane.bases[1].frame, plane.frame),
        [] { return Outcome::failure(midplane_not_parallel); },
        [] { return Outcome::failure(midplane_same_plane); });
  }
  if (type == "angle") {
    Vec3 start;
    Vec3 direction;
    // The edge is looked up even when only a new base was sent. If the stored edge no longer
    // resolves, the call is refused until a good edge comes with the base.
    if (!resolve_edge_axis(document, plane.edge, start, direction, refusal)) return refusal;
    return unless_frame_made(
        sketch::angle_plane(plane.bases[0].frame, start, direction, plane.angle.value_or(0.0), plane.frame),
        [&plane] {
          return reattach_refusal(angled_edge_crosses, reattach_edge_crosses_hint, {{"edge", plane.edge}}, {plane.edge});
        },
        [] { return Outcome::failure(reattach_angle_on_base); });
  }
  if (type == "tangent") {
    kernel::Face face;
    if (!read_face_argument(document, plane.cylinder, face, refusal)) return refusal;
    // Both tests are needed: the surface kind turns away other round faces, and has_axis vouches
    // for the axis point and direction passed to tangent_plane just below.
    if (face.surface != "cylinder" || !face.has_axis) {
      return Outcome::failure(tangent_not_cylinder, {{"face", plane.cylinder}, {"surface", surface_kind_message(face)}},
                              {plane.cylinder});
    }
    const sketch::FrameStatus answer = sketch::tangent_plane(plane.bases[0].frame, face.axis_point, face.axis,
                                                             face.radius, plane.angle.value_or(0.0), plane.frame);
    const json named = {{"cylinder", plane.cylinder}};
    // The lambdas capture locals by reference, which holds because unless_frame_made runs them
    // before it returns and keeps neither.
    return unless_frame_made(
        answer, [&] { return reattach_refusal(tangent_axis_crosses, reattach_axis_crosses_hint, named, {plane.cylinder}); },
        [&] { return reattach_refusal(tangent_on_base, reattach_tangent_on_base_hint, named, {plane.cylinder}); });
  }
  if (type == "point_normal") {
    Vec3 at;
    Vec3 start;
    Vec3 direction;
    if (!sketch_point_position(document, plane.point, at, refusal)) return refusal;
    // Only the edge's direction is used; its start is filled because the lookup gives both. The
    // origin comes from the sketch point, so moving to a parallel edge leaves the plane's place
    // alone.
    if (!resolve_edge_axis(document, plane.normal, start, direction, refusal)) return refusal;
    plane.frame = sketch::point_normal_plane(at, direction);
    return std::nullopt;
  }
  if (type == "along_curve") {
    Vec3 place;
    Vec3 tangent;
    // The stored fraction is applied to the new curve, so a plane at 0.25 stays a quarter of the
    // way along even if the new curve is longer. A missing fraction counts as 0.
    if (!point_along_curve(document, plane.curve, plane.fraction.value_or(0.0), place, tangent, refusal)) return refusal;
    plane.frame = sketch::point_normal_plane(place, tangent);
    return std::nullopt;
  }
  if (type == "three_point") {
    // Checks the record and not the request, so it covers stored points and newly sent ones alike,
    // and it guards the fixed loop over three entries.
    if (plane.points.size() != 3) {
      return Outcome::failure(reattach_not_three, {{"name", plane.name}});
    }
    std::array<Vec3, 3> at;
    // Positions are read in the stored order and handed on in that order, since it fixes the
    // frame. The first point that cannot be found ends the rebuild with its own refusal.
    for (std::size_t i = 0; i < 3; ++i) {
      if (!plane_point_position(document, plane.points[i], at[i], refusal)) return refusal;
    }
    return unless_frame_made(
        sketch::three_point_plane(at[0], at[1], at[2], plane.frame),
        [&plane] { return Outcome::failure(reattach_points_coincide, json::object(), {id_text(plane)}); },
        [&plane] { return Outcome::failure(reattach_points_collinear, json::object(), {id_text(plane)}); });
  }
  // The branch for offset, and for any type text not matched above, so a new type must be handled
  // before this line. A missing distance counts as 0, which puts the plane on its base.
  plane.frame = sketch::offset_plane(plane.bases[0].frame, plane.distance.value_or(0.0));
  return std::nullopt;
}

// Works on a copy of the plane from start to finish. The request is checked first, then the base
// is resolved and tested for a loop, then the copy is changed and its frame rebuilt. The document
// changes only at edit_construction_plane, so a refusal before that call has nothing to undo.
Outcome reattach_plane(Context& context) {
  DocumentSlot& slot = context.document_slot();
  // Dereferenced without a test; the command is registered with needs_document, and this line
  // relies on that.
  doc::Document& document = *slot.document;
  const std::string plane_id = argument_fields<ConstructReattachArguments>().plane_id.find(context.args).value_or("");
  std::optional<doc::ConstructionPlane> copy = document.copy_construction_plane(
      doc::parse_number<doc::PlaneNumber>(plane_id));
  if (!copy) return unknown_construction_plane_refusal(plane_id);
  doc::ConstructionPlane& plane = *copy;

  ReattachRequest in{context.args};
  if (std::optional<Outcome> refusal = request_refusal(plane, in)) return std::move(*refusal);
  // A plane with one base or none uses 0. With two or more, the number has passed the range check
  // if a base was sent; if none was, an index would have been refused, so the value is the default
  // 0 and goes unused.
  const std::size_t index = plane.bases.size() >= 2 ? static_cast<std::size_t>(in.base_index) : 0;
  if (in.base) {
    Outcome refusal;
    // Fills in.targets.base, which the loop test, the change test and the write below all read, so
    // it has to come before them.
    if (!resolve_support(document, context.args, "A construction plane", reattach_curved_hint, in.targets.base,
                         refusal)) {
      return refusal;
    }
    const sketch::Support& base = in.targets.base;
    // If pl:2 is built from pl:1, pointing pl:1 at pl:2 would make each need the other's frame
    // first. That is refused with itself as no; pointing pl:1 at pl:1 is refused with itself as
    // yes. The test must run before the copy is changed, while the document still holds the old
    // chain.
    if (base.kind == 2 && plane_depends_on(document, base.construction_plane, id_text(plane))) {
      const bool itself = base.construction_plane == id_text(plane);
      return Outcome::failure(
          reattach_loop, {{"itself", itself ? "yes" : "no"}, {"name", plane.name}, {"base", base.construction_plane}},
          {id_text(plane), base.construction_plane});
    }
  }
  // The stored frame is not rebuilt on this path, so sending the current references again does not
  // refresh the plane. The copy is still unmodified, so describing it describes the stored plane,
  // and no event goes out.
  if (!reattach_changes(plane, in, index)) {
    Outcome unchanged = Outcome::success(describe_construction_plane(document, plane));
    // Nothing moved, so nothing joins the timeline: a no-op must not read as an edit of the plane.
    unchanged.unrecorded = true;
    return unchanged;
  }

  // All the references sent are written before the one rebuild. Rebuilding after each would try a
  // new base with the old edge, and could refuse a pair of replacements that works once both are
  // in place.
  if (in.base) plane.bases[index] = in.targets.base;
  if (in.edge) plane.edge = in.targets.edge;
  if (in.cylinder) plane.cylinder = in.targets.cylinder;
  if (in.point) plane.point = in.targets.point;
  if (in.normal) plane.normal = in.targets.normal;
  if (in.points) plane.points = in.targets.points;
  if (in.curve) plane.curve = in.targets.curve;
  if (std::optional<Outcome> refusal = rebuild_plane_frame(document, plane)) return std::move(*refusal);
  // Has to follow the rebuild, because it judges the new frame's origin: a fixed distance from a
  // base further out can carry the plane outside the volume.
  if (std::optional<Outcome> refusal = refuse_plane_outside_volume(plane.frame)) return std::move(*refusal);

  // The label is made from the plane before the next statement moves it away.
  doc::StepOptions step = context.step<doc::StepOptions>(reattach_label(plane, in.targets));
  if (!document.edit_construction_plane(std::move(plane), std::move(step))) {
    return unknown_construction_plane_refusal(plane_id);
  }
  // The copy has been moved from, so the reply is described from the record the document now
  // holds, found again by the id that was sent.
  const doc::ConstructionPlane* stored = document.find(doc::parse_number<doc::PlaneNumber>(plane_id));
  if (!stored) return unknown_construction_plane_refusal(plane_id);
  return Outcome::success(describe_construction_plane(document, *stored),
                          {Event{"plane.changed", {{"planeId", plane_id}}}});
}


}  // namespace construct_reattach_detail

// Registered as recorded, so a successful call joins the history unless the handler marks its
// outcome unrecorded, as it does when nothing changed.
CommandDef construct_reattach() {
  using namespace construct_reattach_detail;
  return {
      .name = "construct.reattach",
      .summary =
          "Re-point a construction plane at another base, or an angled plane at another edge, and recompute its frame "
          "from the same construction. This is the repair for a plane whose baseIssue or edgeIssue says what it was "
          "built from was split or consumed: pass one of the candidates it names. The plane keeps its ID, its name, "
          "its type and its distance or angle, so everything that refers to it goes on referring to it. Re-pointing "
          "at what the plane is already built from changes nothing and records no history step.",
      .schema = construct_reattach_schema(),
      .handler = reattach_plane,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
