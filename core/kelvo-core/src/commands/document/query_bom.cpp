// query.bom: the parts list, flattened or as the indented tree of placements.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/bill_of_materials.hpp"
#include "document/document.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_bom_detail {

// Serves both ways mode can be wrong: a value that is not a string and a string that names neither
// table.
constexpr Refusal not_a_mode{ErrorCode::invalid_argument, "metadata.mode_bom_mode", "`mode` is not a BOM mode.",
                             "Send \"partsOnly\" for the flattened rollup - the default - or \"structured\" for the "
                             "indented tree with quantities per level."};

struct QueryBomArguments {
  // The enum and default here describe the argument to callers, while list_parts applies both
  // again by hand. A new mode or another default has to be changed in both places, and in the
  // refusal's text.
  SchemaField mode{"mode",
                   {{"type", "string"},
                    {"enum", {"partsOnly", "structured"}},
                    {"default", "partsOnly"},
                    {"description",
                     "Which table to answer. partsOnly, the default, is the flattened rollup: every definition once, "
                     "with its total quantity however deep its placements sit. structured is the indented tree: rows "
                     "carry children, and a child row's quantity counts inside all instances of its parent row "
                     "together."}}};
};

Outcome list_parts(Context& context) {
  // Dereferenced without a test; needs_document in the definition is what the handler counts on.
  const doc::Document& document = *context.document_slot().document;
  // Stands when mode is not sent, and must match the default the schema announces.
  std::string mode = "partsOnly";
  if (const json* sent = argument_fields<QueryBomArguments>().mode.find(context.args)) {
    // The type is checked first because get<std::string>() throws on a JSON value that is not a
    // string, and the caller should get a refusal instead.
    if (!sent->is_string()) return Outcome::failure(not_a_mode);
    mode = sent->get<std::string>();
    // The comparison is exact, so "PartsOnly" or an empty string is refused and does not fall back
    // to the default.
    if (mode != "partsOnly" && mode != "structured") return Outcome::failure(not_a_mode);
  }
  // bom_rows and bom_rows_json must be given the same flag, since one builds the rows and the
  // other writes them for that mode. As the schema describes the structured table, a parent placed
  // 2 times with 3 of a child inside shows 6 on the child's row, not 3. The excluded list is taken
  // from the document without regard to mode, so both tables disclose the same omissions. The mode
  // is echoed, which tells a caller who sent none which table came back.
  return Outcome::success({{"mode", mode},
                           {"rows", doc::bom_rows_json(
                               doc::bom_rows(document, mode == "structured"), mode == "structured")},
                           {"excluded", doc::bom_excluded_json(doc::bom_excluded(document))}});
}

}  // namespace query_bom_detail

CommandDef query_bom() {
  using namespace query_bom_detail;
  // The schema is made from the same QueryBomArguments field the handler searches with, so the
  // argument's name cannot differ between them.
  return {
      .name = "query.bom",
      .summary =
          "The parts list - one row per component definition, with its item number, the quantity placed across the "
          "whole nested tree and the part-metadata record as the row's columns. item is the row's position in the "
          "partsOnly order - 1 for the first listed definition - and it is the number a drawing's balloon prints, so a "
          "balloon and the table can never disagree; a definition that appears at two levels of the structured tree "
          "carries one item at both, because an item names the part. partsOnly, the default, is the flattened rollup "
          "a person prints: every definition once, however deep its placements sit. structured is the indented tree: "
          "rows carry children, and a child row's quantity counts inside all instances of its parent row together - a "
          "sentence that stays true even when one instance has been edited apart from its siblings. A part is a "
          "definition: a mirrored component is its own row, and so is each member definition a nested placement "
          "materializes, because a placement's content is a self-contained replay. A definition whose record carries "
          "excludeFromBom loses its row in both modes and is disclosed in excluded - the omission is never silent, and "
          "the entry names the component so one query.metadata call shows the flag. Loose bodies are not rows: the "
          "BOM of a loose-body part file is empty, and empty is an answer - the document's own record is a title "
          "block's, not a row. Never journaled - asking for a parts list is not a modelling step.",
      .schema = object_schema({argument_fields<QueryBomArguments>().mode}),
      .readOnly = true,
      .handler = list_parts,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
