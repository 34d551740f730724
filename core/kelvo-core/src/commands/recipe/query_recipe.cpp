// query.recipe: a recipe file's steps handed back to be run, each tested against this build first,
// with one param.set appended for every input given a new value.
#include <filesystem>
#include <map>
#include <system_error>
#include <variant>

#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "recipe_commands.hpp"
#include "recipe_file.hpp"
#include "recipe_step_check.hpp"

namespace kelvo::bus {
namespace query_recipe_detail {

namespace fs = std::filesystem;

// Reads a recipe file and hands its steps back as data, running none of them. read_recipe settles
// path and file first, then lays the client's values over the inputs the recipe declares.
// read_given_inputs accepts or refuses those values as a whole, and each accepted one turns into a
// param.set step behind the recipe's own. The reply's inputs show the new expressions, while the
// recipe's original steps stay unchanged.
constexpr MessageTemplate recipe_no_file_hint{
    "diff.file.hint_recipe",
    "Check the path - a recipe is an ordinary file somebody can move or rename, and nothing in Kelvo tracks where "
    "one went."};
constexpr Refusal recipe_input_twice_given{ErrorCode::invalid_argument, "recipe_input.twice",
                                           "inputs gives ''{name}'' more than once.",
                                           "Give each input one expression."};
// Filled from declared_input_names: count picks the branch, and rest and last supply the names.
// With none declared, the hint explains why a recipe may have no inputs.
constexpr Refusal recipe_input_unknown{
    ErrorCode::invalid_argument, "recipe_input.unknown", "This recipe has no input called ''{name}''.",
    "{count, plural, =0 {It declares none. A recipe filed from a whole document (export.recipe with source: "
    "\"document\") carries that part's parameters as its inputs; one filed from a list of steps does not.} one {Its "
    "inputs are {last} - the reply's inputs lists them.} other {Its inputs are {rest} and {last} - the reply's "
    "inputs lists them.}}"};
constexpr Refusal recipe_input_blank{ErrorCode::invalid_argument, "recipe_input.blank",
                                     "The expression given for ''{name}'' is blank.",
                                     "Send what the part should be built at, e.g. \"40\" or \"width * 2\"."};

// The name goes in twice: into the message's arguments for the sentence, and into the details as
// "input" so a client can find the entry without parsing text. Callers pass further arguments when
// their hint needs them.
Outcome recipe_input_refusal(const Refusal& refusal, std::string_view name, json arguments = json::object()) {
  arguments["name"] = std::string(name);
  return Outcome::failure(with_details(make_error(refusal, std::move(arguments)), {{"input", std::string(name)}}));
}

// Splits the names so that the sentence can put "and" before the last one. For width, height and
// depth it gives count 3, rest "width, height" and last "depth"; for width alone, rest is empty
// and last is "width".
json declared_input_names(const json& inputs) {
  std::string rest;
  // Written as index + 1 < size because size() - 1 would wrap around on an empty list.
  for (std::size_t index = 0; index + 1 < inputs.size(); ++index) {
    if (!rest.empty()) rest += ", ";
    rest += inputs[index]["name"].get<std::string>();
  }
  return {{"count", inputs.size()},
          {"rest", rest},
          {"last", inputs.empty() ? std::string() : inputs.back()["name"].get<std::string>()}};
}

// The match is exact, so "Width" doesn't find "width".
bool is_declared_input(const json& inputs, const std::string& name) {
  for (const json& input : inputs) {
    if (input["name"] == name) return true;
  }
  return false;
}

// The members of one input sent, each described by the field that holds it.
struct GivenInputMembers {
  // Both members are required, and read_given_inputs dereferences what find returns without a
  // test. Making either optional means adding one there.
  SchemaField name{
      "name", {{"type", "string"}, {"description", "The input to set, as the reply's inputs names it."}}, true};
  SchemaField expression{"expression",
                         {{"type", "string"},
                          {"description",
                           "What to build it at, e.g. \"40\" or \"width * 2\" - a parameter expression, evaluated "
                           "when the step runs."}},
                         true};
};

json recipe_input_schema() {
  const GivenInputMembers& members = argument_fields<GivenInputMembers>();
  return object_schema({members.name, members.expression});
}

// The values given, by name, or the refusal of the first that cannot be one.
std::variant<std::map<std::string, std::string>, Outcome> read_given_inputs(const json& given, const json& declared) {
  // All or nothing: the first bad entry ends the reading, and the values gathered before it are
  // dropped.
  const GivenInputMembers& members = argument_fields<GivenInputMembers>();
  std::map<std::string, std::string> values;
  for (const json& entry : given) {
    const std::string& name = members.name.find(entry)->get_ref<const std::string&>();
    const std::string& expression = members.expression.find(entry)->get_ref<const std::string&>();
    // The map holds accepted names, so this catches the second use of a declared input. An
    // undeclared name sent twice is refused as unknown at its first use.
    if (values.contains(name)) return recipe_input_refusal(recipe_input_twice_given, name);
    if (!is_declared_input(declared, name)) {
      return recipe_input_refusal(recipe_input_unknown, name, declared_input_names(declared));
    }
    // Tested for blankness and no more. Whether the expression can be evaluated comes out when the
    // param.set step is run.
    if (is_blank_text(expression)) {
      return recipe_input_refusal(recipe_input_blank, name);
    }
    values.emplace(name, expression);
  }
  return values;
}

struct QueryRecipeArguments {
  // path is required and inputs may be left out, in which case the recipe comes back as it was
  // filed.
  TextField path{
      "path", "Absolute path of the recipe to read, conventionally ending .kelvorecipe.", {.required = true}};
  SchemaField inputs{"inputs",
                     {{"type", "array"},
                      {"items", recipe_input_schema()},
                      {"description",
                       "New values for the recipe's inputs, by name. Each one becomes a param.set appended after the "
                       "recipe's own steps, so the part is built as it was filed and then re-sized - and a value it "
                       "cannot be built at is refused by that step, naming the feature. A name the recipe does not "
                       "declare is refused."}}};
};

json query_recipe_schema() {
  const QueryRecipeArguments& fields = argument_fields<QueryRecipeArguments>();
  return object_schema({fields.path, fields.inputs});
}

// Everything is settled before the reply is built, so a refusal at any point returns no steps at
// all.
Outcome read_recipe(Context& context) {
  const Registry& registry = *context.registry;
  const QueryRecipeArguments& fields = argument_fields<QueryRecipeArguments>();
  const std::string path_text = fields.path.find(context.args).value_or("");
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "kelvorecipe")) return std::move(*refused);
  const fs::path path(path_text);
  std::error_code error;
  // The error_code form reports trouble through its result and doesn't throw. A path that is
  // absent, is a folder, or can't be examined is thus not a regular file, and all three get the
  // same refusal.
  if (!fs::is_regular_file(fs::status(path, error))) return refuse_missing_file(path_text, recipe_no_file_hint);
  std::variant<Recipe, Outcome> read = read_recipe_file(path, path_text, registry);
  if (Outcome* refused = std::get_if<Outcome>(&read)) return std::move(*refused);
  // Refers into `read`, so the variant must outlive it. The steps and inputs are changed in place
  // and moved out at the end.
  Recipe& recipe = std::get<Recipe>(read);

  if (const json* given = fields.inputs.find(context.args)) {
    std::variant<std::map<std::string, std::string>, Outcome> values = read_given_inputs(*given, recipe.inputs);
    if (Outcome* refused = std::get_if<Outcome>(&values)) return std::move(*refused);
    const auto& chosen = std::get<std::map<std::string, std::string>>(values);
    // Walks the declared inputs, not the values sent, so the added steps follow the file's order.
    // If the file declares width then height and the client sends height first, the width step
    // still comes first.
    for (json& input : recipe.inputs) {
      auto value = chosen.find(input["name"].get<std::string>());
      // An input without a new value gets no step and keeps the expression it was filed with.
      if (value == chosen.end()) continue;
      // Keeps the reply's inputs in line with what the part will have once the added steps are
      // run.
      input["expression"] = value->second;
      const json arguments = {{"name", value->first}, {"expression", value->second}};
      // The place the new step is about to take, so a refusal names the right one. With 12 steps
      // in the file, the first added step is checked as index 12 and the next as 13.
      const std::uint64_t index = recipe.steps.size();
      // The added step goes through the same check as a recipe's own, so a build that won't take
      // this param.set refuses here, before the client has run anything.
      if (auto refused = check_recipe_step(registry, RecipeUse::read, index, "param.set", arguments)) {
        return std::move(*refused);
      }
      recipe.steps.push_back({{"command", "param.set"}, {"arguments", arguments}});
    }
  }
  // path repeats the text the client sent. The name is read before nothing is moved from it, and
  // steps and inputs are given up to the reply.
  return Outcome::success({{"path", path_text},
                           {"name", recipe.name},
                           {"version", recipe.version},
                           {"steps", std::move(recipe.steps)},
                           {"inputs", std::move(recipe.inputs)}});
}



}  // namespace query_recipe_detail

CommandDef query_recipe() {
  using namespace query_recipe_detail;
  // The handler uses the registry and the file and looks at no document, so needs_document is left
  // out and the query works with nothing open.
  return {
      .name = "query.recipe",
      .summary =
          "Read a recipe file back - its name and the ordered list of commands inside it - so you can run them "
          "yourself, one at a time or all at once. Every step is checked against THIS build's registry first, so a "
          "recipe you can read is a recipe you could run: a command this build does not have, arguments its schema "
          "refuses, a step that only reads or one that acts on the running core is refused whole, naming the step "
          "by index. Nothing is run and nothing is changed - the steps come back to you to send. inputs lists the "
          "parameters a recipe filed from a whole document builds; pass inputs to build it at other values, and one "
          "param.set per input you give is appended to the steps. Needs no open document.",
      .schema = query_recipe_schema(),
      .readOnly = true,
      .handler = read_recipe,
      .command_class = CommandClass::other,
      // Read and checked beside the command thread, and its reply written there: a recipe holds
      // whatever its steps carry, a file's bytes among them.
  };
}

}  // namespace kelvo::bus
