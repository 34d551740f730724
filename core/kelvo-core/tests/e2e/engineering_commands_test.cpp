// Materials and sheet-metal rules assigned to bodies, limits and fits, and the tolerance stack, on
// the real kelvo-core over its WebSocket: each command's main paths, its refusals with their codes
// and arguments (none of which changes the revision or the history), its events and its undo.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives the engineering commands through a running core and compares the JSON replies with
// figures that can be worked out by hand. Every test starts with no document open, so those that
// assign to bodies call doc.new and then create boxes, while fits and the tolerance stack are
// asked before any document exists. Accepted requests come first, with history length, step labels
// and events read between them, so later expectations depend on the steps before them. Refusals
// follow as tables whose rows mostly spoil one thing in an otherwise valid request; a row that
// spoils two pins which check comes first.
class EngineeringCommands : public CoreSession {
protected:
  void SetUp() override { start(); }

  // Needs an open document, since the box is created in it. Two calls give two distinct bodies of
  // the same size, which is what the tests use to tell a changed body from one that was merely
  // listed.
  std::string box() {
    return result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"].get<std::string>();
  }

  // Linear search that returns the first row whose key equals the value. ADD_FAILURE is used
  // because gtest's fatal macros cannot return from a function with a result; the test is marked
  // failed but carries on with an empty object.
  json catalog_row(const std::string& query, const std::string& list, const std::string& key, const std::string& value) {
    const json listed = result_of(query);
    for (const json& row : listed[list]) {
      if (row[key] == value) return row;
    }
    ADD_FAILURE() << "no row " << value << " in " << listed;
    return json::object();
  }
};

TEST_F(EngineeringCommands, MaterialAssignedUndoneAndRefused) {
  // The catalog needs no document; assigning does.
  const json steel = catalog_row("query.materials", "materials", "name", "Mild steel");
  EXPECT_EQ(steel["source"], "built-in");
  // With nothing open the missing document is reported, not the unknown id bd:1, so the document
  // check comes before bodies are looked up.
  EXPECT_EQ(error_of("doc.set_material", {{"entities", {"bd:1"}}, {"material", steel}})["code"], "NO_DOCUMENT");
  ok("doc.new");
  const std::string body = box();
  const std::string other = box();

  // A catalog row sent whole: its provenance is read past and never stored.
  const json assigned = ok("doc.set_material", {{"entities", {body}}, {"material", steel}});
  EXPECT_EQ(assigned["result"]["changed"], json::array({body}));
  EXPECT_EQ(assigned["result"]["entities"], json::array({body}));
  // The expected material is name, density and appearance, without the row's source. The extra
  // parentheses keep the commas inside the braces from being read as further macro arguments.
  EXPECT_EQ(assigned["result"]["material"],
            (json{{"name", "Mild steel"}, {"density", 7.85}, {"appearance", steel["appearance"]}}));
  EXPECT_EQ(event_types(assigned), std::vector<std::string>{"material.changed"});
  EXPECT_EQ(assigned["events"][0]["payload"]["entityIds"], json::array({body}));
  EXPECT_EQ(last_step_label(), "Assign Mild steel");
  // Both marks are taken after the boxes and the first assignment, so the loop below measures
  // nothing but the repeated requests.
  const std::size_t steps = history_steps();
  const std::uint64_t at = revision();

  // The same again changes nothing and records nothing; so does clearing a body that holds none.
  for (const json& args : {json{{"entities", {body}}, {"material", steel}}, json{{"entities", {other}}, {"material", nullptr}}}) {
    const json again = ok("doc.set_material", args);
    EXPECT_EQ(again["result"]["changed"], json::array()) << args;
    EXPECT_TRUE(event_types(again).empty()) << args;
    EXPECT_EQ(history_steps(), steps);
    EXPECT_EQ(revision(), at);
  }
  // Only the appearance differs: a change.
  json plain = {{"name", "Mild steel"}, {"density", 7.85}};
  // The first body loses its appearance and the second gains a material, so both count as changed,
  // listed in the order they were sent. It is one history step for two bodies, which the single
  // undo below takes back.
  EXPECT_EQ(result_of("doc.set_material", {{"entities", {other, body}}, {"material", plain}})["changed"],
            json::array({other, body}));
  EXPECT_EQ(last_step_label(), "Assign Mild steel");
  const json undone = ok("doc.undo");
  EXPECT_NE(std::find(event_types(undone).begin(), event_types(undone).end(), "material.changed"),
            event_types(undone).end()) << undone;
  const json tree = result_of("query.tree");
  // The appearance was dropped by the step just undone, so finding it in the tree shows the old
  // material came back whole. The text match relies on nlohmann::json writing keys in sorted
  // order, b first, and without spaces.
  EXPECT_NE(tree.dump().find("\"appearance\":{\"b\":0.67"), std::string::npos) << tree;
  // A null material means clear. The undo has put steel back on this body, so there is something
  // to remove and a step to label.
  const json cleared = ok("doc.set_material", {{"entities", {body}}, {"material", nullptr}});
  EXPECT_EQ(cleared["result"]["material"], nullptr);
  EXPECT_EQ(last_step_label(), "Clear material");

  // One byte over the limit of 120.
  const std::string long_name(121, 'x');
  std::string accented;
  for (int i = 0; i < 61; ++i) accented += "\xC3\xA9";
  // The accepted side of the same limit: 60 two-byte letters are exactly 120 bytes. With the
  // 61-letter name refused below, the pair fixes the boundary in bytes, not letters.
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(result_of("doc.set_material", {{"entities", {body}}, {"material", {{"name", wide}, {"density", 1}}}})["changed"],
            json::array({body}));
  // Lays the given fields over a valid material, replacing those of the same name and adding the
  // rest, so a row fails for the field it names and nothing else.
  auto with = [](json fields) {
    json value = {{"name", "Steel"}, {"density", 7.85}};
    value.update(fields);
    return value;
  };
  // Without entities the request targets the one body. json{body} builds a one-element array, not
  // a bare string, which is the shape the command expects.
  auto args = [&](json value, json entities = nullptr) {
    return json{{"entities", entities.is_null() ? json{body} : entities}, {"material", std::move(value)}};
  };
  const char* bad = "INVALID_ARGUMENT";
  // Two unknown keys are sent and "colour" is reported: nlohmann::json keeps object keys sorted,
  // so it comes before "zeta" whatever the order written. The channel rows sit just outside the
  // ends, 1.0001 and -0.0001, so the allowed range is 0 to 1. In the last row both arguments are
  // wrong and the material is the one reported, so it is checked before the entities.
  expect_refusals("doc.set_material", {
      {"not an object", args("steel"), bad, "materials.material_not_object", json::object()},
      {"unknown keys", args(with({{"zeta", 1}, {"colour", 1}})), bad, "materials.field_unknown", {{"key", "colour"}}},
      {"no name", args({{"density", 1}}), bad, "materials.name_not_string"},
      {"name too long", args(with({{"name", long_name}})), bad, "materials.name_too_long", {{"length", 121}, {"maximum", 120}}},
      // Counted in bytes, as the refusal says: 61 two-byte letters are 122.
      {"61 two-byte letters", args(with({{"name", accented}})), bad, "materials.name_too_long", {{"length", 122}, {"maximum", 120}}},
      {"tab in the name", args(with({{"name", "Mild\tsteel"}})), bad, "materials.name_not_storable"},
      {"spaces only", args(with({{"name", "   "}})), bad, "materials.name_not_storable"},
      {"empty name", args(with({{"name", ""}})), bad, "materials.name_not_storable"},
      {"zero density", args(with({{"density", 0}})), bad, "materials.density_not_positive"},
      {"negative density", args(with({{"density", -1}})), bad, "materials.density_not_positive"},
      {"density as text", args(with({{"density", "7.85"}})), bad, "materials.density_not_number"},
      {"density true", args(with({{"density", true}})), bad, "materials.density_not_number"},
      {"null appearance", args(with({{"appearance", nullptr}})), bad, "materials.appearance_not_object"},
      {"no b", args(with({{"appearance", {{"r", 1}, {"g", 0}}}})), bad, "materials.channel_not_number", {{"channel", "b"}}},
      {"r above 1", args(with({{"appearance", {{"r", 1.0001}, {"g", 0}, {"b", 0}}}})), bad, "materials.channel_out_of_range", {{"channel", "r"}}},
      {"g below 0", args(with({{"appearance", {{"r", 1}, {"g", -0.0001}, {"b", 0}}}})), bad, "materials.channel_out_of_range", {{"channel", "g"}}},
      {"a face", args(steel, {"fc:1.2"}), bad, "materials.kind_no_material",
       {{"id", "fc:1.2"}, {"kind", {{"message", "a face"}, {"messageId", "entity_kind.face"}}}}, {"fc:1.2"}},
      {"not an id", args(steel, {"steel"}), bad, "sketch.entities_contains_entity_id", {{"text", "steel"}}, {"steel"},
       "sketch.entities_contains_entity_id.hint_2"},
      {"unknown body", args(steel, {"bd:99"}), "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"},
       "entity.unknown_body.hint_requery"},
      {"named twice", args(steel, {body, other, body}), bad, "materials.entities_named_twice", {{"id", body}}, {body}},
      {"bad material and bad entities", args(7, {"fc:1.2"}), bad, "materials.material_not_object"},
  });
}

TEST_F(EngineeringCommands, SheetMetalRuleAssignedAndRefused) {
  const json rules = result_of("query.sheet_metal_rules");
  EXPECT_EQ(rules["version"], 1);
  // ASSERT stops the test here, because the next line reads row 0 and an empty list has none.
  ASSERT_FALSE(rules["rules"].empty());
  const json row = rules["rules"][0];
  EXPECT_EQ(row["source"], "built-in");
  ok("doc.new");
  const std::string body = box();
  const std::string other = box();

  const json set = ok("doc.set_sheet_metal_rule", {{"entities", {body}}, {"rule", row}});
  EXPECT_EQ(set["result"]["changed"], json::array({body}));
  // A plain box has no folds to recompute, so the list is present but empty.
  EXPECT_EQ(set["result"]["refolded"], json::array());
  // The expected rule is derived from the catalog row by removing the keys that only describe it,
  // so the test does not depend on the figures of whichever row comes first.
  json stored = row;
  for (const char* key : {"id", "label", "material", "ref", "source"}) stored.erase(key);
  EXPECT_EQ(set["result"]["rule"], stored);
  EXPECT_EQ(event_types(set), std::vector<std::string>{"sheet_metal_rule.changed"});
  EXPECT_EQ(last_step_label(), "Set sheet-metal rule");
  const std::size_t steps = history_steps();

  // Nothing changes on a repeat, yet the event names every listed body.
  const json again = ok("doc.set_sheet_metal_rule", {{"entities", {body, other}}, {"rule", nullptr}});
  EXPECT_EQ(again["result"]["changed"], json::array({body}));
  EXPECT_EQ(last_step_label(), "Clear sheet-metal rule");
  const json repeat = ok("doc.set_sheet_metal_rule", {{"entities", {body, other}}, {"rule", nullptr}});
  EXPECT_EQ(repeat["result"]["changed"], json::array());
  EXPECT_EQ(repeat["events"][0]["payload"]["entityIds"], json::array({body, other}));
  // The clear added one step and the repeat none. The undo that follows therefore reverts the
  // clear, and the rule is back in the tree.
  EXPECT_EQ(history_steps(), steps + 1);
  const json undone = ok("doc.undo");
  EXPECT_NE(undone.dump().find("sheet_metal_rule.changed"), std::string::npos) << undone;
  EXPECT_NE(result_of("query.tree").dump().find("sheetMetalRule"), std::string::npos);

  // A valid rule to start from. Here the helper returns the whole request for the one body, where
  // its namesake in the material test returns the material alone.
  const json tear = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  auto with = [&](json fields) {
    json value = tear;
    value.update(fields);
    return json{{"entities", {body}}, {"rule", value}};
  };
  const char* bad = "INVALID_ARGUMENT";
  // A k-factor of exactly 1 is refused, so the upper bound is exclusive or lower still; zero
  // thickness is refused as not positive. The last three rows go round the helper because it is
  // the entities that are wrong, with the valid rule left as it is.
  expect_refusals("doc.set_sheet_metal_rule", {
      {"not an object", {{"entities", {body}}, {"rule", 3}}, bad, "sheet_metal_rules.rule_not_object"},
      {"unknown key", with({{"note", 1}}), bad, "sheet_metal_rules.rule_field_unknown", {{"key", "note"}}},
      {"zero thickness", with({{"thickness", 0}}), bad, "sheet_metal_rules.length_not_positive", {{"key", "thickness"}}},
      {"k-factor 1", with({{"kFactor", 1}}), bad, "sheet_metal_rules.k_factor_out_of_bounds"},
      {"a face", {{"entities", {"fc:1.2"}}, {"rule", tear}}, bad, "sheet_metal_rules.kind_no_rule",
       {{"id", "fc:1.2"}, {"kind", {{"message", "a face"}, {"messageId", "entity_kind.face"}}}}, {"fc:1.2"}},
      {"unknown body", {{"entities", {"bd:99"}}, {"rule", tear}}, "UNKNOWN_ENTITY", "entity.unknown_body",
       {{"id", "bd:99"}}, {"bd:99"}, "entity.unknown_body.hint_requery"},
      {"named twice", {{"entities", {body, body}}, {"rule", tear}}, bad, "sheet_metal_rules.entities_named_twice",
       {{"id", body}}, {body}},
  });
}

TEST_F(EngineeringCommands, FitsWithoutADocument) {
  const json g6 = result_of("query.fits", {{"designation", "g6"}, {"size", 25}});
  // The whole reply is compared, so a field added or lost fails too. The lower limit is the upper
  // one less the tolerance width: -0.007 - 0.013 = -0.02.
  EXPECT_EQ(g6, (json{{"version", 1}, {"standard", "ISO 286-1:2010"}, {"designation", "g6"}, {"letter", "g"},
                      {"grade", "6"}, {"kind", "shaft"}, {"size", 25}, {"upper", -0.007}, {"lower", -0.02},
                      {"it", 0.013}}));
  const json h7 = ok("query.fits", {{"designation", "H7"}, {"size", 25}});
  EXPECT_FALSE(h7.contains("events"));
  EXPECT_EQ(h7["result"]["kind"], "hole");
  EXPECT_EQ(h7["result"]["upper"], 0.021);
  // Positive zero, not -0.
  EXPECT_EQ(h7["result"]["lower"].dump(), "0.0");
  // JS sets the zone evenly about the nominal: H7 at this size is 0.021 wide, and half of that is
  // 0.0105. The size is sent as 25.0 here, so a floating-point number is accepted as well as an
  // integer.
  EXPECT_EQ(result_of("query.fits", {{"designation", "JS7"}, {"size", 25.0}})["upper"], 0.0105);

  struct Refused {
    json args;
    const char* id;
    json message_args;
  };
  // Hg7 is sent with a size that is out of range as well, and the mixed case is what gets
  // reported, so the designation is read before the size is judged. The limit comes back as text,
  // "500".
  const Refused cases[] = {
      {{{"designation", "K9"}, {"size", 25}}, "fits.k_through_grade_eight", {{"standard", "ISO 286-1:2010"}}},
      {{{"designation", "H7"}, {"size", 600}}, "fits.size_out_of_range", {{"limit", "500"}, {"standard", "ISO 286-1:2010"}}},
      {{{"designation", "Hg7"}, {"size", 600}}, "fits.mixed_case", {{"designation", "Hg7"}}},
  };
  for (const Refused& refused : cases) {
    const json error = error_of("query.fits", refused.args);
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], refused.id);
    EXPECT_EQ(error["hintId"], std::string(refused.id) + ".hint");
    EXPECT_EQ(error["messageArgs"], refused.message_args);
  }
  // A missing size is stopped by the schema and carries a different code from a size that is
  // present but unusable.
  EXPECT_EQ(error_of("query.fits", {{"designation", "H7"}})["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(EngineeringCommands, ToleranceStackOfAGap) {
  // No sign is given, so the housing counts as positive, as the nominal below confirms.
  const json housing = {{"nominal", 50}, {"tolerance", {{"type", "symmetric"}, {"value", 0.1}}}, {"name", "housing"}};
  // The negative sign swaps and negates the deviations: a part of +0/-0.05 adds between 0 and
  // +0.05 to the gap, because a smaller part leaves a larger gap.
  const json part = {{"nominal", 49.8}, {"sign", -1}, {"tolerance", {{"type", "deviation"}, {"upper", 0}, {"lower", -0.05}}}};
  const json gap = result_of("query.tolerance_stack", {{"chain", {housing, part}}});
  // Root of the summed squares of the half bands, 0.1 for the housing and 0.025 for the part: 0.01
  // + 0.000625 = 0.010625, which gives about 0.1031.
  const double r = std::sqrt(0.010625);
  // A tolerance is needed because values such as 49.8 have no exact binary form, so 50 - 49.8 is
  // not exactly the double 0.2.
  auto near = [](const json& value, double expected) { EXPECT_NEAR(value.get<double>(), expected, 1e-12); };
  near(gap["nominal"], 0.2);
  near(gap["worstCase"]["max"], 0.35);
  near(gap["worstCase"]["min"], 0.1);
  // Upper is 0.1 + 0.05 and lower is -0.1 + 0, which places the extremes at 0.35 and 0.1 around
  // the nominal 0.2.
  near(gap["worstCase"]["upper"], 0.15);
  near(gap["worstCase"]["lower"], -0.1);
  // The statistical band is centred on the middle of the worst-case band, not on the nominal: 0.2
  // + (0.15 - 0.1) / 2 = 0.225.
  near(gap["rss"]["mean"], 0.225);
  near(gap["rss"]["max"], 0.225 + r);
  near(gap["rss"]["min"], 0.225 - r);
  // Worst-case shares divide the full bands, 0.2 and 0.05 out of 0.25. The statistical shares
  // divide the squares, which favours the larger contributor: about 0.94 against 0.06.
  near(gap["contributors"][0]["worstShare"], 0.8);
  near(gap["contributors"][1]["worstShare"], 0.2);
  near(gap["contributors"][0]["rssShare"], 0.01 / 0.010625);
  near(gap["contributors"][1]["rssShare"], 0.000625 / 0.010625);
  EXPECT_EQ(gap["contributors"][0]["name"], "housing");
  EXPECT_EQ(gap["contributors"][1]["sign"], -1);
  // Contributors are numbered from 1, matching the numbers used in the refusals.
  EXPECT_EQ(gap["contributors"][1]["index"], 2);
  EXPECT_EQ(gap["requirement"], nullptr);

  struct Judged {
    json requirement;
    bool worst;
    bool rss;
  };
  // Worst case spans 0.1 to 0.35 and the statistical band about 0.122 to 0.328. A minimum of 0.11
  // falls between the two lower ends, so it fails the first and meets the second; a maximum of 0.3
  // lies below both upper ends and fails both.
  for (const Judged& judged : {Judged{{{"min", 0.05}}, true, true}, Judged{{{"min", 0.15}}, false, false},
                               Judged{{{"min", 0.11}}, false, true}, Judged{{{"min", 0.05}, {"max", 0.4}}, true, true},
                               Judged{{{"max", 0.3}}, false, false}}) {
    const json met = result_of("query.tolerance_stack", {{"chain", {housing, part}}, {"requirement", judged.requirement}});
    EXPECT_EQ(met["requirement"]["worstCaseMet"], judged.worst) << judged.requirement;
    EXPECT_EQ(met["requirement"]["rssMet"], judged.rss) << judged.requirement;
  }
  // With no tolerances the gap is exactly 5 - 3 = 2, above the maximum of 1. Equal minimum and
  // maximum are accepted as a requirement.
  const json exact = result_of("query.tolerance_stack", {{"chain", {{{"nominal", 5}}, {{"nominal", 3}, {"sign", -1}}}},
                                                         {"requirement", {{"min", 1}, {"max", 1}}}});
  EXPECT_EQ(exact["rss"]["max"], 2);
  EXPECT_EQ(exact["rss"]["min"], 2);
  // All bands are zero here, so the share has to be given as 0 instead of dividing zero by zero.
  EXPECT_EQ(exact["contributors"][0]["rssShare"], 0);
  EXPECT_EQ(exact["requirement"]["worstCaseMet"], false);
  // The fit takes the contributor's own nominal as its size, so 25 with H7 gives the same 0.021
  // that query.fits answers.
  const json fit = result_of("query.tolerance_stack",
                             {{"chain", {{{"nominal", 25}, {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}}}}});
  EXPECT_EQ(fit["contributors"][0]["upper"], 0.021);
  EXPECT_EQ(fit["contributors"][0]["designation"], "H7");

  // A null message_args leaves the arguments unchecked, while an empty object demands that there
  // be none. A null hint_id stands for the message id with ".hint" added; rows that share a hint
  // spell it out.
  struct Refused {
    const char* what;
    json args;
    const char* code;
    const char* id;
    json message_args;
    const char* hint_id;
  };
  // A valid contributor placed first, so that the faulty one is second and the reported position
  // has to be 2.
  const json sized = {{"nominal", 10}};
  // The inverted requirement comes with an unusable chain and is still the one reported, so the
  // requirement is checked first. Within a chain the first failure wins: entry 3 is wrong as well,
  // but n is 2. In the last two rows 1e308 + 1e308 exceeds the largest double, about 1.8e308; with
  // the band the nominal is still 2, so the first member to overflow is worstCase.max.
  const Refused cases[] = {
      {"empty requirement", {{"chain", {part}}, {"requirement", json::object()}}, "INVALID_ARGUMENT",
       "tolerance_stack_input.requirement_empty", json::object(), nullptr},
      {"inverted before the chain", {{"chain", {json::object()}}, {"requirement", {{"min", 2}, {"max", 1}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.requirement_inverted", json::object(), nullptr},
      {"neither, first failure", {{"chain", {sized, json::object(), {{"nominal", 1}, {"dimensionId", "dm:1"}}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.neither_given", {{"n", 2}}, "tolerance_stack_input.both_or_neither.hint"},
      {"both", {{"chain", {{{"nominal", 1}, {"dimensionId", "dm:1"}}}}}, "INVALID_ARGUMENT",
       "tolerance_stack_input.both_given", {{"n", 1}}, "tolerance_stack_input.both_or_neither.hint"},
      {"symmetric of zero", {{"chain", {{{"nominal", 1}, {"tolerance", {{"type", "symmetric"}, {"value", 0}}}}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.symmetric_needs_value", {{"n", 1}},
       "tolerance_stack_input.tolerance_spelling.hint"},
      {"upper below lower", {{"chain", {{{"nominal", 1}, {"tolerance", {{"type", "limits"}, {"upper", -1}, {"lower", 0}}}}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.bounds_needed", {{"n", 1}, {"type", "limits"}},
       "tolerance_stack_input.tolerance_spelling.hint"},
      {"fit with a value", {{"chain", {{{"nominal", 1}, {"tolerance", {{"type", "fit"}, {"designation", "H7"}, {"value", 1}}}}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.fit_needs_designation", {{"n", 1}},
       "tolerance_stack_input.tolerance_spelling.hint"},
      {"none with a value", {{"chain", {{{"nominal", 1}, {"tolerance", {{"type", "none"}, {"value", 1}}}}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.none_takes_nothing", {{"n", 1}},
       "tolerance_stack_input.tolerance_spelling.hint"},
      {"fit out of range", {{"chain", {sized, {{"nominal", 600}, {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}}}}},
       "INVALID_ARGUMENT", "tolerance_stack_input.fit_refused", nullptr, "fits.size_out_of_range.hint"},
      {"a dimension with no document", {{"chain", {{{"dimensionId", "dm:1"}}}}}, "NO_DOCUMENT", "doc.none_open",
       json::object(), nullptr},
      // Sizes each in range whose sum is not: the result is refused, never answered as nulls.
      {"a sum past the doubles", {{"chain", {{{"nominal", 1e308}}, {{"nominal", 1e308}}}}}, "INVALID_ARGUMENT",
       "tolerance_stack.result_not_finite", {{"member", "nominal"}}, nullptr},
      {"a band past the doubles",
       {{"chain", {{{"nominal", 1}, {"tolerance", {{"type", "symmetric"}, {"value", 1e308}}}},
                   {{"nominal", 1}, {"tolerance", {{"type", "symmetric"}, {"value", 1e308}}}}}}},
       "INVALID_ARGUMENT", "tolerance_stack.result_not_finite", {{"member", "worstCase.max"}}, nullptr},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.what);
    const json error = error_of("query.tolerance_stack", refused.args);
    EXPECT_EQ(error["code"], refused.code) << error;
    EXPECT_EQ(error["messageId"], refused.id) << error;
    // An error without messageArgs is treated as having an empty set, so rows expecting no
    // arguments pass either way.
    if (!refused.message_args.is_null()) EXPECT_EQ(error.value("messageArgs", json::object()), refused.message_args);
    EXPECT_EQ(error["hintId"], refused.hint_id ? std::string(refused.hint_id) : std::string(refused.id) + ".hint");
  }
  // The same request as the table row that left its arguments unchecked. The message puts the
  // contributor's position before the text from the fit check, and fitReason keeps that check's
  // own id.
  const json fit_refused = error_of("query.tolerance_stack",
                                    {{"chain", {sized, {{"nominal", 600}, {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}}}}});
  EXPECT_EQ(fit_refused["message"], "Contributor 2: size must be a positive number of millimetres up to 500.");
  EXPECT_EQ(fit_refused["messageArgs"]["limit"], "500");
  EXPECT_EQ(fit_refused["messageArgs"]["contributor"], 2);
  EXPECT_EQ(fit_refused["messageArgs"]["fitReason"]["messageId"], "fits.size_out_of_range");
  const json empty = error_of("query.tolerance_stack", {{"chain", {part}}, {"requirement", json::object()}});
  // The braces around min and max are part of the expected text and have to come through as
  // written.
  EXPECT_EQ(empty["hint"], "Send {min} for a result that must not fall below a value, {max} for one that must not "
                           "exceed it, or both.");

  // A chain that names a dimension the open document lacks.
  ok("doc.new");
  EXPECT_EQ(error_of("query.tolerance_stack", {{"chain", {{{"dimensionId", "dm:7"}}}}})["messageId"],
            "tolerance_stack.names_dimension_exists_document");
  // dm:7 is still missing, yet the tolerance sent beside it is what gets refused, so the shape of
  // a contributor is checked before its dimension is looked up. Even a tolerance of type "none"
  // counts as sending one.
  EXPECT_EQ(error_of("query.tolerance_stack", {{"chain", {{{"dimensionId", "dm:7"}, {"tolerance", {{"type", "none"}}}}}}})["messageId"],
            "tolerance_stack_input.dimension_owns_tolerance");
}

}  // namespace
}  // namespace kelvo
