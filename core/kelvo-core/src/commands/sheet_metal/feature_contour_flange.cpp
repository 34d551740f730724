// feature.contour_flange: a sheet-metal wall that turns corners, an open run of sketch curves bent
// at every sharp corner, thickened by the stock half to either side and swept along the sketch
// plane's normal into a new body carrying the stock as its rule.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "contour_flange_bends.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "kernel/rib.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/sheet_metal_rule_arguments.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace feature_contour_flange_detail {

// Returned when the parsed argument holds neither a refusal nor a rule. The {example} in the
// advice is filled from kSheetMetalStockExample.
constexpr Refusal rule_null{
    ErrorCode::invalid_argument, "sketch.rule_null_contour_flange",
    "`rule` is null, and a contour flange is what makes a body sheet metal.",
    "Send the stock to fold - {example}, or any query.sheet_metal_rules row verbatim. A thin wall with no stock behind "
    "it is feature.extrude with `thin`, and doc.set_sheet_metal_rule can call the result sheet metal afterwards."};
// Reported when the resolved chain runs along the model. {edge} is filled with the first member in
// the chain's own list, while the whole member list goes along as the entities at fault.
constexpr Refusal spine_body_edge{
    ErrorCode::invalid_argument, "sketch.contour_spine_body_edge",
    "A contour flange's spine is drawn as sketch curves in this build, and \"{edge}\" is a body edge.",
    "Draw the run you want the wall to follow on a sketch and name its curves - query.sketch lists them. A spine has "
    "to lie in one plane, because that is where the thickness is measured and the direction the wall is swept in; a "
    "sketch supplies that plane and a body edge does not."};
constexpr Refusal spine_closed{
    ErrorCode::invalid_argument, "sketch.spine_closes_itself_inside_2",
    "That spine closes on itself, so it has an inside - which makes it a profile rather than a contour flange's "
    "spine.",
    "A contour flange is a wall along an OPEN run with two free ends. To cut a blank from a closed loop, use "
    "feature.base_flange - query.profiles gives it a pr: ID. To follow part of the way round, name only the curves "
    "of the open run you want."};
// Handed with kernel_hint to refuse_spine_wall_failure, and only after the kernel has come back
// with no solid; the earlier refusals cover what can be told from the arguments and the chain
// alone.
constexpr Refusal cannot_be_built{
    ErrorCode::result_invalid, "contour_flange.cannot_be_built", "That contour flange cannot be built: {reason}.",
    "The wall asked for is not there rather than merely awkward, so it is refused instead of being trimmed to fit. "
    "Redraw the spine with a gentler turn in it, or fold the part from thinner stock."};
constexpr const char* kernel_hint =
    "A contour flange runs along both faces of the curves you named, so the spine has to be one open run of lines and "
    "arcs. query.sketch lists the curves of the sketch you drew it on.";

// The role supplies the nouns for chain refusals. It is a function-local static, built once on
// first use, so returning a reference is sound and both chain checks in the handler share one
// wording.
const ChainRole& spine_role() {
  static const ChainRole role{"Spine", "spine", "contour flange"};
  return role;
}

// The handler reads its arguments through these fields and the command definition builds its
// schema from the same ones. A field added here also has to be listed in the object_schema call,
// or it is not advertised to callers.
struct FeatureContourFlangeArguments {
  IdListField spine{
      "spine",
      "The OPEN run of sketch curves the wall follows, e.g. [\"cu:2.0\", \"cu:2.1\", \"cu:2.2\"], all from ONE sketch. "
      "The order they are named in does not matter: they are chained by where their ends meet. A run that branches, "
      "has a gap or closes into a loop is refused, saying which curves are at fault (a fork, a stub hanging off the "
      "side, the same curve named twice as well). Construction lines and centerlines count; body edges are not "
      "accepted. The metal sits half either side of the curves drawn, because an open run has no inside for a side "
      "to be measured from. A corner between two straight runs is bent at the stock's radius automatically, and an "
      "arc drawn tangentially into both its neighbours is carried through as the bend drawn, at the radius drawn.",
      "Sketch curve entity ID, e.g. \"cu:2.0\".",
      {.required = true}};
  // Must stay required: the handler dereferences what find returns without testing it for null.
  SchemaField rule{"rule", sheet_metal_stock_schema(), true};
  NumberField length{"length",
                     positive_length_schema(
                         "How far the wall runs along the sketch plane's normal, in millimetres: the width of the "
                         "channel. There is no second extent and no stopping at material, because there is nothing "
                         "yet to stop against."),
                     true};
  // Read together with `length`, which gives only a distance; this choice decides where that
  // distance starts and ends relative to the sketch plane.
  ChoiceField<SheetSide> side{
      "side",
      "Which side of the sketch plane the wall's `length` lies on: \"front\" (the default) along the plane's normal, "
      "\"back\" against it, \"middle\" half each way. It says nothing about the thickness, which always sits half "
      "either side of the curves.",
      sheet_side_words(),
      SheetSide::front};
  TextField name{"name", "Optional body name. The body is always a new one."};
  SchemaField occurrence{"occurrence", occurrence_schema()};
  SchemaField group{"group", group_schema()};
};

// Works in stages that each need the one before: the stock is read, the named curves become an
// ordered chain, the chain becomes curve geometry, sharp corners are replaced by bends, and the
// rounded run is swept into a solid. A refusal at any stage returns at once, so add_built_body is
// reached only with a finished wall.
Outcome make_contour_flange(Context& context) {
  const FeatureContourFlangeArguments& fields = argument_fields<FeatureContourFlangeArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  // Parsing has three outcomes: a refusal, no rule, or a rule. Both of the first two have to be
  // ruled out before rule.rule is dereferenced further down.
  SheetMetalRuleArgument rule = parse_sheet_metal_rule_argument(*fields.rule.find(args));
  if (rule.refusal) return std::move(*rule.refusal);
  if (!rule.rule) return Outcome::failure(rule_null, {{"example", kSheetMetalStockExample}});

  feature::CurveChain chain;
  if (auto refusal = resolve_curve_chain(document, fields.spine.list(args), spine_role(), chain)) {
    return std::move(*refusal);
  }
  // Has to come before the sweep, which takes its frame from chain.sketch: a spine made of body
  // edges offers no sketch plane to measure the thickness in.
  if (chain.along_model) {
    return Outcome::failure(spine_body_edge, {{"edge", chain.members.front().text}}, chain_member_ids(chain));
  }
  // A closed run gets its own refusal here, before the chain is checked for travel, so the caller
  // is pointed to feature.base_flange instead of being told about a faulty curve.
  if (chain_closes(chain)) return Outcome::failure(spine_closed, json::object(), chain_member_ids(chain));
  std::vector<CurveGeometry> members;
  if (auto refusal = check_chain_travellable(chain, spine_role(), members)) return std::move(*refusal);
  // chain.order holds indexes into chain.members, so the IDs are listed in the order the run is
  // travelled and not as the caller named them. With an order of 2, 0, 1 the list holds members 2,
  // 0 and 1. Later refusals use this list to name curves.
  std::vector<std::string> spine_ids;
  for (const std::size_t index : chain.order) spine_ids.push_back(chain.members[index].text);
  // Resolved ahead of the bends and the sweep, so a bad occurrence is refused before any geometry
  // is built.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);

  const double thickness = rule.rule->thickness;
  std::vector<CurveGeometry> run;
  // The curves drawn are the middle of the metal, while the rule's radius is that of the inside
  // face, so half the thickness is added. With 2 mm stock and a 1.5 mm bend radius the centreline
  // turns at 2.5 mm, which leaves 1.5 mm on the inside and 3.5 mm on the outside.
  if (auto refusal = contour_flange_bends(members, spine_ids, rule.rule->bendRadius + thickness / 2, run)) {
    return std::move(*refusal);
  }
  // Turns side and length into two distances along the plane's normal. As the `side` field
  // describes it, a length of 30 spans 0 to 30 for front, -30 to 0 for back and -15 to 15 for
  // middle.
  const SheetSpan span = sheet_side_span(fields.side.read(args), fields.length.read(args));
  kernel::KernelError error;
  // The offsets are equal and opposite, -1 and 1 for 2 mm stock, so the thickness does not depend
  // on which end of the run the chain starts from.
  kernel::Solid wall =
      kernel::make_rib(chain.sketch->support.frame, run, -thickness / 2, thickness / 2, span.from, span.to, error);
  // An empty solid is the sign of failure, and `error` then carries the kernel's account of it
  // into the refusal.
  if (wall.empty()) return refuse_spine_wall_failure(error, cannot_be_built, kernel_hint, spine_ids);
  // The solid and the rule are both moved into the new body, so neither may be used after this
  // call. Storing the rule is what makes the result a sheet-metal body that later commands can
  // fold or relieve.
  return add_built_body(context, {.base_name = "contour_flange",
                                  .built = std::move(wall),
                                  .segments = 64,
                                  .feature = doc::FeatureNumber{document.next_entity_number()},
                                  .placement = placement.handle,
                                  .rule = std::move(rule.rule)});
}

}  // namespace feature_contour_flange_detail

CommandDef feature_contour_flange() {
  using namespace feature_contour_flange_detail;
  const FeatureContourFlangeArguments& fields = argument_fields<FeatureContourFlangeArguments>();
  // The handler dereferences the slot's document without a null test, so it relies on
  // needs_document staying true.
  return {
      .name = "feature.contour_flange",
      .summary =
          "Make a sheet-metal wall that turns corners: an OPEN run of sketch curves becomes a body as thick as the "
          "stock named, with a bend of that stock's radius at every sharp corner, swept `length` along the sketch "
          "plane's normal. A channel, a hat section or a U-bracket is one call. The curves may be named in any order "
          "(they are chained by where their ends meet); a run that branches, has a gap or closes into a loop is "
          "refused, saying which curves are at fault. The metal sits half either side of the curves drawn, so the "
          "run is drawn down the MIDDLE of the metal; a corner between two straight runs is bent automatically, and "
          "an arc drawn tangentially into both its neighbours is carried through as the bend drawn. It always makes "
          "a body of its own, carrying the stock as its rule; doc.set_sheet_metal_rule on it re-folds the part.",
      .schema = object_schema(
          {fields.spine, fields.rule, fields.length, fields.side, fields.name, fields.occurrence, fields.group}),
      .handler = make_contour_flange,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
