// feature.corner_relief: the notch a shop cuts where two fold lines cross, so that the two bends
// of a box's corner have room to form; it sets both flanges' ends back with it.
#include <algorithm>
#include <limits>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "corner_faces.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "modelling/sheet_metal_rule_arguments.hpp"

namespace kelvo::bus {
namespace feature_corner_relief_detail {

// Guards the handler's next step, which dereferences the body's sheet-metal rule to get the
// thickness and the default relief.
constexpr Refusal not_sheet_metal{
    ErrorCode::invalid_argument, "sketch.body_sheet_metal_bend",
    "Body {body} is not sheet metal, so it has no bend lines whose corner could be relieved.",
    "Say what it is folded from first \u2014 doc.set_sheet_metal_rule takes a query.sheet_metal_rules row verbatim "
    "\u2014 or cut the part from a profile with feature.base_flange and fold its sides with feature.edge_flange."};
// Applies to a tear from either source, the body's rule or the `relief` sent on this call, so the
// advice covers changing both.
constexpr Refusal tear_cuts_nothing{
    ErrorCode::invalid_argument, "sketch.tear_relief_material_ripping",
    "A tear relief is the material ripping as the bend runs out, so it cuts nothing and there is no corner relief to "
    "make on {body}.",
    "Send `relief` with {example} or a round one for this corner, or set the part's own rule with "
    "doc.set_sheet_metal_rule - query.sheet_metal_rules lists rows whose relief is cut."};
// Shared by a relief with no depth at all and one whose depth is zero or less, since a missing
// depth is read as zero.
constexpr Refusal no_depth{
    ErrorCode::invalid_argument, "sketch.corner_relief_no_depth",
    "The {relief, select, rectangular {rectangular} round {round} tear {tear} other {{relief}}} corner relief this part "
    "would cut has no depth.",
    "A rectangular or round relief is cut to a size: set the body's rule with doc.set_sheet_metal_rule, or send "
    "`relief` on this call with a width and a depth in millimetres."};
// Given to apply_sheet_tool along with the hint below, as the advice for a cut that misses the
// body and for one that leaves nothing usable of it.
constexpr MessageTemplate meets_nothing_hint{
    "sweep_operation.corner_relief_meets_nothing.hint",
    "A corner relief is cut from the part its bend lines are on, so this is a fact about the geometry rather than "
    "about `targets`: check that the two ends named are still the ends of flanges on that body."};
constexpr MessageTemplate leaves_nothing_hint{
    "sweep_operation.corner_relief_leaves_nothing.hint",
    "Send a smaller relief depth. A notch that consumes the wall its bends stand on is refused rather than cut into a "
    "solid that is not one."};

// Fills {example} in the tear refusal. It is JSON text that can be pasted into `relief` as it
// stands, so it has to remain a form the relief parser accepts, with a depth above zero.
constexpr const char* kCutReliefExample = "{\"type\": \"rectangular\", \"width\": 3, \"depth\": 3}";

struct FeatureCornerReliefArguments {
  // Must stay required, because the handler dereferences the found value directly. Both names are
  // kept after the lookup and passed on when the notch's solid is named.
  SchemaField faces{"faces", corner_faces_schema(
                                 "The two flange ends whose corner to relieve, e.g. [\"fc:1.9\", \"fc:1.12\"]: on one "
                                 "body, facing each other across the corner. The order does not change the part: a "
                                 "notch at the crossing of two fold lines is the same notch whichever line is named "
                                 "first."),
                    true};
  // Replaces the rule's relief as a whole and is not merged with it. A `relief` sent without a
  // depth does not borrow the depth of the body's rule.
  SchemaField relief{
      "relief",
      {{"description",
        "The relief for this corner only, in place of the body rule's: {\"type\": \"rectangular\", \"width\": 3, "
        "\"depth\": 3} or {\"type\": \"round\", \"width\": 3, \"depth\": 3}. Its depth sizes the notch: how far the "
        "cut reaches back from each of the two fold lines, so a square notch is depth by depth and a round one a "
        "quarter circle of that radius. Its width is not read (both of a corner's directions are fold lines). A tear "
        "is refused: it cuts nothing."}}};
  SchemaField group{"group", group_schema()};
};

// Finds the two flange ends and their body, settles which relief applies, analyses the corner,
// then builds one notch solid and cuts it from the body. The relief is settled before the corner
// is analysed, so a call that could cut nothing is refused without any geometry work.
Outcome relieve_corner(Context& context) {
  const FeatureCornerReliefArguments& fields = argument_fields<FeatureCornerReliefArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  CornerFaces faces;
  if (auto refusal = corner_faces_lookup(document, *fields.faces.find(args), faces)) return std::move(*refusal);
  // An optional rule marks a body as sheet metal. This test has to precede the dereference on the
  // next line.
  if (!faces.body->sheet_metal_rule) return Outcome::failure(not_sheet_metal, {{"body", faces.body_id}}, {faces.body_id});
  const doc::SheetMetalRule& rule = *faces.body->sheet_metal_rule;
  // A copy, so that an override for this corner changes only the local value and leaves the body's
  // stored rule as it was.
  doc::BendRelief relief = rule.relief;
  // find gives null when `relief` was not sent, and the rule's own relief then stands.
  if (const json* sent = fields.relief.find(args)) {
    ReliefArgument parsed = parse_relief_argument(*sent, "relief");
    if (parsed.refusal) return std::move(*parsed.refusal);
    relief = std::move(*parsed.relief);
  }
  // Tested before the depth, because a tear without a depth would otherwise be refused for lacking
  // one, which is not the reason it cannot be cut.
  if (relief.type == "tear") {
    return Outcome::failure(tear_cuts_nothing, {{"body", faces.body_id}, {"example", kCutReliefExample}},
                            {faces.body_id});
  }
  // A depth that was never given becomes 0 and falls to the next test. The width is not checked,
  // because the notch is sized by depth alone: a depth of 3 gives a 3 by 3 square or a quarter
  // circle of radius 3.
  const double depth = relief.depth.value_or(0.0);
  // Written as a negated comparison so that a NaN depth is refused too; `depth <= 0` would let it
  // through.
  if (!(depth > 0)) return Outcome::failure(no_depth, {{"relief", relief.type}}, {faces.body_id});

  const double thickness = rule.thickness;
  const kernel::Solid& body = faces.body->brep_solid();
  kernel::KernelError error;
  feature::CornerAnalysis corner;
  // Fills `corner`, whose frame and positions place the notch below, so nothing may read it until
  // this has returned without a refusal. The refusal set passed in selects the wording for a
  // relief.
  if (auto refusal = analyse_corner(faces, thickness, relief_corner_refusals, error, corner)) {
    return std::move(*refusal);
  }

  // Through the body's whole height along the rise, and a stock's thickness past it each way.
  const auto [low, high] = feature::rise_reach(corner, kernel::bounding_box_or_zero(body.shape));
  // The same flag goes to the section and to its names, so that the names match the outline they
  // belong to. Tear has already been refused, and whatever is not "round" is cut square.
  const bool round = relief.type == "round";
  // The section and the sweep both run one stock thickness beyond the corner's measured limits.
  // With 2 mm stock and a rise from 0 to 40 the tool goes from -2 to 42. Without that margin its
  // faces would lie exactly on faces of the body, where a boolean cut is least dependable and can
  // leave thin skins behind. The two flange ends are passed along as the source of the names.
  std::optional<NamedSolid> notch =
      named_extrusion(corner.frame,
                      feature::corner_notch_section(depth, corner.q_b, corner.t_a + thickness,
                                                    corner.p_bo + thickness, round),
                      feature::corner_notch_names(round), low - thickness, high + thickness,
                      {faces.first, faces.second}, error);
  // An empty optional means the extrusion failed, and `error` says how. The check has to come
  // before the notch is dereferenced and moved into the cut.
  if (!notch) return refuse_kernel_error(error);

  // The notch is moved in, so it is spent after this call. Subtracting a single solid is what
  // trims the wall's corner and both flange ends together, since it reaches across all of them.
  return apply_sheet_tool(context, document, *faces.body, BodyOperation::cut, std::move(*notch), "corner relief",
                          meets_nothing_hint, leaves_nothing_hint);
}

}  // namespace feature_corner_relief_detail

CommandDef feature_corner_relief() {
  using namespace feature_corner_relief_detail;
  const FeatureCornerReliefArguments& fields = argument_fields<FeatureCornerReliefArguments>();
  // Advertises the same field objects the handler reads, so names and descriptions cannot drift
  // apart. The handler also counts on needs_document, as it uses the slot's document without a
  // null test.
  return {
      .name = "feature.corner_relief",
      .summary =
          "Cut the corner relief where the bend lines of two flanges meeting at a corner cross (the corner of a box "
          "whose sides were folded up with feature.edge_flange): the notch a shop makes in the flat before folding, "
          "so that the two bends have room to form. The corner is named by the two flange ENDS that face each other "
          "across it. The notch is square or round as the body rule's relief says (or `relief`), reaches the relief "
          "depth back from each fold line, cuts the wall's corner away and sets both flange ends back with it. Only "
          "square corners: both flanges folded at 90 degrees to the same side, of the body's stock. A corner is "
          "relieved before it is closed. Cuts the body as one undo step.",
      .schema = object_schema({fields.faces, fields.relief, fields.group}),
      .handler = relieve_corner,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
