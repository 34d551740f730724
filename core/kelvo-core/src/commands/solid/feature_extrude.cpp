// feature.extrude: closed sketch regions (or, as a sheet, a run of sketch curves) swept along the
// sketch plane's normal between two extent ends, into a body of its own or applied to the bodies
// it meets.
#include <cmath>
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
#include "feature/extrude_build.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/extent_ends.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/thin_wall_field.hpp"
#include "modelling/tool_application.hpp"
#include "sketch/region_geometry.hpp"
#include "solid_commands.hpp"

namespace kelvo::bus {
namespace feature_extrude_detail {

// This message and the one for no operand at all share a single hint, since the remedy is the
// same: name exactly one operand. They are bare templates because feature_refusal pairs them with
// that hint at the call.
constexpr MessageTemplate extrude_both_operands{
    "sketch.both_profiles_curves_given",
    "Both `profiles` and `curves` were given, and an extrude sweeps exactly one operand."};
constexpr MessageTemplate extrude_operand_hint{
    "sketch.both_profiles_curves_given.hint",
    "Name `profiles` (closed regions from query.profiles) to sweep an area, or — with surface: true — `curves` (a run "
    "of sketch curves from query.sketch) to sweep an open boundary. Exactly one of the two."};
constexpr MessageTemplate extrude_no_operand{
    "sketch.neither_profiles_nor_curves",
    "Neither `profiles` nor `curves` was given, and an extrude has nothing to sweep without one."};
constexpr Refusal extrude_curves_solid{
    ErrorCode::invalid_argument, "sketch.curves_given_without_surface",
    "`curves` was given without `surface: true`, and a solid extrude sweeps an AREA — a run of curves has none.",
    "Add surface: true to sweep the run into a sheet, or name a closed region with `profiles` — query.profiles lists "
    "them."};
constexpr MessageTemplate extrude_surface_operation_hint{
    "sketch.surface_true_given_operation.hint",
    "A surface extrude always makes a sheet body of its own. Joining sheets is feature.stitch — drop `operation`, or "
    "drop `surface`."};
// Joins the message surface_with_operation to a hint of extrude's own, so the reply can point to
// feature.stitch.
constexpr Refusal extrude_surface_operation =
    Refusal::of(ErrorCode::invalid_argument, surface_with_operation, extrude_surface_operation_hint);
constexpr MessageTemplate extrude_surface_thin_hint{
    "sketch.thin_given_surface_true.hint",
    "`thin` sweeps a wall along a solid profile's boundary; a surface extrude already sweeps only the boundary. Drop "
    "one of the two."};
constexpr Refusal extrude_surface_thin =
    Refusal::of(ErrorCode::invalid_argument, thin_surface, extrude_surface_thin_hint);
// The select keys are the words operation_word gives for the operation. A word without a branch
// here would be printed as it stands.
constexpr Refusal extrude_target_sheet{
    ErrorCode::invalid_argument, "sketch.extrude_target_is_sheet",
    "Body {body} is a sheet, and a sheet has no material to {operation, select, join {join} cut {cut} intersect "
    "{intersect} other {{operation}}} with.",
    "Drop it from `targets` — feature.thicken gives a sheet its thickness and makes it a solid, and feature.stitch "
    "joins sheets."};
// Surface and thin calls share the test for non-distance ends but not the text, because the
// reasons differ: a sheet has no material to section with, while a thin wall is not the full
// profile that would be measured.
constexpr Refusal extrude_surface_end_kind{
    ErrorCode::invalid_argument, "sketch.extrude_surface_end_not_distance",
    "`surface: true` was given and extent.{slot} is a \"{type}\" end, and this build sweeps a surface between distance "
    "ends only.",
    "A sectioning end measures material sweeps against the model, and a capless wall has none. Give both ends "
    "distances, or drop `surface`."};
constexpr Refusal extrude_surface_taper{
    ErrorCode::invalid_argument, "sketch.extrude_surface_taper",
    "extent.{slot} carries a `taper` beside `surface: true`, and this build cannot yet draft a sheet wall.",
    "Drop the taper, or drop `surface` — a leaned wall is a later increment."};
// The count is of profiles, not loops. One profile with a hole is still a single operand and
// passes, though its boundary has two loops.
constexpr Refusal extrude_surface_profiles{
    ErrorCode::invalid_argument, "sketch.surface_true_given_profiles",
    "`surface: true` was given with {count} profiles, and a surface extrude sweeps one boundary per call.",
    "Send one feature.extrude per profile (a `group` makes them one undo), and feature.stitch the sheets if they are to "
    "be one."};
constexpr Refusal extrude_thin_end_kind{
    ErrorCode::invalid_argument, "sketch.extrude_thin_end_not_distance",
    "`thin` was given and extent.{slot} is a \"{type}\" end, and this build sweeps a thin wall between distance ends "
    "only.",
    "A sectioning end measures against the model with the full profile, which is not what a thin call sweeps. Give "
    "both ends distances, or drop `thin`."};
constexpr Refusal extrude_boundary_unusable{
    ErrorCode::invalid_argument, "sketch.profile_boundary_core_sweep",
    "Profile {profile} has a boundary this core cannot sweep.",
    "Redraw the region's boundary — a standalone point cannot bound anything — then call query.profiles again."};
constexpr Refusal extrude_two_conformal{
    ErrorCode::invalid_argument, "sketch.both_extent_ends_conformal",
    "Both of the extent's ends are conformal, and a sweep has one flat start.",
    "Make at most one end conformal; give the other a distance, a parallel target, to_next or through_all."};
constexpr Refusal extrude_conformal_taper{
    ErrorCode::invalid_argument, "sketch.extent_ends_conformal_other",
    "One of the extent's ends is conformal and the other carries a `taper`, and this build cannot yet draft a sweep it "
    "caps conformally.",
    "Drop the taper, or give the conformal end a distance instead."};
constexpr Refusal extrude_thin_taper{
    ErrorCode::invalid_argument, "sketch.thin_given_beside_taper",
    "`thin` was given beside a `taper`, and this build cannot yet draft a thin wall.",
    "Drop one of the two — a drafted wall leans the band's own offsets, which is a further capability."};
constexpr Refusal extrude_start_taper{
    ErrorCode::invalid_argument, "sketch.extent_start_carries_taper",
    "extent.start carries a `taper`, and this sweep has no material below the sketch plane for it to draft.",
    "The start slot's taper drafts material below the sketch plane. Put the taper on extent.end, or move an end below "
    "the plane."};
// The two sample ends are passed in as arguments because braces inside a template mark
// placeholders, so they could not be spelled out directly in the hint.
constexpr Refusal extrude_end_taper{
    ErrorCode::invalid_argument, "sketch.extent_end_carries_taper",
    "extent.end carries a `taper`, and this sweep has no material above the sketch plane for it to draft.",
    "The end slot's taper drafts material above the sketch plane. Spell the extent with the below-plane end in "
    "extent.start and put the taper there — a drafted backward blind extrude of d mm is start {example} with end "
    "{example2}."};
constexpr Refusal extrude_no_length{
    ErrorCode::invalid_argument, "sketch.extrude_no_length",
    "The extent's two ends are the same place, so the sweep has no length.",
    "Move `end` at least {minimum} mm away from `start`. `start` is the sketch plane when it is omitted."};
// Kept apart from its hint because there are two of them, chosen by whether the stop follows
// material or a single target's extended surface. The partial case below has one remedy and so is
// a complete Refusal.
constexpr MessageTemplate extrude_conformal_unmet{"extrude.conformal_unmet", "extent.{slot} is conformal and {reason}."};
constexpr MessageTemplate extrude_conformal_unmet_surface_hint{
    "extrude.conformal_unmet.hint.surface",
    "The target's surface, extended, must cross the sweep somewhere ahead of its flat start. Put the conformal end in "
    "the other slot, move the sketch, or give this end a distance."};
constexpr MessageTemplate extrude_conformal_unmet_material_hint{
    "extrude.conformal_unmet.hint.material",
    "The sweep must meet material ahead of its flat start. Put the conformal end in the other slot, move the sketch, "
    "or give this end a distance."};
constexpr Refusal extrude_conformal_partial{
    ErrorCode::invalid_argument, "extrude.conformal_partial", "extent.{slot} is conformal and {reason}.",
    "A conformal material stop must stop the whole profile. Shrink the profile so every part of it lands on material, "
    "or give this end a distance."};
// The hint's ending depends on which feature needed the offset curve: "yes" names `thin`, and
// anything else names the taper.
constexpr Refusal extrude_inexact_boundary{
    ErrorCode::invalid_argument, "sketch.extrude_boundary_inexact",
    "Profile {profile}'s boundary has an ellipse or spline, whose parallel curve leaves its own family — so "
    "neither a taper's leaned wall nor a thin wall's offset edge is exact there.",
    "Redraw that boundary with lines and arcs, or extrude it without {thin, select, yes {`thin`.} other {a taper.}}"};
constexpr Refusal extrude_wall_too_thick{ErrorCode::result_invalid, "sketch.thin_wall_too_thick",
                                         "The wall is thick enough that {reason}.",
                                         "Reduce the thickness, widen the profile, or use side \"outside\"."};
constexpr Refusal extrude_taper_too_steep{ErrorCode::result_invalid, "sketch.extent_taper_too_steep",
                                          "The extent's taper is too steep: {reason}.",
                                          "Reduce the taper, shorten the sweep, or widen the profile."};
constexpr Refusal extrude_fuse_empty{
    ErrorCode::result_invalid, "sketch.profiles_sweeps_combined_into",
    "The profiles' sweeps could not be combined into one tool solid.",
    "Send one feature.extrude per profile, or move the profiles apart — regions that lie almost exactly on top of each "
    "other can defeat the kernel's tolerances."};
// {count} is how many profiles were swept and {count2} how many pieces came out. Three profiles of
// which two touch would read as 3 profiles and 2 pieces.
constexpr Refusal extrude_apart{
    ErrorCode::invalid_argument, "sketch.these_profiles_sweep_into",
    "These {count} profiles sweep into {count2} separate pieces, and operation \"new_body\" makes one body.",
    "Send one feature.extrude per profile with the same `group` (one undo, one body each), or use join, cut or "
    "intersect, where every profile's sweep is one tool."};

// Read by the handler and listed in the schema through the same fields. Neither operand is marked
// required, because the rule of exactly one is checked by presence in run_feature_extrude.
struct FeatureExtrudeArguments {
  IdListField profiles{
      "profiles",
      "The regions to sweep, e.g. [\"pr:1.0\", \"pr:1.1\"], all from one sketch. Several profiles are ONE feature: "
      "each resolves the extent on its own — a to_next, a body target or a through_all is measured "
      "with that profile, exactly as one call per profile would measure it — and the sweeps are one tool, so a "
      "cut of four hole profiles is one cut and one undo. Under new_body the sweeps must touch (one body); apart, "
      "they are refused and one call per profile with a shared `group` is the way to N bodies. A profile already "
      "carries its own holes, so do not name them.",
      "Profile entity ID, e.g. \"pr:1.0\"."};
  // The order sent does not matter to the caller, since resolving the run sorts the curves into a
  // chain. The whole run becomes one operand, unlike `profiles`, which gives one operand per
  // entry.
  IdListField curves{
      "curves",
      "The OPEN-PROFILE operand, `surface: true` only: an open or closed run of sketch curves from "
      "one sketch, e.g. [\"cu:1.0\", \"cu:1.1\"], in any order — the command walks them into a chain and refuses "
      "forks, gaps and mixed sketches. Exactly one of `curves` and `profiles` is given, never both.",
      "Sketch curve entity ID, e.g. \"cu:1.0\"."};
  FlagField surface{
      "surface",
      "Sweep a SURFACE — the boundary's walls with no caps — instead of a solid. The answer is a "
      "sheet body: sheet: true on the reply and its tree row, no volume, faces named off their own surfaces. Omit "
      "for the solid this command has always made; declared without a default so a replayed record's arguments "
      "stay exactly what its caller sent."};
  ExtentField extent;
  ThinWallField thin{
      "Sweep only a WALL along the profile's boundary rather than its whole area. Every boundary "
      "loop — the outer edge and each hole — wears a wall `thickness` millimetres thick on the side `side` names: "
      "outside grows away from the profile's material, inside eats into it, center straddles the boundary half "
      "and half. Corners stay sharp (mitred), a circle's wall is two concentric cylinders, and walls that meet "
      "fuse into one piece. Refused when the boundary has an ellipse or spline (whose parallel curve leaves its "
      "own family), when either end of the extent is not a distance in this build, or beside a taper; a wall that "
      "consumes its boundary loop — an inside wall thicker than the profile is narrow — is RESULT_INVALID."};
  ChoiceField<BodyOperation> operation = operation_field("swept");
  // The resolved list is used twice: as the scene in which each extent end is measured, and as the
  // candidates the finished tool is applied to. Narrowing it therefore can change how far a sweep
  // reaches as well as what it modifies.
  IdListField targets = targets_field(
      "Which bodies this feature is about, e.g. [\"bd:1\"]. Refused with new_body, which has nothing to be about. "
      "Omit for every body in the document. It is one list doing two jobs, deliberately: it is the set join, cut "
      "and intersect may modify, AND the set to_next may stop at and through_all must clear. A body named "
      "directly as a to_object `target` is used whether or not it is here — naming one by hand says what to "
      "measure against, this says what to change.");
  TextField name = new_body_name_field();
  SchemaField occurrence = new_body_placement_field();
  SchemaField group{"group", group_schema()};
  FlagField preview = sweep_preview_field();
};

// Flat caps and straight walls gain nothing from a denser display.
constexpr std::uint32_t kExtrudeSegments = 64;

// The slots present in `extent` whose type is not "distance", as the first refusal built by `refuse`.
template <typename Refuse>
std::optional<Outcome> refuse_non_distance_end(const ExtentArguments& extent, Refuse refuse) {
  // The start slot is tested first, so when both ends are of the wrong type the refusal names
  // start. An omitted slot passes, which is what lets a call leave start to its default.
  for (const feature::ExtentSlot* slot : {&feature::kStartSlot, &feature::kEndSlot}) {
    const std::optional<ExtentEndArguments>& end = extent.at(*slot);
    if (end && end->type != "distance") return refuse(*slot, end->type);
  }
  return std::nullopt;
}

// The operands as the domain sweeps them, with the profile ids as sent (empty for a run).
struct ExtrudeOperands {
  // Handed to feature::build_extrude_tool, which reports a fault by operand index. The members
  // beside it let that index be turned back into the ids the caller sent.
  feature::ExtrudeRequest request;
  std::string sketch_id;
  // Runs parallel to request.operands, one entry for each operand. A run of curves adds an empty
  // string so that the two stay the same length.
  std::vector<std::string> texts;
  // Borrowed pointers to bodies of the document. They go into both the extent scene and the tool
  // application, so the bodies must stay in place until the command is done.
  std::vector<const doc::Body*> targets;
};

// Sorts a failed conformal end by the kernel's error kind: a stop missed altogether, a stop that
// catches just part of the profile, or anything else, which is passed on as a plain kernel error.
Outcome refuse_conformal_failure(const feature::ExtrudeRefusal& refusal) {
  const kernel::KernelError& error = refusal.error;
  std::vector<std::string> entities;
  // Not every conformal end has a named target, so an empty id is left out of the entity list.
  if (!refusal.target.empty()) entities.push_back(refusal.target);
  // The slot pointer is followed without a test, so a refusal that comes here must say which end
  // was conformal.
  const json args{{"slot", std::string(refusal.slot->name)}, {"reason", kernel::kernel_error_message(error)}};
  if (error.kind == kernel::KernelError::Kind::stop_missed) {
    const MessageTemplate& hint =
        refusal.follows_material ? extrude_conformal_unmet_material_hint : extrude_conformal_unmet_surface_hint;
    // Answers with the code nothing_to_meet, so a caller can tell a sweep that found nothing ahead
    // of it from a malformed argument.
    return feature_refusal(extrude_conformal_unmet, hint, args, std::move(entities), ErrorCode::nothing_to_meet);
  }
  if (error.kind == kernel::KernelError::Kind::stop_partial) {
    return Outcome::failure(extrude_conformal_partial, args, std::move(entities));
  }
  return refuse_kernel_error(error);
}

// Turns the builder's fault into the command's own wording. A new fault without a case here would
// still be answered, but only with the bare kernel error it carries.
Outcome refuse_extrude(const feature::ExtrudeRefusal& refusal, const ExtrudeOperands& operands) {
  using F = feature::ExtrudeFault;
  // Not every fault belongs to one operand, so the index is checked and an empty name stands in
  // when it is out of range. The two arms have different types, so the result is a temporary
  // string, kept alive by the reference for the rest of the function.
  const std::string& text = refusal.operand < operands.texts.size() ? operands.texts[refusal.operand] : "";
  const json reason{{"reason", kernel::kernel_error_message(refusal.error)}};
  switch (refusal.fault) {
    case F::boundary_unusable:
      return Outcome::failure(extrude_boundary_unusable, {{"profile", text}}, {text, operands.sketch_id});
    case F::two_conformal: return Outcome::failure(extrude_two_conformal);
    case F::conformal_taper: return Outcome::failure(extrude_conformal_taper);
    case F::thin_taper: return Outcome::failure(extrude_thin_taper);
    case F::start_taper: return Outcome::failure(extrude_start_taper);
    case F::end_taper:
      // The braces reach the hint as argument text. With the values filled in, it reads: start
      // {distance: -d, taper} with end {distance: 0}.
      return Outcome::failure(extrude_end_taper, {{"example", "{distance: -d, taper}"}, {"example2", "{distance: 0}"}});
    case F::no_length: return Outcome::failure(extrude_no_length, {{"minimum", "0.000001"}});
    case F::inexact_boundary:
      // Whether a thin wall was asked for is the only clue to which feature needed the parallel
      // curve, so it is passed as "yes" or "no" to pick the hint's ending.
      return Outcome::failure(extrude_inexact_boundary,
                              {{"profile", text}, {"thin", operands.request.thin ? "yes" : "no"}}, {text});
    case F::wall_too_thick: return Outcome::failure(extrude_wall_too_thick, reason);
    case F::taper_too_steep: return Outcome::failure(extrude_taper_too_steep, reason);
    case F::conformal_unmet: return refuse_conformal_failure(refusal);
    case F::fuse_empty: return Outcome::failure(extrude_fuse_empty);
    case F::apart:
      // The first number comes from the request and the second from the builder, which knows how
      // many separate pieces the union left.
      return Outcome::failure(extrude_apart, {{"count", static_cast<std::uint64_t>(operands.request.operands.size())},
                                              {"count2", refusal.pieces}});
    default: return refuse_kernel_error(refusal.error);
  }
}

// A sheet has no material for an operation to join, cut or intersect with.
std::optional<Outcome> refuse_extrude_sheet_target(const doc::Body& body, const std::string& text,
                                                   BodyOperation operation) {
  // A body without an exact solid, or with an empty shape, is let through here, because it cannot
  // be shown to be a sheet.
  const kernel::Solid* exact = body.find_brep_solid();
  if (!exact || !exact->shape || !exact->shape.is_sheet()) return std::nullopt;
  return Outcome::failure(extrude_target_sheet, {{"body", text}, {"operation", operation_word(operation)}}, {text});
}

// The operands and the plane they are swept from.
std::optional<Outcome> resolve_extrude_operands(const doc::Document& document, const json& args,
                                                std::vector<CurveGeometry>& run, ExtrudeOperands& operands) {
  // Fills the request from whichever operand was given. It relies on the handler having already
  // refused both and neither, so when `curves` is absent `profiles` must be there.
  const FeatureExtrudeArguments& fields = argument_fields<FeatureExtrudeArguments>();
  feature::ExtrudeRequest& request = operands.request;
  if (fields.curves.present(args)) {
    const sketch::Sketch* sketch = nullptr;
    // The run is written into a vector owned by the caller, because the operand keeps a pointer to
    // it after this function has returned.
    if (auto refusal = resolve_surface_run(document, fields.curves.list(args), "extrude",
                                           "An extrude sweeps along its sketch's plane normal", sketch, run)) {
      return refusal;
    }
    request.frame = sketch->support.frame;
    operands.sketch_id = sketch::sketch_id_text(*sketch);
    feature::ExtrudeOperand& operand = request.operands.emplace_back();
    // A run encloses no area, so its region carries just the frame. That is enough, because a
    // surface extrude is later held to distance ends, which are not measured against a region's
    // outline.
    operand.region.frame = request.frame;
    operand.run = &run;
    // The empty entry keeps texts in step with operands, so index 0 is valid in both.
    operands.texts.emplace_back();
    return std::nullopt;
  }
  ResolvedProfiles resolved;
  if (auto refusal = resolve_profile_list(document, fields.profiles.list(args), resolved)) return refusal;
  request.frame = resolved.sketch->support.frame;
  operands.sketch_id = sketch::sketch_id_text(*resolved.sketch);
  // Read as strings here so that refusals can quote the ids exactly as they were sent, in the same
  // order as resolved.positions.
  operands.texts = fields.profiles.read(args);
  for (std::size_t i = 0; i < resolved.positions.size(); ++i) {
    const sketch::Profile& profile = resolved.current.profiles[resolved.positions[i]];
    feature::ExtrudeOperand& operand = request.operands.emplace_back();
    int status = sketch::kRegionMade;
    operand.region = listed_profile_region(*resolved.sketch, resolved.current, profile, operands.texts.at(i), status);
    // An unusable boundary is not refused at this point. The flag travels with the operand, and
    // the builder's boundary_unusable fault then leads back to the profile through its index.
    operand.region_made = status == sketch::kRegionMade;
    // The names of the boundary curves go along with the region, so that the swept faces can be
    // traced to the curves they came from.
    operand.curve_names = profile_curve_names(*resolved.sketch, resolved.current, profile);
  }
  return std::nullopt;
}

// Checks which operand was given, resolves it, settles the operation with its companions and
// targets, and then tests surface and thin restrictions before any sweep. The tool it builds ends
// up as a preview, as a new body, or applied to the targets. The order of the checks decides which
// refusal a call with several mistakes receives.
Outcome run_feature_extrude(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  doc::Document* document = &*slot;
  const json& args = context.args;
  const FeatureExtrudeArguments& fields = argument_fields<FeatureExtrudeArguments>();

  const bool surface = fields.surface.read(args);
  const ExtentArguments extent = fields.extent.read(args);
  const bool has_profiles = fields.profiles.present(args);
  const bool has_curves = fields.curves.present(args);
  // Presence is tested rather than content, so sending both arguments is refused whatever the
  // lists hold.
  if (has_profiles && has_curves) return feature_refusal(extrude_both_operands, extrude_operand_hint);
  if (!has_profiles && !has_curves) return feature_refusal(extrude_no_operand, extrude_operand_hint);
  // Settled before any lookup, so curves sent without `surface` get this answer even if their ids
  // would not resolve.
  if (has_curves && !surface) return Outcome::failure(extrude_curves_solid);

  ExtrudeOperands operands;
  feature::ExtrudeRequest& request = operands.request;
  request.surface = surface;
  // Lives in the handler because the operand points into it until build_extrude_tool has finished.
  // Moving it into the resolving function would leave that pointer dangling.
  std::vector<CurveGeometry> run;
  if (auto refusal = resolve_extrude_operands(*document, args, run, operands)) return std::move(*refusal);

  const BodyOperation operation = fields.operation.read(args);
  const bool new_body = operation == BodyOperation::new_body;
  if (surface) {
    // A sheet always becomes a body of its own. Once this check has passed, a surface call can
    // only take the new-body branch at the end.
    if (!new_body) {
      return Outcome::failure(extrude_surface_operation, {{"operation", operation_word(operation)}});
    }
    if (fields.thin.present(args)) return Outcome::failure(extrude_surface_thin);
  }
  // Arguments that make no sense beside the chosen operation are refused here, before the
  // occurrence and the targets are looked up.
  if (auto refusal = refuse_operation_companions(args, operation)) return std::move(*refusal);

  // Resolved ahead of the sweep, so a bad placement is refused before any geometry is built. The
  // handle is used much later, and only when a new body is added.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  // The check is handed to the target resolver, which supplies the body and the id as sent. It
  // captures the operation by reference, so it must not outlive this function.
  const auto sheet_target = [&operation](const doc::Body& body, const std::string& text) {
    return refuse_extrude_sheet_target(body, text, operation);
  };
  if (auto refusal = resolve_feature_targets(*document, args, operands.targets, sheet_target)) {
    return std::move(*refusal);
  }

  if (surface) {
    const auto refuse_kind = [](const feature::ExtentSlot& slot, const std::string& type) {
      return Outcome::failure(extrude_surface_end_kind, {{"slot", std::string(slot.name)}, {"type", type}});
    };
    // The type of the ends is settled before their tapers, so an end that is wrong on both counts
    // is refused for its type.
    if (auto refusal = refuse_non_distance_end(extent, refuse_kind)) return std::move(*refusal);
    for (const feature::ExtentSlot* slot : {&feature::kStartSlot, &feature::kEndSlot}) {
      const std::optional<ExtentEndArguments>& end = extent.at(*slot);
      if (end && end->taper) {
        return Outcome::failure(extrude_surface_taper, {{"slot", std::string(slot->name)}});
      }
    }
    // Only `profiles` can bring two or more operands here, because a run of curves is always a
    // single one.
    if (request.operands.size() >= 2) {
      return Outcome::failure(extrude_surface_profiles,
                              {{"count", static_cast<std::uint64_t>(request.operands.size())}});
    }
  }
  // Empty when `thin` was not sent. A surface call has already been refused if it was, so the two
  // never reach the builder together.
  request.thin = fields.thin.read(args);
  if (request.thin) {
    const auto refuse_kind = [](const feature::ExtentSlot& slot, const std::string& type) {
      return Outcome::failure(extrude_thin_end_kind, {{"slot", std::string(slot.name)}, {"type", type}});
    };
    if (auto refusal = refuse_non_distance_end(extent, refuse_kind)) return std::move(*refusal);
  }
  // Tells the builder that separate pieces are a fault when the result must be one body. Join, cut
  // and intersect accept a tool in several pieces, so four holes that do not touch are still one
  // cut.
  request.one_body = new_body;

  // Each operand measures its own extent ends: a to_next or a through_all is found with its region.
  std::optional<Outcome> ends_refusal;
  // The builder asks for the ends of operand i through this callback. A false return says they
  // could not be resolved, and the reason stays in ends_refusal out here. Everything is captured
  // by reference, which holds because the builder is called while these locals are still alive.
  request.ends = [&](std::size_t i, feature::ExtentEnd& start, feature::ExtentEnd& end) {
    // The scene carries the region of this operand alone. Two profiles under one to_next can
    // therefore stop at different distances, say 4 mm and 9 mm, if different bodies lie ahead of
    // them.
    const ExtentScene scene{document, operands.targets, request.frame, &request.operands[i].region};
    ends_refusal = resolve_extent(scene, extent, feature::kStartSlot, start);
    // The second slot is resolved only when the first succeeded. Without that test a good end
    // would overwrite the refusal of a bad start.
    if (!ends_refusal) ends_refusal = resolve_extent(scene, extent, feature::kEndSlot, end);
    return !ends_refusal;
  };
  feature::ExtrudeTool tool = feature::build_extrude_tool(request);
  if (tool.refusal) {
    // This fault has its message in ends_refusal, set by the callback, so it must be taken before
    // refuse_extrude, which has no case for it and would report just the kernel error.
    if (tool.refusal->fault == feature::ExtrudeFault::ends_refused) return std::move(*ends_refusal);
    return refuse_extrude(*tool.refusal, operands);
  }

  if (new_body) {
    // Returns ahead of add_built_body, so a preview goes through all the checks and the full sweep
    // but adds no body to the document.
    if (fields.preview.read(args)) return preview_reply(tool.solid);
    // The feature number is taken from the document's next entity number at this moment, so
    // nothing that creates an entity should be placed between the sweep and this call.
    return add_built_body(context, {.base_name = "extrude",
                                    .built = std::move(tool.solid),
                                    .segments = kExtrudeSegments,
                                    .feature = doc::FeatureNumber{document->next_entity_number()},
                                    .placement = placement.handle});
  }
  ToolApplication application;
  // All the resolved targets are offered as candidates, whether or not the sweep was seen to meet
  // them.
  application.candidates = operands.targets;
  application.operation = operation;
  application.tool = std::move(tool.solid);
  // The origins belong to the solid moved just above, and both leave the tool here, so it must not
  // be read afterwards.
  application.origins = std::move(tool.origins);
  application.shape_word = "extrude";
  return apply_extrude_operation(context, *document, application);
}

}  // namespace feature_extrude_detail

// Registers the command, with its schema and handler drawing on one set of fields. An argument
// added to the struct stays unknown to callers until it is listed in the schema here as well.
CommandDef feature_extrude() {
  using namespace feature_extrude_detail;
  const FeatureExtrudeArguments& fields = argument_fields<FeatureExtrudeArguments>();
  return {
      .name = "feature.extrude",
      .summary =
          "Sweep closed sketch regions into a solid, along the sketch plane's normal. Take the profile IDs from "
          "query.profiles. The extent is two ends: `end` is required and `start` defaults to the sketch plane itself, "
          "and each is decided by a signed distance, by a target to stop at, by the next body in the way, or by going "
          "through everything on that side. There is no flip flag — the sign is the direction, and so is the slot. A "
          "symmetric extrude of 10 mm is start -5 and end 5; a two-sided one is start -a and end b; one that begins 2 "
          "mm off the plane and runs 10 mm is start 2 and end 12; one that goes through everything both ways is "
          "through_all in both slots. Every profile must come from the same sketch, and a profile already carries its "
          "own holes, so do not name them. `operation` says what becomes of the swept solid: a body of its own, or "
          "joined to / cut from / intersected with the bodies it meets, which keep their IDs and names. A cut or "
          "intersect that leaves a body in disjoint pieces keeps its ID on the largest piece by volume and adds the "
          "rest as new bodies. `thin` sweeps only a wall along the profile's boundary rather than its whole area. "
          "`surface: true` sweeps a SURFACE instead of a solid: the boundary's walls with no caps, "
          "answering a SHEET body — sheet: true on the reply and the tree row, and no volume to measure "
          "(feature.thicken gives a sheet its thickness and makes it a solid). Its operand is `profiles` "
          "(one tube-like wall per boundary loop) or `curves` (an open or closed run of sketch curves from one sketch "
          "— a ribbon, or a tube when the run closes), exactly one of the two; both ends must be distances, and "
          "operation, thin and taper are refused beside it.",
      .schema = object_schema({fields.profiles, fields.curves, fields.surface, fields.extent, fields.thin,
                               fields.operation, fields.targets, fields.name, fields.occurrence, fields.group,
                               fields.preview}),
      .handler = run_feature_extrude,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
