/*
 * Builds two document versions by hand, runs the feature, parameter, other-step and geometry
 * comparisons over them, and checks the JSON entries and the summary sentence. Features are
 * matched by number, parameters by name, and geometry by digest text, so no real model is needed.
 * The feature and parameter comparisons also fill count maps, and the summary is worded from those
 * counts and from the geometry and other-step results, so it must run last.
 */
#include <gtest/gtest.h>

#include "model_comparison.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::bus {
namespace {

// The label is derived from the number alone, so two features made with the same number and
// default arguments are equal in each field set here. A test then sees only the differences it
// asks for.
doc::Feature compared_feature(std::uint64_t number, std::string command = "feature.extrude", json arguments = json::object(),
                        bool suppressed = false) {
  doc::Feature made;
  made.number = number;
  made.command = std::move(command);
  made.label = "Feature " + std::to_string(number);
  made.arguments = doc::recorded(std::move(arguments));
  made.suppressed = suppressed;
  return made;
}

// A feature of 0 marks a step that made no feature. A non-zero number ties the step to a feature,
// which keeps it out of the other-step comparison.
journal::Record recorded_step_of(std::string command, json args = json::object(), std::uint64_t feature = 0) {
  journal::Record made;
  made.command = std::move(command);
  made.args = std::move(args);
  made.feature = feature;
  return made;
}

// digest_a and digest_b share a scheme and differ in their hash, while digest_mesh has the same
// hash digits as digest_a under another scheme. Equal digits across schemes must not count as
// equal geometry.
constexpr const char* digest_a = "brep5-fnv1a64-0123456789abcdef";
constexpr const char* digest_b = "brep5-fnv1a64-fedcba9876543210";
constexpr const char* digest_mesh = "brep5+mesh1-fnv1a64-0123456789abcdef";

struct ComparedPair {
  ComparedVersion before, after;
  CountMap feature_counts, parameter_counts;
  json features, parameters, other, geometry;
  std::string summary;

  // The first two calls fill the count maps that diff_summary reads, so the summary has to come
  // after them, and after geometry and other are set.
  void run() {
    features = compare_features(before, after, feature_counts);
    parameters = compare_parameters(before, after, parameter_counts);
    other = compare_other_steps(before, after);
    geometry = compare_geometry(before, after);
    summary = diff_summary(feature_counts, parameter_counts, geometry, other);
  }
};

TEST(ModelComparison, SameVersionsReportNothing) {
  ComparedPair pair;
  pair.before.features = {compared_feature(1), compared_feature(2)};
  pair.before.parameters = {{"w", "10", doc::ParameterKind::length, {}}};
  pair.before.steps = {recorded_step_of("doc.new"), recorded_step_of("sketch.line", {{"x", 1}})};
  pair.before.geometryDigest = digest_a;
  // The copy is taken once the before side is complete, so a field set on it later would show up
  // as a difference.
  pair.after = pair.before;
  pair.run();
  EXPECT_EQ(pair.features, json::array());
  EXPECT_EQ(pair.parameters, json::array());
  EXPECT_EQ(pair.geometry["same"], true);
  EXPECT_EQ(pair.other, (json{{"before", 2}, {"after", 2}, {"identical", true}}));
  EXPECT_EQ(pair.summary,
            "No feature or parameter differs; the geometry is the same; the other recorded steps are the same.");
}

// Feature 3 is on both sides, 5 only before and 4 only after. The result runs 3, 4, 5, so entries
// are ordered by number and not grouped by status.
TEST(ModelComparison, FeaturesAddedRemovedAndChangedInNumberOrder) {
  ComparedPair pair;
  pair.before.features = {compared_feature(3, "feature.extrude", {{"distance", 2}, {"gone", true}}), compared_feature(5)};
  pair.after.features = {compared_feature(3, "feature.revolve", {{"distance", 2.0}, {"angle", 90}}, true), compared_feature(4)};
  pair.before.geometryDigest = digest_a;
  pair.after.geometryDigest = digest_b;
  pair.run();
  // The size is asserted, not just expected, because the checks below index entries 0 to 2.
  ASSERT_EQ(pair.features.size(), 3u);
  // 2 and 2.0 are one value; members on one side carry only that side.
  EXPECT_EQ(pair.features[0],
            (json{{"feature", "ft:3"},
                  {"status", "changed"},
                  {"command", "feature.revolve"},
                  {"label", "Feature 3"},
                  {"moved", false},
                  {"changes",
                   {{{"name", "arguments.angle"}, {"after", 90}},
                    {{"name", "arguments.gone"}, {"before", true}},
                    {{"name", "command"}, {"before", "feature.extrude"}, {"after", "feature.revolve"}},
                    {{"name", "suppressed"}, {"before", false}, {"after", true}}}}}));
  EXPECT_EQ(pair.features[1]["status"], "added");
  EXPECT_EQ(pair.features[1]["feature"], "ft:4");
  EXPECT_EQ(pair.features[2]["status"], "removed");
  // A removed feature still carries its arguments, here the empty object it was made with.
  EXPECT_EQ(pair.features[2]["arguments"], json::object());
  EXPECT_EQ(pair.summary,
            "1 feature changed, 1 feature added, 1 feature removed; the geometry differs; the other recorded steps "
            "are the same.");
}

// Features on the longest run that keeps its relative order stay put, and only the rest count as
// moved. From 1, 2, 3 to 3, 1, 2 the run is 1, 2, so just 3 moved. When runs tie, as in 1, 2 to 2,
// 1, the expected result keeps 1 and reports 2. Added and removed features do not disturb the run:
// in 2, 9, 3 nothing has moved.
TEST(ModelComparison, OnlyFeaturesOffTheLongestKeptRunHaveMoved) {
  struct Case {
    std::vector<std::uint64_t> before, after, moved;
  };
  const Case cases[] = {
      {{1, 2}, {2, 1}, {2}},
      {{1, 2, 3}, {3, 1, 2}, {3}},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, {}},
      {{1, 2, 3}, {3, 2, 1}, {2, 3}},
      {{1, 2, 3}, {2, 9, 3}, {}},
  };
  for (const Case& test : cases) {
    ComparedPair pair;
    for (std::uint64_t number : test.before) pair.before.features.push_back(compared_feature(number));
    for (std::uint64_t number : test.after) pair.after.features.push_back(compared_feature(number));
    pair.run();
    std::vector<std::uint64_t> moved;
    for (const json& entry : pair.features) {
      if (entry["status"] == "changed") {
        // The features are identical apart from their place, so a moved one is reported as changed
        // with an empty list of changes.
        EXPECT_EQ(entry["changes"], json::array());
        // Dropping the three characters of "ft:" leaves the number. Entries come in number order,
        // so the expected lists are ascending even where the timeline is reversed.
        if (entry["moved"] == true) moved.push_back(std::stoull(entry["feature"].get<std::string>().substr(3)));
      }
    }
    EXPECT_EQ(moved, test.moved) << json(test.after).dump();
  }
}

// The parameter "same" goes from last to first without an entry, so position does not matter.
// "angle" keeps its expression and changes only its kind, which is enough to be reported. Entries
// come out sorted by name.
TEST(ModelComparison, ParametersByNameWithExpressionAndKind) {
  ComparedPair pair;
  pair.before.parameters = {{"angle", "30", doc::ParameterKind::length, {}},
                            {"old", "1", doc::ParameterKind::count, {}},
                            {"same", "w * 2", doc::ParameterKind::length, {}}};
  pair.after.parameters = {{"same", "w * 2", doc::ParameterKind::length, {}},
                           {"angle", "30", doc::ParameterKind::angle, {}},
                           {"new", "4", doc::ParameterKind::length, {}}};
  pair.run();
  EXPECT_EQ(pair.parameters,
            (json{{{"name", "angle"},
                   {"status", "changed"},
                   {"before", {{"expression", "30"}, {"kind", "length"}}},
                   {"after", {{"expression", "30"}, {"kind", "angle"}}}},
                  {{"name", "new"}, {"status", "added"}, {"after", {{"expression", "4"}, {"kind", "length"}}}},
                  {{"name", "old"}, {"status", "removed"}, {"before", {{"expression", "1"}, {"kind", "count"}}}}}));
  // Neither side was given a geometry digest, hence the phrase that the geometry could not be
  // compared.
  EXPECT_EQ(pair.summary,
            "1 parameter changed, 1 parameter added, 1 parameter removed; the geometry could not be compared; the "
            "other recorded steps are the same.");
}

TEST(ModelComparison, OtherStepsCountEverythingButCompareOnlyStepsInForce) {
  ComparedPair pair;
  // Two sketch steps both undone: counted, never compared.
  pair.before.steps = {recorded_step_of("sketch.line", {{"x", 1}}), recorded_step_of("sketch.line", {{"x", 2}}), recorded_step_of("doc.undo"),
                       recorded_step_of("doc.undo"), recorded_step_of("feature.extrude", {}, 7), recorded_step_of("param.set")};
  // One flag for each step in order: the undone steps and the undo steps themselves are not in
  // force. Four steps are counted, two lines and two undos; the extrude with feature 7 and the
  // parameter step are left out. With none of the four in force, the side equals an empty one.
  pair.before.effective = {false, false, false, false, true, true};
  pair.run();
  EXPECT_EQ(pair.other, (json{{"before", 4}, {"after", 0}, {"identical", true}}));

  // No effective flags are set here, yet the two lines are compared and found different, so steps
  // without flags count as in force.
  ComparedPair differing;
  differing.before.steps = {recorded_step_of("sketch.line", {{"x", 1}})};
  differing.after.steps = {recorded_step_of("sketch.line", {{"x", 1.5}})};
  differing.run();
  EXPECT_EQ(differing.other, (json{{"before", 1}, {"after", 1}, {"identical", false}}));
  EXPECT_NE(differing.summary.find("the other recorded steps differ."), std::string::npos);
}

// The answer has three values: true or false within one scheme, and null when the schemes differ
// or a digest is empty.
TEST(ModelComparison, GeometryIsComparedOnlyWithinOneScheme) {
  struct Case {
    const char* before;
    const char* after;
    json same;
    const char* phrase;
  };
  const Case cases[] = {
      {digest_a, digest_a, true, "the geometry is the same"},
      {digest_a, digest_b, false, "the geometry differs"},
      {digest_a, digest_mesh, nullptr, "the geometry could not be compared"},
      {"", digest_a, nullptr, "the geometry could not be compared"},
  };
  for (const Case& test : cases) {
    ComparedPair pair;
    pair.before.geometryDigest = test.before;
    pair.after.geometryDigest = test.after;
    pair.run();
    EXPECT_EQ(pair.geometry["same"], test.same) << test.before << " " << test.after;
    // An empty digest is reported as null, not as an empty string.
    EXPECT_EQ(pair.geometry["before"], *test.before ? json(test.before) : json(nullptr));
    EXPECT_NE(pair.summary.find(test.phrase), std::string::npos) << pair.summary;
  }
  // The scheme is the text before the last dash, and a digest without a dash has none.
  EXPECT_EQ(digest_scheme(digest_mesh), "brep5+mesh1-fnv1a64");
  EXPECT_EQ(digest_scheme("plain"), "");
}

// Numbers compare by value across integer and floating types, without rounding. 9007199254740993
// is 2^53 + 1 and would become 9007199254740992 if converted to a double, and -1 has the same 64
// bits as 18446744073709551615, yet neither pair is equal. Array order counts, and a null member
// differs from an absent one.
TEST(ModelComparison, JsonEqualityIsExactAndIgnoresMemberOrder) {
  struct Case {
    json a, b;
    bool equal;
  };
  const Case cases[] = {
      {2, 2.0, true},
      {2, 2.5, false},
      {json(std::uint64_t{3}), json(std::int64_t{3}), true},
      {json(std::int64_t{-1}), json(std::uint64_t{18446744073709551615ull}), false},
      {json(std::int64_t{9007199254740993}), 9007199254740992.0, false},
      {json::parse(R"({"a":1,"b":[1,2]})"), json::parse(R"({"b":[1.0,2],"a":1})"), true},
      {json::parse(R"({"a":1})"), json::parse(R"({"a":1,"b":null})"), false},
      {json::array({1, 2}), json::array({2, 1}), false},
      {"2", 2, false},
      {nullptr, nullptr, true},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(json_values_equal(test.a, test.b), test.equal) << test.a.dump() << " vs " << test.b.dump();
    // The swapped call checks that the answer does not depend on which side holds the integer, the
    // double or the extra member.
    EXPECT_EQ(json_values_equal(test.b, test.a), test.equal) << test.b.dump() << " vs " << test.a.dump();
  }
}

}  // namespace
}  // namespace kelvo::bus
