// feature.edge_flange: a wall folded up off straight rim edges of a sheet-metal body, at the body's
// stock and, unless the call says otherwise, its bend radius and relief.
#include <cmath>
#include <numbers>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_edge_flange_detail {

constexpr Refusal turns_nothing{
    ErrorCode::invalid_argument, "sketch.flange_turns_nothing",
    "A flange that turns {backwards, select, yes {backwards} other {0}} degrees does not fold anything.",
    "Send an angle greater than 0 and less than 180 \u2014 90 is a right-angle flange. To make a flat plate rather "
    "than a fold, extrude a profile with feature.extrude."};
// The upper limit is also a limit of the arithmetic: the inside and outside setbacks use the
// tangent of half the angle, which grows without bound as the turn nears 180 degrees.
constexpr Refusal turns_degrees_more{
    ErrorCode::invalid_argument, "sketch.flange_turns_degrees_more",
    "A flange that turns 180 degrees or more lands back on the wall it folds from.",
    "Send an angle less than 180, or fold the edge right back with feature.hem \u2014 a fold that closes onto the "
    "wall is a hem, which is its own feature because its gap is twice the bend radius and no overall height datum "
    "exists at 180 degrees."};
// Not returned by the handler itself; it is passed to read_fold_request, as is the refusal after
// it, so that the shared reading of a fold can answer in a flange's own words.
constexpr Refusal spanning_whole_edge{
    ErrorCode::invalid_argument, "sketch.flange_spanning_whole_edge",
    "A flange spanning the whole edge has no end to relieve, so `relief` has nothing to cut.",
    "Send `width` to fold part of the edge \u2014 a bend relief is the notch at each end of a bend that stops short "
    "of the sheet's own edge \u2014 or leave `relief` out."};
constexpr Refusal relief_no_size{
    ErrorCode::invalid_argument, "sketch.flange_relief_no_size",
    "The {relief, select, rectangular {rectangular} round {round} tear {tear} other {{relief}}} bend relief this "
    "flange would cut has no width or no depth.",
    "A rectangular or round relief is cut to a size: set the body's rule with doc.set_sheet_metal_rule, or send "
    "`relief` on this call with a width and a depth in millimetres."};
// The setback shown is the one worked out for this call, so {setback} doubles as the lower bound
// for a height that would be accepted with the same radius, angle and datum.
constexpr Refusal height_swallowed{
    ErrorCode::invalid_argument, "sketch.flange_height_swallowed",
    "{datum, select, inside {An inside} outside {An outside} other {A {datum}}} height of {height} mm is swallowed by "
    "the bend: at a {radius} mm radius and {degrees} degrees the {datum, select, inside {inside} outside {outside} "
    "other {{datum}}} datum sits {setback} mm back from where the bend ends, so there is no flat flange left.",
    "Send a height greater than {setback} mm, or a smaller bendRadius, or measure from \"tangent\" instead \u2014 "
    "that datum is the FLAT length and costs no setback at all."};

constexpr double kPi = 3.141592653589793;
// In millimetres, the least flat length that still counts as a flange. Comparing with exactly zero
// would let rounding noise pass as a wall.
constexpr double kShortestFlat = 0.000001;

// A new datum needs a word in the heightFrom table, a case in setback_of and wording in the
// swallowed-height refusal.
enum class Datum : std::uint8_t { tangent, inside, outside };

struct FeatureEdgeFlangeArguments {
  FoldEdgesField edges{
      "edges",
      fold_edges_schema("The edges to fold a wall off, e.g. [\"eg:1.3\"], all of one body, none twice. "
                        "Each must be a straight edge where a flat wall meets the square-cut rim of "
                        "the body's own stock."),
      true};
  NumberField height{
      "height",
      positive_length_schema(
          "How far the flange stands, measured from the datum that `heightFrom` names. With the default datum it is "
          "the flat length from where the bend ends to the free edge, bend not included: a 20 mm flange with a 1.5 mm "
          "bend radius reaches a little over 21 mm from the wall."),
      true};
  // The schema's range includes 0 and 180, but the handler refuses both ends with messages of
  // their own. An omitted angle is read as 90.
  NumberField angle{"angle",
                    "How far the flange turns, in degrees: the turn, not the angle between wall and flange, so a "
                    "bigger number is always a tighter fold; 90 is a right-angle flange, 45 a shallower one. 0 and 180 "
                    "fold nothing or land on the wall, and are refused.",
                    {.minimum = 0, .maximum = 180, .fallback = 90}};
  ChoiceField<FoldDirection> direction{
      "direction",
      "The side of the wall the flange rises on: \"up\" is toward the side the named edge is on (an edge of the top "
      "face folds up, an edge of the bottom face folds down), so which of a rim's two long edges is named is itself "
      "an answer; \"down\" folds the other way from the same edge.",
      fold_direction_words(),
      FoldDirection::up};
  ChoiceField<Datum> height_from{
      "heightFrom",
      "The datum of `height`: \"tangent\" measures the flat length from where the bend ends (what the press brake "
      "consumes); \"inside\" and \"outside\" are overall heights measured from the virtual sharp where the flange's "
      "inside or outside face, extended, meets the wall's matching face (what a drawing dimensions).",
      {{"tangent", Datum::tangent}, {"inside", Datum::inside}, {"outside", Datum::outside}},
      Datum::tangent};
  // Optional, and looked up with find instead of read, so that leaving it out stays distinct from
  // any number and can mean the whole edge.
  NumberField width{"width",
                    positive_length_schema("How much of each named edge the flange spans, centred on the edge. Omit "
                                           "for the whole edge."),
                    false};
  // When sent, it replaces the rule's radius in the bend and in the setback as well, so it affects
  // how much flat length an inside or outside height leaves.
  NumberField bend_radius{"bendRadius",
                          positive_length_schema("Inside bend radius for these bends only; the body's rule gives it "
                                                 "otherwise, and a later rule change re-folds at the new one."),
                          false};
  SchemaField relief{"relief", fold_relief_schema()};
  SchemaField group{"group", group_schema()};
  FlagField preview = preview_field();
};

// How far the datum sits back from where the bend ends.
double setback_of(Datum datum, double radius, double thickness, double angle) {
  // Takes the angle in radians. A bend of radius r that turns by angle a ends r * tan(a / 2) away
  // from the sharp corner its two tangent lines would make, so the two overall datums differ only
  // in which face's radius they use.
  switch (datum) {
    case Datum::inside:
      // For a 1.5 mm radius this is 1.5 mm at 90 degrees, where the tangent of the half angle is
      // 1, and about 0.621 mm at 45 degrees.
      return radius * std::tan(angle / 2);
    case Datum::outside:
      // The outside face bends at the inside radius plus the stock: with 1.5 mm and 2 mm stock,
      // the setback at 90 degrees is 3.5 mm.
      return (radius + thickness) * std::tan(angle / 2);
    // The flat length is measured from the end of the bend itself, so there is nothing to take
    // off. Listing the case without a default lets a compiler's switch warning point out a datum
    // that was not handled.
    case Datum::tangent:
      break;
  }
  return 0.0;
}

// Checks the angle, resolves the edges to one body, gathers the fold's settings in a request, then
// converts the height into the flat length the builder works with. The order matters: the setback
// needs the body's thickness and the radius that the request settled on, and the walls are built
// only once the flat length is known to be usable.
Outcome fold_edge_flange(Context& context) {
  const FeatureEdgeFlangeArguments& fields = argument_fields<FeatureEdgeFlangeArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  const double degrees = fields.angle.read(args);
  // The angle needs no model to judge, so both limits are tested before the edges are looked up,
  // and before any tangent is taken.
  if (degrees <= 0) return Outcome::failure(turns_nothing, {{"backwards", degrees < 0 ? "yes" : "no"}});
  if (degrees >= 180) return Outcome::failure(turns_degrees_more);

  FoldEdges edges;
  // Fills `edges` with the body and its edges. The rule is dereferenced straight afterwards, so
  // this step has to have refused a body that carries none.
  if (auto refusal = resolve_fold_edges(document, fields.edges, args, flange_fold(), edges)) {
    return std::move(*refusal);
  }
  const doc::SheetMetalRule& rule = *edges.body->sheet_metal_rule;
  FoldRequest request;
  // The request and setback_of work in radians, so 90 becomes about 1.5708. `degrees` is kept for
  // the refusal text.
  request.angle = degrees * kPi / 180;
  // The optional arguments go in as pointers from find, null when omitted, so that this step can
  // tell an override from a fallback to the rule. It has to run before the setback is worked out,
  // because it settles request.bend_radius.
  if (auto refusal =
          read_fold_request(fields.relief.find(args), edges, fields.bend_radius.find(args), fields.direction.read(args),
                            fields.width.find(args), spanning_whole_edge, relief_no_size, request)) {
    return std::move(*refusal);
  }

  const Datum datum = fields.height_from.read(args);
  const double height = fields.height.read(args);
  // Uses the request's radius and not the rule's, so an override counts. The thickness always
  // comes from the rule, as a call has no field to change it.
  const double setback = setback_of(datum, request.bend_radius, rule.thickness, request.angle);
  // With an outside height of 3 mm, a 1.5 mm radius, 2 mm stock and 90 degrees, the setback of 3.5
  // mm leaves -0.5 mm and the call is refused. A height of 20 mm leaves 16.5 mm and passes.
  if (height - setback < kShortestFlat) {
    // The setback is rounded up to six decimals, never down, so the figure printed is not below
    // the true one: 0.62132034 is shown as 0.621321. Rounding down would quote a bound slightly
    // too low for the advice to hold.
    return Outcome::failure(height_swallowed,
                            {{"datum", fields.height_from.word(datum)},
                             {"height", format_number(height)},
                             {"radius", format_number(request.bend_radius)},
                             {"degrees", format_number(degrees)},
                             {"setback", format_number(std::ceil(setback * 1000000) / 1000000)}},
                            {edges.body_id});
  }
  // The builder is given the flat part only, whichever datum the caller used. For the tangent
  // datum the setback is 0 and the height passes through unchanged.
  request.flat_length = height - setback;
  // Takes the same flange_fold() description that the edges were resolved with, so both steps
  // treat the call as the same kind of fold.
  return build_fold_walls(context, document, edges, request, flange_fold());
}

}  // namespace feature_edge_flange_detail

CommandDef feature_edge_flange() {
  using namespace feature_edge_flange_detail;
  const FeatureEdgeFlangeArguments& fields = argument_fields<FeatureEdgeFlangeArguments>();
  // The schema lists the field objects that the handler reads, including `preview`, which the
  // handler does not look at itself; it passes the whole context on to the builder. The handler
  // depends on needs_document, since it uses the document without a null test.
  return {
      .name = "feature.edge_flange",
      .summary =
          "Fold a wall up off one or more straight rim edges of a sheet-metal body: the sides of a box, the lip on a "
          "bracket. The bend is added beyond the wall's edge, so the wall itself is not shortened. The stock "
          "thickness, the inside bend radius and the bend relief are the body's rule (doc.set_sheet_metal_rule, or "
          "the base flange that made it); `bendRadius` and `relief` override them for this call only, and the "
          "thickness never, because one part is cut from one sheet. A flange spans the whole edge unless `width` "
          "gives a span, always centred on the edge; a partial flange is notched at each end with the bend relief. "
          "Every edge must be on one body, named once, and be a straight edge where a flat wall meets a square-cut "
          "rim of the stock. Two edges that meet at a corner fold into an open corner. Joins the body as one undo "
          "step; a later rule change re-folds the part, and a flange sent without `bendRadius` or `relief` then "
          "takes the new rule's.",
      .schema = object_schema({fields.edges, fields.height, fields.angle, fields.direction, fields.height_from,
                               fields.width, fields.bend_radius, fields.relief, fields.group, fields.preview}),
      .handler = fold_edge_flange,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
