// The design check and the design variants on the real kelvo-core over its WebSocket: a cube and a
// drilled block with a pin reviewed against the shipped rules and a recorded fit calibration, a
// sketch before and after its solve, and versions of a parametric box built, weighed and refused,
// with the document left exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// One calibration point: the size that was drawn and the size that came out, so reading(5, 4.8)
// stands for a round that shrank by 0.2.
json reading(double nominal, double measured) { return {{"nominal", nominal}, {"measured", measured}}; }

// Runs each test on a new document and a calibration store of its own in a temporary directory, so
// readings recorded by one test cannot reach another. check and skips shorten the design-check
// calls, and document_state is taken before and after a query to show that nothing moved.
class DesignReview : public CoreSession {
protected:
  void SetUp() override {
    // The store path must be in the environment when the core starts, so the path member has to be
    // ready by then; both members are built before SetUp runs.
    start(core_binary(), {{"KELVO_FIT_CALIBRATIONS", store.string()}});
    result_of("doc.new");
  }
  std::string box(double width, double depth, double height, json origin = xyz(0, 0, 0)) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}})["bodyId"];
  }
  // Every successful design check in these tests passes through here, so each one is also held to
  // leaving the document unchanged.
  json check(json args) { return unchanged_result("query.design_check", args); }
  std::vector<std::pair<std::string, std::string>> skips(const json& report) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const json& row : report["skipped"]) {
      // The wording of a reason is free to change as long as there is one; only the rule and
      // reason ids are returned for comparison. The row order is kept, so the tests pin that too.
      EXPECT_FALSE(row["reason"].get<std::string>().empty()) << row;
      rows.emplace_back(row["ruleId"], row["reasonId"]);
    }
    return rows;
  }
  // Everything a query could change, compared whole before and after.
  json document_state() {
    // The revision alone would show that something had changed. The history, parameters and
    // features alongside it let a failed comparison show what.
    return {{"revision", revision()},
            {"history", result_of("query.history")},
            {"parameters", result_of("query.parameters")},
            {"features", result_of("query.features")}};
  }

  // Must be declared before store, whose initializer uses it: members are initialized in the order
  // of declaration.
  TempDir settings;
  fs::path store = settings / "fit-calibrations.json";
};

TEST_F(DesignReview, ACubeIsJudgedAgainstTheBuildDirectionItIsGiven) {
  const std::string cube = box(10, 10, 10);
  const json plain = check({{"subjectId", cube}});
  EXPECT_EQ(plain["subjectId"], cube);
  EXPECT_EQ(plain["findings"], json::array());
  EXPECT_EQ(plain["unmeasured"], json::array());
  using Skip = std::pair<std::string, std::string>;
  // Without a profile, the rules of both nozzle sizes apply. Without a build direction or a
  // calibration, the overhang and fit rules of each are listed as skipped and not silently passed.
  EXPECT_EQ(skips(plain), (std::vector<Skip>{{"fdm-0.4mm-overhang", "design_check_skip.no_build_direction"},
                                             {"fdm-0.4mm-fit", "design_check_skip.no_calibration"},
                                             {"fdm-0.6mm-overhang", "design_check_skip.no_build_direction"},
                                             {"fdm-0.6mm-fit", "design_check_skip.no_calibration"}}));

  const std::string bottom = face_facing(cube, -1), top = face_facing(cube, 1);
  // Building along +Z makes the bottom the overhanging face, and building along -Z makes it the
  // top. The second direction is five units long, which must not change the result.
  for (const auto& [direction, face] : {std::pair{xyz(0, 0, 1), bottom}, std::pair{xyz(0, 0, -5), top}}) {
    SCOPED_TRACE(direction.dump());
    const json judged = check({{"subjectId", cube}, {"profile", "fdm-0.4mm"}, {"buildDirection", direction}});
    ASSERT_EQ(judged["findings"].size(), 1u) << judged;
    const json& row = judged["findings"][0];
    // The measured value is copied from the row itself so that everything else can be compared
    // exactly, including that there are no additional fields. The next line then checks it with a
    // tolerance: 90 degrees against a threshold of 45.
    EXPECT_EQ(row, (json{{"ruleId", "fdm-0.4mm-overhang"}, {"category", "overhang"}, {"severity", "warning"},
                         {"profile", "fdm-0.4mm"}, {"entityId", face}, {"measured", row["measured"]},
                         {"threshold", 45.0}}));
    EXPECT_NEAR(row["measured"].get<double>(), 90, 1e-9);
    // Given a direction, the overhang rule is judged and leaves the skipped list. The chosen
    // profile removes the 0.6 mm rules, so only the fit rule remains, still without a calibration.
    EXPECT_EQ(skips(judged), (std::vector<Skip>{{"fdm-0.4mm-fit", "design_check_skip.no_calibration"}}));
  }

  // Thin walls: a 0.3 mm plate is under both printers' minimum, the critical rows first.
  const std::string plate = box(10, 10, 0.3, xyz(30, 0, 0));
  const json thin = check({{"subjectId", plate}, {"category", "thickness"}});
  ASSERT_FALSE(thin["findings"].empty());
  std::vector<std::string> severities;
  for (const json& row : thin["findings"]) severities.push_back(row["severity"]);
  // The comparison puts critical before everything else and treats two equal severities as equal,
  // as a sort order must. A warning followed by a critical row makes is_sorted fail.
  EXPECT_TRUE(std::is_sorted(severities.begin(), severities.end(), [](const std::string& a, const std::string& b) {
    return a == "critical" && b != "critical";
  }));
  // First and last are checked as well because a list with a single severity would count as sorted
  // without proving anything.
  EXPECT_EQ(severities.front(), "critical");
  EXPECT_EQ(severities.back(), "warning");

  const std::string scan = result_of("body.to_mesh", {{"body", cube}})["bodyId"];
  // The store file has not been written in this test, so asking for a calibration reports that
  // there are none at all. The nozzle is sent as a number and comes back as the text 0.4. A
  // direction of 1e-8 counts as zero length.
  expect_refusals(
      "query.design_check",
      {{"a scan", {{"subjectId", scan}}, "INVALID_ARGUMENT", "not_exact.untaught",
        {{"id", scan}, {"representation", "mesh"}, {"command", "query.design_check"}}, {scan}, "not_exact_hint.other"},
       {"nothing of that id", {{"subjectId", "bd:9"}}, "UNKNOWN_ENTITY", "entity.unknown_body_or_sketch",
        {{"id", "bd:9"}}, {"bd:9"}},
       {"a profile no rule has", {{"subjectId", cube}, {"profile", "nope"}, {"category", "sketch"}},
        "INVALID_ARGUMENT", "design_check.design_rule_build_belongs", {{"profile", "nope"}}, {cube}},
       {"a direction too short", {{"subjectId", cube}, {"buildDirection", xyz(0, 0, 1e-8)}}, "INVALID_ARGUMENT",
        "design_check.build_direction_zero_length", {{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}}, {cube}},
       {"no store at all",
        {{"subjectId", cube}, {"calibration", {{"printer", "P"}, {"material", "M"}, {"nozzle", 0.4}}}},
        "INVALID_ARGUMENT", "design_check.no_fit_calibration",
        {{"printer", "P"}, {"material", "M"}, {"nozzle", "0.4"}, {"any", "no"}, {"roster", "no calibrations at all"}},
        {cube}},
       {"a category outside the four", {{"subjectId", cube}, {"category", "colour"}}, "SCHEMA_VALIDATION_FAILED"}});
  // Asks again for the same missing calibration in order to compare the full hint text, which the
  // rows above do not spell out.
  const json empty_store = error_of(
      "query.design_check", {{"subjectId", cube}, {"calibration", {{"printer", "P"}, {"material", "M"}, {"nozzle", 0.4}}}});
  EXPECT_EQ(empty_store["hint"],
            "This installation has no calibrations at all. query.fit_calibrations lists them exactly as they must be "
            "sent, and core.set_fit_calibration records a new one.");
}

TEST_F(DesignReview, RoundsArePredictedByTheCalibrationAndJudgedAgainstTheirFit) {
  // Both readings come out 0.2 too small, so a hole of any size between them is predicted 0.2
  // under its drawn diameter. No pin readings are recorded, which decides the skipped row further
  // down.
  ok("core.set_fit_calibration",
     {{"printer", "P"}, {"material", "M"}, {"nozzle", 0.4}, {"holes", {reading(5, 4.8), reading(10, 9.8)}}});
  const std::string block = box(20, 20, 10);
  // Radius 2.5 gives a hole of diameter 5, the same as the first reading. The cylinder has the
  // block's full height, so the cut goes right through.
  const std::string drill = result_of("body.cylinder", {{"radius", 2.5}, {"height", 10}, {"origin", xyz(5, 10, 0)}})["bodyId"];
  ok("feature.combine", {{"target", block}, {"tools", {drill}}, {"operation", "cut"}});
  // The post stands on the block's top at z = 10, clear of the hole: it covers x from 10 to 18 and
  // the hole x from 2.5 to 7.5. It gives the part a second round face, a pin of diameter 8.
  const std::string post = result_of("body.cylinder", {{"radius", 4}, {"height", 5}, {"origin", xyz(14, 10, 10)}})["bodyId"];
  ok("feature.combine", {{"target", block}, {"tools", {post}}, {"operation", "join"}});
  std::string hole;
  // Cutting and joining change the faces, so the hole is searched for by index. The body's number
  // follows the three characters of "bd:", so bd:1 gives fc:1.0, fc:1.1 and so on. The loop ends
  // at the first match.
  for (int i = 0; i < 16 && hole.empty(); ++i) {
    const std::string id = "fc:" + block.substr(3) + "." + std::to_string(i);
    const json row = result_of("query.measure", {{"entities", {id}}})["entities"][0];
    // The default value covers faces without a surface entry. The radius separates the hole at 2.5
    // from the post at 4, since both are cylinders.
    if (row.value("surface", "") == "cylinder" && std::abs(row["radius"].get<double>() - 2.5) < 1e-9) hole = id;
  }
  ASSERT_FALSE(hole.empty());
  const json calibration{{"printer", "P"}, {"material", "M"}, {"nozzle", 0.40}};
  const json args{{"subjectId", block}, {"profile", "fdm-0.4mm"}, {"category", "fit"}, {"calibration", calibration}};

  const json before = document_state();
  const json drawn = check(args);
  // Compared before the fit feature is added further down, because that step changes the document
  // on purpose.
  EXPECT_EQ(document_state(), before);
  // The part has two round faces but only one finding. The hole can be judged; the post cannot,
  // for want of pin readings.
  ASSERT_EQ(drawn["findings"].size(), 1u) << drawn;
  const json& judged = drawn["findings"][0];
  EXPECT_EQ(judged["entityId"], hole);
  EXPECT_EQ(judged["ruleId"], "fdm-0.4mm-fit");
  // The hole is drawn at 5 and predicted at 4.8, so it is off by 0.2, which is over the threshold
  // of 0.1.
  EXPECT_NEAR(judged["measured"].get<double>(), 0.2, 1e-9);
  EXPECT_EQ(judged["threshold"], 0.1);
  EXPECT_NEAR(judged["nominal"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(judged["predicted"].get<double>(), 4.8, 1e-9);
  EXPECT_FALSE(judged.contains("fitFeature"));
  // The same rule can appear both as a finding and as skipped: judged for the hole and passed over
  // for the pin.
  EXPECT_EQ(skips(drawn), (std::vector<std::pair<std::string, std::string>>{
                              {"fdm-0.4mm-fit", "design_check_skip.no_pin_readings"}}));

  // A fit on the hole: judged against the middle of its band instead of its drawn size.
  const std::string fit = result_of("feature.fit", {{"faces", {hole}}, {"nominal", 5}, {"lower", -0.1}, {"upper", 0.1}})["featureId"];
  const json banded = check(args);
  ASSERT_EQ(banded["findings"].size(), 1u) << banded;
  const json& band = banded["findings"][0];
  EXPECT_EQ(band["fitFeature"], fit);
  // The band runs from 5 - 0.1 to 5 + 0.1. Its middle, 5, is the target and half its width, 0.1,
  // becomes the threshold in place of the rule's own.
  EXPECT_NEAR(band["threshold"].get<double>(), 0.1, 1e-12);
  EXPECT_NEAR(band["measured"].get<double>(), 0.2, 1e-9);
  EXPECT_NEAR(band["target"].get<double>(), 5, 1e-12);
  // Drawn at 5.2 and losing 0.2 as the readings predict, the hole would come out at the target of
  // 5.
  EXPECT_NEAR(band["suggested"].get<double>(), 5.2, 1e-9);
  ok("feature.suppress", {{"feature", fit}, {"suppressed", true}});
  // With the fit suppressed the hole is judged by its drawn size again. It is still 0.2 off, so
  // there is still a first finding to look at.
  EXPECT_FALSE(check(args)["findings"][0].contains("fitFeature"));

  const json refused = refused_unchanged(
      "query.design_check", {{"subjectId", block}, {"calibration", {{"printer", "P"}, {"material", "M"}, {"nozzle", 0.41}}}});
  EXPECT_EQ(refused["messageId"], "design_check.no_fit_calibration");
  EXPECT_EQ(refused["message"], "There is no fit calibration for P / M / 0.41 mm.");
  // A calibration has to match the nozzle as well: 0.41 does not fall back to the recorded 0.4.
  // Unlike in the empty store, "any" is now yes and the roster names what could have been asked
  // for.
  EXPECT_EQ(refused["messageArgs"],
            (json{{"printer", "P"}, {"material", "M"}, {"nozzle", "0.41"}, {"any", "yes"}, {"roster", "P / M / 0.4 mm"}}));
  EXPECT_EQ(refused["entities"], json::array({block}));
}

TEST_F(DesignReview, ASketchIsJudgedOnlyOnceSolved) {
  result_of("sketch.new", {{"plane", "XY"}});
  result_of("sketch.draw", {{"sketchId", "sk:1"},
                            {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(20, 10)}}}}});
  using Skip = std::pair<std::string, std::string>;
  // A drawn but unsolved sketch has no count of free degrees to judge, so the rule is skipped and
  // not failed.
  EXPECT_EQ(skips(check({{"subjectId", "sk:1"}})),
            (std::vector<Skip>{{"general-sketch-fully-constrained", "design_check_skip.sketch_unsolved"}}));
  // The only sketch rule belongs to the category sketch and the profile general. Either filter
  // leaves it out entirely, so it does not even appear as skipped.
  for (const json& filtered : {json{{"subjectId", "sk:1"}, {"category", "thickness"}},
                               json{{"subjectId", "sk:1"}, {"profile", "fdm-0.4mm"}}}) {
    EXPECT_EQ(check(filtered), (json{{"subjectId", "sk:1"}, {"findings", json::array()}, {"skipped", json::array()},
                                     {"unmeasured", json::array()}}));
  }
  // A single length on one side leads to a solve but does not pin the whole rectangle, so some
  // freedom is left for the rule to find.
  const json solved = result_of(
      "sketch.constrain",
      {{"sketchId", "sk:1"},
       {"constraints", {{{"type", "distance"},
                         {"points", {{{"curve", "cu:1.0"}, {"point", "start"}}, {{"curve", "cu:1.0"}, {"point", "end"}}}},
                         {"value", 30}}}}});
  const int dof = solved["dof"];
  // Fatal because the finding expected below exists only while something is still free: the
  // threshold is 0 and the measured value is this count.
  ASSERT_GT(dof, 0);
  const json judged = check({{"subjectId", "sk:1"}});
  EXPECT_EQ(judged["findings"], json::array({json{{"ruleId", "general-sketch-fully-constrained"},
                                                  {"category", "sketch"},
                                                  {"severity", "info"},
                                                  {"profile", "general"},
                                                  {"entityId", "sk:1"},
                                                  {"measured", static_cast<double>(dof)},
                                                  {"threshold", 0.0}}}));
  EXPECT_EQ(judged["skipped"], json::array());
}

TEST_F(DesignReview, VersionsOfAParametricBoxAreBuiltAndWeighedWithoutChangingTheDocument) {
  result_of("param.create", {{"name", "w"}, {"expression", "10"}});
  // The expression overrides the plain width of 1: the unchanged document is later weighed at
  // 1000, which is 10 * 10 * 10, and not at 100.
  result_of("body.box", {{"width", 1}, {"depth", 10}, {"height", 10}, {"expressions", {{"width", "w"}}}});
  // The limit lies between two of the versions below: w = 10 gives a volume of 1000 and passes, w
  // = 20 gives 2000 and fails.
  ok("feature.require", {{"statement", "light"}, {"quantity", "volume"}, {"entities", {"bd:1"}}, {"atMost", 1500}});
  const std::string requirement = result_of("query.requirements")["requirements"][0]["featureId"];
  const json before = document_state();

  // Two versions that can be built, one whose expression does not parse and one that parses but
  // gives a width no box can have. All four get a row, so a bad version does not spoil the others.
  const json reply = ok("query.design_variants",
                        {{"variants",
                          {{{"label", "narrow"}, {"inputs", {{{"name", "w"}, {"expression", "10"}}}}},
                           {{"inputs", {{{"name", "w"}, {"expression", "20"}}}}},
                           {{"inputs", {{{"name", "w"}, {"expression", "w *"}}}}},
                           {{"inputs", {{{"name", "w"}, {"expression", "-5"}}}}}}},
                         {"print", json::object()}});
  EXPECT_TRUE(event_types(reply).empty()) << reply;
  EXPECT_EQ(document_state(), before);
  const json& rows = reply["result"]["variants"];
  ASSERT_EQ(rows.size(), 4u) << reply;
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    // Row 0 has w = 10 and row 1 has w = 20. The other two sides stay at 10, so the volume is w *
    // 100.
    const double w = 10.0 * (i + 1);
    const json& row = rows[i];
    EXPECT_EQ(row["built"], true) << row;
    EXPECT_EQ(row["reason"], nullptr);
    EXPECT_EQ(row["inputs"][0]["value"], w);
    EXPECT_EQ(row["bodies"], 1);
    EXPECT_NEAR(row["volume"].get<double>(), w * 100, 1e-6);
    EXPECT_NEAR(row["size"]["x"].get<double>(), w, 1e-9);
    EXPECT_TRUE(row["mass"].is_null());
    EXPECT_EQ(row["requirements"]["failing"], i == 0 ? json::array() : json::array({requirement}));
    EXPECT_GT(row["print"]["seconds"].get<double>(), 0);
    EXPECT_GT(row["print"]["grams"].get<double>(), 0);
    // Empty print settings still give time and weight, but there is no price to work with, so the
    // cost is null.
    EXPECT_EQ(row["print"]["cost"], nullptr);
    EXPECT_EQ(row["notPrinted"], json::array());
  }
  EXPECT_EQ(rows[0]["label"], "narrow");
  EXPECT_EQ(rows[1]["label"], nullptr);
  EXPECT_EQ(rows[1]["inputs"][0]["expression"], "20");

  const json& unparsed = rows[2];
  EXPECT_EQ(unparsed["built"], false);
  EXPECT_EQ(unparsed["inputs"][0]["value"], nullptr);
  // Searching backwards from position 0 can only match at the very start, so this tests the prefix
  // and leaves the parser's own wording after it open.
  EXPECT_EQ(unparsed["reason"].get<std::string>().rfind("The expression for 'w' cannot be evaluated in this version: ", 0), 0u)
      << unparsed;
  EXPECT_FALSE(unparsed.contains("volume"));
  const json& refused = rows[3];
  EXPECT_EQ(refused["built"], false) << refused;
  EXPECT_FALSE(refused["reason"].get<std::string>().empty());
  // The width of -5 is a valid number, so this failure comes from building and is pinned on a
  // feature: the box, ft:1. The unparsed version above never got that far.
  EXPECT_EQ(refused["failedFeature"], "ft:1") << refused;

  const json& current = reply["result"]["current"];
  // The document as it stands is weighed beside the versions. It has no inputs, and neither a
  // label nor a built flag, since it is not a version.
  EXPECT_EQ(current["inputs"], json::array());
  EXPECT_NEAR(current["volume"].get<double>(), 1000, 1e-6);
  EXPECT_FALSE(current.contains("built"));
  EXPECT_FALSE(current.contains("label"));

  const json priced = unchanged_result(
      "query.design_variants", {{"variants", {{{"inputs", {{{"name", "w"}, {"expression", "20"}}}}}}},
                                {"print", {{"machinePerHour", 2}, {"currency", "EUR"}}}});
  EXPECT_EQ(priced["variants"][0]["print"]["cost"]["currency"], "EUR");
  EXPECT_GT(priced["variants"][0]["print"]["cost"]["total"].get<double>(), 0);
  // Without a print argument the key is missing altogether, which differs from the null given when
  // an estimate was asked for but could not be made.
  EXPECT_FALSE(unchanged_result("query.design_variants", {{"variants", {{{"inputs", {{{"name", "w"}, {"expression", "2"}}}}}}}})
                   ["current"]
                       .contains("print"));
}

TEST_F(DesignReview, VariantsThatNameParametersBadlyAreRefusedBeforeAnythingIsBuilt) {
  const json unknown = {{"variants", {{{"inputs", {{{"name", "q"}, {"expression", "1"}}}}}}}};
  // The document has no parameters yet, so "empty" is yes. The same request is sent again once a,
  // b and c exist, and its hint then lists them.
  expect_refusals("query.design_variants",
                  {{"no parameters at all", unknown, "INVALID_ARGUMENT", "design_variants.unknown_parameter",
                    {{"index", 0}, {"name", "q"}, {"empty", "yes"}, {"parameters", ""}}}});
  for (const char* name : {"a", "b", "c"}) result_of("param.create", {{"name", name}, {"expression", "1"}});
  const json named = refused_unchanged("query.design_variants", unknown);
  EXPECT_EQ(named["message"], "Variant 0 names 'q', and this document has no parameter called that.");
  EXPECT_EQ(named["hint"], "Its parameters are a, b and c. query.parameters lists them with their values.");
  EXPECT_EQ(named["details"], (json{{"variant", 0}, {"input", "q"}}));
  const json fine = {{"inputs", {{{"name", "a"}, {"expression", "2"}}}}};
  // In the first row the faulty version comes second, so its index is 1: indices count from 0 and
  // the good version ahead of it does not hide the fault. An expression of only a space and a tab
  // counts as blank. Thirteen versions are stopped by the schema.
  expect_refusals(
      "query.design_variants",
      {{"one name twice",
        {{"variants", {fine, {{"inputs", {{{"name", "b"}, {"expression", "2"}}, {{"name", "b"}, {"expression", "2"}}}}}}}},
        "INVALID_ARGUMENT", "design_variants.parameter_given_twice", {{"index", 1}, {"name", "b"}}},
       {"a blank expression", {{"variants", {{{"inputs", {{{"name", "c"}, {"expression", " \t"}}}}}}}},
        "INVALID_ARGUMENT", "design_variants.expression_blank", {{"index", 0}, {"name", "c"}}},
       {"thirteen versions", {{"variants", std::vector<json>(13, fine)}}, "SCHEMA_VALIDATION_FAILED"}});
  const json twice = error_of("query.design_variants",
                              {{"variants", {{{"inputs", {{{"name", "b"}, {"expression", "2"}}, {{"name", "b"}, {"expression", "2"}}}}}}}});
  EXPECT_EQ(twice["details"], (json{{"variant", 0}, {"input", "b"}}));

  // No bodies: nothing to weigh, nothing to print.
  const json empty = unchanged_result("query.design_variants", {{"variants", {fine, fine}}, {"print", json::object()}});
  // Parameters alone make no body, so both the document and its versions weigh nothing. The size
  // and the estimate are null, and nothing is listed as unprinted because there was nothing to
  // try.
  for (const json& row : {empty["current"], empty["variants"][0]}) {
    EXPECT_EQ(row["bodies"], 0);
    EXPECT_EQ(row["size"], nullptr);
    EXPECT_EQ(row["print"], nullptr);
    EXPECT_EQ(row["notPrinted"], json::array());
  }
  EXPECT_EQ(empty["variants"][1]["built"], true);

  // A wire holds nothing to print: each version names it with the estimate's own refusal.
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string refusal = error_of("query.print_estimate", {{"bodyId", helix}})["message"];
  // The document now holds one body. It counts as a body even though it cannot be printed, and the
  // expected reason was read from the estimate query, so both commands must keep using the same
  // text.
  const json wired = unchanged_result("query.design_variants", {{"variants", {fine}}, {"print", json::object()}});
  for (const json& row : {wired["current"], wired["variants"][0]}) {
    EXPECT_EQ(row["bodies"], 1);
    EXPECT_EQ(row["print"], nullptr);
    EXPECT_EQ(row["notPrinted"], json::array({{{"bodyId", helix}, {"reason", refusal}}}));
  }
}

}  // namespace
}  // namespace kelvo
