#include <gtest/gtest.h>

#include "bus/command/schema.hpp"

namespace kelvo::bus {
namespace {

const json distance_schema = {{"type", "object"},
                              {"properties",
                               {{"distance", {{"type", "number"}, {"exclusiveMinimum", 0}}},
                                {"flag", {{"type", {"number", "null"}}}},
                                {"count", {{"type", "integer"}}},
                                {"mode", {{"type", "string"}, {"enum", {"a", "b"}}}},
                                {"values", {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 1}}},
                                {"extent", {{"type", "object"}, {"properties", {{"end", {{"type", "object"}}}}},
                                            {"additionalProperties", false}}},
                                {"group", {{"type", "string"}, {"default", ""}}}}},
                              {"required", {"distance"}},
                              {"additionalProperties", false}};

TEST(SchemaValidation, ViolationsInOrderWithTheirTexts) {
  struct Case {
    json args;
    std::vector<std::string> expected;  // "path|messageId|text"
  } cases[] = {
      {{{"distance", "5"}}, {"distance|schema_violation.wrong_type|expected number, got string"}},
      {{{"distance", 1}, {"flag", true}}, {"flag|schema_violation.wrong_type|expected number,null, got boolean"}},
      {{{"distance", 1}, {"count", 2.0}}, {}},
      {{{"distance", 1}, {"count", 2.5}}, {"count|schema_violation.wrong_type|expected integer, got number"}},
      {{{"distance", 1}, {"mode", "c"}}, {R"(mode|schema_violation.not_an_option|must be one of "a", "b")"}},
      {{{"distance", 0}}, {"distance|schema_violation.not_above|must be > 0"}},
      {{{"distance", 1}, {"values", {1, "x"}}}, {"values[1]|schema_violation.wrong_type|expected number, got string"}},
      {{{"distance", 1}, {"values", json::array()}}, {"values|schema_violation.too_few_items|needs at least 1 item(s)"}},
      {{{"foo", 1}}, {"distance|schema_violation.required|is required",
                      "foo|schema_violation.unknown_argument|is not a known argument of this command"}},
      {{{"distance", 1}, {"extent", {{"foo", 1}}}},
       {"extent.foo|schema_violation.unknown_argument|is not a known argument of this command"}},
      {json::array(), {"(root)|schema_violation.wrong_type|expected object, got array"}},
  };
  for (const Case& c : cases) {
    ViolationList found = schema::validate(c.args, distance_schema);
    std::vector<std::string> seen;
    for (const SchemaViolation& v : found.kept) seen.push_back(v.path + "|" + v.messageId + "|" + v.text);
    EXPECT_EQ(seen, c.expected) << c.args;
  }
  EXPECT_TRUE(schema::validate({{"distance", 0}}, {{"properties", {{"distance", {{"minimum", 0}}}}}}).empty());
  EXPECT_TRUE(schema::validate(json::array({1}), "not a schema").empty());
  EXPECT_TRUE(schema::validate({{"any", 1}}, {{"type", "object"}, {"additionalProperties", false}}).empty());
}

TEST(SchemaValidation, NumberTexts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.1, "0.1"}, {1e21, "1e+21"}, {1.5e-7, "1.5e-7"}, {1500, "1500"}, {-0.5, "-0.5"},
               {0, "0"},     {1e-6, "0.000001"}, {123.456, "123.456"}, {-0.0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(shortest_number_text(c.value), c.text) << c.text;
}

TEST(SchemaValidation, DefaultsFillOnlyAbsentTopLevelMembers) {
  const json schema = {{"properties",
                        {{"a", {{"default", 1}}},
                         {"b", {{"default", 2}}},
                         {"c", {{"type", "object"}, {"properties", {{"d", {{"default", 3}}}}}}}}}};
  EXPECT_EQ(schema::with_defaults({{"b", nullptr}, {"c", json::object()}}, schema),
            json({{"a", 1}, {"b", nullptr}, {"c", json::object()}}));
  EXPECT_EQ(schema::with_defaults(json::array(), schema), json::array());
}

TEST(SchemaRefusal, MessageHintAndDetails) {
  ViolationList violations = schema::validate({{"distance", 0}, {"extra", 1}}, distance_schema);
  Error error = schema_refusal("feature.extrude", violations, distance_schema);
  EXPECT_EQ(wire_code(error.code), "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(error.message,
            "feature.extrude: distance must be > 0; extra is not a known argument of this command.");
  EXPECT_EQ(error.hintMark->id, "schema_refusal.takes.hint");
  EXPECT_EQ(error.hint,
            "feature.extrude takes count, distance, extent, flag, group, mode, values. Check the offending fields "
            "against the schema from query.commands (filter: \"feature.extrude\").");
  EXPECT_EQ(error.details, json({{"violations", {{{"message", "must be > 0"}, {"path", "distance"}},
                                                 {{"message", "is not a known argument of this command"}, {"path", "extra"}}}}}));
  const json& combined = error.messageArgs["violations"];
  EXPECT_EQ(combined["messageId"], "schema_violation.and");
  EXPECT_EQ(combined["messageArgs"]["first"]["messageId"], "schema_violation.not_above");

  const json takes_nothing = {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}};
  EXPECT_EQ(schema_refusal("x.y", schema::validate({{"a", 1}}, takes_nothing), takes_nothing).hintMark->id,
            "schema_refusal.takes_nothing.hint");
  EXPECT_EQ(schema_refusal("x.y", schema::validate({{"distance", 1}, {"extent", {{"q", 1}}}}, distance_schema),
                           distance_schema)
                .hintMark->id,
            "schema_refusal.check.hint");
}

TEST(SchemaRefusal, AFloodOfViolationsStaysSmall) {
  json values = json::array();
  for (int i = 0; i < 100000; ++i) values.push_back("x");
  ViolationList violations = schema::validate({{"distance", 1}, {"values", values}}, distance_schema);
  EXPECT_EQ(violations.total(), 100000u);
  EXPECT_EQ(violations.kept.size(), ViolationList::max_kept);
  Error error = schema_refusal("feature.extrude", violations, distance_schema);
  EXPECT_LT(error.message.size(), 20000u);
  EXPECT_TRUE(error.message.ends_with("; and 99900 more."));
  EXPECT_EQ(error.details["violations"].size(), ViolationList::max_kept);
  EXPECT_EQ(error.details["violationsOmitted"], 99900);
  EXPECT_EQ(violations_text(violations), violations_message(violations)["message"]);
}

}  // namespace
}  // namespace kelvo::bus
