// feature.revolve: one closed sketch region (or, as a sheet, its boundary or a run of sketch
// curves) turned about a line lying in the sketch plane between two signed angles, into a body of
// its own or applied to the bodies it meets.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/sketch_references.hpp"
#include "document/document.hpp"
#include "feature/revolve_build.hpp"
#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/number_text.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/edge_positions.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/thin_wall_field.hpp"
#include "modelling/tool_application.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/plane_frames.hpp"
#include "sketch/region_geometry.hpp"
#include "solid_commands.hpp"

namespace kelvo::bus {
namespace feature_revolve_detail {

// Only the message; feature_refusal pairs it with revolve_operand_hint. The handler tests for this
// before it resolves anything, so the refusal comes back even when the IDs sent name nothing.
constexpr MessageTemplate revolve_both_operands{
    "sketch.both_profiles_curves_given_2",
    "Both `profiles` and `curves` were given, and a revolve turns exactly one operand."};
// Shared by the refusal for both operands and the one for neither, so its wording has to fit
// either case.
constexpr MessageTemplate revolve_operand_hint{
    "sketch.both_profiles_curves_given_2.hint",
    "Name `profiles` (closed regions from query.profiles) to turn an area, or — with surface: true — `curves` (a run "
    "of sketch curves from query.sketch) to turn an open boundary. Exactly one of the two."};
constexpr MessageTemplate revolve_no_operand{
    "sketch.neither_profiles_nor_curves_2",
    "Neither `profiles` nor `curves` was given, and a revolve has nothing to turn without one."};
// The reverse is allowed: `profiles` together with `surface: true` turns the boundary of the
// region, so only curves without surface are refused.
constexpr Refusal revolve_curves_solid{
    ErrorCode::invalid_argument, "sketch.curves_given_without_surface_2",
    "`curves` was given without `surface: true`, and a solid revolve turns an AREA — a run of curves has none.",
    "Add surface: true to turn the run into a sheet, or name a closed region with `profiles` — query.profiles lists "
    "them."};
// {count} is the number of profiles resolved from the list, not read straight from the argument.
constexpr Refusal revolve_many_profiles{ErrorCode::invalid_argument, "sketch.build_revolves_profile_per",
                                        "This build revolves one profile per call, and {count} were named.",
                                        "Send one feature.revolve per profile."};
// Chosen when the plane test answers `impossible`, as for a sketch on the XY plane and an axis
// along Z.
constexpr Refusal revolve_axis_crosses_plane{
    ErrorCode::invalid_argument, "sketch.axis_crosses_plane_sketch",
    "Axis {axis} crosses the plane sketch {id} is drawn on, so there is no solid of revolution to make.",
    "A profile turns about an axis that lies IN its own plane. Sketch the profile on a plane the axis runs along — "
    "construct.plane can build one from the axis itself — or turn about a line drawn in this sketch instead."};
// Chosen for a plane test result that is neither `made` nor `impossible`, as for a sketch on the
// XY plane and an axis along X raised 5 mm above it.
constexpr Refusal revolve_axis_off_plane{
    ErrorCode::invalid_argument, "sketch.axis_runs_parallel_plane",
    "Axis {axis} runs parallel to the plane sketch {id} is drawn on, but not in it.",
    "Move the sketch onto the axis — reattach it to a plane the axis lies in with sketch.reattach — or turn about a "
    "line drawn in this sketch instead. A profile and its axis have to share a plane."};
// The select on {kind} exists to give each curve kind its right article. A kind without a branch
// of its own falls to `other` and is printed by its raw name, so a new curve kind still yields a
// readable sentence.
constexpr Refusal revolve_axis_not_line{
    ErrorCode::invalid_argument, "sketch.revolve_axis_needs_line",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a line can be an axis of revolution.",
    "Draw a line where the axis runs — sketch.draw with shape \"line\", or a centerline — and name that instead, or "
    "name a construction axis or a straight edge of a body."};
// {minimum} is passed in as fixed text, so a change to kRevolveShortestAxisSquared needs the same
// change where this refusal is raised.
constexpr Refusal revolve_axis_too_short{
    ErrorCode::invalid_argument, "sketch.revolve_axis_too_short",
    "Axis {axis} is too short to define an axis of revolution.",
    "The two ends of the axis line have to be at least {minimum} mm apart; a line that short names a point, and a "
    "point has no direction to turn about."};
// Only the hint is particular to revolve; the message it is attached to is the common
// surface_with_operation.
constexpr MessageTemplate revolve_surface_operation_hint{
    "sketch.surface_true_given_operation.hint_sketch",
    "A surface revolve always makes a sheet body of its own. Joining sheets is feature.stitch — drop `operation`, or "
    "drop `surface`."};
constexpr MessageTemplate revolve_surface_thin_hint{
    "sketch.thin_given_surface_true.hint_2",
    "`thin` turns a wall along a solid profile's boundary; a surface revolve already turns only the boundary. Drop "
    "one of the two."};
// {degrees} is the unsigned difference between the two ends, so an extent from 200 to -200 reports
// a turn of 400.
constexpr Refusal revolve_too_far{
    ErrorCode::invalid_argument, "sketch.revolve_turns_too_far",
    "The extent turns {degrees} degrees, and a revolve may turn at most one full revolution.",
    "A longer sweep would pass back through material it has already made. Put `start` and `end` no more than 360 "
    "degrees apart."};
// Compares the ends with each other, not with zero: 30 to 30 is refused just as 0 to 0 is, while 0
// to 30 is a turn.
constexpr Refusal revolve_no_turn{
    ErrorCode::invalid_argument, "sketch.extent_two_ends_same",
    "The extent's two ends are the same angle, so the sweep turns through nothing.",
    "Move `end` away from `start` — a revolve needs an angle to turn through. `start` is where the profile was drawn "
    "when it is omitted."};
constexpr Refusal revolve_boundary_unusable{
    ErrorCode::invalid_argument, "sketch.revolve_boundary_unsweepable",
    "Profile {profile} has a boundary this core cannot sweep.",
    "Redraw the region's boundary — a standalone point cannot bound anything — then call query.profiles again."};
constexpr Refusal revolve_inexact_boundary{
    ErrorCode::invalid_argument, "sketch.revolve_thin_boundary_inexact",
    "Profile {profile}'s boundary has an ellipse or spline, whose parallel curve leaves its own family — so a thin "
    "wall's offset edge is not exact there.",
    "Redraw that boundary with lines and arcs, or revolve it without `thin`."};
// A run has no profile ID, so printing {profile} for it would leave a gap in the sentence. The
// select on {run} avoids that: "yes" names the run, and the "no" sent for a profile lands in
// `other`.
constexpr Refusal revolve_surface_crosses{
    ErrorCode::invalid_argument, "sketch.revolve_surface_crosses_axis",
    "{run, select, yes {The run `curves` names} other {Profile {profile}'s boundary}} crosses axis {axis}, so the "
    "surface would sweep through itself.",
    "Move the axis outside the boundary, or trim the boundary back to it; touching the axis is allowed, which is how "
    "a cone's skin is made."};
// Used in place of revolve_profile_crosses when `thin` was given, because a profile that merely
// touches its axis can still have a wall that crosses it.
constexpr Refusal revolve_wall_crosses{
    ErrorCode::invalid_argument, "sketch.revolve_thin_crosses_axis",
    "The wall `thin` asks for around profile {profile} crosses axis {axis}, so the solid would occupy the same space "
    "twice.",
    "A profile that only TOUCHES its axis is allowed for a solid revolve — that is how a sphere and a cone are made — "
    "but its outside wall crosses it. Use side \"inside\", move the profile clear of the axis by at least the "
    "thickness, or drop `thin`."};
constexpr Refusal revolve_profile_crosses{
    ErrorCode::invalid_argument, "sketch.revolve_profile_crosses_axis",
    "Profile {profile} crosses axis {axis}, so the solid would occupy the same space twice.",
    "Move the axis outside the profile, or trim the profile back to it; touching the axis is allowed, which is how a "
    "sphere and a cone are made."};
// Has the code result_invalid where the other refusals here have invalid_argument: the request was
// well formed, but the wall it describes cannot be built. {reason} is filled with the kernel's own
// message, which must therefore read on after "thick enough that".
constexpr Refusal revolve_wall_too_thick{ErrorCode::result_invalid, "revolve.thin_wall_too_thick",
                                         "The wall is thick enough that {reason}.",
                                         "Reduce the thickness, widen the profile, or use side \"outside\"."};

// Pi divided by 180. The arguments and every limit here are in degrees; the build request takes
// radians, so 90 becomes about 1.5708.
constexpr double kRevolveRadiansPerDegree = 0.017453292519943295;
// One full turn, with room for the rounding of angles typed in decimal.
constexpr double kRevolveLongestTurn = 360.000000001;
// In degrees. A tolerance rather than a test for equality, so two ends that differ only by
// rounding still count as the same angle.
constexpr double kRevolveShortestTurn = 1e-9;
// A sketch line whose ends are closer than 0.000001 mm names a point, not a direction.
constexpr double kRevolveShortestAxisSquared = 1e-12;
// Turned faces are curved all round; fewer segments show as facets on a lathe part.
constexpr std::uint32_t kRevolveSegments = 64;

// Used for both ends through revolve_end_schema, so the sign convention is stated identically for
// `start` and `end`.
constexpr const char* kRevolveAngleDescription =
    "How far round the axis this end sits, in DEGREES, SIGNED — the right-hand rule about the axis line's own "
    "direction, from its start point to its end point. The sign is the only way to turn the other way; there is no "
    "flip flag. A symmetric revolve of 90 degrees is start -45 and end 45; one that begins 30 degrees round and turns "
    "90 is start 30 and end 120; a full turn is start 0 and end 360.";

// Builds the schema of one end. The bounds of -360 and 360 hold for each end alone and cannot
// limit the pair: start -360 with end 360 fits the schema yet turns 720 degrees, which is why the
// handler also checks the difference.
json revolve_end_schema(const char* description) {
  return {
      {"type", "object"},
      {"description", description},
      {"properties",
       {{"angle",
         {{"type", "number"}, {"description", kRevolveAngleDescription}, {"minimum", -360.0}, {"maximum", 360.0}}}}},
      {"required", {"angle"}},
      {"additionalProperties", false}};
}

// How far round the axis a revolve goes: two signed angles in degrees, the start 0 when left out.
struct TurnEnds {
  // Zero is the profile where it was drawn, so an omitted `start` needs no handling of its own.
  double start = 0.0;
  double end = 0.0;
};

// Keeps the schema of `extent` beside the code that reads it, so that the slot names and the
// default for `start` can be kept in step.
class TurnExtentField : public ArgumentField {
public:
  TurnExtentField()
      : ArgumentField("extent",
                      {{"type", "object"},
                       {"description",
                        "How far round the axis the sweep goes. Two ends, each an angle in degrees measured about the "
                        "axis."},
                       {"properties",
                        {{"start", revolve_end_schema("Where the sweep begins. Omit for the profile where it was "
                                                      "drawn, which is the same as an angle of 0.")},
                         {"end", revolve_end_schema("Where the sweep finishes. Required.")}}},
                       {"required", {"end"}},
                       {"additionalProperties", false}},
                      true) {}

  // Has no way to refuse: whatever is absent or of the wrong type reads as 0. An extent that is
  // missing altogether becomes 0 to 0, which the handler then turns away as a sweep through
  // nothing.
  TurnEnds read(const json& args) const {
    TurnEnds ends;
    const json* extent = given(args);
    if (!extent || !extent->is_object()) return ends;
    ends.start = angle(*extent, "start");
    ends.end = angle(*extent, "end");
    return ends;
  }

private:
  // Reads one end in degrees. For {"end": {"angle": 90}} the slot "start" is not found and gives
  // 0, while "end" gives 90. A slot that is present but is no object, or whose angle is no number,
  // also gives 0.
  static double angle(const json& extent, const char* slot) {
    const auto end = extent.find(slot);
    if (end == extent.end() || !end->is_object()) return 0.0;
    const auto degrees = end->find("angle");
    return degrees != end->end() && degrees->is_number() ? degrees->get<double>() : 0.0;
  }
};

// One description of the arguments serves both uses: feature_revolve builds the schema from these
// fields, and the handler and its helpers read the arguments through them, all by way of
// argument_fields.
struct FeatureRevolveArguments {
  IdListField profiles{
      "profiles",
      "The region to turn, e.g. [\"pr:1.0\"]. One profile per call in this build (feature.extrude takes several; "
      "this command follows in its own increment); a profile already carries its own holes, so do not name them.",
      "Profile entity ID, e.g. \"pr:1.0\".",
      {.most = 1}};
  // Whether this field is present decides which kind of operand is resolved, so the handler first
  // makes sure that exactly one of `curves` and `profiles` was sent.
  IdListField curves{
      "curves",
      "The OPEN-PROFILE operand, `surface: true` only: an open or closed run of sketch curves from one sketch, "
      "e.g. [\"cu:1.0\", \"cu:1.1\"], in any order — the command walks them into a chain and refuses forks, gaps "
      "and mixed sketches. The axis is read against the run's own sketch. Exactly one of `curves` and `profiles` "
      "is given, never both.",
      "Sketch curve entity ID, e.g. \"cu:1.0\"."};
  FlagField surface{
      "surface",
      "Turn a SURFACE — the boundary's swept walls with no caps — instead of a solid. The answer is a sheet body: "
      "sheet: true on the reply and its tree row, no volume, faces named off their own surfaces. Omit for the solid "
      "this command has always made; declared without a default so a replayed record's arguments stay exactly what "
      "its caller sent."};
  // Accepts any entity kind because three different kinds can be an axis; resolve_revolve_axis
  // sorts them by the kind in the parsed ID.
  EntityIdField<AnyKind> axis{
      "axis",
      "The line to turn about — a line in the same sketch the profile came from, e.g. \"cu:1.4\", a construction "
      "axis, e.g. \"ax:1\", or a straight edge of a body, e.g. \"eg:1.3\". The prefix says which; there is no "
      "separate kind. A sketch line may be an ordinary line, a construction line or a centerline, and the "
      "centerline is the natural one. An edge has to be straight — query.edges reports each edge's curve, and only "
      "\"line\" can be an axis. A construction axis or an edge must lie IN the profile's own plane — each is a free "
      "line in space, so one that crosses that plane, or runs parallel to it somewhere else, is refused. The whole "
      "infinite line is the axis, not just the drawn segment, and its direction (start point to end point, or the "
      "axis's own) is what the extent's angles are measured by, right-handed."};
  TurnExtentField extent;
  // Asked about in two ways: by presence, to refuse it beside `surface`, and by value, to fill the
  // optional in the build request.
  ThinWallField thin{
      "Turn only a WALL along the profile's boundary rather than its whole area — a vessel, a tube, a funnel, a "
      "lampshade. Every boundary loop — the outer edge and each hole — wears a wall `thickness` millimetres thick "
      "on the side `side` names: outside grows away from the profile's material, inside eats into it, center "
      "straddles the boundary half and half. It is the same wall feature.extrude builds, turned instead of "
      "pushed: corners stay sharp (mitred), a circle's wall is two concentric tubes, and walls that meet fuse "
      "into one piece. **The axis test then runs against the WALL rather than the profile**, so a profile that "
      "merely TOUCHES its axis — legal for a solid revolve, which is how a sphere and a cone are made — is "
      "refused with an outside wall, because that wall crosses the axis; an inside wall on the same profile is "
      "built, which is how a thin-walled cup is drawn. Also refused when the boundary has an ellipse or spline "
      "(whose parallel curve leaves its own family); a wall that consumes its boundary loop — an inside wall "
      "thicker than the profile is narrow — is RESULT_INVALID."};
  ChoiceField<BodyOperation> operation = operation_field("turned");
  IdListField targets = feature_targets_field();
  TextField name = new_body_name_field();
  SchemaField occurrence = new_body_placement_field();
  SchemaField group{"group", group_schema()};
  FlagField preview = sweep_preview_field();
};

// What is turned: a profile's region with the curve ids its side faces come from, or a run.
struct RevolveOperand {
  // Not owned. The handler dereferences it as soon as the operand has resolved, so both branches
  // of resolve_revolve_operand have to set it.
  const sketch::Sketch* sketch = nullptr;
  // Filled by the handler after the operand resolves, not by resolve_revolve_operand itself.
  std::string sketch_id;
  std::string first;  // the first entry of `profiles` as sent; empty for a run
  SketchRegion region;
  // Keeps its initial value for a run, which has no region to make, so request.region_made ends up
  // true there.
  int region_status = sketch::kRegionMade;
  std::vector<std::string> side_names;
  // The build request holds a pointer to this vector, so the operand must stay alive and the
  // vector unmoved until the tool is built.
  std::vector<CurveGeometry> run;
  bool is_run = false;
};

// Returns a refusal, or nothing once the operand is filled. It trusts the handler to have checked
// that exactly one operand was sent: curves are tested first, so they would win if both were
// present.
std::optional<Outcome> resolve_revolve_operand(const doc::Document& document, const json& args,
                                               RevolveOperand& operand) {
  const FeatureRevolveArguments& fields = argument_fields<FeatureRevolveArguments>();
  if (fields.curves.present(args)) {
    operand.is_run = true;
    // Sets only the sketch and the run. The region, side names and `first` stay empty, which later
    // code must allow for through is_run.
    return resolve_surface_run(document, fields.curves.list(args), "revolve",
                               "A revolve turns its run about an axis in the run's own sketch plane", operand.sketch,
                               operand.run);
  }
  ResolvedProfiles resolved;
  if (auto refusal = resolve_profile_list(document, fields.profiles.list(args), resolved)) return refusal;
  // Counted after resolving, so an ID that does not resolve is reported before the limit of one
  // profile is.
  if (resolved.positions.size() > 1) {
    return Outcome::failure(revolve_many_profiles, {{"count", static_cast<std::uint64_t>(resolved.positions.size())}});
  }
  operand.sketch = resolved.sketch;
  operand.first = fields.profiles.read(args).front();
  // A reference into `resolved`, which is local. The region and the side names are therefore
  // worked out here and stored by value, and nothing in the operand may point at the profile
  // itself.
  const sketch::Profile& profile = resolved.current.profiles[resolved.positions.front()];
  // A region that cannot be made is not refused here. The status goes into operand.region_status
  // and travels on to the builder, whose fault then picks the refusal.
  operand.region =
      listed_profile_region(*resolved.sketch, resolved.current, profile, operand.first, operand.region_status);
  // Taken from the same profile as the region, so that the turned side faces can be traced back to
  // the sketch curves they came from.
  operand.side_names = profile_curve_names(*resolved.sketch, resolved.current, profile);
  return std::nullopt;
}

// A point and a direction are enough because the whole infinite line is the axis; the ends of the
// drawn segment are not kept.
struct RevolveAxisLine {
  Vec3 point;
  Vec3 direction;  // not normalised: the angles' sign is the right-hand rule about it
};

// A construction axis or a body edge is a free line in space, so it must be shown to lie in the
// sketch plane; a line of the sketch lies there by construction.
std::optional<Outcome> resolve_revolve_axis(const doc::Document& document, const SentId& sent,
                                            const RevolveOperand& operand, RevolveAxisLine& axis) {
  const PlaneFrame& frame = operand.sketch->support.frame;
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  // An ID that did not parse, or one of another kind, goes on to be read as a curve of the
  // operand's sketch, and read_curve_id supplies the refusal.
  if (id && (id->kind == doc::EntityKind::construction_axis || id->kind == doc::EntityKind::edge)) {
    if (id->kind == doc::EntityKind::construction_axis) {
      const doc::ConstructionAxis* found = document.find(doc::parse_number<doc::AxisNumber>(text));
      if (!found) return unknown_construction_axis_refusal(text);
      axis = {found->origin, found->direction};
    } else {
      // resolve_edge_axis answers false on failure and leaves the reason here, so this value means
      // something only in that case.
      Outcome refusal;
      if (!resolve_edge_axis(document, text, axis.point, axis.direction, refusal)) return refusal;
    }
    // `made` means the line lies in the sketch plane and can be used as it stands. `impossible`
    // means it crosses the plane, and anything else is treated as parallel but apart from it.
    const sketch::FrameStatus relation = sketch::axis_in_plane(frame, axis.point, axis.direction);
    if (relation == sketch::FrameStatus::made) return std::nullopt;
    const bool crosses = relation == sketch::FrameStatus::impossible;
    return Outcome::failure(crosses ? revolve_axis_crosses_plane : revolve_axis_off_plane,
                            {{"axis", text}, {"id", operand.sketch_id}}, {text, operand.sketch_id});
  }
  std::uint64_t number = 0;
  Outcome refusal;
  // Looks only in the operand's own sketch, so a line that gets through shares its plane with the
  // profile and needs no plane test.
  if (!read_curve_id(*operand.sketch, text, number, refusal)) return refusal;
  // The lookup is dereferenced without a check and relies on read_curve_id having just accepted
  // this number for the same sketch.
  const sketch::SketchCurve& curve = *operand.sketch->find_curve(number);
  // Must come before the LineView below, which reads the curve as a line.
  if (curve.kind != sketch::CurveKind::line) {
    return Outcome::failure(revolve_axis_not_line,
                            {{"id", text}, {"kind", std::string(sketch::curve_kind_name(curve.kind))}}, {text});
  }
  const sketch::LineView line{curve};
  const Vec2 along = line.direction();
  if (along.x * along.x + along.y * along.y < kRevolveShortestAxisSquared) {
    return Outcome::failure(revolve_axis_too_short, {{"axis", text}, {"minimum", "0.000001"}}, {text});
  }
  // Carries the line from sketch coordinates into space. The start is a position and goes through
  // the whole frame; the direction is combined from the two frame axes alone, since adding the
  // origin would bend it.
  axis.point = feature::plane_point(frame, line.start().x, line.start().y);
  axis.direction = feature::point_in_frame(frame.x_axis, along.x, frame.y_axis, along.y);
  return std::nullopt;
}

// A sheet has no material to join, cut or intersect, and no area to wall.
std::optional<Outcome> refuse_revolve_surface_operation(const json& args, BodyOperation operation) {
  // Judged by value, so an explicit new-body operation beside `surface` is accepted. `thin` below
  // is judged by presence, so sending it at all is refused.
  if (operation != BodyOperation::new_body) {
    return feature_refusal(surface_with_operation, revolve_surface_operation_hint,
                           {{"operation", operation_word(operation)}});
  }
  if (argument_fields<FeatureRevolveArguments>().thin.present(args)) {
    return feature_refusal(thin_surface, revolve_surface_thin_hint);
  }
  return std::nullopt;
}

// Turns the builder's fault into a refusal that names what the caller sent. Call it only when
// tool.fault is set, since the fault is dereferenced at once.
Outcome refuse_revolve(const feature::RevolveTool& tool, const json& args, const RevolveOperand& operand,
                       const std::string& axis_text, bool surface, bool thin) {
  using F = feature::RevolveFault;
  switch (*tool.fault) {
    case F::boundary_unusable:
      return Outcome::failure(revolve_boundary_unusable, {{"profile", operand.first}},
                              {operand.first, operand.sketch_id});
    case F::inexact_boundary:
      return Outcome::failure(revolve_inexact_boundary, {{"profile", operand.first}}, {operand.first});
    case F::crosses_axis: {
      // Tested ahead of `thin`, though the two never meet here: a surface revolve with `thin` was
      // refused before the tool was built.
      if (surface) {
        std::vector<std::string> entities;
        // A run has no single ID to stand for it, so every curve that was sent is listed. `first`
        // is empty for a run and would add a blank entity.
        if (operand.is_run) {
          entities = argument_fields<FeatureRevolveArguments>().curves.read(args);
        } else {
          entities.push_back(operand.first);
        }
        entities.push_back(axis_text);
        return Outcome::failure(
            revolve_surface_crosses,
            {{"run", operand.is_run ? "yes" : "no"}, {"profile", operand.first}, {"axis", axis_text}},
            std::move(entities));
      }
      // One set of values serves both templates, so they must go on using the same two
      // placeholders.
      const json crossing{{"profile", operand.first}, {"axis", axis_text}};
      return Outcome::failure(thin ? revolve_wall_crosses : revolve_profile_crosses, crossing,
                              {operand.first, axis_text});
    }
    case F::wall_too_thick:
      return Outcome::failure(revolve_wall_too_thick, {{"reason", kernel::kernel_error_message(tool.error)}});
    // The remaining faults have no wording of their own here and are reported from the kernel
    // error the tool carries.
    default: return refuse_kernel_error(tool.error);
  }
}

// Checks run from the cheap to the costly: which operands were sent, then what the IDs resolve to,
// then the angles, and only then the geometry. The refusals written here all come before
// add_built_body or apply_extrude_operation is called.
Outcome run_feature_revolve(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  // The slot is an optional and is dereferenced unchecked, which rests on needs_document being set
  // in the command definition below.
  doc::Document& document = *slot;
  const json& args = context.args;
  const FeatureRevolveArguments& fields = argument_fields<FeatureRevolveArguments>();

  const bool surface = fields.surface.read(args);
  const bool has_profiles = fields.profiles.present(args);
  const bool has_curves = fields.curves.present(args);
  if (has_profiles && has_curves) return feature_refusal(revolve_both_operands, revolve_operand_hint);
  if (!has_profiles && !has_curves) return feature_refusal(revolve_no_operand, revolve_operand_hint);
  if (has_curves && !surface) return Outcome::failure(revolve_curves_solid);

  RevolveOperand operand;
  if (auto refusal = resolve_revolve_operand(document, args, operand)) return std::move(*refusal);
  // Has to precede the axis step, whose plane refusals quote this ID.
  operand.sketch_id = sketch::sketch_id_text(*operand.sketch);

  feature::RevolveRequest request;
  const SentId axis = fields.axis.read(args);
  const std::string& axis_text = axis.text;
  RevolveAxisLine line;
  // Needs the operand first, because the axis is judged against the plane of the operand's sketch.
  if (auto refusal = resolve_revolve_axis(document, axis, operand, line)) return std::move(*refusal);

  const BodyOperation operation = fields.operation.read(args);
  if (surface) {
    // From here on a surface revolve is known to be a new body without a wall, so the join, cut
    // and intersect path at the end handles solids only.
    if (auto refusal = refuse_revolve_surface_operation(args, operation)) return std::move(*refusal);
  }
  if (auto refusal = refuse_operation_companions(args, operation)) return std::move(*refusal);
  // Resolved for every operation, so a bad placement is refused early, but its handle is used only
  // when a new body is made.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  std::vector<const doc::Body*> targets;
  if (auto refusal = resolve_feature_targets(document, args, targets)) return std::move(*refusal);

  const auto [start, end] = fields.extent.read(args);
  // The sign is dropped for the size checks alone. Start 45 and end -45 turns 90 degrees and
  // passes, while the signed ends themselves go into the request and keep the direction.
  const double turn = std::abs(end - start);
  // An extent of -180 to 180 is exactly one turn and passes; -180 to 181 turns 361 and is refused.
  if (turn > kRevolveLongestTurn) {
    return Outcome::failure(revolve_too_far, {{"degrees", format_double_f(turn)}});
  }
  if (turn < kRevolveShortestTurn) return Outcome::failure(revolve_no_turn);
  request.start = start * kRevolveRadiansPerDegree;
  request.end = end * kRevolveRadiansPerDegree;
  request.axis_point = line.point;
  request.axis_direction = line.direction;
  request.frame = operand.sketch->support.frame;
  request.surface = surface;
  // Borrowed, not copied: it points into `operand`, which outlives the build. For a profile the
  // pointer is left alone, which tells the builder there is no run.
  if (operand.is_run) request.run = &operand.run;
  // Empties operand.region, as the move further down empties side_names. refuse_revolve still
  // receives the operand afterwards, so it may read only the parts left in place: first, sketch_id
  // and is_run.
  request.region = std::move(operand.region);
  request.region_made = operand.region_status == sketch::kRegionMade;
  request.side_names = std::move(operand.side_names);
  request.thin = fields.thin.read(args);
  feature::RevolveTool tool = feature::build_revolve_tool(request);
  // Must be tested before tool.solid is used.
  if (tool.fault) return refuse_revolve(tool, args, operand, axis_text, surface, request.thin.has_value());

  if (operation == BodyOperation::new_body) {
    // Answers from the built solid and returns ahead of add_built_body, so a preview adds no body.
    if (fields.preview.read(args)) return preview_reply(tool.solid);
    // The feature number is read from the document as it stands before add_built_body runs, since
    // the arguments are evaluated first.
    return add_built_body(context, {.base_name = "revolve",
                                    .built = std::move(tool.solid),
                                    .segments = kRevolveSegments,
                                    .feature = doc::FeatureNumber{document.next_entity_number()},
                                    .placement = placement.handle});
  }
  // Joining, cutting and intersecting go through the same routine as an extrusion. It receives the
  // solid, the bodies to consider and the origins of the tool's faces; shape_word tells it which
  // feature is asking.
  ToolApplication application;
  application.candidates = std::move(targets);
  application.operation = operation;
  application.origins = std::move(tool.origins);
  application.tool = std::move(tool.solid);
  application.shape_word = "revolve";
  return apply_extrude_operation(context, document, application);
}

}  // namespace feature_revolve_detail

// Ties the schema to the handler. A field added to FeatureRevolveArguments must also be listed in
// the schema here, or callers are never told of it.
CommandDef feature_revolve() {
  using namespace feature_revolve_detail;
  const FeatureRevolveArguments& fields = argument_fields<FeatureRevolveArguments>();
  return {
      .name = "feature.revolve",
      .summary =
          "Turn a closed sketch region about an axis into a solid. Take the profile ID from query.profiles, and name "
          "the axis as a line in the same sketch — an ordinary line, a construction line or a centerline — or as a "
          "construction axis (construct.axis), or as a straight edge of a body (query.edges); the last two must lie "
          "in the profile's own plane. The whole infinite line is the axis, not just the drawn segment, and the "
          "profile must not cross it, though touching it is how a sphere or a cone is made. The extent is two signed "
          "angles in degrees: `end` is required and `start` defaults to where the profile was drawn, and the sign is "
          "the direction, so there is no flip flag. A full turn is start 0 and end 360 and has no end caps at all. "
          "`operation` says what becomes of the turned solid: a body of its own, or joined to / cut from / "
          "intersected with the bodies it meets, which keep their IDs and names. `thin` turns only a wall along the "
          "profile's boundary rather than its whole area — a vessel, a tube, a funnel or a lampshade. `surface: "
          "true` turns a SURFACE instead of a solid: the boundary's swept walls with no caps, answering a SHEET body "
          "— sheet: true on the reply and the tree row, and no volume to measure until feature.thicken gives it one. "
          "Its operand is `profiles` (one skin per boundary loop) or `curves` (an open or closed run of sketch "
          "curves from one sketch — a swept band, or a closed skin when the run closes), exactly one of the two; the "
          "axis and the angles read exactly as for a solid, and operation and thin are refused beside it.",
      .schema = object_schema({fields.profiles, fields.curves, fields.surface, fields.axis, fields.extent,
                               fields.thin, fields.operation, fields.targets, fields.name, fields.occurrence,
                               fields.group, fields.preview}),
      .handler = run_feature_revolve,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
