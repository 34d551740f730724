// feature.rib: a thin wall along an open run of sketch curves, grown both ways along the sketch
// plane's normal to the first material it meets and joined to the one body it stands on.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "feature/extent_stops.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/tolerance.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/rib.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/extent_ends.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/tool_application.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace feature_rib_detail {

// `{edge}` is filled with the first curve of the resolved chain. When several body edges are
// named, the sentence quotes one and the full member list travels beside it as the refusal's
// entities.
constexpr Refusal rib_spine_body_edge{
    ErrorCode::invalid_argument, "sketch.rib_spine_body_edge",
    "A rib's spine is drawn as sketch curves in this build, and \"{edge}\" is a body edge.",
    "Draw the run you want the rib to follow on a sketch and name its curves — query.sketch lists them. A spine has "
    "to lie in one plane, because that is where the thickness is measured and the direction the rib grows in; a "
    "sketch supplies that plane and a body edge does not."};
constexpr Refusal rib_spine_closed{
    ErrorCode::invalid_argument, "sketch.spine_closes_itself_inside",
    "That spine closes on itself, so it has an inside — which makes it a profile rather than a rib's spine.",
    "A rib is a wall along an OPEN run with two free ends. To put a wall around a closed loop, extrude that loop's "
    "profile with `thin` instead — query.profiles gives it a pr: ID. To rib part of the way round, name only the "
    "curves of the open run you want."};
// `which` is a two-way switch: `find_rib_reaches` passes "yes" for the slot with a positive
// direction, which reads "along", and "other" for the opposite slot, which reads "against".
constexpr Refusal rib_lands_unevenly{
    ErrorCode::invalid_argument, "sketch.rib_grows_sketch_plane",
    "This rib grows {which, select, yes {along} other {against}} the sketch plane's normal into material it does not "
    "meet in one flat face square to itself, so a flat end there would leave a gap between the rib and the part.",
    "This build ends a rib with a flat cap, so it can only stop where the whole wall lands on one face square to the "
    "way it grows. Move the sketch so the rib lands square, or narrow `targets` to the body you meant it to stand "
    "on."};
// Raised only when neither slot finds a stop. Material on one side is enough for a rib, and the
// empty side then stays on the sketch plane.
constexpr Refusal rib_meets_nothing{
    ErrorCode::nothing_to_meet, "sketch.rib_meets_material_either",
    "This rib meets no material either way along the sketch plane's normal, so it has nowhere to stop.",
    "A rib runs from the plane you drew on until it reaches the part it stiffens, in both directions, and this spine "
    "has nothing in front of it or behind it. Draw the spine over the part rather than beside it, or widen `targets` "
    "— it defaults to every body in the document."};
// Only a hint, with no sentence or error code of its own. It is handed to the tool application as
// `meets_nothing_hint`, whereas `rib_meets_nothing` is raised earlier, before any wall is built.
constexpr MessageTemplate rib_joins_nothing_hint{
    "sweep_operation.rib_meets_nothing.hint",
    "A rib joins the part it stands on. Move the spine over a body, or widen `targets` — it defaults to every body in "
    "the document."};
// Shared by two failure points, the flat band and the solid wall, so its wording has to suit both.
constexpr Refusal rib_cannot_be_built{
    ErrorCode::result_invalid, "rib.cannot_be_built", "That rib cannot be built: {reason}.",
    "The wall asked for is not there rather than merely awkward, so it is refused instead of being trimmed to fit. "
    "Make the rib thinner, or redraw the spine with a gentler turn in it."};
constexpr const char* rib_kernel_hint =
    "A rib runs along both parallels of the curves you named, so the spine has to be one open run of lines and arcs "
    "that stays wide enough for the thickness asked for. query.sketch lists the curves of the sketch you drew it on.";

// The chain refusals speak of the run in these words.
const ChainRole& rib_spine_role() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that hold it.
  static const ChainRole role{"Spine", "spine", "rib"};
  return role;
}

// The signed reach of each end of the wall along the normal; a slot that meets nothing stays on
// the sketch plane. `start` is judged first, so that with material both ways an uneven landing
// below the plane is the one reported, whatever lies above.
std::optional<Outcome> find_rib_reaches(const ExtentScene& scene, double& start, double& end) {
  // Neither output is written for a slot that finds nothing, so the caller has to set both to zero
  // beforehand. An empty return means success. `met` records whether at least one slot landed.
  bool met = false;
  for (const feature::ExtentSlot* slot : {&feature::kStartSlot, &feature::kEndSlot}) {
    feature::FirstStop stop;
    if (auto refusal = find_first_stop_or_refusal(scene.candidates, scene, *slot, stop)) return refusal;
    // One empty side is no error by itself. Skipping here leaves that end at the caller's zero,
    // and the verdict on both sides being empty waits until the loop is over.
    if (!stop.found) continue;
    // One uneven landing refuses the whole rib, even if the other end lands flat. The test has to
    // come before the reach is taken, because a flat cap is only right on a flat stop.
    if (!stop.flat) {
      return Outcome::failure(rib_lands_unevenly, {{"which", slot->direction > 0 ? "yes" : "other"}});
    }
    // The reach is a distance and the slot's direction gives it a sign. With a direction of -1 and
    // a reach of 5, `start` becomes -5; with +1 and 12, `end` becomes 12, so the wall spans 17
    // across the sketch plane.
    met = true;
    (slot->direction > 0 ? end : start) = slot->direction * feature::reach_into_stop(stop);
  }
  if (!met) return Outcome::failure(rib_meets_nothing);
  return std::nullopt;
}

// The handler reads its arguments through these fields and the command's schema is put together
// from the same ones, so what is advertised and what is read share one declaration.
struct FeatureRibArguments {
  IdListField spine{
      "spine",
      "The open run of curves the wall follows, e.g. [\"cu:2.0\", \"cu:2.1\"] — sketch curves, all from ONE "
      "sketch, which supplies the plane the thickness and the growth are both measured in. THE ORDER DOES NOT "
      "MATTER: they are chained by where their ends meet, so drawing order, selection order and any other order "
      "give the same solid. They must form one unbranched run with two free ends — a gap, a fork, a stub hanging "
      "off the side, or the same curve named twice is refused and says which curves are at fault. A run that "
      "CLOSES on itself is refused too: a closed loop has an inside, which makes it a profile, and thickening a "
      "profile's boundary is feature.extrude's `thin`. Construction lines and centerlines count, so a spine may "
      "be drawn as construction geometry. Body edges are not accepted in this build.",
      "Sketch curve entity ID, e.g. \"cu:2.0\".",
      {.required = true}};
  NumberField thickness{
      "thickness",
      positive_length_schema(
          "How thick the wall is, in millimetres. The material sits half either side of the spine — there is no "
          "side to choose, because the run has no inside for one to be measured from. Corners are mitred, so a spine "
          "that turns is one band and not two overlapping ones. Refused when the spine has an ellipse or spline in it "
          "(whose parallel curve leaves its own family), and a thickness that turns a corner tighter than it can fit "
          "round is RESULT_INVALID."),
      true};
  IdListField targets = targets_field(
      "Which bodies this rib is about, e.g. [\"bd:1\"]. It is one list doing two jobs, exactly as it is for "
      "feature.extrude: the set the rib may join, and the set it looks at when working out where to stop. Omit "
      "for every body in the document. Hidden bodies count — visibility is a lens, not an edit. A body the rib "
      "does not actually meet is left alone; if it meets none, the call is refused with NOTHING_TO_MEET.");
  // Listed in the schema, but `run_feature_rib` does not read it itself.
  SchemaField group{"group", group_schema()};
};

// Works from cheap checks to costly ones: chain the curves, refuse runs that cannot be a spine,
// make the flat band, use the band to find where each end stops, build the wall between those
// stops, then join it. Each step needs the result of the one before, and the document is not
// handed to the joining step until the end.
Outcome run_feature_rib(Context& context) {
  std::optional<doc::Document>& slot = context.document_slot().document;
  // Dereferenced without a check, which relies on `needs_document = true` in the command
  // definition.
  doc::Document& document = *slot;
  const json& args = context.args;
  const FeatureRibArguments& fields = argument_fields<FeatureRibArguments>();

  feature::CurveChain chain;
  if (auto refusal = resolve_curve_chain(document, fields.spine.list(args), rib_spine_role(), chain)) {
    return std::move(*refusal);
  }
  // Has to come before `chain.sketch` is read further down, since the sketch is what supplies the
  // frame for the band and the wall.
  if (chain.along_model) {
    return Outcome::failure(rib_spine_body_edge, {{"edge", chain.members.front().text}}, chain_member_ids(chain));
  }
  if (chain_closes(chain)) {
    return Outcome::failure(rib_spine_closed, json::object(), chain_member_ids(chain));
  }
  std::vector<CurveGeometry> spine;
  if (auto refusal = check_chain_travellable(chain, rib_spine_role(), spine)) return std::move(*refusal);
  std::vector<std::string> spine_ids;
  // `chain.order` holds indices into `members`, so the IDs are listed in chained order and not as
  // the caller typed them. With an order of 1, 0 and members cu:2.0, cu:2.1, the list is cu:2.1,
  // cu:2.0. It serves both the refusals and the face naming.
  for (std::size_t index : chain.order) spine_ids.push_back(chain.members[index].text);

  // A thickness of 3 gives a half of 1.5, and the band and the wall both run from -1.5 to 1.5
  // about the spine.
  const double half = fields.thickness.read(args) / 2;
  ExtentScene scene;
  scene.document = &document;
  scene.frame = chain.sketch->support.frame;
  // The candidates are used twice: as the bodies searched for a stop, and later as the bodies the
  // rib may join.
  if (auto refusal = resolve_feature_targets(document, args, scene.candidates)) return std::move(*refusal);

  kernel::KernelError failure;
  // The band is the wall's flat footprint, needed before its height is known so that the search
  // can tell what the whole width would land on. It must take the same frame, spine and offsets as
  // the solid built later, or the stops would belong to a different wall.
  const kernel::Region band = kernel::rib_region(scene.frame, spine, -half, half, failure);
  if (failure.reports_failure() || band.outer.empty()) return refuse_spine_wall_failure(failure, rib_cannot_be_built, rib_kernel_hint, spine_ids);
  // The scene keeps a pointer to this local, so `band` has to outlive the search for stops.
  scene.profile = &band;

  // Zero is the sketch plane itself, and it is the value that survives on a side where nothing is
  // met.
  double start = 0.0;
  double end = 0.0;
  if (auto refusal = find_rib_reaches(scene, start, end)) return std::move(*refusal);

  kernel::NamingHistory record;
  kernel::Solid wall = kernel::make_rib_with_history(scene.frame, spine, -half, half, start, end, failure, &record);
  // An empty solid is the sign of failure here, and `failure` then carries the reason.
  if (wall.empty()) return refuse_spine_wall_failure(failure, rib_cannot_be_built, rib_kernel_hint, spine_ids);

  ToolApplication application;
  // Moved out only now because the search for stops reads the same list. After this line the scene
  // has no usable candidates.
  application.candidates = std::move(scene.candidates);
  application.operation = BodyOperation::join;
  // Reads the wall together with the history recorded while it was built, so it has to run before
  // the wall is moved into `application.tool`.
  application.origins = feature::name_cap_faces(wall, &record, spine_ids);
  application.tool = std::move(wall);
  application.shape_word = "rib";
  application.meets_nothing_hint = rib_joins_nothing_hint;
  return apply_extrude_operation(context, document, application);
}

}  // namespace feature_rib_detail

// The schema lists the fields by hand, so a field added to `FeatureRibArguments` is not offered to
// callers until it is named here too.
CommandDef feature_rib() {
  using namespace feature_rib_detail;
  const FeatureRibArguments& fields = argument_fields<FeatureRibArguments>();
  return {
      .name = "feature.rib",
      .summary =
          "Stand a thin wall up along an OPEN run of sketch curves until it meets the part it stiffens — a rib inside "
          "a moulded housing, a web under a boss. Name the run with `spine` (sketch curves from ONE sketch, "
          "query.sketch lists them) and how thick the wall is with `thickness`; the material sits half either side "
          "of the curves you drew. The order you name them in does not matter — they are joined end to end by where "
          "they actually meet — and a run that branches, has a gap in it, or closes into a loop is refused. There is "
          "no depth to give: the rib grows both ways along the sketch plane's normal and stops at the first material "
          "it meets each way, and an end that meets nothing stays flat on the plane you drew on. It always joins "
          "what it meets, which keeps that body's ID, name and visibility; `targets` narrows which bodies it may join "
          "and which it looks at for its stopping point.",
      .schema = object_schema({fields.spine, fields.thickness, fields.targets, fields.group}),
      .handler = run_feature_rib,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
