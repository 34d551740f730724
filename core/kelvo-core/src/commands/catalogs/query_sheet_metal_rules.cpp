// query.sheet_metal_rules: the sheet-metal rules catalog the session holds.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document/body.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_sheet_metal_rules_detail {

// The four bend numbers as a body would store them, with the row's words and where it came from.
json sheet_metal_rule_entry_to_json(const catalog::SheetMetalRuleEntry& entry) {
  // The numbers are copied into the document's own rule type and written by its converter, so
  // their keys and the shape of relief are decided in sheet_metal_rule_to_json and not repeated
  // here. The designated initializers must stay in the order the fields are declared, as C++20
  // requires.
  json row = doc::sheet_metal_rule_to_json(
      {.thickness = entry.thickness, .bendRadius = entry.bendRadius, .kFactor = entry.kFactor, .relief = entry.relief});
  // The descriptive keys can only follow the conversion, since its result is the object they are
  // added to. Assigning through [] replaces a value already under that name, so none of these five
  // keys may match one the converter writes.
  row["id"] = entry.id;
  row["label"] = entry.label;
  row["material"] = entry.material;
  row["ref"] = entry.ref;
  row["source"] = catalog::entry_source_label(entry.source);
  return row;
}

// Rules come out in catalog order and unfiltered, so picking one by thickness or material is left
// to the caller. An empty catalog succeeds with rules as [].
Outcome list_sheet_metal_rules(Context& context) {
  json rules = json::array();
  for (const catalog::SheetMetalRuleEntry& entry : context.session->settings().catalogs->sheet_metal_rules) {
    rules.push_back(sheet_metal_rule_entry_to_json(entry));
  }
  // The version names the shipped table's shape, not the user's file.
  return Outcome::success({{"version", 1}, {"rules", std::move(rules)}});
}

}  // namespace query_sheet_metal_rules_detail

// Declares no arguments, so there is nothing to narrow the list with. The summary describes the
// relief types and the range of kFactor in words only; this command does not check a row against
// them, it lists what the catalog holds.
CommandDef query_sheet_metal_rules() {
  using namespace query_sheet_metal_rules_detail;
  return {
      .name = "query.sheet_metal_rules",
      .summary =
          "Every sheet-metal rule this build knows - a thickness, the inside bend radius to fold it at, the K-factor "
          "that says where the neutral axis sits across that thickness, and the bend relief to cut where a bend meets "
          "an edge. Lengths are millimetres; kFactor is a fraction strictly between 0 and 1, where 0 is the inside "
          "face and 1 the outside. relief.type reads rectangular, round or tear, and a tear carries no width and no "
          "depth because it is a rip rather than a cut-out - absent there never means zero. material names the stuff "
          "the rule was written for, spelled as query.materials spells it, but it is a word on the row rather than a "
          "reference: nothing looks it up, and a rule carries every number a bend needs without one. The table is a "
          "vocabulary rather than a dependency: a feature stores the numbers, never a reference to a row here, so a "
          "saved model's flat pattern can never change because a machine's rule table did - and a thickness this "
          "table does not list is folded by sending the numbers yourself. ref names where each rule's numbers came "
          "from, and they are typical air-bend values rather than a published standard: confirm them against your "
          "own press brake. source on each row reads built-in, user, or built-in, overridden - saying whether that "
          "row is this build's own or came from your sheet-metal-rules.json, which adds rules and changes shipped "
          "ones by id. version names the shipped table's shape rather than your file's. It says nothing about the "
          "open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_sheet_metal_rules,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
