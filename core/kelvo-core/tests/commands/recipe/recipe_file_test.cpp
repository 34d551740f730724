// Recipe files written and read back on disk: the writer's exact text, and every reading rule
// against a file that breaks it, checked against the whole registry of this build.
#include <gtest/gtest.h>

#include <fstream>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "recipe_file.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

// The registry is built on the first call and shared by later ones, since a function-local static
// is initialised once. It is handed out as const, so one test cannot change the commands another
// one sees.
const Registry& recipe_file_registry() {
  static const Registry registry = [] {
    Registry whole;
    register_command_families(whole);
    return whole;
  }();
  return registry;
}

// Binary mode keeps line feeds as written on platforms that would translate them. The stream is a
// temporary, so it is flushed and closed at the end of the statement, and the file is complete
// before a test reads it.
void write_recipe_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RecipeFile, TextIsIndentedSortedUtf8AndEndsWithOneLineFeed) {
  const json steps = json::parse(R"([{"command": "body.box", "arguments": {"width": 2, "depth": 1.5, "height": 3}}])");
  // The input lists command before arguments and width before depth, while the text has both in
  // alphabetical order. The ü is written as it stands and not as an escape, 1.5 and 3 keep their
  // number forms, and null inputs leave that member out altogether.
  EXPECT_EQ(recipe_text("Würfel", steps, nullptr),
            "{\n"
            "  \"format\": \"kelvo-recipe\",\n"
            "  \"name\": \"Würfel\",\n"
            "  \"steps\": [\n"
            "    {\n"
            "      \"arguments\": {\n"
            "        \"depth\": 1.5,\n"
            "        \"height\": 3,\n"
            "        \"width\": 2\n"
            "      },\n"
            "      \"command\": \"body.box\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 1\n"
            "}\n");
  // An empty list is not the same as null: the inputs member is written, and sorts between format
  // and name.
  const std::string with_inputs = recipe_text("a", steps, json::array());
  EXPECT_NE(with_inputs.find("\"format\": \"kelvo-recipe\",\n  \"inputs\": [],\n  \"name\""), std::string::npos);
}

TEST(RecipeFile, WhatWasWrittenReadsBackWithoutExtraMembers) {
  kelvo::test::TempDir dir;
  const auto path = dir / "box.txt";
  // The file sits at the loose end of the rules: a version below 1 is not a newer one, so -3
  // passes, and an empty string still counts as a name. The .txt ending does not stop it from
  // being read. note, extra and unit are unknown members placed at three levels to see them
  // dropped.
  write_recipe_bytes(path, R"({"format": "kelvo-recipe", "version": -3, "name": "", "note": "x",
    "steps": [{"command": "body.box", "arguments": {"width": 1, "depth": 1, "height": 1}, "extra": 1}],
    "inputs": [{"name": "w", "expression": "40", "kind": "length", "unit": "mm"}]})");
  const auto read = read_recipe_file(path, "P", recipe_file_registry());
  // The reader returns either a Recipe or a refusing Outcome. The streamed message is evaluated
  // only when the assertion fails, so std::get<Outcome> cannot throw after a good read.
  ASSERT_TRUE(std::holds_alternative<Recipe>(read)) << std::get<Outcome>(read).error.message;
  const Recipe& recipe = std::get<Recipe>(read);
  EXPECT_EQ(recipe.version, -3);
  EXPECT_EQ(recipe.name, "");
  EXPECT_EQ(recipe.steps, json::parse(R"([{"command": "body.box", "arguments": {"width": 1, "depth": 1,
                                          "height": 1}}])"));
  // The input keeps its three known members and loses unit, just as the step above lost extra.
  EXPECT_EQ(recipe.inputs, json::parse(R"([{"name": "w", "expression": "40", "kind": "length"}])"));
}

TEST(RecipeFile, EachBrokenFileIsRefusedByTheFirstRuleItBreaks) {
  const std::string box = R"({"command": "body.box", "arguments": {"width": 1, "depth": 1, "height": 1}})";
  // The rest goes in behind the closed steps list, so it has to be empty or begin with a comma.
  const auto recipe_with = [&box](const std::string& rest) {
    return R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": [)" + box + "]" + rest + "}";
  };
  struct Case {
    std::string bytes;
    std::string message_id;
    // Left empty where the wording is not compared; the id and the code are still tested.
    std::string message;
  };
  // The rules run from outer to inner: JSON object, format, version, then name and steps. Valid
  // JSON that is no object, such as [1, 2], counts as not JSON. The version must be an integer, so
  // 1.0 reads as none. Steps are judged one at a time: body.nothing at step 0 is reported before
  // the malformed 5 behind it. Inputs that are not a list are reported as input 0, kinds are
  // case-sensitive, and a repeated name is reported at its second place, input 2 in the last case.
  const std::vector<Case> cases = {
      {"", "recipe_file.not_json", "P is not a recipe: it is not JSON."},
      {recipe_with("").substr(0, 40), "recipe_file.not_json", "P is not a recipe: it is not JSON."},
      {"[1, 2]", "recipe_file.not_json", "P is not a recipe: it is not JSON."},
      {std::string(600, '[') + std::string(600, ']'), "recipe_file.not_json", "P is not a recipe: it is not JSON."},
      {R"({"version": 1})", "recipe_file.wrong_format", "P is not a recipe: its format is nothing rather than \"kelvo-recipe\"."},
      {R"({"format": null})", "recipe_file.wrong_format", "P is not a recipe: its format is nothing rather than \"kelvo-recipe\"."},
      {R"({"format": "kelvo"})", "recipe_file.wrong_format", "P is not a recipe: its format is \"kelvo\" rather than \"kelvo-recipe\"."},
      {R"({"format": 3})", "recipe_file.wrong_format", "P is not a recipe: its format is number rather than \"kelvo-recipe\"."},
      {R"({"format": "kelvo-recipe", "version": 1.0})", "recipe_file.no_version", "P is a recipe with no version number."},
      {R"({"format": "kelvo-recipe"})", "recipe_file.no_version", "P is a recipe with no version number."},
      {R"({"format": "kelvo-recipe", "version": 2})", "recipe_file.newer_version",
       "P was written by a newer Kelvo: it is recipe version 2 and this build reads version 1."},
      {R"({"format": "kelvo-recipe", "version": 1, "name": 4, "steps": [)" + box + "]}",
       "recipe_file.no_name_or_steps", "P is a recipe with no name or no steps."},
      {R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": []})", "recipe_file.no_name_or_steps",
       "P is a recipe with no name or no steps."},
      {R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": [)" + box +
           R"(, {"command": "body.box", "arguments": null}]})",
       "recipe_file.step_malformed", "P has a step that is not a command and its arguments (step 1)."},
      {R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": [{"arguments": {}}]})",
       "recipe_file.step_malformed", "P has a step that is not a command and its arguments (step 0)."},
      {R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": [{"command": "body.nothing",
          "arguments": {}}, 5]})",
       "recipe_step.no_command", "This core has no command called body.nothing."},
      {R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": [{"command": "body.box",
          "arguments": {"width": -1, "depth": 1, "height": 1}}]})",
       "recipe_step.arguments_refused", ""},
      {recipe_with(R"(, "inputs": {})"), "recipe_file.input_malformed",
       "P has an input that is not a parameter's name, expression and kind (input 0)."},
      {recipe_with(R"(, "inputs": null)"), "recipe_file.input_malformed",
       "P has an input that is not a parameter's name, expression and kind (input 0)."},
      {recipe_with(R"(, "inputs": [{"name": "a", "expression": "1", "kind": "count"},
          {"name": "b", "expression": "1", "kind": "Length"}])"),
       "recipe_file.input_malformed", "P has an input that is not a parameter's name, expression and kind (input 1)."},
      {recipe_with(R"(, "inputs": [{"name": "a", "expression": "1", "kind": "count"},
          {"name": "b", "expression": "2", "kind": "angle"}, {"name": "a", "expression": "3", "kind": "length"}])"),
       "recipe_file.input_twice", "P declares the input 'a' twice (input 2)."},
  };
  kelvo::test::TempDir dir;
  const auto path = dir / "r.kelvorecipe";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The cases share one path, so each write must replace the bytes of the case before.
    write_recipe_bytes(path, c.bytes);
    // P is the display name used in the messages, which keeps the expected texts free of the
    // temporary path.
    const auto read = read_recipe_file(path, "P", recipe_file_registry());
    ASSERT_TRUE(std::holds_alternative<Outcome>(read));
    const json error = std::get<Outcome>(read).error.to_json();
    EXPECT_EQ(error["messageId"], c.message_id);
    // The prefix of the id decides the code: a rule about the file gives DOCUMENT_UNREADABLE,
    // while a step refused under a recipe_step id gives INVALID_ARGUMENT.
    EXPECT_EQ(error["code"], c.message_id.starts_with("recipe_file.") ? "DOCUMENT_UNREADABLE" : "INVALID_ARGUMENT");
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
  }
}

TEST(RecipeFile, AFileTooLargeOrUnopenableIsNotRead) {
  kelvo::test::TempDir dir;
  const auto big = dir / "big.kelvorecipe";
  // resize_file needs an existing file, so the left side of the comma writes one byte first and
  // the right side passes the path on. The file then grows to one byte over the limit. Its content
  // is no JSON either, so getting too_large shows that the size is judged before the text is
  // parsed.
  std::filesystem::resize_file((write_recipe_bytes(big, " "), big), kMaxRecipeFileBytes + 1);
  const auto too_large = read_recipe_file(big, "B", recipe_file_registry());
  ASSERT_TRUE(std::holds_alternative<Outcome>(too_large));
  EXPECT_EQ(std::get<Outcome>(too_large).error.messageMark->id, "recipe_file.too_large");

  // A directory serves as a path that exists but cannot be read as a file.
  const auto folder = read_recipe_file(dir.path(), "D", recipe_file_registry());
  ASSERT_TRUE(std::holds_alternative<Outcome>(folder));
  EXPECT_EQ(std::get<Outcome>(folder).error.message, "Kelvo could not read D.");
}

}  // namespace
}  // namespace kelvo::bus
