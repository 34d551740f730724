/*
 * Turns each end of a sweep's `extent` argument into a signed position along the sketch normal, or
 * into a conformal cap with a distance to travel. The schema functions describe the JSON,
 * ExtentField::read parses it, and resolve_extent passes one slot at a time to resolve_extent_end,
 * which rejects fields that do not fit the end's type before any geometry is looked at. A resolver
 * returns nullopt on success and a ready refusal otherwise, after which its output may be half
 * written and must not be used. A conformal result is marked by `conformal.active` and leaves
 * `position` untouched.
 */
#include "modelling/extent_ends.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "feature/body_extents.hpp"
#include "feature/region_bounds.hpp"
#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/solid.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"
#include "sketch/support.hpp"

namespace kelvo::bus {

namespace extent_ends_detail {

// `belongs` is a selector key, not text to print: "distance" and "to_object" pick their own
// wording, and another key, such as the "to_object_or_next" that resolve_extent_end passes, falls
// to the `other` branch.
constexpr Refusal extra_field{
    ErrorCode::invalid_argument, "sketch.extent_extra_field",
    "extent.{slot} is a \"{type}\" end and carries a `{field}`.",
    "`{field}` belongs to {belongs, select, distance {a \"distance\" end} to_object {a \"to_object\" end} other {a "
    "\"to_object\" or \"to_next\" end}}. Drop it, or change extent.{slot}'s type."};
constexpr Refusal taper_elsewhere{
    ErrorCode::invalid_argument, "sketch.extent_end_carries_taper_2",
    "extent.{name} is a \"{type}\" end and carries a `taper`, which this build drafts on \"distance\" ends only.",
    "A to_object, to_next or through_all end resolves by sweeping the model with the straight profile, and a drafted "
    "sweep would meet it somewhere else. Give this end a distance, or drop the taper."};
constexpr Refusal no_distance{
    ErrorCode::invalid_argument, "sketch.extent_distance_distance",
    "extent.{name} is a distance and has no `distance`.",
    "Give extent.{name} a `distance` in millimetres. It is signed: positive is along the sketch plane's normal."};
constexpr Refusal no_target{
    ErrorCode::invalid_argument, "sketch.extent_to_object_target", "extent.{name} is a to_object and has no `target`.",
    "Give extent.{name} a `target`: a base plane (\"dp:1\"), a construction plane (\"pl:2\"), a planar face "
    "(\"fc:1.5\") or a body (\"bd:1\")."};
constexpr Refusal not_parallel{
    ErrorCode::invalid_argument, "sketch.extent_target_parallel_sketch",
    "extent.{name}'s target {target} is not parallel to the sketch plane, so the sweep would have to be cut at an "
    "angle.",
    "A flat cap stops level with a parallel target only. Add `conformal: true` to this end so the cap follows the "
    "target's surface, use a distance, or pick a target parallel to the sketch."};
constexpr Refusal in_sketch_plane{
    ErrorCode::nothing_to_meet, "sketch.extent_target_lies_sketch",
    "extent.{name}'s target {target} lies in the sketch plane itself, so there is no distance to travel.",
    "Pick a target off the sketch plane, or give this end a distance."};
// Answers a flat plane target, whose signed distance tells the side. A body on the wrong side gets
// never_reached instead, because there the sweep merely finds no stop.
constexpr Refusal other_side{
    ErrorCode::nothing_to_meet, "sketch.extent_target_other_side",
    "extent.{slot}'s target {target} is on the other side of the sketch plane from where {slot} looks.",
    "`end` travels along the sketch plane's normal and `start` against it. Put this target in extent.{other} "
    "instead."};
constexpr Refusal conformal_body_offset{
    ErrorCode::invalid_argument, "sketch.extent_conformal_against_body",
    "extent.{name} is conformal against a body and carries an `offset`.",
    "A conformal cap against a body follows the material's own boundary, and standing a cap off a boundary is a "
    "SHAPE offset \u2014 a further capability. Drop `offset`, name a plane or face target (where a conformal `offset` "
    "works), or drop `conformal` and stop flat."};
constexpr Refusal sheet_target{
    ErrorCode::invalid_argument, "sketch.extent_target_sheet_body",
    "extent.{name}'s target {target} is a sheet body, which encloses no material for the sweep to stop in.",
    "Name one of the sheet's faces as the target instead (the sweep stops on that surface, extended, with "
    "`conformal: true`), or feature.thicken the sheet into a solid first."};
constexpr Refusal never_reached{
    ErrorCode::nothing_to_meet, "sweep_extent.target_never_reached",
    "extent.{slot} stops at {target}, and the sweep never reaches it on the side {slot} looks.",
    "`end` travels along the sketch plane's normal and `start` against it. Put this target in extent.{other}, move "
    "the sketch, or give this end a distance."};
// When `next` is "yes" the sentence speaks of the next body and leaves `target` out, so a to_next
// end can pass an empty target.
constexpr Refusal stop_not_flat{
    ErrorCode::invalid_argument, "sketch.extent_stop_not_flat",
    "extent.{slot} stops at {next, select, yes {the next body in the way} other {{target}}}, and the sweep does not "
    "meet it in one flat face square to itself.",
    "A flat cap can only stop where the whole profile lands on one face square to the sweep. Add `conformal: true` to "
    "this end so the cap FOLLOWS what it meets, give it a distance, or stop level with a parallel "
    "plane or planar face."};
constexpr Refusal conformal_next_offset{
    ErrorCode::invalid_argument, "sketch.extent_conformal_carries_offset",
    "extent.{name} is conformal and carries an `offset`.",
    "A conformal to_next cap follows the material's own boundary, and standing a cap off a boundary is a SHAPE offset "
    "\u2014 a further capability. Drop `offset`, use to_object with a plane or face target (where a conformal "
    "`offset` works), or drop `conformal` and stop flat."};
constexpr Refusal next_meets_nothing{
    ErrorCode::nothing_to_meet, "sweep_extent.to_next_meets_nothing",
    "extent.{slot} is to_next and the sweep meets no body on the side it looks.",
    "`end` travels along the sketch plane's normal and `start` against it. Make a body in the way, put the to_next in "
    "extent.{other}, or give this end a distance."};
// Means that no candidate had geometry to measure. Geometry that exists but lies on the slot's far
// side gets through_none_on_side.
constexpr Refusal through_nothing{
    ErrorCode::nothing_to_meet, "sketch.extent_through_all_nothing_feature",
    "extent.{name} is through_all and nothing this feature is about has any geometry to go through.",
    "Make a body first, widen `targets` \u2014 it defaults to every body in the document \u2014 or give this end a "
    "distance."};
constexpr Refusal through_none_on_side{
    ErrorCode::nothing_to_meet, "sketch.extent_through_all_none_on_side",
    "extent.{slot} is through_all and none of the bodies in `targets` \u2014 which is also what a through_all sees "
    "\u2014 lies on that side of the sketch plane.",
    "Add the body on that side to `targets` (it defaults to every body in the document), or put the through_all in "
    "extent.{other} \u2014 `end` travels along the sketch plane's normal and `start` against it."};
constexpr Refusal unknown_end_type{
    ErrorCode::invalid_argument, "sketch.extent_end_condition_core",
    "extent.{name} has an end condition (\"{type}\") this core does not implement.",
    "Call query.commands and read feature.extrude's schema for the end conditions this build offers."};
// Shared by two refusals in resolve_conformal_target: an ID that does not parse, and one that
// parses but names a kind of entity that function does not handle.
constexpr MessageTemplate conformal_target_hint{
    "provenance.entity_id.hint_5",
    "A conformal to_object target is a base plane (\"dp:1\"), a construction plane (\"pl:2\"), a face (\"fc:1.5\") or "
    "a body (\"bd:1\")."};
constexpr MessageTemplate conformal_wrong_kind{"sketch.something_conformal_end_follow",
                                               "\"{target}\" is not something a conformal end can follow."};
constexpr Refusal square_target{
    ErrorCode::invalid_argument, "sketch.extent_target_square_sketch",
    "extent.{name}'s target {target} is square to the sketch plane, so the sweep runs along it and can never be "
    "capped by it.",
    "Pick a target the sweep actually crosses, or give this end a distance."};
constexpr MessageTemplate target_behind{
    "sketch.extent_target_behind",
    "extent.{slot}'s target {target} lies behind the sketch plane over the whole profile, on the side {slot} looks "
    "away from."};
// Used in place of target_behind when the offset is not zero, so the caller learns that the offset
// took part in the result.
constexpr MessageTemplate target_stood_off_behind{
    "sketch.extent_target_stood_off_behind",
    "extent.{slot}'s target {target}, stood off {offset} mm, puts the cap behind the sketch plane over the whole "
    "profile, on the side {slot} looks away from."};
constexpr MessageTemplate target_behind_hint{
    "sketch.extent_target_behind.hint",
    "`end` travels along the sketch plane's normal and `start` against it. Put this target in extent.{other} instead, "
    "or give this end a distance."};

// Distances from the sketch plane up to this many millimetres count as lying in it. The flat,
// through_all and conformal plane resolvers share the value, so they agree on when an end has
// nowhere to go.
constexpr double kOnPlane = 1e-6;

// For refusals whose message and hint are separate templates and can be paired freely, as
// conformal_target_hint and target_behind_hint are. The Refusal constants carry their code,
// message and hint together and go straight to Outcome::failure.
Outcome refuse_extent(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args,
                      std::vector<std::string> entities = {}) {
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), std::move(entities)));
}

std::string slot_text(const feature::ExtentSlot& slot) { return std::string(slot.name); }

// The arguments of a sentence that names the slot as `name`, and of one that speaks of the side it
// looks to as `slot` beside the `other` slot; each with the target when there is one.
json name_args(const feature::ExtentSlot& slot) { return {{"name", slot_text(slot)}}; }
json name_args(const feature::ExtentSlot& slot, const std::string& target) {
  return {{"name", slot_text(slot)}, {"target", target}};
}
json side_args(const feature::ExtentSlot& slot) { return {{"slot", slot_text(slot)}, {"other", std::string(slot.other)}}; }
json side_args(const feature::ExtentSlot& slot, const std::string& target) {
  json args = side_args(slot);
  args["target"] = target;
  return args;
}

// The offset as "%f" writes it in the C locale, whatever locale the process runs in.
std::string six_decimals(double value) {
  // The largest double has 309 digits before the point, so with a sign, the point and six decimals
  // the text needs at most 317 characters. It fits, which is why the error code of to_chars is not
  // looked at.
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  // to_chars writes no terminating zero, so the end of the text has to come from the returned
  // pointer.
  return std::string(text, written.ptr);
}

// A margin past the farthest reach: 0.1 % of it, never less than 0.01 mm.
double past_reach(double reach) { return reach + feature::reach_margin(reach); }

// A signed travel for conformal ends that follow material: the distance is multiplied by the
// slot's direction, so a start slot runs to a negative coordinate along the normal.
double travel_past(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame, const feature::ExtentSlot& slot) {
  return slot.direction * feature::through_all_distance(bodies, frame, slot.direction);
}

// Handles a stop level with a plane or planar face. A parallel plane is at one distance from the
// whole sketch plane, so a single point on it gives the position; the parallel test must therefore
// come before the measurement.
std::optional<Outcome> resolve_flat_plane_target(const ExtentScene& scene, const feature::ExtentSlot& slot,
                                                 const std::string& target, double offset, ExtentEnd& out) {
  Vec3 origin;
  Vec3 normal;
  Outcome refusal;
  // Fills either origin and normal or the refusal, which is passed on as it stands.
  if (!read_to_object_target(*scene.document, target, origin, normal, refusal)) return refusal;
  const Vec3& n = scene.frame.normal;
  // The inner fabs accepts a normal that points the opposite way. For unit normals the tolerance
  // on the cosine admits a tilt of about 0.0026 degrees.
  if (std::fabs(std::fabs(dot3(normal, n)) - 1.0) > 1e-9) {
    return Outcome::failure(not_parallel, name_args(slot, target), {target});
  }
  const Vec3& o = scene.frame.origin;
  // Signed distance of the target from the sketch plane, positive on the side the sketch normal
  // points to.
  const double d = dot3({origin.x - o.x, origin.y - o.y, origin.z - o.z}, n);
  // Tested before the side, because the sign of a tiny distance is only rounding: at d = -4e-7 an
  // `end` slot would otherwise be told to use the other slot.
  if (std::fabs(d) <= kOnPlane) {
    return Outcome::failure(in_sketch_plane, name_args(slot, target), {target});
  }
  if (slot.direction * d < 0) {
    return Outcome::failure(other_side, side_args(slot, target), {target});
  }
  // The offset follows the slot's direction while d already has its sign. A start slot (direction
  // -1) with a target at d = -20 and an offset of 3 ends at -20 - 3 = -23, further from the sketch
  // plane.
  out.position = d + slot.direction * offset;
  return std::nullopt;
}

// Stops at a named body by sweeping the profile against that body alone. Both the flat and the
// conformal case need the sweep to meet the body; the flat case also needs the meeting to be
// square and flat.
std::optional<Outcome> resolve_body_target(const ExtentScene& scene, const ExtentEndArguments& end,
                                           const feature::ExtentSlot& slot, const std::string& target, bool conformal,
                                           ExtentEnd& out) {
  // The presence of the field is tested, not its value, so an explicit offset of 0 is refused as
  // well.
  if (conformal && end.offset) {
    return Outcome::failure(conformal_body_offset, name_args(slot));
  }
  // Relies on the target having been parsed as a body ID already, which resolve_extent_end does
  // before calling here.
  const doc::Body* body = scene.document->find(doc::parse_number<doc::BodyNumber>(target));
  if (!body)
    return refuse_extent(ErrorCode::unknown_entity, unknown_body_message, unknown_body_held_hint, {{"id", target}},
                         {target});
  // Checked ahead of the sweep so that a sheet gets advice of its own. A body without a B-rep
  // solid, or with an empty one, skips this test and goes on to the search for a stop.
  if (const kernel::Solid* solid = body->find_brep_solid(); solid && !solid->empty() && solid->shape.is_sheet()) {
    return Outcome::failure(sheet_target, name_args(slot, target), {target});
  }
  feature::FirstStop stop;
  // A kernel failure comes back as a refusal here, while a sweep that ran and met nothing is
  // reported through `stop.found` and needs the separate test below.
  if (std::optional<Outcome> refusal = find_first_stop_or_refusal({body}, scene, slot, stop)) return refusal;
  if (!stop.found) {
    return Outcome::failure(never_reached, side_args(slot, target), {target});
  }
  // A conformal cap follows the body's boundary, so `stop.flat` does not matter and the measured
  // stop distance is not used. The sweep is instead given a travel taken from the body's extent,
  // and the body is kept as a non-owning pointer that must stay valid while the result is in use.
  if (conformal) {
    out.conformal.travel = travel_past({body}, scene.frame, slot);
    out.conformal.follow = {body};
    out.conformal.target = target;
    out.conformal.active = true;
    return std::nullopt;
  }
  if (!stop.flat) return refuse_stop_not_flat(slot, target, {target});
  // The stop distance is measured along the slot, so the sign goes on last, over distance and
  // offset together. A start slot that meets the body at 12 with an offset of -2 ends at -1 * (12
  // - 2) = -10.
  out.position = slot.direction * (stop.distance + end.offset.value_or(0.0));
  return std::nullopt;
}

// Works like resolve_body_target but sweeps against all candidates at once, so the first one met
// decides a flat stop. No target name is recorded, because the caller did not give one.
std::optional<Outcome> resolve_to_next(const ExtentScene& scene, const ExtentEndArguments& end,
                                       const feature::ExtentSlot& slot, ExtentEnd& out) {
  const bool conformal = end.conformal.value_or(false);
  if (conformal && end.offset) {
    return Outcome::failure(conformal_next_offset, name_args(slot));
  }
  feature::FirstStop stop;
  if (std::optional<Outcome> refusal = find_first_stop_or_refusal(scene.candidates, scene, slot, stop)) return refusal;
  if (!stop.found) return Outcome::failure(next_meets_nothing, side_args(slot));
  if (conformal) {
    // The travel is measured over the whole candidate list, including bodies that the filter below
    // leaves out of `follow`.
    out.conformal.travel = travel_past(scene.candidates, scene.frame, slot);
    out.conformal.follow.clear();
    for (const doc::Body* body : scene.candidates) {
      // Null entries and bodies that are not exact solids are left out, so `follow` can be shorter
      // than the candidate list.
      if (body && body->is_exact_solid()) out.conformal.follow.push_back(body);
    }
    out.conformal.active = true;
    return std::nullopt;
  }
  // The empty target makes the refusal speak of the next body in the way.
  if (!stop.flat) return refuse_stop_not_flat(slot, "", {});
  out.position = slot.direction * (stop.distance + end.offset.value_or(0.0));
  return std::nullopt;
}

// Clears the candidates on one side of the sketch plane. The result is a plain number, so later
// steps need not know that the end was through_all.
std::optional<Outcome> resolve_through_all(const ExtentScene& scene, const feature::ExtentSlot& slot, ExtentEnd& out) {
  const std::optional<double> reach = feature::farthest_reach(scene.candidates, scene.frame, slot);
  if (!reach) return Outcome::failure(through_nothing, name_args(slot));
  // The reach is a coordinate along the sketch normal, and multiplying by the direction makes it
  // positive on the slot's own side. A start slot with a reach of 15 gives -15 and is refused.
  if (slot.direction * *reach <= kOnPlane) {
    return Outcome::failure(through_none_on_side, side_args(slot));
  }
  // The direction is applied twice: first to get a positive length for the margin, then to restore
  // the sign. A start slot with a reach of -40 gives 40, then 40.04 with the margin, and so
  // -40.04.
  out.position = slot.direction * past_reach(slot.direction * *reach);
  return std::nullopt;
}

// Plane targets: how far the straight sweep must run, along the sketch normal in the slot's
// direction, for the whole profile to reach the plane stood off by the offset.
std::optional<Outcome> resolve_conformal_plane(const ExtentScene& scene, const feature::ExtentSlot& slot,
                                               const std::string& target, const Vec3& origin, const Vec3& normal,
                                               ConformalEnd& conformal) {
  // Stored before the checks, so a refused end can still hold a plane; `active` is what says the
  // result counts.
  conformal.plane_origin = origin;
  conformal.plane_normal = normal;
  const PlaneFrame& frame = scene.frame;
  const double c = dot3(normal, frame.normal);
  // With unit normals, c is the cosine of the angle between the two planes. Near zero the sweep
  // runs along the target, and the divisions by c below would blow up.
  if (std::fabs(c) < 1e-9) {
    return Outcome::failure(square_target, name_args(slot, target), {target});
  }
  const feature::RegionBounds bounds = feature::profile_bounds(*scene.profile);
  // Starts below every real value so that a plane wholly behind the sketch keeps its negative
  // distance. Starting at 0 would hide that, and a positive offset could then pass a target that
  // should be refused.
  double farthest = -std::numeric_limits<double>::infinity();
  // The distance to a plane changes linearly over the sketch, so its maximum over the bounding box
  // is at a corner. Four points are enough, and as the box encloses the profile the result is not
  // less than the profile needs.
  for (const double u : {bounds.umin, bounds.umax}) {
    for (const double v : {bounds.vmin, bounds.vmax}) {
      const Vec3 p = feature::plane_point(frame, u, v);
      // Distance from the corner to the plane along the slot's direction, negative when the plane
      // is behind. Dividing by c cancels the sense of the target's normal: for a plane 10 ahead of
      // an `end` slot, 10 / 1 and -10 / -1 both give 10.
      const double t = dot3({origin.x - p.x, origin.y - p.y, origin.z - p.z}, normal) / c * slot.direction;
      farthest = std::max(farthest, t);
    }
  }
  // The offset is measured along the target's own normal, so along the sweep it grows by 1 / |c|:
  // at 45 degrees an offset of 5 adds about 7.07. The absolute value makes a positive offset
  // lengthen the sweep whichever way the target's normal points.
  const double length = conformal.offset / std::fabs(c) + farthest;
  if (length > kOnPlane) {
    // With a negative offset the sweep still runs past the plane as it stands, not just to the
    // shifted cap. A parallel plane at 10 with an offset of -3 has length 7, but the travel is 10
    // plus the margin, 10.01.
    conformal.travel = slot.direction * past_reach(std::max(length, farthest));
    conformal.active = true;
    conformal.target = target;
    return std::nullopt;
  }
  json args = side_args(slot, target);
  args["offset"] = six_decimals(conformal.offset);
  if (conformal.offset != 0.0) {
    return refuse_extent(ErrorCode::nothing_to_meet, target_stood_off_behind, target_behind_hint, std::move(args),
                         {target});
  }
  return refuse_extent(ErrorCode::nothing_to_meet, target_behind, target_behind_hint, std::move(args), {target});
}

// Prepares a cap on a face's surface. The surface is not intersected here: the travel is estimated
// from the extents of the owning body and the profile, and a face on the far side of the sketch
// plane is not refused at this point.
std::optional<Outcome> resolve_conformal_face(const ExtentScene& scene, const feature::ExtentSlot& slot,
                                              const std::string& target, ConformalEnd& conformal) {
  const doc::Body* body = nullptr;
  std::uint64_t face = 0;
  Outcome refusal;
  // The lookup supplies both the owning body and the face number, which are stored together
  // because later use needs the pair. On failure it has filled `refusal` instead.
  if (!lookup_body_of_entity(*scene.document, target, body, face, refusal)) return refusal;
  conformal.body = body;
  conformal.face = face;
  const feature::RegionBounds bounds = feature::profile_bounds(*scene.profile);
  const double diagonal = std::hypot(bounds.umax - bounds.umin, bounds.vmax - bounds.vmin);
  const std::optional<double> reach = feature::farthest_reach({body}, scene.frame, slot);
  // Positive when the body extends to the slot's side. A missing reach counts as 0, and so does a
  // negative one in the sum below, leaving the diagonal and the margin to keep the travel above
  // zero.
  const double ahead = reach ? slot.direction * *reach : 0.0;
  // A negative offset counts as 0, so it does not shorten the sweep. For an offset of 2, a body
  // reaching 48 ahead and a 30 by 40 profile (diagonal 50), the length is 100 and the travel
  // 100.1.
  const double length = std::max(0.0, conformal.offset) + std::max(0.0, ahead) + diagonal;
  conformal.travel = slot.direction * past_reach(length);
  conformal.active = true;
  conformal.target = target;
  return std::nullopt;
}

json extent_end_property(const char* type, const char* description) {
  return {{"type", type}, {"description", description}};
}

json extent_length_property(const char* description) {
  return {{"type", "number"}, {"minimum", -10000000}, {"maximum", 10000000}, {"description", description}};
}

}  // namespace extent_ends_detail

// Builds the schema that both slots share. Taper, conformal and type are made first because each
// needs a key the helpers do not set: the open bounds, the default and the list of names.
json extent_end_schema(const char* description) {
  using namespace extent_ends_detail;
  json taper = extent_end_property(
      "number",
      "For type distance, and refused on the others in this build: draft, in degrees. The walls lean so the "
      "cross-section GROWS by this angle moving away from the sketch plane (negative shrinks), the section AT the "
      "sketch plane staying exactly the profile. Corners stay sharp (mitred), a circle's wall becomes a cone, and a "
      "hole narrows as the section grows. The end slot's taper drafts material above the sketch plane and the start "
      "slot's drafts material below it \u2014 a symmetric extrude may draft each side at its own angle, with a crease "
      "where they meet. Refused when this end's side of the plane holds no material, when the boundary has an ellipse "
      "or spline (whose leaned wall is not exact in its own family), and with RESULT_INVALID when the draft "
      "consumes the profile before the sweep ends. Defaults to 0, which is no draft.");
  // Both bounds are exclusive because a wall leaning a full 90 degrees would lie flat in the
  // sketch plane and never gain height.
  taper["exclusiveMinimum"] = -90;
  taper["exclusiveMaximum"] = 90;
  json conformal = extent_end_property(
      "boolean",
      "For types to_object and to_next, and refused on the others: cap this end against what it stops at rather than "
      "stopping flat level with it. A plane or face target's own surface is followed EXTENDED \u2014 which is what "
      "lets the target be a curved face, or a plane at an angle to the sketch. A body (\"bd:1\") target "
      "and a to_next follow the MATERIAL'S own boundary instead, nothing extended: the sweep fills until it reaches "
      "material, so a stop stepped across two bodies caps on both, and a profile that partly escapes past every stop "
      "is refused. One end may be conformal per call; the other must reduce to a number.");
  conformal["default"] = false;
  json type = extent_end_property(
      "string",
      "How this end of the sweep is decided. distance: a signed number of millimetres from the sketch plane. "
      "to_object: stop level with `target` \u2014 a plane parallel to the sketch plane, or a body, in which case the "
      "sweep stops where it first meets it. to_next: stop where the sweep first meets any body on this side. "
      "through_all: clear every body in the document on this side. to_next and a body target stop with a FLAT end, "
      "so they refuse when what they meet is slanted or curved \u2014 unless `conformal: true`, which makes the cap "
      "FOLLOW what it stops at: a named plane or face's surface extended, or the material's own boundary "
      "for to_next and a body target.");
  // These names must match the strings compared in resolve_extent_end. One added here without a
  // branch there would pass the schema and then be refused as unknown_end_type.
  type["enum"] = {"distance", "to_object", "to_next", "through_all"};
  // Only `type` is required. Which other fields an end needs or may carry depends on its type, and
  // resolve_extent_end enforces that.
  return {
      {"type", "object"},
      {"description", description},
      {"properties",
       {{"type", std::move(type)},
        {"distance",
         extent_length_property(
             "For type distance, and refused on the others: how far from the sketch plane this end sits, in "
             "millimetres, SIGNED. Positive is along the sketch plane's normal. The sign is the only way to reverse an "
             "extrude \u2014 there is no flip flag. A symmetric extrude of 10 mm is start -5 and end 5; an extrude "
             "that starts 2 mm off the plane and is 10 mm long is start 2 and end 12. A distance is a POSITION, not a "
             "direction for its slot: the sweep spans between the two ends whichever way round they are given (start "
             "5 with end -5 is the symmetric body again), and only the ends that look for a stop \u2014 to_object, "
             "to_next, through_all \u2014 read their slot as a side of the plane.")},
        {"target",
         extent_end_property(
             "string",
             "For type to_object, and refused on the others: what to stop level with. A base plane (\"dp:1\"), a "
             "construction plane (\"pl:2\") or a planar face (\"fc:1.5\") \u2014 any of which must be parallel to the "
             "sketch plane, because an angled stop is a cut rather than a translation, unless `conformal` is true "
             "\u2014 or a body (\"bd:1\"), where the sweep stops where it first meets that body. It must lie on this "
             "slot's own side of the sketch plane: `end` looks along the normal and `start` against it.")},
        {"offset",
         extent_length_property(
             "For types to_object and to_next, and refused on the others: stand this end off what it found, in "
             "millimetres, signed along this slot's own direction, so a positive offset always means further from the "
             "sketch plane. Defaults to 0, which is level with it. Beside `conformal: true` on a plane or face target "
             "it is a SURFACE offset: the cap becomes that surface's exact parallel at this many "
             "millimetres, measured along the surface's own normal \u2014 for a parallel plane the two meanings agree "
             "exactly. Refused beside `conformal: true` on a body target or a to_next, whose cap follows a material "
             "boundary rather than a surface \u2014 standing a cap off a boundary is a shape offset, which is a "
             "further capability.")},
        {"conformal", std::move(conformal)},
        {"taper", std::move(taper)}}},
      {"required", {"type"}},
      {"additionalProperties", false}};
}

json extent_schema() {
  return {
      {"type", "object"},
      {"description",
       "How far the sweep goes. Two ends, each measured from the sketch plane along its normal. The sweep fills the "
       "span BETWEEN the two, in whichever order they come: two distances are two signed positions, so start 5 with "
       "end -5 is the same body as start -5 with end 5, and a lone end of -10 sweeps backward from the plane. The "
       "slot carries a direction only for an end that LOOKS for a stop (to_object, to_next, through_all): end looks "
       "along the normal and start against it, and a target on the wrong side of the plane for its slot is "
       "refused."},
      {"properties",
       {{"start", extent_end_schema("Where the sweep begins. Omit for the sketch plane itself, which is the same as a "
                                    "distance of 0.")},
        {"end", extent_end_schema("Where the sweep finishes. Required.")}}},
      {"required", {"end"}},
      {"additionalProperties", false}};
}

ExtentField::ExtentField() : ArgumentField("extent", extent_schema(), true) {}

// The schema admits an object of known members only; a member of another type reads as left out
// rather than throwing.
ExtentEndArguments read_extent_end(const json& given) {
  ExtentEndArguments end;
  if (!given.is_object()) return end;
  // A missing field and one that is not a number both come back as nullopt, so neither counts as
  // carried in the later checks.
  const auto number = [&](const char* name) -> std::optional<double> {
    const auto found = given.find(name);
    if (found == given.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
  };
  if (const auto type = given.find("type"); type != given.end() && type->is_string()) end.type = type->get<std::string>();
  end.distance = number("distance");
  end.offset = number("offset");
  end.taper = number("taper");
  // Unlike the numbers, a target that is present but not a string is kept as an empty string. It
  // therefore still counts as carried, and a "distance" end holding one is refused for the extra
  // field.
  if (const auto target = given.find("target"); target != given.end()) {
    end.target = target->is_string() ? target->get<std::string>() : std::string();
  }
  // A value that is not a boolean becomes false rather than absent, so it too is seen by the
  // extra-field check.
  if (const auto conformal = given.find("conformal"); conformal != given.end()) {
    end.conformal = conformal->is_boolean() && conformal->get<bool>();
  }
  return end;
}

// Compares addresses, not contents: the slot must be feature::kStartSlot itself. A copy of it
// would be taken for the end slot, as would anything else passed in.
const std::optional<ExtentEndArguments>& ExtentArguments::at(const feature::ExtentSlot& slot) const {
  return &slot == &feature::kStartSlot ? start : end;
}

// A missing or malformed extent gives an ExtentArguments with neither end set, which
// resolve_extent then treats as nothing to do.
ExtentArguments ExtentField::read(const json& args) const {
  ExtentArguments extent;
  const json* given_extent = given(args);
  if (!given_extent || !given_extent->is_object()) return extent;
  if (const auto start = given_extent->find("start"); start != given_extent->end()) extent.start = read_extent_end(*start);
  if (const auto end = given_extent->find("end"); end != given_extent->end()) extent.end = read_extent_end(*end);
  return extent;
}

// An end that was not given also returns nullopt and leaves `out` as the caller set it up, so the
// initial value of `out` decides what an omitted start means.
std::optional<Outcome> resolve_extent(const ExtentScene& scene, const ExtentArguments& extent,
                                      const feature::ExtentSlot& slot, ExtentEnd& out) {
  const std::optional<ExtentEndArguments>& end = extent.at(slot);
  if (!end) return std::nullopt;
  return resolve_extent_end(scene, *end, slot, out);
}

Outcome refuse_extent_extra_field(const feature::ExtentSlot& slot, const std::string& type, const char* field,
                                  const char* belongs) {
  using namespace extent_ends_detail;
  return Outcome::failure(extra_field,
                          {{"slot", slot_text(slot)}, {"type", type}, {"field", field}, {"belongs", belongs}});
}

// An empty target stands for to_next. It switches the sentence to its generic wording, so a caller
// with a named target must pass that name.
Outcome refuse_stop_not_flat(const feature::ExtentSlot& slot, const std::string& target,
                             std::vector<std::string> entities) {
  using namespace extent_ends_detail;
  return Outcome::failure(stop_not_flat,
                          {{"slot", slot_text(slot)}, {"next", target.empty() ? "yes" : "no"}, {"target", target}},
                          std::move(entities));
}

// Separates a kernel that failed from a sweep that met nothing. The first becomes a refusal; the
// second returns nullopt with `stop.found` false, which callers must test before reading the
// distance.
std::optional<Outcome> find_first_stop_or_refusal(const std::vector<const doc::Body*>& bodies, const ExtentScene& scene,
                                                  const feature::ExtentSlot& slot, feature::FirstStop& stop) {
  kernel::KernelError error;
  stop = feature::find_first_stop(bodies, scene.frame, *scene.profile, slot, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  return std::nullopt;
}

// `conformal.offset` must be set before this call, because the plane and face resolvers both read
// it to work out the travel. resolve_extent_end does so just before calling.
std::optional<Outcome> resolve_conformal_target(const ExtentScene& scene, const feature::ExtentSlot& slot,
                                                const std::string& target, ConformalEnd& conformal) {
  using namespace extent_ends_detail;
  // Base planes are tried first and take their frame from the sketch module, without a lookup in
  // the document.
  if (const std::optional<sketch::Plane> base = sketch::parse_base_plane_id(target)) {
    const PlaneFrame frame = sketch::base_plane_frame(*base);
    return resolve_conformal_plane(scene, slot, target, frame.origin, frame.normal, conformal);
  }
  const std::optional<doc::EntityId> id = doc::parse_entity_id(target);
  if (!id)
    return refuse_extent(ErrorCode::invalid_argument, not_entity_id, conformal_target_hint, {{"id", target}},
                         {target});
  if (id->kind == doc::EntityKind::construction_plane) {
    const doc::ConstructionPlane* plane = scene.document->find(doc::parse_number<doc::PlaneNumber>(target));
    if (!plane) return unknown_construction_plane_refusal(target);
    return resolve_conformal_plane(scene, slot, target, plane->frame.origin, plane->frame.normal, conformal);
  }
  if (id->kind == doc::EntityKind::face) return resolve_conformal_face(scene, slot, target, conformal);
  // Body IDs end here as well. resolve_extent_end sends them to resolve_body_target before it
  // reaches this function, so they arrive only through a direct call.
  return refuse_extent(ErrorCode::invalid_argument, conformal_wrong_kind, conformal_target_hint, {{"target", target}},
                       {target});
}

// Checks fields first and resolves afterwards, so a misplaced field is reported even when the
// target would also fail. An unknown type that carries a distance is likewise answered as an extra
// field, before its type is questioned.
std::optional<Outcome> resolve_extent_end(const ExtentScene& scene, const ExtentEndArguments& end,
                                          const feature::ExtentSlot& slot, ExtentEnd& out) {
  using namespace extent_ends_detail;
  const std::string& type = end.type;
  const bool distance = type == "distance";
  const bool to_object = type == "to_object";
  // The two types that search for a stop at which a cap can be stood off or made to follow. A
  // through_all end searches too, but accepts neither an offset nor conformal.
  const bool looks = to_object || type == "to_next";
  if (!distance && end.distance) return refuse_extent_extra_field(slot, type, "distance", "distance");
  if (!to_object && end.target) return refuse_extent_extra_field(slot, type, "target", "to_object");
  if (!looks && end.offset) return refuse_extent_extra_field(slot, type, "offset", "to_object_or_next");
  if (!looks && end.conformal) return refuse_extent_extra_field(slot, type, "conformal", "to_object_or_next");
  if (!distance && end.taper) {
    json args = name_args(slot);
    args["type"] = type;
    return Outcome::failure(taper_elsewhere, std::move(args));
  }
  if (distance) {
    if (!end.distance) return Outcome::failure(no_distance, name_args(slot));
    // Taken as a signed position without applying the slot's direction, so a start of 5 lies above
    // the sketch plane and an end of -5 below it.
    out.position = *end.distance;
    out.taper = end.taper.value_or(0.0);
    return std::nullopt;
  }
  if (to_object) {
    if (!end.target) return Outcome::failure(no_target, name_args(slot));
    const std::string& target = *end.target;
    const bool conformal = end.conformal.value_or(false);
    const std::optional<doc::EntityId> id = doc::parse_entity_id(target);
    // Bodies branch off before the choice between flat and conformal, because resolve_body_target
    // handles both and has its own rule for offsets. An ID that does not parse goes on; the
    // conformal path refuses it as not_entity_id.
    if (id && id->kind == doc::EntityKind::body) return resolve_body_target(scene, end, slot, target, conformal, out);
    if (!conformal) return resolve_flat_plane_target(scene, slot, target, end.offset.value_or(0.0), out);
    out.conformal.offset = end.offset.value_or(0.0);
    return resolve_conformal_target(scene, slot, target, out.conformal);
  }
  if (type == "to_next") return resolve_to_next(scene, end, slot, out);
  if (type == "through_all") return resolve_through_all(scene, slot, out);
  // Reached when the type matches no branch, including an end whose `type` was missing or not a
  // string when it was read.
  json args = name_args(slot);
  args["type"] = type;
  return Outcome::failure(unknown_end_type, std::move(args));
}

}  // namespace kelvo::bus
