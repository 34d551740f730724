// feature.loft: a solid (or a sheet) through closed sketch regions in the order the caller names
// them, optionally from a tip point, round into a ring, or along a centerline a guide rail steers;
// made a body of its own or applied to the bodies it meets.
#include <cmath>
#include <cstdint>
#include <map>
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
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/geometry.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "feature/loft_build.hpp"
#include "kernel/loft.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/point_references.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/tool_application.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"
#include "solid_commands.hpp"

namespace kelvo::bus {
namespace feature_loft_detail {

// Raised on the raw length of `sections`, before an ID is read. `count` drives the plural form in
// the message, so ["pr:1.0"] reads "1 was named" and an empty list "0 were named". The key passed
// at the call site has to stay `count` to match the placeholder.
constexpr Refusal loft_too_few{
    ErrorCode::invalid_argument, "sketch.loft_passes_through_two",
    "A loft passes through two or more sections, and {count, plural, one {# was} other {# were}} named.",
    "Name at least two profiles in `sections`. One region carried a distance is feature.extrude, and one carried "
    "round an axis is feature.revolve."};
// The count includes tip points, because nothing has been sorted yet when this is tested. `closed`
// with ["pr:1.0", "pr:2.0"] stops here, while a point and two regions count as three, get past,
// and are refused later by `loft_point_in_ring`.
constexpr Refusal loft_ring_too_few{
    ErrorCode::invalid_argument, "sketch.closed_loft_ring_through",
    "A closed loft is a ring through three or more sections, and {count} were named.",
    "Name a third section, or drop `closed`. Two sections joined twice are the same surface counted twice and "
    "enclose nothing at all."};
constexpr Refusal loft_closed_centerline{
    ErrorCode::invalid_argument, "sketch.closed_centerline_both_given",
    "`closed` and `centerline` were both given, and a loft along a centerline closes when its CENTERLINE closes.",
    "Draw a centerline that returns to its start and drop `closed`, or drop the centerline. A ring made by a "
    "centerline and a ring made by this flag are two answers to one question."};
constexpr Refusal loft_ruled_centerline{
    ErrorCode::invalid_argument, "sketch.centerline_given_transition_ruled",
    "`centerline` was given with transition \"ruled\", and a ruled loft runs straight between each pair of sections "
    "where a centerline says the material does not.",
    "Drop the centerline, or ask for the \"smooth\" transition — which is the default, so leaving `transition` out is "
    "enough."};
// Because this is refused before the chains are resolved, the later steps may assume that a guide
// comes with a centerline.
constexpr Refusal loft_guide_alone{
    ErrorCode::invalid_argument, "sketch.guide_given_without_centerline",
    "`guide` was given without `centerline`, and a guide rail steers the material along a centerline — without one "
    "there is nothing for it to steer.",
    "Name a `centerline` as well, or drop `guide`. A loft with no centerline runs straight from each section to the "
    "next, and how each section is turned is already said by the plane it was drawn on."};
constexpr Refusal loft_surface_centerline{
    ErrorCode::invalid_argument, "sketch.surface_true_given_centerline",
    "`surface: true` was given with `centerline`, and this build lofts a sheet straight through its sections only.",
    "A swept sheet along a centerline is a later increment — drop `centerline`, or drop `surface`."};
// Each placeholder takes "yes" for a run of body edges and "other" for sketch curves. A centerline
// ["eg:1.3"] with a guide ["cu:4.0"] sends "yes" and "other", which reads "body edges" and then
// "sketch curves".
constexpr Refusal loft_chain_kinds{
    ErrorCode::invalid_argument, "sketch.centerline_named_guide_rail",
    "The centerline is named as {along_model, select, yes {body edges} other {sketch curves}} and the guide rail as "
    "{along_model2, select, yes {body edges} other {sketch curves}}, so they are two different kinds of curve.",
    "Name the centerline and the guide rail the same way — both sketch curves, or both edges of the same body. "
    "sketch.project can bring a body's edge onto a sketch plane as a curve."};
// `id` is the guide's body and `id2` the centerline's, the reverse of the order used in
// `loft_chain_kinds`. Swapping them at the call site would still compile and would blame the wrong
// run.
constexpr Refusal loft_chain_bodies{
    ErrorCode::invalid_argument, "sketch.guide_rail_made_edges_2",
    "The guide rail is made of edges of {id} and the centerline of edges of {id2}.",
    "Name both as edges of one body. Two bodies are two chains as far as this command is concerned, even where they "
    "touch."};
constexpr Refusal loft_section_twice{
    ErrorCode::invalid_argument, "sketch.section_named_twice", "Section {text} is named twice.",
    "Name each section at most once. A loft that returns to its first section is a closed loft, which is its own "
    "argument rather than a repeat."};
constexpr Refusal loft_point_in_ring{
    ErrorCode::invalid_argument, "sketch.section_point_closed_loft",
    "Section {text} is a point, and a closed loft is a ring with no ends for a point to be at.",
    "Drop the point, or drop `closed`. A loft runs to a tip at its start or its end, and a ring has neither."};
constexpr Refusal loft_point_on_centerline{
    ErrorCode::invalid_argument, "sketch.section_point_loft_along",
    "Section {text} is a point, and a loft along a centerline cannot run to a point — a centerline says which way "
    "the material travels, and a point is the one section that has no way to travel.",
    "Drop the point, or drop the centerline. A tip is made by lofting straight to it; a bend is made by lofting "
    "along a centerline."};
// The text says "not a profile" rather than "a point" because the kind test lets through a sketch
// curve ID without looking at what the curve is, so "cu:1.3" in the middle of the list may well
// name an ordinary curve.
constexpr Refusal loft_point_inside{
    ErrorCode::invalid_argument, "sketch.section_profile_first_last",
    "Section {text} is not a profile, and only the first and last sections of a loft may be a point.",
    "Every section between the ends is a region — \"pr:1.0\", from query.profiles. Move the point to one end of "
    "`sections` or drop it: a point in the middle would be a solid pinched to nothing, which is two lofts rather "
    "than one."};
// Reached with exactly two sections, both tips. With three or more points the second entry has
// already been refused as `loft_point_inside`.
constexpr Refusal loft_only_points{
    ErrorCode::invalid_argument, "sketch.every_section_named_point",
    "Every section named is a point, and a loft needs at least one region to pass through.",
    "Name a profile — \"pr:1.0\", from query.profiles. Two points with nothing between them do not bound a solid."};
// A hint without a message of its own: `feature_refusal` pairs it with the shared
// `not_profile_id`, so the loft can mention tip points where other wording would not.
constexpr MessageTemplate loft_not_profile_hint{
    "sketch.profile_id.hint_sketch",
    "A section ID looks like \"pr:1.0\" — region 0 of sketch 1. query.profiles returns them, and a loft's sections "
    "may come from different sketches. The FIRST and LAST sections may instead be a point — \"vx:1.4\" from "
    "query.vertices, \"pt:1\" from construct.point, or a sketch point \"cu:1.3\" — which is how a loft runs to a "
    "tip."};
// The fallback for a profile ID whose number is not among the sketch's current profiles, used
// after `profile_never_held_refusal` has had its chance to give a more exact answer.
constexpr Refusal loft_region_lapsed{
    ErrorCode::profile_open, "sketch.section_closed_region_more",
    "Section {text} is not a closed region of {sketch} any more.",
    "Close the gap in the sketch, or call query.profiles and pick a profile it still reports. openChains names where "
    "the gaps are."};
constexpr Refusal loft_section_hole{
    ErrorCode::invalid_argument, "sketch.loft_section_has_hole",
    "Section {section} has a hole in it, and a loft cannot know which hole of one section becomes which hole of the "
    "next.",
    "Loft the outer profiles into a solid, then cut the bores through it as a second feature — feature.extrude with "
    "operation \"cut\", or feature.hole."};
constexpr Refusal loft_neighbours_coplanar{
    ErrorCode::invalid_argument, "sketch.loft_neighbours_share_plane",
    "Sections {first} and {second} are next to each other in the list and lie in the same plane, so there is no "
    "solid between them.",
    "Draw one of them on another plane — construct.plane offsets one — or, if the loft really does come back to this "
    "plane later, move the section so it is not next to its twin. Two sections that are NOT neighbours may share a "
    "plane, which is how a loft doubles back."};
// Separate from the neighbours refusal because the cure differs: dropping `closed` is enough here,
// since the two sections are adjacent only through the joining of the ring.
constexpr Refusal loft_ring_ends_coplanar{
    ErrorCode::invalid_argument, "sketch.sections_lie_same_plane",
    "Sections {back} and {front} lie in the same plane, and `closed` joins the last section back to the first, so "
    "there is no solid between them.",
    "Draw one of them on another plane — construct.plane offsets one — or drop `closed`. Without it those two are not "
    "neighbours and sharing a plane is fine: that is a loft that doubles back."};
constexpr Refusal loft_first_tip_flat{
    ErrorCode::invalid_argument, "sketch.first_section_point_lying",
    "The first section is a point lying in the plane of {front}, so there is no solid between them.",
    "Move the point off that plane, or drop it. A loft runs to a tip that stands clear of the section it caps."};
constexpr Refusal loft_last_tip_flat{
    ErrorCode::invalid_argument, "sketch.last_section_point_lying",
    "The last section is a point lying in the plane of {back}, so there is no solid between them.",
    "Move the point off that plane, or drop it. A loft runs to a tip that stands clear of the section it caps."};
// Advice specific to lofts, joined by `feature_refusal` to the shared `surface_with_operation`. It
// is used for an operation other than making a new body.
constexpr MessageTemplate loft_surface_operation_hint{
    "sketch.surface_true_given_operation.hint_sketch_3",
    "A surface loft always makes a sheet body of its own. Joining sheets is feature.stitch — drop `operation`, or "
    "drop `surface`."};
// Raised when a region passed the lookup and the placement checks but its outline could not be
// turned into geometry, so it is found one section at a time, just before the build.
constexpr Refusal loft_unloftable{
    ErrorCode::invalid_argument, "sketch.loft_section_unloftable",
    "Section {section} has a boundary this core cannot loft through.",
    "Redraw the region's boundary — a standalone point cannot bound anything — then call query.profiles again."};
// Reserved for the kernel's `result_invalid` kind; other failures keep the wording of
// `refuse_kernel_error`. `reason` carries the kernel's own message into the sentence.
constexpr Refusal loft_empty_result{
    ErrorCode::result_invalid, "loft.body_with_nothing_in_it",
    "That loft would have made a body with nothing in it: {reason}.",
    "The sections CROSS one another — they overlap in space, or their planes meet inside them — so the surface "
    "through them closes on itself and has no interior. Move them apart, or drop the section that crosses its "
    "neighbours. A run that DOUBLES BACK is no longer one of these: a loft that goes out and comes back is now built "
    "as one body per direction, joined. Nothing was created and nothing was changed."};

// Passed to `commit_feature_solid` alone; `build_loft` does not receive it, so changing it leaves
// the build call as it is.
constexpr std::uint32_t kLoftSegments = 64;

// A section is a region or, at either end, a tip point; each is read once and told apart by its kind.
using LoftSectionsField = IdsField<IdListField, AnyKind>;

// The one description of the arguments, shared by the schema in `feature_loft` and the reads in
// `run_feature_loft` and its helpers. A new argument needs a member here and an entry in the
// schema list there, and combinations that cannot go together are refused in the handler, not by
// the fields.
struct FeatureLoftArguments {
  // The minimum of two is declared here and tested again in the handler, where the refusal can
  // suggest another command. The order sent is kept through the regions, the entries and the loops
  // up to the build.
  LoftSectionsField sections{
      "sections",
      "The regions the solid passes through, in order, e.g. [\"pr:1.0\", \"pr:2.0\", \"pr:3.0\"]. THE ORDER IS THE "
      "LOFT: the solid runs from the first to the last, and naming them in a different order makes a different "
      "solid. They may come from different sketches — that is the usual way, one profile per plane — and two "
      "sections may share a sketch. Two sections NEXT TO EACH OTHER in the list cannot be on the same plane, "
      "because there is no solid between them; two that are not next to each other may be, which is a loft that "
      "doubles back. A section with a hole in it is refused: loft the outer profiles and cut the bores afterwards. "
      "At least two are needed — one region with an extent is feature.extrude. THE FIRST AND LAST ENTRIES MAY BE A "
      "POINT instead of a region, which runs the solid to a tip: a body corner \"vx:1.4\" from query.vertices, a "
      "construction point \"pt:1\", or a sketch point \"cu:1.3\". A square and a point make a pyramid; a point, a "
      "section and another point make a spindle. A point anywhere else in the list is refused, at least one "
      "region is always needed, and a point lying in the plane of the section it caps is refused for the same "
      "reason two neighbouring sections cannot share a plane.",
      "Profile entity ID, e.g. \"pr:1.0\" — or, as the first or last entry only, a point: \"vx:1.4\", \"pt:1\" or "
      "\"cu:1.3\".",
      {.least = 2, .required = true}};
  ChoiceField<kernel::LoftTransition> transition{
      "transition",
      "How the surface passes from one section to the next. smooth runs one continuous surface through every "
      "section, which is what a hull or a blended handle wants, and is the default; a smooth loft through a waisted "
      "run comes out slimmer than the straight one, because the surface approaches the narrow section from both "
      "sides. ruled joins each consecutive pair with a straight taper, which is what a transition duct or a "
      "sheet-metal part wants, and gives a flat facet per section gap. Refused with `centerline`: a ruled loft says "
      "the material runs straight between each pair of sections and a centerline says it does not.",
      {{"smooth", kernel::LoftTransition::smooth}, {"ruled", kernel::LoftTransition::ruled}},
      kernel::LoftTransition::smooth};
  BoolField closed{
      "closed",
      "Whether the loft is a RING: with true the surface carries on from the last section back into the first, "
      "which is what a torus-like duct, a handle or an O-ring profile wants, and the solid has no end caps at all — "
      "every face is a side. Do not spell it by naming the first section again at the end of `sections`; a section "
      "named twice is refused, and this flag is the argument for it. A closed loft needs at least THREE sections, "
      "because two joined twice enclose nothing, and its last section may not share a plane with its first for the "
      "same reason two neighbours may not. It cannot run to a point: a ring has no ends. Refused with "
      "`centerline`, which closes when the centerline itself closes: draw a centerline that returns to its start "
      "instead.",
      false};
  // Read as a plain yes or no by the handler, where it rules out a centerline and an operation
  // other than a new body, and then travels to `build_loft` as its own argument rather than inside
  // `LoftOptions`.
  FlagField surface{
      "surface",
      "Loft a SURFACE — the skin through the sections with no caps — instead of a solid. The answer "
      "is a sheet body: sheet: true on the reply and its tree row, no volume, faces named off their own surfaces. "
      "Points, `closed` and `transition` read exactly as for a solid; `centerline` is refused beside it in this "
      "build. Omit for the solid this command has always made; declared without a default so a replayed record's "
      "arguments stay exactly what its caller sent."};
  // Whether this is present decides more than the shape: it forbids `closed`, ruled, `surface` and
  // tips, and is passed to the placement check as well.
  IdListField centerline{
      "centerline",
      "An optional run of curves the material travels along — either sketch curves, e.g. [\"cu:3.0\", "
      "\"cu:3.1\"], all from ONE sketch, which is usually not any section's own; or edges of ONE body, e.g. "
      "[\"eg:1.3\", \"eg:1.7\"], which is how a centerline that leaves a plane is named. The two cannot be mixed "
      "in one call. The sections themselves stay sketch profiles either way. Without a centerline the solid runs "
      "straight from each section to the next; with one the solid follows it, so a swan-neck duct or a curved "
      "horn is one loft rather than several. THE ORDER DOES NOT MATTER — the curves are chained by where their "
      "ends meet, which is the opposite of `sections` and is the same rule feature.sweep's `path` follows — and "
      "they must form one unbranched run: a gap, a fork, a stub or the same curve named twice is refused and says "
      "which curves are at fault. Construction lines and centerlines count, so it may be drawn as construction "
      "geometry. THE SECTIONS ARE NOT MOVED ONTO IT: each is lofted from where it was drawn, so the centerline "
      "may run beside them, through them or anywhere else — it says which way the material travels, not where "
      "the sections are. Where the centerline turns a CORNER between straight runs the solid is MITRED there: "
      "each run is the section extruded to the corner's bisector plane, and the section keeps changing shape "
      "through the corner. It cannot be given with `closed`, with a punctual first or last section, or with "
      "transition \"ruled\".",
      "Sketch curve or body edge entity ID, e.g. \"cu:3.0\" or \"eg:1.3\"."};
  IdListField guide{
      "guide",
      "An optional GUIDE RAIL: a second run of curves that says which way up the sections stay as they travel "
      "along the `centerline`, e.g. [\"cu:4.0\"] or [\"eg:1.5\"]. Only with a `centerline` — a rail steers the "
      "material along a path, so without a path there is nothing for it to steer, and the call is refused. Name "
      "it the same way the centerline is named: both sketch curves, or both edges of the same body. The sections "
      "themselves stay sketch profiles either way. Without a rail the sections turn with the centerline the way a "
      "swept section does; with one, each section is turned so that its up points at the rail, which is how a "
      "duct that twists as it bends, or a handle whose cross-section rolls along its run, is made. Usually drawn "
      "in a DIFFERENT sketch from the centerline: a rail in the centerline's own plane can only point the section "
      "within that plane, which is where it was already pointing. THE ORDER DOES NOT MATTER and neither does "
      "which end it starts from — the curves are chained by where their ends meet, exactly as `centerline` is, "
      "and they must form one unbranched run. The rail need not touch the sections, the centerline or the body, "
      "but it must REACH THE WHOLE LENGTH of the centerline: a rail that stops short leaves the far end with "
      "nothing to follow and the call fails.",
      "Sketch curve or body edge entity ID, e.g. \"cu:4.0\" or \"eg:1.5\"."};
  ChoiceField<BodyOperation> operation = operation_field("lofted", "loft");
  // The handler does not read this member itself; `resolve_feature_targets` is given the whole
  // argument object and returns the bodies.
  IdListField targets = feature_targets_field();
  TextField name = new_body_name_field();
  SchemaField occurrence = new_body_placement_field();
  SchemaField group{"group", group_schema()};
};

// One sketch together with the profiles computed from it. The sketch is borrowed from the
// document, so an instance is good only while the document is left unchanged, which holds here
// because the handler does not look at it again once the commit starts.
struct LoftSketchProfiles {
  const sketch::Sketch* sketch = nullptr;
  sketch::ProfileSet current;
};

// A section that proved to be a current region, kept as a reference into the cache instead of a
// copy. `text` is the ID as the caller sent it, so refusals can repeat it.
struct LoftRegionEntry {
  std::string text;
  std::string sketch_id;
  const LoftSketchProfiles* held = nullptr;  // into the command's sketch cache
  std::size_t position = 0;                  // into held->current.profiles
};

// The resolved runs, empty where the argument was absent. The curve lists are filled only when the
// runs are sketch curves, so for body edges they stay empty even though the chain itself is set.
struct LoftChains {
  std::optional<feature::CurveChain> centerline;
  std::optional<feature::CurveChain> guide;
  std::vector<CurveGeometry> centerline_curves;  // sketch-curve chains only, in travel order
  std::vector<CurveGeometry> guide_curves;
};

// Words handed to the shared chain helpers so that a refusal about a gap or a fork can say which
// run is at fault: a capitalised name, a name for mid-sentence use, and the feature.
const ChainRole loft_centerline_role{"Centerline", "centerline", "loft"};
const ChainRole loft_guide_role{"Guide", "guide rail", "loft"};

// Works in three passes: resolve each run by itself, compare the two, then turn sketch curves into
// geometry. An empty return means success; on a refusal `chains` may be partly filled, which is
// harmless because the handler returns at once and drops it.
std::optional<Outcome> resolve_loft_chains(const doc::Document& document, const json& args, LoftChains& chains) {
  const FeatureLoftArguments& fields = argument_fields<FeatureLoftArguments>();
  if (fields.centerline.present(args)) {
    feature::CurveChain& chain = chains.centerline.emplace();
    if (auto refusal = resolve_curve_chain(document, fields.centerline.list(args), loft_centerline_role, chain)) {
      return refusal;
    }
  }
  if (fields.guide.present(args)) {
    feature::CurveChain& chain = chains.guide.emplace();
    if (auto refusal = resolve_curve_chain(document, fields.guide.list(args), loft_guide_role, chain)) return refusal;
  }
  if (chains.centerline && chains.guide) {
    const feature::CurveChain& centerline = *chains.centerline;
    const feature::CurveChain& guide = *chains.guide;
    // The first curve of each run stands for the whole run in the refusal, which is enough to
    // point the caller at both arguments.
    const std::vector<std::string> entities{fields.centerline.read(args).front(), fields.guide.read(args).front()};
    if (centerline.along_model != guide.along_model) {
      return Outcome::failure(loft_chain_kinds,
                              {{"along_model", centerline.along_model ? "yes" : "other"},
                               {"along_model2", guide.along_model ? "yes" : "other"}},
                              entities);
    }
    // The flags are equal by now, so testing the centerline's alone covers both runs. The bodies
    // are compared only for edge runs; two sketch runs pass here whichever sketches they were
    // drawn in.
    if (centerline.along_model && centerline.body != guide.body) {
      return Outcome::failure(loft_chain_bodies, {{"id", guide.body->id}, {"id2", centerline.body->id}}, entities);
    }
  }
  // Runs of body edges skip this step. The guide is handled inside the centerline's branch because
  // the kinds were found to match above, so a guide met here is made of sketch curves too.
  if (chains.centerline && !chains.centerline->along_model) {
    if (auto refusal = check_chain_travellable(*chains.centerline, loft_centerline_role, chains.centerline_curves)) {
      return refusal;
    }
    if (chains.guide) {
      if (auto refusal = check_chain_travellable(*chains.guide, loft_guide_role, chains.guide_curves)) return refusal;
    }
  }
  return std::nullopt;
}

// Tells a tip from a region by kind alone, without looking in the document. An ID that could not
// be parsed gives false and so goes on with the regions, where `resolve_loft_regions` refuses it
// with the hint about what a section ID looks like.
bool loft_point_kind(const std::optional<doc::EntityId>& id) {
  return id && (id->kind == doc::EntityKind::vertex || id->kind == doc::EntityKind::sketch_curve ||
                id->kind == doc::EntityKind::construction_point);
}

// The walk over `sections` that sorts tip points from regions; regions are only collected here.
std::optional<Outcome> read_loft_entries(const doc::Document& document, const LoftSectionsField& field,
                                         const json& sections, bool closed, bool along_centerline,
                                         std::vector<SentId>& regions, kernel::LoftOptions& options,
                                         std::string& start_text, std::string& end_text) {
  // The full count, tips included, is what tells the last entry from an inner one. The size of
  // `regions` would not do, since it grows during the walk and leaves tips out.
  const std::size_t count = sections.size();
  for (std::size_t i = 0; i < count; ++i) {
    SentId section = field.read_entry(sections[i]);
    const std::string text = section.text;
    // Compares with the entries already passed, before points and regions are told apart, so a
    // repeated tip is caught as well. For ["pr:1.0", "pr:2.0", "pr:1.0"] the third entry matches
    // at j = 0 and is refused, instead of being taken as a ring.
    for (std::size_t j = 0; j < i; ++j) {
      if (sections[j].get_ref<const std::string&>() == text) {
        return Outcome::failure(loft_section_twice, {{"text", text}}, {text});
      }
    }
    if (!loft_point_kind(section.id)) {
      regions.push_back(std::move(section));
      continue;
    }
    // From here on the entry is a point. The ring and centerline tests come before the position
    // test, so a point at an end, which a plain loft would accept, is still turned away in those
    // two cases.
    if (closed) return Outcome::failure(loft_point_in_ring, {{"text", text}}, {text});
    if (along_centerline) {
      return Outcome::failure(loft_point_on_centerline, {{"text", text}}, {text});
    }
    // With four sections, i = 0 and i = 3 pass and i = 1 and i = 2 are refused. After this line a
    // nonzero i must be the last entry, which is what lets the else branch below set the end tip
    // without testing again.
    if (i != 0 && i + 1 != count) {
      return Outcome::failure(loft_point_inside, {{"text", text}}, {text});
    }
    Vec3 position;
    Outcome refusal;
    // The helper either fills `position` or fills `refusal`. A sketch curve ID at an end of the
    // list has been judged by its kind only, so this is where it has to yield an actual position.
    if (!point_position(document, text, position, refusal)) return refusal;
    // The option drives the build, and the text is kept beside it only so that a later refusal can
    // name the tip. As there are at least two sections, one entry cannot be both start and end.
    if (i == 0) {
      options.start_point = position;
      start_text = text;
    } else {
      options.end_point = position;
      end_text = text;
    }
  }
  if (regions.empty()) return Outcome::failure(loft_only_points);
  return std::nullopt;
}

// Each region entry against its sketch's current profiles; a sketch's profiles are computed once
// however many sections it holds.
std::optional<Outcome> resolve_loft_regions(const doc::Document& document, const std::vector<SentId>& regions,
                                            std::map<std::string, LoftSketchProfiles>& cache,
                                            std::vector<LoftRegionEntry>& entries) {
  // Takes the regions in lofting order and appends one entry for each, so position n in `entries`
  // is the nth region. Tips are not counted: for ["vx:1.4", "pr:1.0", "pr:2.0"], entry 0 is
  // "pr:1.0".
  for (const SentId& region : regions) {
    const std::string& text = region.text;
    const std::optional<doc::EntityId>& id = region.id;
    // The owner is the sketch, and the next step dereferences it, so an ID without one has to stop
    // here along with unparsed IDs and other kinds.
    if (!id || id->kind != doc::EntityKind::profile || !id->owner) {
      return feature_refusal(not_profile_id, loft_not_profile_hint, {{"profile", text}}, {text});
    }
    const std::string sketch_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, *id->owner));
    auto held = cache.find(sketch_id);
    if (held == cache.end()) {
      const sketch::Sketch* found = document.find(doc::parse_number<doc::SketchNumber>(sketch_id));
      if (!found) return lookup_sketch(sketch_id);
      // Entries keep the address of the cached value. `std::map` does not move its elements when
      // others are inserted, so those pointers survive later sections from new sketches; a vector,
      // or a map that relocates its values, would leave them dangling.
      held = cache.emplace(sketch_id, LoftSketchProfiles{found, sketch::sketch_profiles(*found)}).first;
    }
    const LoftSketchProfiles& profiles = held->second;
    // Appended before the region has been found, so on a refusal the last entry is incomplete.
    // That does no harm as long as the caller leaves on a refusal without using `entries`.
    LoftRegionEntry& entry = entries.emplace_back();
    entry.text = text;
    entry.sketch_id = sketch_id;
    entry.held = &profiles;
    bool found = false;
    for (std::size_t i = 0; i < profiles.current.profiles.size() && !found; ++i) {
      // An ID carries the profile's number, which need not be its place in the list. If a sketch
      // now holds profiles numbered 0 and 2, "pr:1.2" matches at i = 1 and `position` becomes 1;
      // indexing by the number would run past the end.
      if (profiles.current.profiles[i].number != id->index) continue;
      entry.position = i;
      found = true;
    }
    if (found) continue;
    if (auto never = profile_never_held_refusal(*profiles.sketch, profiles.current, text, id->index)) return never;
    return Outcome::failure(loft_region_lapsed, {{"text", text}, {"sketch", sketch_id}}, {text, sketch_id});
  }
  return std::nullopt;
}

// Looks the profile up through the cache each time, so it needs an entry that was fully resolved
// and a cache that is still alive.
const sketch::Profile& loft_profile(const LoftRegionEntry& entry) {
  return entry.held->current.profiles[entry.position];
}

// The plane a section lies on belongs to its sketch, so two regions of one sketch return the same
// frame, which is why they cannot be neighbours in a loft.
const PlaneFrame& loft_frame(const LoftRegionEntry& entry) { return entry.held->sketch->support.frame; }

// The checks that need only where the sections lie: holes, shared planes and tips on their caps.
std::optional<Outcome> check_loft_placement(const std::vector<LoftRegionEntry>& entries, bool closed,
                                            bool along_centerline, const kernel::LoftOptions& options,
                                            const std::string& start_text, const std::string& end_text) {
  std::vector<feature::LoftSectionPlace> places;
  // Built in step with `entries`, one place for each region, so the indexes in the answer can be
  // used on `entries` directly. Skipping a region here would make the refusals name the wrong
  // sections.
  for (const LoftRegionEntry& entry : entries) places.push_back({loft_frame(entry), !loft_profile(entry).holes.empty()});
  // The geometry is judged in the feature layer, which knows places and not IDs; the rest of this
  // function turns its verdict into a refusal that names sections.
  const std::optional<feature::LoftPlacement> placement =
      feature::check_loft_placement(places, closed, along_centerline, options);
  if (!placement) return std::nullopt;
  const std::string& first = entries[placement->first].text;
  // Read for each kind of fault, even those that mention one section, so `second` has to be a
  // valid index in those cases too.
  const std::string& second = entries[placement->second].text;
  switch (placement->fault) {
    case feature::LoftPlaceFault::section_hole: return Outcome::failure(loft_section_hole, {{"section", first}}, {first});
    case feature::LoftPlaceFault::neighbours_coplanar:
      return Outcome::failure(loft_neighbours_coplanar, {{"first", first}, {"second", second}}, {first, second});
    case feature::LoftPlaceFault::ring_ends_coplanar:
      // The order is last section first: `first` holds the back of the ring and `second` the
      // front, as the placeholders expect.
      return Outcome::failure(loft_ring_ends_coplanar, {{"back", first}, {"front", second}}, {first, second});
    case feature::LoftPlaceFault::first_tip_flat:
      return Outcome::failure(loft_first_tip_flat, {{"front", first}}, {start_text, first});
    // Handles the last tip and also stands in for a fault kind not listed above, so a kind added
    // to the enum needs a case of its own or it will be reported as a flat end tip.
    default: return Outcome::failure(loft_last_tip_flat, {{"back", first}}, {end_text, first});
  }
}

// Goes from cheap to costly: argument combinations, then chains, sections and placement, then the
// operation and its targets, and last the geometry and the build. Each step returns its refusal at
// once, so the caller sees the first problem in that order, and the document receives the solid
// only in the closing call.
Outcome run_feature_loft(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  // Dereferenced without a test, so the handler depends on a document being open; the definition
  // in `feature_loft` declares this with `needs_document`.
  doc::Document& document = *slot;
  const json& args = context.args;
  const FeatureLoftArguments& fields = argument_fields<FeatureLoftArguments>();

  const json& sections = fields.sections.list(args);
  const std::uint64_t count = sections.size();
  if (count < 2) return Outcome::failure(loft_too_few, {{"count", count}});
  const bool closed = fields.closed.read(args);
  if (closed && count < 3) return Outcome::failure(loft_ring_too_few, {{"count", count}});
  const bool along_centerline = fields.centerline.present(args);
  const kernel::LoftTransition transition = fields.transition.read(args);
  const bool ruled = transition == kernel::LoftTransition::ruled;
  // These tests look at which arguments were given and not at what they name, so a contradictory
  // call is refused before any ID is looked up. With both `closed` and ruled beside a centerline,
  // the answer is the one about `closed`.
  if (along_centerline && closed) return Outcome::failure(loft_closed_centerline);
  if (along_centerline && ruled) return Outcome::failure(loft_ruled_centerline);
  if (fields.guide.present(args) && !along_centerline) return Outcome::failure(loft_guide_alone);
  const bool surface = fields.surface.read(args);
  if (surface && along_centerline) return Outcome::failure(loft_surface_centerline);

  LoftChains chains;
  if (auto refusal = resolve_loft_chains(document, args, chains)) return std::move(*refusal);

  kernel::LoftOptions options;
  options.transition = transition;
  options.closed = closed;
  std::vector<SentId> region_texts;
  std::string start_text;
  std::string end_text;
  if (auto refusal = read_loft_entries(document, fields.sections, sections, closed, along_centerline, region_texts,
                                       options, start_text, end_text)) {
    return std::move(*refusal);
  }
  // Declared in this scope because `entries` points into it. It has to live until the loops and
  // curve names below have been made.
  std::map<std::string, LoftSketchProfiles> sketches;
  std::vector<LoftRegionEntry> entries;
  if (auto refusal = resolve_loft_regions(document, region_texts, sketches, entries)) return std::move(*refusal);
  if (auto refusal = check_loft_placement(entries, closed, along_centerline, options, start_text, end_text)) {
    return std::move(*refusal);
  }

  const BodyOperation operation = fields.operation.read(args);
  // An operation such as cut needs a solid, so a sheet may only become a body of its own. Reading
  // the operation rather than its presence means that naming the new body operation explicitly is
  // accepted too.
  if (surface && operation != BodyOperation::new_body) {
    return feature_refusal(surface_with_operation, loft_surface_operation_hint,
                           {{"operation", operation_word(operation)}});
  }
  if (auto refusal = refuse_operation_companions(args, operation)) return std::move(*refusal);
  // Resolved before the build, so a bad placement argument is refused without paying for the loft;
  // the handle is not used until the commit.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  std::vector<const doc::Body*> targets;
  if (auto refusal = resolve_feature_targets(document, args, targets)) return std::move(*refusal);

  std::vector<SketchRegion> loops;
  std::vector<std::string> curve_names;
  loops.reserve(entries.size());
  // Produces the outlines in lofting order and, alongside, the names of the curves that bound
  // them. The names are gathered section after section, and go to the commit with the naming
  // history of the build.
  for (const LoftRegionEntry& entry : entries) {
    const sketch::Profile& profile = loft_profile(entry);
    // Starts out as made, so the test below reacts to what the call reports through `status`. The
    // loop pushed for a failed region is discarded with the rest on return.
    int status = sketch::kRegionMade;
    loops.push_back(listed_profile_region(*entry.held->sketch, entry.held->current, profile, entry.text, status));
    if (status != sketch::kRegionMade) {
      return Outcome::failure(loft_unloftable, {{"section", entry.text}}, {entry.text, entry.sketch_id});
    }
    for (std::string& name : profile_curve_names(*entry.held->sketch, entry.held->current, profile)) {
      curve_names.push_back(std::move(name));
    }
  }

  kernel::KernelError error;
  kernel::NamingHistory history;
  // Holds pointers into `chains`, with null for a run that was not given, so `chains` has to stay
  // in place until the build is over. The curve lists are always passed and may be empty, so it is
  // the chain pointers that tell whether a run exists.
  const feature::LoftPath path{chains.centerline ? &*chains.centerline : nullptr,
                               chains.guide ? &*chains.guide : nullptr, &chains.centerline_curves,
                               &chains.guide_curves};
  // Tips, transition and `closed` travel inside `options`, and only regions are in `loops`. A
  // pyramid from a square and a point therefore arrives as one loop plus an end point. `error` and
  // `history` are filled by the call.
  kernel::Solid built = feature::build_loft(loops, options, surface, path, error, history);
  // Both signs are tested because either is enough to refuse: an empty shape, or an error reported
  // beside a shape that is not empty.
  if (built.empty() || error.reports_failure()) {
    if (error.kind == kernel::KernelError::Kind::result_invalid) {
      return Outcome::failure(loft_empty_result, {{"reason", kernel::kernel_error_message(error)}});
    }
    return refuse_kernel_error(error);
  }

  // Takes over the solid and the target list, which must not be used afterwards. The operation
  // decides whether the targets matter, and the word "loft" names the feature for the shared
  // commit code.
  return commit_feature_solid(context, document, operation, std::move(targets), std::move(built), history, curve_names,
                              "loft", kLoftSegments, placement.handle);
}

// Beside the command thread only along sketch curves: along a centerline or a rail of body edges the
// wire and pipe builders work on the body's own edges, which the copy shares with the live
// document, and they are not known to leave their tolerances as they were.
bool loft_beside(const Context& context) {
  const FeatureLoftArguments& fields = argument_fields<FeatureLoftArguments>();
  return !chain_names_body_edges(fields.centerline.list(context.args)) &&
         !chain_names_body_edges(fields.guide.list(context.args)) && beside_when_large(context);
}

}  // namespace feature_loft_detail

// Ties the schema to the handler through the same field objects, so names, defaults and
// descriptions shown to callers are those the handler reads with. It also registers `loft_beside`
// as the test for running off the command thread.
CommandDef feature_loft() {
  using namespace feature_loft_detail;
  const FeatureLoftArguments& fields = argument_fields<FeatureLoftArguments>();
  return {
      .name = "feature.loft",
      .summary =
          "Make a solid that passes through two or more closed sketch regions in the order you name them — a boat "
          "hull, a transition duct, a blended handle. Take each section ID from query.profiles. THE ORDER MATTERS and "
          "it is yours: the solid runs from the first section in the list to the last, which is why there is no flip "
          "flag, and the sections do not have to march along any one axis — a loft that doubles back on itself is "
          "spelled by naming the sections in the order it visits them. Unlike an extrude or a revolve, the sections "
          "may come from DIFFERENT sketches, which is the ordinary way a loft is drawn: one profile per plane. The "
          "first and last entries may be a POINT rather than a region — a body corner, a construction point or a "
          "sketch point — which runs the solid to a tip: a square and a point above it make a pyramid, and a point at "
          "each end of one section makes a spindle. `centerline` names a run of sketch curves — or of edges of one "
          "body you already have — that the material travels along, so the solid bends between its sections instead "
          "of running straight from one to the next — a swan-neck duct, a curved horn, a handle that sweeps round. "
          "`guide` names a second run beside it — a GUIDE RAIL — that says which way up the sections stay as they "
          "travel, so a duct can roll as it bends; it is only meaningful with a `centerline`. `transition` says "
          "whether the surface is one smooth run through every section or a straight taper between each consecutive "
          "pair. `closed` makes it a RING: the surface carries on from the last section back into the first and the "
          "solid has no end caps, which is how a torus-like duct or a handle is made — three sections at least, and "
          "never spelled by naming the first section twice. `operation` says what becomes of the lofted solid: a body "
          "of its own, or joined to / cut from / intersected with the bodies it meets, which keep their IDs and names. "
          "`surface: true` lofts a SURFACE instead of a solid: the skin through the sections with no caps, "
          "answering a SHEET body — sheet: true on the reply and the tree row, and no volume to measure until "
          "feature.thicken gives it one. The sections, points, `closed` and `transition` read exactly as for a solid "
          "— a closed skin for a ring, a cone's skin to a tip — and operation and `centerline` are refused beside it.",
      .schema = object_schema({fields.sections, fields.transition, fields.closed, fields.surface, fields.centerline,
                               fields.guide, fields.operation, fields.targets, fields.name, fields.occurrence,
                               fields.group}),
      .handler = run_feature_loft,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = loft_beside,
  };
}

}  // namespace kelvo::bus
