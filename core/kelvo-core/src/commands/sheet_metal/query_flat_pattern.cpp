// query.flat_pattern: a sheet-metal part laid out flat, developed from the part on every call, and
// priced when rates are sent.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "modelling/flat_pattern_read.hpp"
#include "sheet_metal_commands.hpp"

namespace kelvo::bus {
namespace query_flat_pattern_detail {

// Holds just the body. The rates are a separate argument set, FlatPatternRates, and the two are
// joined only in the command's schema.
struct QueryFlatPatternArguments {
  TextField body{"bodyId", "Body entity ID, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
};

// A thin handler: it reads the body id, lets read_priced_flat_pattern do the lookup, layout and
// pricing, and turns the outcome into a reply. It shares its name with the function below that
// defines the command; the nested namespace keeps the two apart.
Outcome query_flat_pattern(Context& context) {
  const std::string body_id = argument_fields<QueryFlatPatternArguments>().body.read(context.args);
  // The arguments are passed on whole beside the id, because the optional rates travel in the same
  // object and are not read in this function.
  const FlatPatternRead read = read_priced_flat_pattern(*context.document_slot().document, body_id, context.args);
  // A refusal ends the call with the reader's own outcome, unchanged. The JSON is built only from
  // a read that carries none.
  if (read.refusal) return *read.refusal;
  return Outcome::success(flat_pattern_json(read));
}

}  // namespace query_flat_pattern_detail

// Builds the definition from two argument sets, so the schema lists the body and the four rate
// members side by side at one level. needs_document must stay true, since the handler dereferences
// the slot's document untested.
CommandDef query_flat_pattern() {
  using namespace query_flat_pattern_detail;
  // The same field object the handler reads `bodyId` through, so the published name and the name
  // looked up are one.
  const QueryFlatPatternArguments& fields = argument_fields<QueryFlatPatternArguments>();
  // The rate fields come from a type of their own rather than being repeated here; a change to
  // their names or descriptions shows up in this schema without an edit.
  const FlatPatternRates& rates = argument_fields<FlatPatternRates>();
  // The handler below is written with its namespace because the plain name also means this very
  // function.
  return {
      .name = "query.flat_pattern",
      .summary =
          "One sheet-metal part laid out flat: the blank it is cut from and where the brake goes. Nothing is unfolded "
          "and nothing is stored - the layout is developed from the part on every call, so the two never disagree. "
          "The part must carry a sheet-metal rule, because how much flat a bend eats depends on where the neutral "
          "axis sits inside the metal, which cannot be measured off the finished shape (query.bends measures without "
          "one; this develops). A part with no bends is already flat and lays out as itself. outline holds the "
          "boundary and every hole as exact curves in flat millimetres, the layout's minimum corner at (0, 0); width "
          "and height are the stock it needs. bendLines holds one line per bend running down the MIDDLE of the band "
          "of flat the bend eats; allowance is that band's width, so the two tangent lines a shop marks lie half of "
          "it either side. direction is up when the metal folds towards the side the flat is seen from, down when it "
          "folds away; viewingFace names that side. unreachedWalls, unplacedBends and pieces are normally 0, 0 and "
          "1; anything else means the part does not all hang together - every piece of metal two faces the stock "
          "apart is a wall, so a tray with sharp corners and no bends counts its sides as unreached. joinedEdges is "
          "normally empty: it names edges where two walls meet with no bend between, which cannot unfold; "
          "feature.rip on exactly those edges is the remedy. cutLength is how far a cutter travels, in millimetres: "
          "the boundary and every hole. Rates sent with the query price the flat in cost: each bend at perBend, "
          "cutLength at perCutMetre, setupPerPart once, and their total; no material, margin or tax is counted.",
      .schema = object_schema({fields.body, rates.per_bend, rates.per_cut_metre, rates.setup_per_part,
                               rates.currency}),
      .readOnly = true,
      .handler = query_flat_pattern_detail::query_flat_pattern,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = flat_pattern_representations,
  };
}

}  // namespace kelvo::bus
