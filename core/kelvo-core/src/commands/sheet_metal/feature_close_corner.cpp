// feature.close_corner: each of two flanges meeting at an open corner carried on along its own
// fold line until it reaches the other, the two ends cut against each other with a little air
// between them. Only the flats are carried on: two bends that met would run into each other.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "corner_faces.hpp"
#include "corner_gap_room.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace feature_close_corner_detail {

// The text in braces is filled in by name: the handler passes a value under the key "gap", so
// renaming a placeholder here means renaming the key there too. The same holds for {type} and
// {body} in the refusals below.
constexpr Refusal gap_below_none{ErrorCode::invalid_argument, "sketch.gap_mm_less_gap",
                                 "A gap of {gap} mm is less than no gap at all.",
                                 "Send a gap of 0 or more - 0.1 is the usual clearance, and 0 lets the two ends touch."};
constexpr Refusal not_a_way{ErrorCode::invalid_argument, "sketch.way_closing_corner",
                            "\"{type}\" is not a way of closing a corner.",
                            "Send type \"overlap\", \"underlap\" or \"butt\"."};
constexpr Refusal not_sheet_metal{
    ErrorCode::invalid_argument, "sketch.body_sheet_metal_flanges",
    "Body {body} is not sheet metal, so it has no flanges whose corner could be closed.",
    "Say what it is folded from first \u2014 doc.set_sheet_metal_rule takes a query.sheet_metal_rules row verbatim "
    "\u2014 or cut the part from a profile with feature.base_flange and fold its sides with feature.edge_flange."};
// Kept for a fuse that fails without the kernel reporting an error of its own; when it does report
// one, the handler passes that on instead.
constexpr Refusal extensions_not_combined{
    ErrorCode::result_invalid, "sketch.two_extensions_combined_into",
    "The two extensions could not be combined into one tool solid.",
    "Send a larger gap - extensions that touch along a sliver can defeat the kernel's tolerances."};
// Both hints are handed to apply_sheet_tool with the finished tool, because what it has to explain
// here is a matter of corner geometry and gap, not of a tool the caller drew.
constexpr MessageTemplate meets_nothing_hint{
    "sweep_operation.corner_meets_nothing.hint",
    "A closed corner stands on the flanges it carries on, so this is a fact about the geometry rather than about "
    "`targets`: check that the two ends named are still the ends of flanges on that body."};
constexpr MessageTemplate leaves_nothing_hint{
    "sweep_operation.corner_leaves_nothing.hint",
    "Send a larger gap. A corner whose extensions consume the flanges they carry on is refused rather than built into "
    "a solid that is not one."};

using Closing = feature::CornerClosing;

// The way of closing, and the word as sent: a caller that gets past the schema is refused in the
// corner's own words rather than given the default.
class ClosingField : public ChoiceField<Closing> {
public:
  using ChoiceField<Closing>::ChoiceField;

  // An absent type gives nothing, so the handler skips its word check and the field's default
  // applies. A value that is not a string comes back as its JSON text: a type of 5 becomes "5",
  // matches none of the three words and is quoted back in the refusal.
  std::optional<std::string> sent(const json& args) const {
    const json* value = given(args);
    if (!value) return std::nullopt;
    return value->is_string() ? value->get<std::string>() : value->dump();
  }
};

// One set of field objects serves both sides: the command definition builds its schema from them
// and the handler reads the arguments through them, so names, limits and defaults are written
// once.
struct FeatureCloseCornerArguments {
  SchemaField faces{"faces", corner_faces_schema(
                                 "The two flange ends to close between, e.g. [\"fc:1.9\", \"fc:1.12\"]: on one body, "
                                 "facing each other across an open corner, each flange's fold line square to the "
                                 "other's. The first names the flange that an \"overlap\" carries over the second."),
                    true};
  ClosingField type{
      "type",
      "How the two ends meet: \"overlap\" carries the first flange on over the second's outside face and stops the "
      "second `gap` short of the first's inside face, so the corner reads as one continuous side; \"underlap\" is the "
      "same with the roles swapped; \"butt\" mitres both at 45 degrees to meet along the corner's diagonal with `gap` "
      "between them.",
      {{"overlap", Closing::overlap}, {"underlap", Closing::underlap}, {"butt", Closing::butt}},
      Closing::overlap};
  // The fallback of 0.1 applies when no gap is sent. The maximum stands only in this field, while
  // the lower bound is tested again in the handler.
  NumberField gap{"gap",
                  "The air left between the two ends where they meet, in mm: 0.1 is what a press brake can hold; 0 "
                  "lets the ends touch, which makes the corner one continuous solid. A gap that swallows a whole "
                  "extension is refused, naming the room the corner has.",
                  {.minimum = 0, .maximum = 100, .fallback = 0.1}};
  SchemaField group{"group", group_schema()};
};

// The work runs from checks to geometry to one join: arguments are read, the two faces looked up,
// the corner analysed and the room for the gap tested, and only then are two solids extruded and
// fused. The body is handed over for changing in the last call, so a refusal on the way returns
// before any join is attempted.
Outcome close_corner(Context& context) {
  const FeatureCloseCornerArguments& fields = argument_fields<FeatureCloseCornerArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  const double g = fields.gap.read(args);
  // Zero passes, as touching ends are allowed; -0.5 is refused here.
  if (g < 0) return Outcome::failure(gap_below_none, {{"gap", format_number(g)}});
  // The word is tested before the field is read as a choice, so an unknown word is named in the
  // refusal. A new way of closing has to be added both here and in the field's table.
  if (const std::optional<std::string> word = fields.type.sent(args)) {
    if (*word != "overlap" && *word != "underlap" && *word != "butt") {
      return Outcome::failure(not_a_way, {{"type", *word}});
    }
  }
  const Closing type = fields.type.read(args);

  CornerFaces faces;
  if (auto refusal = corner_faces_lookup(document, *fields.faces.find(args), faces)) return std::move(*refusal);
  // This has to come before the next line, which dereferences the rule to get the thickness the
  // corner is analysed with.
  if (!faces.body->sheet_metal_rule) return Outcome::failure(not_sheet_metal, {{"body", faces.body_id}}, {faces.body_id});
  const double thickness = faces.body->sheet_metal_rule->thickness;
  // One error object is shared by the analysis, both extrusions and the fuse; each step returns on
  // failure, so what it holds belongs to the step that has just failed.
  kernel::KernelError error;
  feature::CornerAnalysis corner;
  if (auto refusal = analyse_corner(faces, thickness, close_corner_refusals, error, corner)) return std::move(*refusal);

  const feature::CornerExtensions extensions = feature::corner_extensions(corner, type, g);
  const CornerGapContext gap_context{g, faces.first, faces.second, faces.body_id};
  // Each extension is tested on its own, since the way of closing can leave them different room.
  // If both fall short, the caller hears about the first.
  if (auto refusal = check_corner_gap_room(gap_context, extensions.first_room, extensions.first_left)) {
    return std::move(*refusal);
  }
  if (auto refusal = check_corner_gap_room(gap_context, extensions.second_room, extensions.second_left)) {
    return std::move(*refusal);
  }

  std::optional<NamedSolid> tool =
      named_extrusion(corner.frame, feature::quad_section(extensions.first),
                      {"corner:inside", "corner:end", "corner:outside", "corner:root"}, extensions.first_span.first,
                      extensions.first_span.second, {faces.first}, error);
  if (!tool) return refuse_kernel_error(error);
  // "corner:root" and "corner:end" trade places compared with the first solid: the end is the
  // second name there and the fourth here. The names go with the order of the quad's sides, so a
  // change to that order must be matched in these lists.
  std::optional<NamedSolid> other =
      named_extrusion(corner.frame, feature::quad_section(extensions.second),
                      {"corner:inside", "corner:root", "corner:outside", "corner:end"}, extensions.second_span.first,
                      extensions.second_span.second, {faces.second}, error);
  if (!other) return refuse_kernel_error(error);
  // The second solid is merged into the first, leaving a single tool, so the body is joined once
  // and the command remains one undo step.
  if (!fuse_into(*tool, std::move(*other), error)) {
    if (error.reports_failure()) return refuse_kernel_error(error);
    return Outcome::failure(extensions_not_combined, json::object(), {faces.first, faces.second});
  }

  return apply_sheet_tool(context, document, *faces.body, BodyOperation::join, std::move(*tool), "corner",
                          meets_nothing_hint, leaves_nothing_hint);
}

}  // namespace feature_close_corner_detail

CommandDef feature_close_corner() {
  using namespace feature_close_corner_detail;
  // These are the same fields the handler reads, so a new argument must be added to the struct and
  // also listed in the schema below.
  const FeatureCloseCornerArguments& fields = argument_fields<FeatureCloseCornerArguments>();
  return {
      .name = "feature.close_corner",
      .summary =
          "Close the open corner between two flanges folded off two edges of a sheet-metal body that meet at a "
          "corner (the corner of a box whose sides were folded up with feature.edge_flange). The corner is named by "
          "the two flange ENDS that face each other across it. Each flange's flat is carried on along its own fold "
          "line until it reaches the other, and the two ends are cut against each other by `type` with `gap` of air "
          "between them; the bends are not carried on, so the bend region stays open under the closed corner. Only "
          "square corners: both flanges folded at 90 degrees to the same side, of the body's stock. Joins the body as "
          "one undo step.",
      .schema = object_schema({fields.faces, fields.type, fields.gap, fields.group}),
      .handler = close_corner,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
