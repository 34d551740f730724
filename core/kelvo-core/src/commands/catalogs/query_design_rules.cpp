// query.design_rules: the design-rule catalog the session holds.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"

namespace kelvo::bus {
namespace query_design_rules_detail {

// A threshold the rule does not carry is left out, never written as zero: 0 is a real threshold.
json design_rule_to_json(const catalog::DesignRuleEntry& rule) {
  // The seven keys here go on every row, whichever thresholds the rule has. The braced list
  // becomes a json object only because each element is a pair that starts with a string; one
  // element of another form would turn the whole row into an array.
  json row = {{"id", rule.id},
              {"label", rule.label},
              {"profile", rule.profile},
              {"category", rule.category},
              {"severity", rule.severity},
              {"ref", rule.ref},
              {"source", catalog::entry_source_label(rule.source)}};
  // These four tests ask whether a value is present, not whether it is nonzero: a rule whose
  // maxDof holds 0 still gets "maxDof": 0, while its unset thresholds add no key. The tests are
  // independent, so a rule holding two thresholds would show both.
  if (rule.minThickness) row["minThickness"] = *rule.minThickness;
  if (rule.maxOverhang) row["maxOverhang"] = *rule.maxOverhang;
  if (rule.maxDof) row["maxDof"] = *rule.maxDof;
  if (rule.maxFitError) row["maxFitError"] = *rule.maxFitError;
  return row;
}

// Takes no arguments and has no failure path. It reads the catalog through the session's settings
// and does not touch the document slot, so the reply is the same whatever document is open.
Outcome list_design_rules(Context& context) {
  // Made an array explicitly because a default json is null: with no rules in the catalog the
  // reply still carries an empty list.
  json rules = json::array();
  // Rows keep the catalog's own order, with no filtering or sorting by severity or profile.
  for (const catalog::DesignRuleEntry& rule : context.session->settings().catalogs->design_rules) {
    rules.push_back(design_rule_to_json(rule));
  }
  // The version is a literal, not derived from the rows, so a change to the row's shape has to be
  // matched here by hand.
  return Outcome::success({{"version", 1}, {"rules", std::move(rules)}});
}

}  // namespace query_design_rules_detail

CommandDef query_design_rules() {
  using namespace query_design_rules_detail;
  // Designated initializers must follow the order in which CommandDef declares its members, so a
  // new one cannot go just anywhere. The summary spells out the threshold keys design_rule_to_json
  // writes, so renaming a key there means changing the text here too.
  return {
      .name = "query.design_rules",
      .summary =
          "Every design rule this build knows - the thresholds a part is reviewed against for manufacturability, and "
          "the table you edit to make that review yours. Each rule names a category and carries exactly one "
          "threshold, which is the one its category needs: a thickness rule carries minThickness in millimetres, an "
          "overhang rule carries maxOverhang in degrees, a sketch rule carries maxDof, a count, and a fit rule "
          "carries maxFitError, millimetres of diameter. The other three are absent rather than zero, because absent "
          "means this rule is not about that and 0 is a real threshold - a fully constrained sketch. severity reads "
          "info, warning or critical, and it orders findings and nothing else: no command in Kelvo ever refuses "
          "because a design rule fired, since a part that is unprintable today is the ordinary condition of a part "
          "that is not finished. profile is the process profile a rule belongs to, and it is a row-set id rather "
          "than a record - an FDM printer with a 0.4 mm nozzle IS the rows whose profile reads fdm-0.4mm, so nothing "
          "looks it up and there is no profile file; general means a rule that is not about a process at all. This "
          "table measures nothing: the reads it is written for already exist, and are query.wall_thickness, "
          "query.draft (a printing overhang is a lean taken against the build direction, in that command's own "
          "sign), dof on query.sketch, and for fit the round holes and pins query.design_check finds, compared with "
          "the diameter a fit calibration from query.fit_calibrations predicts each one prints at. maxOverhang is "
          "read against that same sign, where 0 is a wall along the build direction and 90 a face square to it. ref "
          "names where each threshold came from, and they are rules of thumb rather than published standards: "
          "confirm them against your own machine and material. source on each row reads built-in, user, or "
          "built-in, overridden - saying whether that row is this build's own or came from your design-rules.json, "
          "which adds rules and replaces shipped ones by id, a rule at a time and whole. version names the shipped "
          "table's shape rather than your file's. It says nothing about the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_design_rules,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
