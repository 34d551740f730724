/*
 * Declares a dimension's members as fields that carry both schema and reading, together with the
 * steps on either side of the library call: arguments into a request, and the answer into a reply.
 * Two structs share the name DimensionFields: the one here describes the members, while the one in
 * the drawing namespace carries the values as sent. A member left out stays distinct from one
 * sent, which lets one set of fields serve both add and set.
 */
#pragma once
// The fields of a dimension that drawing.add_dimension and drawing.set_dimension both take, and
// the replay's unresolved ids both hand to the library.
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "drawing/dimension_edits.hpp"

namespace kelvo::bus {

// The `tolerance` property of drawing.add_dimension and drawing.set_dimension.
const json& tolerance_schema();

struct DimensionFields {
  // The order of the ids carries meaning. For ordinate_x, a first corner at 10 and a second at 35
  // along the paper axis state 25, and the reverse order states -25.
  SchemaField entities{
      "entities",
      {{"type", "array"},
       {"items", {{"type", "string"}}},
       {"description",
        "What to measure, by model id - never a point on the picture, so the dimension follows the part through "
        "every edit that keeps these corners and edges. aligned, horizontal, vertical: two corners [\"vx:1.0\", "
        "\"vx:1.4\"], or ONE straight edge alone [\"eg:1.3\"], which means its two ends. ordinate_x, ordinate_y: two "
        "corners, the origin first ([\"vx:1.0\", \"vx:1.0\"] is the origin's own 0). radial, diameter: one circular "
        "edge [\"eg:1.3\"] - a hole's rim, a cylinder's end, a fillet's arc. angular: three corners, the apex first "
        "[\"vx:1.0\", \"vx:1.1\", \"vx:1.4\"], or two straight edges that meet at one corner. query.view_geometry's "
        "vertices, edges and circles lists name what a view draws. Each must exist now; one removed LATER leaves "
        "the dimension in place, marked dangling."}}};
  // The aligned default is only told in this text; dimension_fields passes on what the field finds
  // and puts no kind in its place.
  ChoiceField<doc::DimensionKind> kind{
      "kind",
      "Which number is stated. aligned: the true distance between two corners as the view draws them; horizontal and "
      "vertical: its parts along the view's own paper axes; radial and diameter: a circular edge's radius or twice it "
      "(the model's, the same in every view); angular: the angle at the first corner between the rays to the other "
      "two, 0 to 180 degrees; ordinate_x and ordinate_y: the second corner's signed coordinate from the first along "
      "the view's paper axes. Left out on add: aligned.",
      {{"aligned", doc::DimensionKind::aligned},
       {"horizontal", doc::DimensionKind::horizontal},
       {"vertical", doc::DimensionKind::vertical},
       {"radial", doc::DimensionKind::radial},
       {"diameter", doc::DimensionKind::diameter},
       {"angular", doc::DimensionKind::angular},
       {"ordinate_x", doc::DimensionKind::ordinate_x},
       {"ordinate_y", doc::DimensionKind::ordinate_y}}};
  // x and y are read separately, so either can be sent without the other. The spacing told here
  // puts successive lines on one side at 10, 17 and 24 mm; the figures are prose, so a change to
  // the placement has to be repeated in this text.
  NumberField x{"x",
                "Where the text sits: millimetres from the view's own origin to the right - the same coordinates "
                "query.view_geometry answers, so a number read off the picture is the number to send. Left out on "
                "add, where the dimension reads: its line outside the picture on the side nearer what it measures, "
                "10 mm off and then 7 mm further for each line already there, a radius, diameter or angle out along "
                "its own line, its words and lines clear of every other word, line and picture and on the page; a "
                "sent y keeps, and only x is sought."};
  NumberField y{"y",
                "Where the text sits: millimetres from the view's own origin, upward. Left out on add, where the "
                "dimension reads, as for x; a sent x keeps, and only y is sought."};
  SchemaField tolerance{"tolerance", tolerance_schema()};
  // Null is an allowed type because it is a value of its own: it asks for the default rendering,
  // while leaving the member out reaches the library as not sent. The bound 6 is repeated in
  // precision_sent, which folds anything larger to 7, so raising the maximum here alone would turn
  // a sent 8 into 7.
  SchemaField precision{
      "precision",
      {{"type", {"integer", "null"}},
       {"minimum", 0},
       {"maximum", 6},
       {"description",
        "How many decimals the number prints to, 0 to 6: 2 prints 40.00, 0 prints 40. Null (or left out on add) is "
        "the default rendering: up to two decimals with trailing zeros dropped, so 12.345 prints 12.35. A "
        "tolerance's own numbers print to at least this many places."}}};
  // The example pair is one length in both systems, since 25.4 mm is 1 inch.
  SchemaField dualUnits{
      "dualUnits",
      {{"type", "boolean"},
       {"description",
        "Also print the other unit system's number in square brackets after each one: 25.4 [1] on a millimetre "
        "document, 1 [25.4] on an inch one. Not on an angular dimension, which states degrees. Left out on add: "
        "false."}}};
};

// The fields as sent.
drawing::DimensionFields dimension_fields(const DimensionFields& fields, const json& args);
// The dimension as query.drawings lists it, with the view, sheet and drawing that hold it and what
// it covers or leaves the page by; the refusal unchanged.
Outcome dimension_outcome(const doc::Document& document,
                          const drawing::Answer<drawing::Placed<doc::DimensionNumber>>& answer);

// The ids a replay of the running command could not find again; none for a live command.
inline const std::vector<std::string>& replay_unresolved_ids(const Context& context) {
  // The function returns a reference, so the empty list has to outlive the call; a local vector
  // would be gone by the time the caller read it.
  static const std::vector<std::string> none;
  // In a replay the reference points into context.replay itself, so it must not be kept longer
  // than that replay lives.
  return context.replay ? context.replay->unresolved : none;
}

}  // namespace kelvo::bus
