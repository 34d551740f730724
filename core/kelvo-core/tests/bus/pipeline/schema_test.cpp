/*
 * Holds the schema check from compiling to refusal: schema::validate gives a ViolationList,
 * schema_refusal turns that list into the wire error, and Registry::add turns away a schema with a
 * keyword the check does not hold. The tables spell a violation as path, message id and text, so
 * both the wording and the order are held. distance_schema serves the first validation table and
 * the refusal tests alike, so a property added to it also changes the hint that
 * MessageHintAndDetails expects. The pattern matcher, the number texts and the filling of defaults
 * are tested directly as well.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "schema/schema_pattern.hpp"

namespace kelvo::bus {
namespace {

// The properties bring in one kind of rule after another: an exclusive bound, a union of types, an
// integer, an option list, an array with a least length, a closed object inside the closed root,
// and a default. Only distance is required, so a row about another member carries distance 1 to
// keep a missing distance out of its expected list.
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
      // A member no property names is told after every member checked, even one before it.
      {{{"aaa", 1}, {"distance", "5"}, {"zzz", 2}},
       {"distance|schema_violation.wrong_type|expected number, got string",
        "aaa|schema_violation.unknown_argument|is not a known argument of this command",
        "zzz|schema_violation.unknown_argument|is not a known argument of this command"}},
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
  // Unlike exclusiveMinimum, minimum admits the bound itself, so 0 passes here where the table
  // refuses it.
  EXPECT_TRUE(schema::validate({{"distance", 0}}, {{"properties", {{"distance", {{"minimum", 0}}}}}}).empty());
  // A schema that is not an object asks nothing of the value, and validate neither throws nor
  // reports.
  EXPECT_TRUE(schema::validate(json::array({1}), "not a schema").empty());
  // additionalProperties false closes an object only beside a properties member; with none, the
  // member "any" passes.
  EXPECT_TRUE(schema::validate({{"any", 1}}, {{"type", "object"}, {"additionalProperties", false}}).empty());
}

// "path|messageId|text" of each violation, in order.
std::vector<std::string> seen(const json& value, const json& schema) {
  std::vector<std::string> lines;
  for (const SchemaViolation& v : schema::validate(value, schema).kept) lines.push_back(v.path + "|" + v.messageId + "|" + v.text);
  return lines;
}

// The two accented letters in the first row take four bytes but count as two characters, so they
// pass a maxLength of 2. The tag "BB" breaks its length and its pattern, and both are told, length
// first. Rows about other members carry data so that one of the anyOf forms is met.
TEST(SchemaValidation, LengthsCountCharactersAndPatternsAndFormsNameTheMember) {
  const json schema = {
      {"type", "object"},
      {"properties",
       {{"name", {{"type", "string"}, {"minLength", 1}, {"maxLength", 2}}},
        {"at", {{"type", "string"}, {"pattern", "^ft:[1-9][0-9]*$"}}},
        {"tags", {{"type", "array"}, {"items", {{"type", "string"}, {"maxLength", 1}, {"pattern", "[a-z]"}}}}},
        {"data", {{"type", "string"}}},
        {"failure", {{"type", "string"}}}}},
      {"anyOf", {{{"required", {"data"}}}, {{"required", {"failure"}}}}}};
  // When no form fits, one violation at the root quotes the forms as JSON instead of listing what
  // each of them lacks.
  const std::string form = R"((root)|schema_violation.no_form|must match one of the forms {"required":["data"]} or {"required":["failure"]})";
  struct Case {
    json args;
    std::vector<std::string> expected;
  } cases[] = {
      {{{"data", ""}, {"name", "\xc3\xa9\xc3\xa9"}, {"at", "ft:12"}, {"tags", {"a", "z"}}}, {}},
      {{{"data", ""}, {"name", ""}}, {"name|schema_violation.too_short|needs at least 1 character(s)"}},
      {{{"data", ""}, {"name", "abc"}}, {"name|schema_violation.too_long|allows at most 2 character(s)"}},
      {{{"data", ""}, {"at", "ft:03"}}, {"at|schema_violation.pattern|must match ^ft:[1-9][0-9]*$"}},
      // The end anchor is the text's end, as ECMA-262 reads it: a final line break does not pass.
      {{{"data", ""}, {"at", "ft:3\n"}}, {"at|schema_violation.pattern|must match ^ft:[1-9][0-9]*$"}},
      {{{"data", ""}, {"tags", {"a", "BB"}}},
       {"tags[1]|schema_violation.too_long|allows at most 1 character(s)", "tags[1]|schema_violation.pattern|must match [a-z]"}},
      {{{"failure", "x"}}, {}},
      {{{"name", "x"}}, {form}},
      // The forms ask only that a member is there; what it holds is its property's to check.
      {{{"data", 1}}, {"data|schema_violation.wrong_type|expected string, got number"}},
  };
  for (const Case& c : cases) EXPECT_EQ(seen(c.args, schema), c.expected) << c.args;
}

// The texts are UTF-8 and matched by code point: \xc3\xa9 is one character, found by ^.$ and not
// by ^..$. \d keeps to ASCII digits, so the Arabic digit U+0663 is missed, while \s takes in the
// no-break space U+00A0 and \S leaves out the line separator U+2028. Without anchors a match may
// start anywhere, as a{2,3} does at the second character of "caab", and the empty branch of a| is
// found in any text.
TEST(SchemaPattern, EcmaScriptSyntaxMatchedOverCodePoints) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"^.$", "\xc3\xa9", true},          {"^..$", "\xc3\xa9", false},      {"^.$", "\n", false},
      {"^[^a]$", "\xf0\x9f\x98\x80", true}, {"b", "abc", true},           {"", "anything", true},
      {"^$", "", true},                    {"^$", "x", false},              {"a|", "b", true},
      {"a{2,3}", "caab", true},            {"^a{2,3}$", "aaaa", false},     {"^a{2,}$", "aaaaaa", true},
      {"^(ab|cd)+$", "abcdab", true},      {"^(ab|cd)+$", "abc", false},    {"^(?:x)?y$", "y", true},
      {"^a+?b*?$", "aab", true},           {"\\d", "\xd9\xa3", false},      {"^\\w+$", "a_9Z", true},
      {"\\s", "\xc2\xa0", true},           {"^\\S+$", "a\xe2\x80\xa8", false}, {"^[\\x41-\\x43]$", "B", true},
      {"^\\u00e9$", "\xc3\xa9", true},     {"^[\\]]$", "]", true},          {"^[a-]$", "-", true},
      {"^[\\d.]+$", "1.5", true},          {"^\\.?[A-Za-z0-9]{1,10}$", ".stl", true},
      {"^\\.?[A-Za-z0-9]{1,10}$", "..stl", false}, {"[\\b]", "\b", true}, {"^\\$\\^$", "$^", true},
  };
  for (const Case& c : cases) EXPECT_EQ(schema::Pattern(c.pattern).found_in(c.text), c.found) << c.pattern << " in " << c.text;
  // A pattern that would backtrack for ever on a long miss answers as soon as the text is read.
  EXPECT_FALSE(schema::Pattern("^(a*)*b$").found_in(std::string(100000, 'a')));
}

// Some of these patterns are malformed, such as the backward range a{2,1}. Others are valid
// ECMAScript that the matcher does not hold, such as lookahead, named groups and back references.
// a{1001} is well formed too, so its refusal shows that a repeat count has a ceiling. The throw
// comes from building the Pattern, before any text is matched.
TEST(SchemaPattern, WhatTheCheckCannotHoldIsRefusedWhereTheSchemaIsCompiled) {
  for (const char* pattern : {"(?=a)", "(?<n>a)", "\\1", "\\b", "\\p{L}", "a**", "*a", "(a", "a)", "[a", "a{2,1}",
                              "a{", "\\ud83d", "\\u{1F600}", "a{1001}", "((((x{999}){999}))", "[\\d-z]", "\\", "\\q"}) {
    EXPECT_THROW(schema::Pattern{pattern}, std::invalid_argument) << pattern;
  }
  // compile reads the whole tree: the oneOf below properties and the lookahead below items are
  // refused though nothing at the root is wrong. A length must be a whole number of at least 0, a
  // pattern must be a string, and anyOf needs at least one form.
  for (const json& schema : {json{{"const", 1}}, json{{"properties", {{"a", {{"oneOf", json::array()}}}}}},
                             json{{"minLength", -1}}, json{{"maxLength", 1.5}}, json{{"pattern", 3}},
                             json{{"anyOf", json::array()}}, json{{"items", {{"pattern", "(?!x)"}}}}}) {
    EXPECT_THROW(schema::compile(schema), std::invalid_argument) << schema;
  }
  Registry registry;
  // add checks the schema itself, so an unheld keyword stops the registration and the handler is
  // never run. std::invalid_argument derives from std::logic_error, so this catch would take a
  // bare compile error as well; only the compared text shows that the command and the keyword are
  // both named.
  try {
    registry.add({.name = "x.unheld",
                  .schema = {{"type", "object"}, {"properties", {{"a", {{"type", "string"}, {"format", "uri"}}}}}},
                  .handler = [](Context&) { return Outcome::success({}); },
                  .command_class = CommandClass::other});
    ADD_FAILURE() << "registered";
  } catch (const std::logic_error& refused) {
    EXPECT_STREQ(refused.what(),
                 "command 'x.unheld' has a schema with the keyword \"format\", which the schema check does not hold");
  }
}

// The layout is that of JavaScript's number to string: plain digits from 1e-6 up to just below
// 1e21, an exponent outside that range. So 1e-6 gives "0.000001", 1.5e-7 keeps its exponent, 1e21
// gets a plus sign, and negative zero loses its sign.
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
  // Absence decides, not emptiness: a is filled with 1, while b is present as null and stays null.
  // c is present as an empty object and does not gain d, since the fill stops at the top level.
  EXPECT_EQ(schema::with_defaults({{"b", nullptr}, {"c", json::object()}}, schema),
            json({{"a", 1}, {"b", nullptr}, {"c", json::object()}}));
  // Arguments that are not an object come back as they were, with no default forced in and no
  // throw.
  EXPECT_EQ(schema::with_defaults(json::array(), schema), json::array());
}

// The same two violations are told in three shapes: joined by "; " in the message, listed with
// their paths in details, and nested in messageArgs for a reader that works from message ids.
TEST(SchemaRefusal, MessageHintAndDetails) {
  ViolationList violations = schema::validate({{"distance", 0}, {"extra", 1}}, distance_schema);
  Error error = schema_refusal("feature.extrude", violations, distance_schema);
  EXPECT_EQ(wire_code(error.code), "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(error.message,
            "feature.extrude: distance must be > 0; extra is not a known argument of this command.");
  // The hint depends on where the violations lie. An unknown argument at the top level, here
  // extra, brings the hint that lists what the command takes.
  EXPECT_EQ(error.hintMark->id, "schema_refusal.takes.hint");
  // The arguments stand in name order, count before distance, and not in the order distance_schema
  // writes them, because a json object keeps its keys sorted.
  EXPECT_EQ(error.hint,
            "feature.extrude takes count, distance, extent, flag, group, mode, values. Check the offending fields "
            "against the schema from query.commands (filter: \"feature.extrude\").");
  EXPECT_EQ(error.details, json({{"violations", {{{"message", "must be > 0"}, {"path", "distance"}},
                                                 {{"message", "is not a known argument of this command"}, {"path", "extra"}}}}}));
  // Two violations become one "and" node, whose first is the violation on distance, so the order
  // found is kept here too.
  const json& combined = error.messageArgs["violations"];
  EXPECT_EQ(combined["messageId"], "schema_violation.and");
  EXPECT_EQ(combined["messageArgs"]["first"]["messageId"], "schema_violation.not_above");

  // A closed schema with empty properties leaves no names to list, so an unknown argument gets a
  // hint of its own.
  const json takes_nothing = {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}};
  EXPECT_EQ(schema_refusal("x.y", schema::validate({{"a", 1}}, takes_nothing), takes_nothing).hintMark->id,
            "schema_refusal.takes_nothing.hint");
  // q is unknown as well, but it lies inside extent, so the list of the command's own arguments is
  // not offered and the hint is the general one.
  EXPECT_EQ(schema_refusal("x.y", schema::validate({{"distance", 1}, {"extent", {{"q", 1}}}}, distance_schema),
                           distance_schema)
                .hintMark->id,
            "schema_refusal.check.hint");
}

// Each of the 100000 strings breaks the number type. total counts them all while kept stops at
// max_kept, and the 99900 told as omitted means that 100 are kept.
TEST(SchemaRefusal, AFloodOfViolationsStaysSmall) {
  json values = json::array();
  for (int i = 0; i < 100000; ++i) values.push_back("x");
  ViolationList violations = schema::validate({{"distance", 1}, {"values", values}}, distance_schema);
  EXPECT_EQ(violations.total(), 100000u);
  EXPECT_EQ(violations.kept.size(), ViolationList::max_kept);
  Error error = schema_refusal("feature.extrude", violations, distance_schema);
  // The size of the message follows the violations kept, not those found: 100 of them in under
  // 20000 bytes leaves each fewer than 200 on average.
  EXPECT_LT(error.message.size(), 20000u);
  EXPECT_TRUE(error.message.ends_with("; and 99900 more."));
  EXPECT_EQ(error.details["violations"].size(), ViolationList::max_kept);
  EXPECT_EQ(error.details["violationsOmitted"], 99900);
  // The plain text and the message built with ids must read the same, the tail about omitted
  // violations included.
  EXPECT_EQ(violations_text(violations), violations_message(violations)["message"]);
}

}  // namespace
}  // namespace kelvo::bus
