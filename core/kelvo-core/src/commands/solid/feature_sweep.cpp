// feature.sweep: one closed sketch region carried along a path of sketch curves or body edges,
// optionally turned by a guide rail, into a body of its own, a sheet, or a tool applied to the
// bodies it meets.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "feature/curve_chain.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/number_text.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/sweep.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/tool_application.hpp"
#include "sketch/region_geometry.hpp"
#include "solid_commands.hpp"

namespace kelvo::bus {
namespace feature_sweep_detail {

// `{count}` is the number of profiles that were resolved. The handler tests this itself, in
// addition to the `.most = 1` on the argument.
constexpr Refusal sweep_profiles_per_call{ErrorCode::invalid_argument, "sketch.build_sweeps_profile_per",
                                          "This build sweeps one profile per call, and {count} were named.",
                                          "Send one feature.sweep per profile."};
// The two selects are filled separately: `along_model` describes the path and `along_model2` the
// guide. "yes" reads as body edges and "other" as sketch curves.
constexpr Refusal sweep_rail_other_kind{
    ErrorCode::invalid_argument, "sketch.path_named_guide_rail",
    "The path is named as {along_model, select, yes {body edges} other {sketch curves}} and the guide rail as "
    "{along_model2, select, yes {body edges} other {sketch curves}}, so they are two different kinds of curve.",
    "Name the path and the guide rail the same way — both sketch curves, or both edges of the same body. "
    "sketch.project can bring a body's edge onto a sketch plane as a curve."};
// `{id}` is the guide's body and `{id2}` the path's. Swapping them would blame the wrong chain.
constexpr Refusal sweep_rail_other_body{
    ErrorCode::invalid_argument, "sketch.guide_rail_made_edges",
    "The guide rail is made of edges of {id} and the path of edges of {id2}.",
    "Name both as edges of one body. Two bodies are two chains as far as this command is concerned, even where they "
    "touch."};
// Paired with the shared `surface_with_operation` refusal, which supplies the sentence; this adds
// only the advice that suits a sweep.
constexpr MessageTemplate sweep_surface_operation_hint{
    "sketch.surface_true_given_operation.hint_sketch_2",
    "A surface sweep always makes a sheet body of its own. Joining sheets is feature.stitch — drop `operation`, or "
    "drop `surface`."};
constexpr Refusal sweep_boundary_unusable{
    ErrorCode::invalid_argument, "sketch.sweep_boundary_unsweepable",
    "Profile {profile} has a boundary this core cannot sweep.",
    "Redraw the region's boundary — a standalone point cannot bound anything — then call query.profiles again."};
// The sentence shared by both guide rail failures. The hint is picked separately, because a rail
// that conflicts with another argument and a rail that stops short are mended in different ways.
constexpr MessageTemplate sweep_unbuildable{"sweep.unbuildable", "That sweep cannot be built: {reason}."};
constexpr MessageTemplate sweep_rail_rolls_hint{
    "sweep.unbuildable.hint_rail_rolls",
    "A guide rail turns the section to follow it, so it already decides how the section rolls at every point of the "
    "path. Keep the rail and drop `twist` and `orientation`, or drop the rail."};
constexpr MessageTemplate sweep_rail_short_hint{
    "sweep.unbuildable.hint_rail_short",
    "At each point of the path the section's up is the direction to the point of the rail on the plane square to the "
    "path there, so the rail has to reach past both ends of the path. Extend the rail beyond the end it stops short "
    "of; a rail may lie in the path's own sketch."};
constexpr Refusal sweep_untwistable{
    ErrorCode::invalid_argument, "sweep.untwistable", "Profile {profile} cannot be twisted along that path: {reason}",
    "A twist runs from nothing at the start of the path to the full angle at its end, and a closed path has no two "
    "ends to run between. Sweep the twist along an open path, or drop `twist` and sweep the ring."};
// `{minimum}` is filled from `kSweepPlaneReach` when the refusal is made. That constant is only
// quoted and is not passed to the kernel, so changing it alters the text and not the test.
constexpr Refusal sweep_off_profile{
    ErrorCode::invalid_argument, "sweep.path_off_profile",
    "Profile {profile} cannot be swept along that path: {reason}",
    "A sweep carries the profile from where it was DRAWN and never moves it onto the path, so exactly one end of the "
    "path has to lie on the profile's own plane, within {minimum} mm. That end is the start, which is why there is no "
    "flip."};

// Curved paths leave curved walls; the same display density as every other built body.
constexpr std::uint32_t kSweepSegments = 64;
// How near the profile's plane the kernel wants the path's start; the hint quotes it.
constexpr double kSweepPlaneReach = 1e-6;

// One declaration serves the schema, the handler, the course resolution and the threading
// decision, which all read the raw arguments through these fields.
struct FeatureSweepArguments {
  IdListField profiles{
      "profiles",
      "The region to sweep, e.g. [\"pr:1.0\"]. One profile per call in this build (feature.extrude takes "
      "several; this command follows in its own increment); a profile already carries its own holes, so do not "
      "name them — a hole is swept too, and comes out as a bore.",
      "Profile entity ID, e.g. \"pr:1.0\".",
      {.most = 1, .required = true}};
  IdListField path{
      "path",
      "The curves the profile travels along — either sketch curves, e.g. [\"cu:2.0\", \"cu:2.1\"], all from ONE "
      "sketch, which is usually not the profile's own; or edges of ONE body, e.g. [\"eg:1.3\", \"eg:1.7\"], which "
      "is how a path that leaves a plane is named. The two cannot be mixed in one call. THE ORDER DOES NOT "
      "MATTER: they are chained by where their ends meet, and naming them in drawing order, selection order or "
      "any other order gives the same solid. They must form one unbranched run — a gap, a fork, a stub hanging "
      "off the side, or the same curve named twice is refused and says which curves are at fault. A single "
      "circle, ellipse or closed edge is a closed path all by itself and makes a ring with no end caps. "
      "Construction lines and centerlines count, so a path may be drawn as construction geometry.",
      "Sketch curve or body edge entity ID, e.g. \"cu:2.0\" or \"eg:1.3\".",
      {.required = true}};
  // Presence matters, not just content: when this is given, `resolve_sweep_course` makes a second
  // chain, and when it is omitted the kernel receives an empty rail. The clash with `twist` or a
  // fixed orientation is not tested in the handler; it comes back from the kernel as
  // `rail_conflict`.
  IdListField guide{
      "guide",
      "An optional second run of curves the section turns to follow — a guide rail. Named exactly like `path`, "
      "and it has to be named the SAME WAY as the path: both sketch curves of one sketch, or both edges of one "
      "body. The order does not matter and it is chained by where its ends meet, like the path. The rail is read "
      "for a DIRECTION and never for a position, so it does not have to touch the profile, the path or anything "
      "else — at each point of the path, the section's up is the direction to the point of the rail on the plane "
      "square to the path there, so the rail has to REACH PAST BOTH ENDS of the path (one that stops short is "
      "refused, naming the end and the gap); it may lie in the path's own sketch, where it can only point the "
      "section within that plane. A rail already decides how the section rolls, so it cannot be given with "
      "`twist` or with orientation \"fixed\"; both are refused rather than one of them silently winning. Omit it "
      "for an ordinary sweep.",
      "Sketch curve or body edge entity ID, e.g. \"cu:3.0\" or \"eg:1.5\"."};
  // True keeps every section parallel to the profile as drawn.
  ChoiceField<bool> orientation{
      "orientation",
      "How the section is carried along the path. perpendicular keeps it square to the path at every point, which "
      "is what a pipe or a moulding wants, and is the default. fixed keeps every section parallel to the profile "
      "as it was drawn, which is what an extruded shape following a plan view wants. Refused with `guide`, which "
      "decides the same thing.",
      {{"perpendicular", false}, {"fixed", true}},
      false};
  // Whole-number bounds and default, as recorded calls already carry them.
  NumberField twist{
      "twist",
      {{"type", "number"},
       {"minimum", -3600},
       {"maximum", 3600},
       {"default", 0},
       {"description",
        "How far the section rolls as it travels, in degrees, spread evenly along the length of the path — 0 is no "
        "twist and is the default. Positive is right-handed about the direction of travel. The roll is about the "
        "PATH, not about the profile's own centre, so a profile drawn beside its path orbits the path as it twists, "
        "which is what a twisted extrusion of that shape does. It works with either orientation. A closed path "
        "cannot be twisted, because its start and its finish are the same point."}},
      false};
  // Chooses between the solid and the sheet builders in `build_sweep`, and also limits `operation`
  // to making a new body.
  FlagField surface{
      "surface",
      "Sweep a SURFACE — the profile boundary's swept skin with no caps — instead of a solid. The answer is a "
      "sheet body: sheet: true on the reply and its tree row, no volume, faces named off their own surfaces, and "
      "one skin per boundary loop. Omit for the solid this command has always made; declared without a default so "
      "a replayed record's arguments stay exactly what its caller sent."};
  ChoiceField<BodyOperation> operation = operation_field("swept");
  IdListField targets = feature_targets_field();
  TextField name = new_body_name_field();
  SchemaField occurrence = new_body_placement_field();
  // Listed in the schema, but `run_feature_sweep` does not read it itself.
  SchemaField group{"group", group_schema()};
};

// What the chains resolve to: the kernel's view of the path and the rail.
struct SweepCourse {
  // Filled for both kinds of path. For body edges it is the whole description, and the kernel gets
  // edge references taken from it.
  feature::CurveChain path;
  // Empty means that no guide was named. Code that needs to blame the rail has to test this first.
  std::optional<feature::CurveChain> guide;
  // The frame and the curves below are filled only for a path of sketch curves; a path of body
  // edges leaves them as they were constructed.
  PlaneFrame path_frame;
  std::vector<CurveGeometry> path_curves;
  kernel::CurveChain rail;  // sketch-curve rails only; empty otherwise
};

// Works in two stages. Both chains are resolved and compared first, then the geometry is read out
// for sketch curves only. An empty return means `course` is ready for `build_sweep`; after a
// refusal it may be half filled and should be dropped.
std::optional<Outcome> resolve_sweep_course(const doc::Document& document, const json& args, SweepCourse& course) {
  const ChainRole path_role{"Path", "path", "sweep"};
  const ChainRole guide_role{"Guide", "guide rail", "sweep"};
  const FeatureSweepArguments& fields = argument_fields<FeatureSweepArguments>();
  if (auto refusal = resolve_curve_chain(document, fields.path.list(args), path_role, course.path)) return refusal;
  if (fields.guide.present(args)) {
    // The chain is made in place inside the optional and filled through this reference, so nothing
    // has to be copied back into `course` afterwards.
    feature::CurveChain& guide = course.guide.emplace();
    if (auto refusal = resolve_curve_chain(document, fields.guide.list(args), guide_role, guide)) return refusal;
    // One name from each chain is enough to show the caller which two runs disagree. Taking the
    // front relies on both chains having been resolved with at least one member.
    const std::vector<std::string> firsts{course.path.members.front().text, guide.members.front().text};
    // Compared before the bodies, because a body is only worth comparing when both runs are edges.
    // A path of cu:2.0 with a guide of eg:1.5 stops here, described as sketch curves against body
    // edges.
    if (course.path.along_model != guide.along_model) {
      return Outcome::failure(sweep_rail_other_kind,
                              {{"along_model", course.path.along_model ? "yes" : "other"},
                               {"along_model2", guide.along_model ? "yes" : "other"}},
                              firsts);
    }
    // The kinds are known to match by now, so an edge guide implies an edge path and both bodies
    // can be read. The test compares the pointers, not the ID texts.
    if (guide.along_model && guide.body != course.path.body) {
      return Outcome::failure(sweep_rail_other_body, {{"id", guide.body->id}, {"id2", course.path.body->id}}, firsts);
    }
  }
  // Edge chains are finished at this point. They have no sketch to take a frame from, so going on
  // would read `path.sketch` for a chain that runs along a body.
  if (course.path.along_model) return std::nullopt;
  course.path_frame = course.path.sketch->support.frame;
  if (auto refusal = check_chain_travellable(course.path, path_role, course.path_curves)) return refusal;
  if (course.guide) {
    // The rail gets its own frame because the guide may be drawn on a different sketch from the
    // path. Reusing the path's frame would put such a rail in the wrong place.
    course.rail.frame = course.guide->sketch->support.frame;
    if (auto refusal = check_chain_travellable(*course.guide, guide_role, course.rail.curves)) return refusal;
  }
  return std::nullopt;
}

// The kernel's failures a caller can mend get the sweep's own sentence and hint; the rest keep the
// kernel's.
Outcome refuse_sweep_failure(const kernel::KernelError& error, const std::string& profile, const SweepCourse& course) {
  using Kind = kernel::KernelError::Kind;
  // Taken once from the kernel's error and placed in whichever sentence is chosen below.
  const json reason = kernel::kernel_error_message(error);
  // Builds the list of entities to blame, with the profile first and the members of the given
  // chain after it. The caller passes the guide or the path, depending on which one has to be
  // changed.
  const auto naming = [&](const feature::CurveChain& chain) {
    std::vector<std::string> entities{profile};
    for (std::string& id : chain_member_ids(chain)) entities.push_back(std::move(id));
    return entities;
  };
  switch (error.kind) {
    case Kind::rail_conflict:
    // Both kinds concern the guide, so they share a sentence and an entity list and differ in the
    // hint alone.
    case Kind::rail_misses_path: {
      const MessageTemplate& hint = error.kind == Kind::rail_conflict ? sweep_rail_rolls_hint : sweep_rail_short_hint;
      // The guide is optional, so it is tested before being dereferenced; without one, only the
      // profile is named.
      return feature_refusal(sweep_unbuildable, hint, {{"reason", reason}},
                             course.guide ? naming(*course.guide) : std::vector<std::string>{profile});
    }
    // Names the path and not the guide, since it is the closed path that leaves the twist no two
    // ends to run between.
    case Kind::closed_path_twist:
      return Outcome::failure(sweep_untwistable, {{"profile", profile}, {"reason", reason}}, naming(course.path));
    case Kind::path_misses_profile:
      return Outcome::failure(
          sweep_off_profile, {{"profile", profile}, {"reason", reason}, {"minimum", format_double_f(kSweepPlaneReach)}},
          naming(course.path));
    // Kinds without sweep advice go to the common kernel refusal, so a kind added to the kernel
    // later still gets an answer.
    default:
      return refuse_kernel_error(error);
  }
}

// Picks one of four kernel calls, by path kind and by solid or sheet. Failure is reported through
// an empty solid with `error` filled in, so the caller must test the result before using it.
kernel::Solid build_sweep(const SketchRegion& region, const SweepCourse& course, const kernel::SweepOptions& options,
                          bool surface, kernel::KernelError& error, kernel::NamingHistory& record) {
  if (course.path.along_model) {
    const kernel::Shape& body = course.path.body->brep_solid().shape;
    // Edges go to the kernel as references into `body`, not as copied curves, so path and rail
    // must both belong to that one shape. `resolve_sweep_course` has already refused a rail on
    // another body.
    const std::vector<std::uint64_t> path = feature::chain_curve_refs(course.path);
    const std::vector<std::uint64_t> rail =
        course.guide ? feature::chain_curve_refs(*course.guide) : std::vector<std::uint64_t>{};
    // The sheet builders take no history, so `record` stays as the caller made it. Only the two
    // solid builders fill it.
    if (surface) return kernel::sweep_surface_along_edges(region, body, path, rail, options, error);
    return kernel::sweep_along_edges(region, body, path, rail, options, error, &record);
  }
  // `course.rail` is passed whether or not a guide was named; when it has no curves there is no
  // rail to follow.
  if (surface) {
    return kernel::sweep_surface_along_curves(region, course.path_frame, course.path_curves, course.rail, options,
                                              error);
  }
  return kernel::sweep_along_curves(region, course.path_frame, course.path_curves, course.rail, options, error,
                                    &record);
}

// Settles every argument before the kernel is asked to build, so a bad placement or target costs
// no sweep. The order of the checks also decides which refusal a caller sees when several apply:
// profiles come first, then the path and guide, then the operation, placement and targets, and the
// region last.
Outcome run_feature_sweep(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  // Relies on `needs_document = true` in the command definition, as the slot is not tested here.
  doc::Document* document = &*slot;
  const json& args = context.args;
  const FeatureSweepArguments& fields = argument_fields<FeatureSweepArguments>();

  ResolvedProfiles profiles;
  if (auto refusal = resolve_profile_list(*document, fields.profiles.list(args), profiles)) return std::move(*refusal);
  // Counts resolved positions. Everything below takes the front entry alone, so without this test
  // further profiles would be dropped silently.
  if (profiles.positions.size() > 1) {
    return Outcome::failure(sweep_profiles_per_call,
                            {{"count", static_cast<std::uint64_t>(profiles.positions.size())}});
  }

  SweepCourse course;
  if (auto refusal = resolve_sweep_course(*document, args, course)) return std::move(*refusal);

  const BodyOperation operation = fields.operation.read(args);
  const bool surface = fields.surface.read(args);
  // Judged by the operation that was read, so a surface passes when that value is a new body, and
  // a join, cut or intersection is refused.
  if (surface && operation != BodyOperation::new_body) {
    return feature_refusal(surface_with_operation, sweep_surface_operation_hint,
                           {{"operation", operation_word(operation)}});
  }
  if (auto refusal = refuse_operation_companions(args, operation)) return std::move(*refusal);
  // Holds either a refusal or a handle. The handle is not used until the final commit, but it is
  // resolved here so that a bad placement is refused before the build.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  std::vector<const doc::Body*> targets;
  if (auto refusal = resolve_feature_targets(*document, args, targets)) return std::move(*refusal);

  // The ID as the caller wrote it, kept for the refusals further down.
  const std::string profile_text = fields.profiles.read(args).front();
  // The position indexes the profile list held in `profiles.current`, and this is a reference into
  // it, so `profiles` has to stay alive and unchanged while `profile` is in use.
  const sketch::Profile& profile = profiles.current.profiles[profiles.positions.front()];
  // Starts as made and is written by the call below. The status decides whether the region may be
  // used, so it is tested before the region reaches the kernel.
  int region_status = sketch::kRegionMade;
  const SketchRegion region =
      listed_profile_region(*profiles.sketch, profiles.current, profile, profile_text, region_status);
  if (region_status != sketch::kRegionMade) {
    return Outcome::failure(sweep_boundary_unusable, {{"profile", profile_text}},
                            {profile_text, sketch::sketch_id_text(*profiles.sketch)});
  }
  // Names of the profile's boundary curves, passed to the commit together with the history so that
  // the swept result can be named after the curves it came from.
  const std::vector<std::string> curve_names = profile_curve_names(*profiles.sketch, profiles.current, profile);

  // The orientation flag becomes 1 for fixed and 0 for perpendicular, and the twist is passed on
  // in degrees as read. A fixed sweep with a twist of 90 gives the pair 1, 90.
  const kernel::SweepOptions options{static_cast<std::uint8_t>(fields.orientation.read(args) ? 1 : 0),
                                     fields.twist.read(args)};
  kernel::KernelError error;
  kernel::NamingHistory record;
  kernel::Solid solid = build_sweep(region, course, options, surface, error, record);
  // The empty solid is the only failure test, and it has to come before the commit, which takes
  // the solid over.
  if (solid.empty()) return refuse_sweep_failure(error, profile_text, course);

  // New bodies, sheets and the joining or cutting operations all go through this one call, with
  // `operation` deciding between them. For a surface sweep the record passed here holds nothing
  // from the kernel.
  return commit_feature_solid(context, *document, operation, std::move(targets), std::move(solid), record, curve_names,
                              "sweep", kSweepSegments, placement.handle);
}

// Beside the command thread only along sketch curves: along a path or a rail of body edges the
// wire and pipe builders work on the body's own edges, which the copy shares with the live
// document, and they are not known to leave their tolerances as they were.
bool sweep_beside(const Context& context) {
  const FeatureSweepArguments& fields = argument_fields<FeatureSweepArguments>();
  // Judged on the raw argument texts, before any chain is resolved. A body edge in either list
  // keeps the sweep on the command thread however large the work is, and the size test is reached
  // only when neither list has one. A path of cu:2.0 with a guide of eg:1.5 therefore answers
  // false.
  return !chain_names_body_edges(fields.path.list(context.args)) &&
         !chain_names_body_edges(fields.guide.list(context.args)) && beside_when_large(context);
}

}  // namespace feature_sweep_detail

// Unlike the handler, `beside` is asked about a call and does not perform it. The schema is listed
// by hand, so a new field in `FeatureSweepArguments` has to be added here as well before callers
// can see it.
CommandDef feature_sweep() {
  using namespace feature_sweep_detail;
  const FeatureSweepArguments& fields = argument_fields<FeatureSweepArguments>();
  return {
      .name = "feature.sweep",
      .summary =
          "Carry a closed sketch region along a path to make a solid — a pipe, a moulding, a rail. Take the profile "
          "ID from query.profiles, and name the path either as sketch curves it runs along (query.sketch) or as edges "
          "of one body (query.edges), which is how a path that leaves a plane is named. The order you name them in "
          "does not matter: they are joined end to end by where they actually meet, and a path that branches or has "
          "a gap in it is refused. The path may close on itself, which makes a ring and gives it no end caps. The "
          "profile is swept from where it was drawn and is never moved onto the path, so one end of the path has to "
          "start on the plane the profile is drawn on — that end is the start, so there is no flip flag. "
          "`orientation` says whether the section stays square to the path or stays parallel to the profile as "
          "drawn, `twist` rolls it as it travels, and `guide` names a second run of curves for the section to turn "
          "and follow. `operation` says what becomes of the swept solid: a body of its own, or joined to / cut from / "
          "intersected with the bodies it meets, which keep their IDs and names. `surface: true` sweeps a SURFACE "
          "instead of a solid: the profile boundary's swept skin with no caps, answering a SHEET body — sheet: true "
          "on the reply and the tree row, no volume to measure until feature.thicken gives it one, and one skin per "
          "boundary loop (a hole's loop sweeps as its own tube rather than being cut). The path, guide, twist and "
          "orientation read exactly as for a solid, and operation is refused beside it.",
      .schema = object_schema({fields.profiles, fields.path, fields.guide, fields.orientation, fields.twist,
                               fields.surface, fields.operation, fields.targets, fields.name, fields.occurrence,
                               fields.group}),
      .handler = run_feature_sweep,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = sweep_beside,
  };
}

}  // namespace kelvo::bus
