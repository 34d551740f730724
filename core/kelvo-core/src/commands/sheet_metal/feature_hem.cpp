// feature.hem: a rim edge folded right back onto its own wall, the gap between return and wall
// twice the inside bend radius.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_hem_detail {

// Folds chosen rim edges back onto their own wall through a half turn that the caller cannot
// change. The handler works in stages, and the first two can end the call with a refusal: the sent
// edges are resolved first, the remaining arguments are then read into one fold request, and the
// shared wall builder acts on both. The resolver and the builder are given the same hem_fold()
// kind, so both ends of the call treat it as a hem.
constexpr Refusal spanning_whole_edge{
    ErrorCode::invalid_argument, "sketch.hem_spanning_whole_edge",
    "A hem spanning the whole edge has no end to relieve, so `relief` has nothing to cut.",
    "Send `width` to hem part of the edge \u2014 a bend relief is the notch at each end of a bend that stops short of "
    "the sheet's own edge \u2014 or leave `relief` out."};
// The `other` branch prints the relief word as it was received, so a kind that has no branch of
// its own still gives a readable sentence.
constexpr Refusal relief_no_size{
    ErrorCode::invalid_argument, "sketch.hem_relief_no_size",
    "The {relief, select, rectangular {rectangular} round {round} tear {tear} other {{relief}}} bend relief this hem "
    "would cut has no width or no depth.",
    "A rectangular or round relief is cut to a size: set the body's rule with doc.set_sheet_metal_rule, or send "
    "`relief` on this call with a width and a depth in millimetres."};

// In radians. It stands in for an angle argument: every hem request gets this turn and no other.
constexpr double kHalfTurn = 3.141592653589793;

struct FeatureHemArguments {
  FoldEdgesField edges{
      "edges",
      fold_edges_schema("The edges to fold back on themselves, e.g. [\"eg:1.3\"], all of one body, none "
                        "twice. Each must be a straight edge where a flat wall meets the square-cut rim "
                        "of the body's own stock."),
      true};
  NumberField height{
      "height",
      positive_length_schema(
          "How far the return reaches back over the wall, measured from the sheet's own edge: the flat length of the "
          "folded-back material without the bend. There is no datum to choose, because at 180 degrees return and "
          "wall are parallel and the virtual sharp does not exist."),
      true};
  // Carries a default, so the handler can read() it even when the caller sent nothing. Width and
  // bend radius have none and go through find(), which keeps "not sent" apart from a number.
  ChoiceField<FoldDirection> direction{
      "direction",
      "Which face of the wall the return folds onto: \"up\" is toward the side the named edge is on, \"down\" the "
      "other.",
      fold_direction_words(),
      FoldDirection::up};
  // Leaving this out is a choice in itself: it means the whole edge, the case in which a sent
  // relief has no notch to cut.
  NumberField width{"width",
                    positive_length_schema("How much of each named edge the hem spans, centred on the edge. Omit for "
                                           "the whole edge."),
                    false};
  NumberField bend_radius{
      "bendRadius",
      positive_length_schema("Inside bend radius for these hems only; the gap between the return and the wall is "
                             "exactly twice it, so send half the gap you want. The body's rule gives it otherwise."),
      false};
  SchemaField relief{"relief", fold_relief_schema()};
  SchemaField group{"group", group_schema()};
};

Outcome fold_hem(Context& context) {
  const FeatureHemArguments& fields = argument_fields<FeatureHemArguments>();
  const json& args = context.args;
  // Dereferenced without a test, relying on needs_document in the command definition below.
  doc::Document& document = *context.document_slot().document;

  FoldEdges edges;
  // Has to run first: the request reader and the wall builder both take the edges filled in here.
  if (auto refusal = resolve_fold_edges(document, fields.edges, args, hem_fold(), edges)) {
    return std::move(*refusal);
  }
  FoldRequest request;
  request.angle = kHalfTurn;
  request.flat_length = fields.height.read(args);
  // The two refusals declared above go in as arguments, so this shared reader can answer in the
  // hem's own words.
  if (auto refusal =
          read_fold_request(fields.relief.find(args), edges, fields.bend_radius.find(args), fields.direction.read(args),
                            fields.width.find(args), spanning_whole_edge, relief_no_size, request)) {
    return std::move(*refusal);
  }
  return build_fold_walls(context, document, edges, request, hem_fold());
}

}  // namespace feature_hem_detail

CommandDef feature_hem() {
  using namespace feature_hem_detail;
  // The schema is built from the same field declarations the handler reads, so a renamed or
  // tightened field changes both together.
  const FeatureHemArguments& fields = argument_fields<FeatureHemArguments>();
  return {
      .name = "feature.hem",
      .summary =
          "Fold straight rim edges of a sheet-metal body right back onto their own wall, a fold of exactly 180 "
          "degrees: the safe edge on a panel, the stiffened lip on a tray, the return that hides a raw cut. The gap "
          "between the return and the wall is exactly twice the inside bend radius, so a 0.5 mm radius gives a 1 mm "
          "gap; a fully closed hem is not offered, and a double hem is a second feature.hem on the free edge of the "
          "first return. The stock, radius and relief are the body's rule, `bendRadius` and `relief` overriding them "
          "for this call only. A hem spans the whole edge unless `width` gives a span centred on it, notched at each "
          "end with the bend relief. Joins the body as one undo step.",
      .schema = object_schema({fields.edges, fields.height, fields.direction, fields.width, fields.bend_radius,
                               fields.relief, fields.group}),
      .handler = fold_hem,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
