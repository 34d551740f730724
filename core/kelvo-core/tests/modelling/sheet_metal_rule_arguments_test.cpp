// The sheet-metal rule and bend-relief readers, each fault refused by the first rule it breaks; the
// refusal that names entities; and the message arguments of a failed rebuild.
#include <gtest/gtest.h>

#include "modelling/sheet_metal_rule_arguments.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace {

// A complete, acceptable row. Its id, label, material, ref and source are not part of the
// resulting rule, yet they must pass the unknown-key check. Most cases below change one thing in
// it, so the refusal can be traced to that change.
json row() {
  return json::parse(R"({"id":"steel-1.5","label":"Mild steel 1.5 mm","material":"Steel","ref":"catalog",
                         "source":"built-in","thickness":1.5,"bendRadius":1.5,"kFactor":0.42,
                         "relief":{"type":"rectangular","width":2,"depth":3}})");
}

// Works on its own copy, so cases cannot affect each other. The pointer replaces a member or adds
// one that is not there: "/kFactor" overwrites, while "/note" creates the unknown key one case
// needs.
json with(json value, const std::string& pointer, json member) {
  value[json::json_pointer(pointer)] = std::move(member);
  return value;
}

// Takes a plain top-level key, not a pointer like the helper above, so it cannot reach inside the
// relief.
json without(json value, const std::string& key) {
  value.erase(key);
  return value;
}

TEST(SheetMetalRuleArguments, ACatalogRowIsReadAsARuleAndNullAsNone) {
  const SheetMetalRuleArgument read = parse_sheet_metal_rule_argument(row());
  ASSERT_TRUE(read.rule);
  EXPECT_FALSE(read.refusal);
  // Only thickness, bend radius, K-factor and relief survive the reading.
  EXPECT_EQ(*read.rule, (doc::SheetMetalRule{1.5, 1.5, 0.42, doc::BendRelief{"rectangular", 2.0, 3.0}}));

  // The relief is replaced whole, so the row's width and depth do not linger. A tear has no size,
  // and both come back as nullopt, not as zero.
  const SheetMetalRuleArgument tear =
      parse_sheet_metal_rule_argument(with(row(), "/relief", {{"type", "tear"}}));
  ASSERT_TRUE(tear.rule);
  EXPECT_EQ(tear.rule->relief, (doc::BendRelief{"tear", std::nullopt, std::nullopt}));

  // Null is a valid way to say there is no rule. An empty rule therefore does not mean a fault,
  // and a caller has to look at refusal to tell the two apart.
  const SheetMetalRuleArgument none = parse_sheet_metal_rule_argument(nullptr);
  EXPECT_FALSE(none.rule);
  EXPECT_FALSE(none.refusal);
}

TEST(SheetMetalRuleArguments, EachFaultIsRefusedByTheFirstRuleItBreaks) {
  // hint_start holds only the opening of the hint, so the rest of its wording can change without
  // touching the table.
  struct Case {
    json value;
    std::string id;
    json args;
    std::string message;
    std::string hint_start;
  };
  // The K-factor's bounds are exclusive, so 0 and 1 are refused just like 1.2. For a tear the
  // presence of a size key counts, so even a null width is refused. A relief that is absent and
  // one that is null get the same refusal. Type names are case-sensitive: "Round" is unknown
  // although "round" is accepted.
  const std::vector<Case> cases = {
      {json::array(), "sheet_metal_rules.rule_not_object", json::object(), "`rule` is not an object.",
       "Send {\"thickness\": 1.5, \"bendRadius\": 1.5, \"kFactor\": 0.42, \"relief\": {\"type\": \"tear\"}} - a row"},
      {with(row(), "/note", "x"), "sheet_metal_rules.rule_field_unknown", {{"key", "note"}},
       "`rule` names `note`, which is not a field of a sheet-metal rule.", "A rule is"},
      {with(row(), "/thickness", 0), "sheet_metal_rules.length_not_positive", {{"key", "thickness"}},
       "`rule.thickness` is not greater than zero.", "A material thickness"},
      {without(row(), "bendRadius"), "sheet_metal_rules.length_not_number", {{"key", "bendRadius"}},
       "`rule.bendRadius` is missing or is not a number.", "Send the inside bend radius"},
      {with(row(), "/kFactor", 0), "sheet_metal_rules.k_factor_out_of_bounds", json::object(),
       "`rule.kFactor` is not strictly between 0 and 1.", "The K-factor"},
      {with(row(), "/kFactor", 1), "sheet_metal_rules.k_factor_out_of_bounds", json::object(),
       "`rule.kFactor` is not strictly between 0 and 1.", "The K-factor"},
      {with(row(), "/kFactor", 1.2), "sheet_metal_rules.k_factor_out_of_bounds", json::object(),
       "`rule.kFactor` is not strictly between 0 and 1.", "The K-factor"},
      {with(row(), "/kFactor", "0.42"), "sheet_metal_rules.k_factor_not_number", json::object(),
       "`rule.kFactor` is missing or is not a number.", "Send where the neutral axis"},
      {without(row(), "relief"), "sheet_metal_rules.relief_not_object", json::object(),
       "`rule.relief` is missing or is not an object.", "Send {\"type\": \"rectangular\""},
      {with(row(), "/relief", nullptr), "sheet_metal_rules.relief_not_object", json::object(),
       "`rule.relief` is missing or is not an object.", "Send {\"type\": \"rectangular\""},
      {with(row(), "/relief", {{"type", "tear"}, {"width", nullptr}}), "sheet_metal_rules.tear_has_size",
       {{"path", "rule.relief"}, {"size", "width"}}, "`rule.relief.width` is set on a tear relief.", "A tear is"},
      {with(row(), "/relief", {{"type", "round"}, {"width", 2}}), "sheet_metal_rules.relief_size_missing",
       {{"path", "rule.relief"}, {"size", "depth"}, {"type", "round"}},
       "`rule.relief.depth` is missing or is not a number on a round relief.", "A rectangular or round"},
      {with(row(), "/relief", {{"type", "rectangular"}, {"width", 2}}), "sheet_metal_rules.relief_size_missing",
       {{"path", "rule.relief"}, {"size", "depth"}, {"type", "rectangular"}},
       "`rule.relief.depth` is missing or is not a number on a rectangular relief.", "A rectangular or round"},
      {with(row(), "/relief", {{"type", "round"}, {"width", -1}, {"depth", 2}}),
       "sheet_metal_rules.relief_size_not_positive", {{"path", "rule.relief"}, {"size", "width"}},
       "`rule.relief.width` is not greater than zero.", "A relief's width"},
      {with(row(), "/relief", {{"type", "Round"}}), "sheet_metal_rules.relief_type_unknown",
       {{"path", "rule.relief"}, {"type", "Round"}}, "`rule.relief.type` is Round, which is not a kind of bend relief.",
       "Name the relief"},
      // An unknown key is refused before the type is looked at.
      {with(row(), "/relief", {{"type", 4}, {"angle", 2}}), "sheet_metal_rules.relief_field_unknown",
       {{"path", "rule.relief"}, {"key", "angle"}},
       "`rule.relief` names `angle`, which is not a field of a bend relief.", "A relief is"},
      {with(row(), "/relief", {{"width", 2}}), "sheet_metal_rules.relief_type_missing", {{"path", "rule.relief"}},
       "`rule.relief.type` is missing or is not a string.", "Name the relief"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.value.dump());
    const SheetMetalRuleArgument read = parse_sheet_metal_rule_argument(c.value);
    EXPECT_FALSE(read.rule);
    ASSERT_TRUE(read.refusal);
    // Refers into read, which has to outlive the checks below.
    const Error& error = read.refusal->error;
    EXPECT_EQ(wire_code(error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(error.messageMark->id, c.id);
    // The hint's id is the message's id with ".hint" added, so a new fault has to follow the same
    // naming to fit this table.
    EXPECT_EQ(error.hintMark->id, c.id + ".hint");
    // The arguments are compared exactly, so an extra or missing one fails even if the rendered
    // sentence comes out the same.
    EXPECT_EQ(error.messageArgs, c.args);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.hint.substr(0, c.hint_start.size()), c.hint_start);
    EXPECT_TRUE(error.entities.empty());
  }
  // The hint's sentence follows the key it names.
  EXPECT_EQ(parse_sheet_metal_rule_argument(without(row(), "thickness")).refusal->error.hint.substr(0, 35),
            "Send the material thickness in mill");
}

// The same relief checks serve a rule's relief and a stand-alone argument, and the caller's path
// is what tells them apart: here the message says `relief.depth`, where a rule's says
// `rule.relief.depth`.
TEST(SheetMetalRuleArguments, AReliefArgumentIsNamedByItsOwnPath) {
  const ReliefArgument round = parse_relief_argument({{"type", "round"}, {"width", 2}, {"depth", 4}}, "relief");
  ASSERT_TRUE(round.relief);
  EXPECT_EQ(*round.relief, (doc::BendRelief{"round", 2.0, 4.0}));
  EXPECT_FALSE(round.refusal);

  const ReliefArgument unsized = parse_relief_argument({{"type", "round"}, {"width", 2}}, "relief");
  EXPECT_FALSE(unsized.relief);
  EXPECT_EQ(unsized.refusal->error.messageArgs, json({{"path", "relief"}, {"size", "depth"}, {"type", "round"}}));
  EXPECT_EQ(unsized.refusal->error.message, "`relief.depth` is missing or is not a number on a round relief.");

  const ReliefArgument text = parse_relief_argument("tear", "relief");
  // A value that is not an object has a separate message id here. Inside a rule the message also
  // covers a missing relief, which this one does not mention.
  EXPECT_EQ(text.refusal->error.messageMark->id, "sheet_metal_rules.relief_argument_not_object");
  EXPECT_EQ(text.refusal->error.message, "`relief` is not an object.");
}

TEST(SheetMetalRuleArguments, AFailedRebuildWithoutClausesEndsRightAfterTheFailure) {
  RebuildReport report;
  report.message = "Rebuilding produced no document at all.";
  // Both clauses are default-made, so only the failure itself has anything to say.
  const json args = rebuild_failure_report(report, RebuildClause{}, RebuildClause{});
  // The flags are the words "yes" and "no", not booleans, because the message picks its branch by
  // matching text. The clause texts are still present as empty strings.
  EXPECT_EQ(args, json({{"failure", {{"message", "Rebuilding produced no document at all."}}},
                        {"hasLate", "no"},
                        {"late", ""},
                        {"hasIntent", "no"},
                        {"intent", ""}}));
  // The space before each clause sits inside its yes branch. With both flags at "no" nothing
  // follows the failure, not even a trailing space.
  EXPECT_EQ(render_message("Rebuilding failed: {failure}{hasLate, select, yes { {late}} other {}}{hasIntent, select, "
                           "yes { {intent}} other {}}",
                           args),
            "Rebuilding failed: Rebuilding produced no document at all.");

  // Once a payload is set it becomes the whole failure object. The report's message, still set
  // from above, is no longer used.
  report.payload = {{"message", "x"}, {"messageId", "rebuild.no_document"}};
  EXPECT_EQ(rebuild_failure_report(report, RebuildClause{}, RebuildClause{})["failure"], report.payload);
}

}  // namespace
}  // namespace kelvo::bus
