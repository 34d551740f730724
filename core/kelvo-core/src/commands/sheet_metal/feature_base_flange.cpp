// feature.base_flange: the first wall of a sheet-metal part, a closed sketch profile extruded by
// its stock's thickness into a new body that carries the stock as its rule.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "kernel/extrusion.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/sheet_metal_rule_arguments.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::bus {
namespace feature_base_flange_detail {

// Answers a `rule` that parsed cleanly but held nothing, which is a different case from a
// malformed rule: that one comes back as the parser's own refusal. cut_base_flange fills {example}
// from kSheetMetalStockExample.
constexpr Refusal rule_null{
    ErrorCode::invalid_argument, "sketch.rule_null_base_flange",
    "`rule` is null, and a base flange is what makes a body sheet metal.",
    "Send the stock to fold - {example}, or any query.sheet_metal_rules row verbatim. A flat wall with no stock "
    "behind it is a plain extrude: feature.extrude makes one, and doc.set_sheet_metal_rule can call it sheet metal "
    "afterwards."};
// Covers a profile ID that resolves while its region could not be made. The failure carries both
// the profile and its sketch as entities, so the caller can find what to redraw.
constexpr Refusal boundary_cannot_cut{
    ErrorCode::invalid_argument, "sketch.profile_boundary_core_cut",
    "Profile {profile} has a boundary this core cannot cut a blank from.",
    "Redraw the region's boundary \u2014 a standalone point cannot bound anything \u2014 then call query.profiles "
    "again."};

// One set of fields serves both ends of the command: feature_base_flange builds the schema from it
// and cut_base_flange reads the arguments through it. A field added here still has to be listed in
// object_schema by hand.
struct FeatureBaseFlangeArguments {
  TextField profile{"profile",
                    "The closed region the wall is cut from, a profile ID such as \"pr:1.0\" from query.profiles; one "
                    "profile per call. Holes in the region pass through the wall.",
                    {.required = true}};
  // The handler dereferences what find returns without a check, so this argument has to stay
  // required. An explicit null is a separate case, refused with rule_null.
  SchemaField rule{"rule", sheet_metal_stock_schema(), true};
  ChoiceField<SheetSide> side{
      "side",
      "Which side of the sketch plane the metal lies on. \"front\" (the default) puts the whole thickness on the side "
      "the plane's normal points to, so the face drawn on is the INSIDE of the wall; \"back\" puts it on the other "
      "side; \"middle\" straddles the plane, half the thickness each way. A word rather than a sign on the "
      "thickness, because the thickness belongs to the stock.",
      sheet_side_words(),
      SheetSide::front};
  TextField name{"name", "Optional body name. The body is always a new one."};
  SchemaField occurrence{"occurrence", occurrence_schema()};
  SchemaField group{"group", group_schema()};
};

// Resolves the stock, the region and the placement before any geometry is built, so a refusal from
// one of them leaves nothing to undo. The prism is then made from the region and handed over with
// its rule as a new body.
Outcome cut_base_flange(Context& context) {
  const FeatureBaseFlangeArguments& fields = argument_fields<FeatureBaseFlangeArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  SheetMetalRuleArgument rule = parse_sheet_metal_rule_argument(*fields.rule.find(args));
  if (rule.refusal) return std::move(*rule.refusal);
  // Without a rule there is no thickness to extrude by and nothing to record on the body, so this
  // has to come before the dereference of rule.rule further down.
  if (!rule.rule) return Outcome::failure(rule_null, {{"example", kSheetMetalStockExample}});

  const std::string profile = fields.profile.read(args);
  ResolvedRegion region;
  if (auto refusal = resolve_profile_region(document, profile, region)) return std::move(*refusal);
  // Checked ahead of the region's status, so a call with both a bad occurrence and an unusable
  // boundary hears about the occurrence first.
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  // Resolving the profile succeeds even when no region could be made of it; the status tells the
  // two apart, and region.region is read for the prism just past this test.
  if (region.status != sketch::kRegionMade) {
    return Outcome::failure(boundary_cannot_cut, {{"profile", profile}}, {profile, region.sketch_id});
  }

  const double thickness = rule.rule->thickness;
  // Turns the side word into two offsets from the sketch plane. As `side` is described, 2 mm stock
  // spans 2 mm along the normal for "front", 2 mm against it for "back", and 1 mm each way for
  // "middle".
  const SheetSpan span = sheet_side_span(fields.side.read(args), thickness);
  kernel::KernelError error;
  kernel::Solid wall = kernel::make_prism(region.region, span.from, span.to, error);
  // An empty solid is how a failed prism shows itself here, and `error` then holds the reason.
  if (wall.empty()) return refuse_kernel_error(error);
  // The rule is moved out here, so nothing may read rule.rule afterwards; the thickness was copied
  // earlier. Optional name and group are not read in this handler, which passes the whole context
  // along instead.
  return add_built_body(context, {.base_name = "base_flange",
                                  .built = std::move(wall),
                                  .segments = 64,
                                  .feature = doc::FeatureNumber{document.next_entity_number()},
                                  .placement = placement.handle,
                                  .rule = std::move(rule.rule)});
}

}  // namespace feature_base_flange_detail

// Registers the command as recorded and as needing a document, which the handler depends on: it
// dereferences the document slot straight away.
CommandDef feature_base_flange() {
  using namespace feature_base_flange_detail;
  const FeatureBaseFlangeArguments& fields = argument_fields<FeatureBaseFlangeArguments>();
  return {
      .name = "feature.base_flange",
      .summary =
          "Make the FIRST wall of a sheet-metal part: a closed sketch profile becomes a flat body as thick as the "
          "stock named, sheet metal from the moment it exists. Name the region with `profile` and the stock with "
          "`rule` - a query.sheet_metal_rules row works verbatim, and its thickness is the wall's thickness, which is "
          "why there is no thickness argument. `side` says which side of the sketch plane the metal lies on. It "
          "always makes a body of its own, because a body is folded by one rule: a base flange joined into an "
          "existing body would give that body a second thickness and no flat pattern. Later flanges bend the wall "
          "this one makes. The rule goes on the BODY, where query.tree reports it as sheetMetalRule and every later "
          "fold reads it; doc.set_sheet_metal_rule on this body re-folds the part at another stock by rewriting this "
          "feature's rule and rebuilding. A wall with no stock behind it is a plain extrude, feature.extrude.",
      .schema = object_schema({fields.profile, fields.rule, fields.side, fields.name, fields.occurrence, fields.group}),
      .handler = cut_base_flange,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
