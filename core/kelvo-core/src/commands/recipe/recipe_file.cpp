/*
 * Turns a name, steps and inputs into recipe text, and a file on disk back into a Recipe or a
 * refusal. Reading is a chain of gates in a fixed order: size, JSON, format, version, name and
 * steps, then inputs. The first gate that fails ends the read with an Outcome, so a caller gets a
 * whole Recipe or none of it. Each step is also tested by check_recipe_step against the registry
 * passed in. The writing side tests nothing itself, so its caller must hand over steps and inputs
 * that the reader will accept.
 */
#include "recipe_file.hpp"

#include <limits>
#include <set>

#include "base/platform.hpp"
#include "bus/schema/schema.hpp"
#include "recipe_step_check.hpp"
#include "document/timeline.hpp"

namespace kelvo::bus {
namespace recipe_file_detail {

constexpr std::string_view recipe_format = "kelvo-recipe";
// Both the number written into a file and the highest one the reader takes, so raising it makes
// builds with the lower number refuse the new files.
constexpr std::int64_t recipe_version = 1;

constexpr Refusal recipe_unreadable{
    ErrorCode::document_unreadable, "recipe_file.unreadable", "Kelvo could not read {path}.",
    "Check the file is not open in another program and that you have permission to read it."};
constexpr Refusal recipe_too_large{
    ErrorCode::document_unreadable, "recipe_file.too_large",
    "{path} is too large to be a recipe: this build reads recipes of up to {limit} bytes.",
    "A recipe is a list of commands and is small. Check you picked the right file."};
constexpr Refusal recipe_not_json{
    ErrorCode::document_unreadable, "recipe_file.not_json", "{path} is not a recipe: it is not JSON.",
    "A .kelvorecipe is a JSON file with format, version, name and steps. Open it in a text editor and check it was "
    "not truncated or saved as something else."};
// `found` picks the wording: a string is quoted back, a missing or null format reads as nothing,
// and a value of another type shows only the name of its type.
constexpr Refusal recipe_wrong_format{
    ErrorCode::document_unreadable, "recipe_file.wrong_format",
    "{path} is not a recipe: its format is {found, select, string {\"{value}\"} nothing {nothing} other {{found}}} "
    "rather than \"{format}\".",
    "That file is JSON but not a Kelvo recipe. export.recipe writes one; check you picked the right file."};
constexpr Refusal recipe_no_version{
    ErrorCode::document_unreadable, "recipe_file.no_version", "{path} is a recipe with no version number.",
    "Every recipe carries a version. This file has been edited or truncated; open it in a text editor and look."};
constexpr Refusal recipe_newer_version{
    ErrorCode::document_unreadable, "recipe_file.newer_version",
    "{path} was written by a newer Kelvo: it is recipe version {version} and this build reads version {supported}.",
    "Update Kelvo and open it again."};
constexpr Refusal recipe_no_name_or_steps{
    ErrorCode::document_unreadable, "recipe_file.no_name_or_steps", "{path} is a recipe with no name or no steps.",
    "A recipe needs a name and at least one step. Open it in a text editor and look, or write it again with "
    "export.recipe."};
constexpr Refusal recipe_step_malformed{
    ErrorCode::document_unreadable, "recipe_file.step_malformed",
    "{path} has a step that is not a command and its arguments (step {index}).",
    "Every step in a recipe is an object with a command name and an arguments object. Open the file in a text "
    "editor and look at that step."};
constexpr Refusal recipe_input_malformed{
    ErrorCode::document_unreadable, "recipe_file.input_malformed",
    "{path} has an input that is not a parameter's name, expression and kind (input {index}).",
    "Every input in a recipe is an object with a name, an expression and a kind of length, angle or count. Open the "
    "file in a text editor and look at that input, or write it again with export.recipe."};
constexpr Refusal recipe_input_twice{
    ErrorCode::document_unreadable, "recipe_file.input_twice",
    "{path} declares the input ''{name}'' twice (input {index}).",
    "A recipe's inputs are the parameters of one part, and a part has one parameter per name. Open the file in a "
    "text editor and look, or write it again with export.recipe."};

json recipe_path_argument(std::string_view path_text) { return {{"path", std::string(path_text)}}; }

// `index` counts from 0, so a fault in the second step or input is passed on as 1.
json recipe_indexed_argument(std::string_view path_text, std::size_t index) {
  return {{"path", std::string(path_text)}, {"index", index}};
}

// `object` must already be known to be a JSON object. A missing key and a value of another type,
// null included, both give false, so after true the callers can take a string reference without a
// type error being thrown.
bool is_string_member(const json& object, std::string_view key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string();
}

std::optional<Outcome> refuse_recipe_format(const json& file, std::string_view path_text) {
  auto format = file.find("format");
  if (format != file.end() && format->is_string() && format->get_ref<const std::string&>() == recipe_format) {
    return std::nullopt;
  }
  // A null format counts as missing. This flag also guards the two dereferences below, because
  // `format` may be the end iterator.
  const bool nothing = format == file.end() || format->is_null();
  json arguments = recipe_path_argument(path_text);
  arguments["found"] = nothing ? std::string("nothing") : json_type_name(*format);
  arguments["value"] = !nothing && format->is_string() ? format->get<std::string>() : std::string();
  arguments["format"] = std::string(recipe_format);
  return Outcome::failure(recipe_wrong_format, std::move(arguments));
}

// The version, or the refusal. Integers of 1 or less are read; a fraction or an exponent is no
// integer, and one too low to be a 32-bit integer is no version this format ever had.
std::variant<std::int32_t, Outcome> read_recipe_version(const json& file, std::string_view path_text) {
  auto version = file.find("version");
  // The parser stores integers of 0 and above as unsigned, so only a signed value needs the lower
  // bound. A version of 1.0 is a float and is refused here, while -5 passes.
  if (version == file.end() || !version->is_number_integer() ||
      (!version->is_number_unsigned() && version->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min())) {
    return Outcome::failure(recipe_no_version, recipe_path_argument(path_text));
  }
  // Each kind is compared in its own type. Read as signed, 18446744073709551615 would wrap to -1
  // and pass for an old version; compared as unsigned it is refused as a newer one.
  if (version->is_number_unsigned() ? version->get<std::uint64_t>() > std::uint64_t(recipe_version)
                                    : version->get<std::int64_t>() > recipe_version) {
    json arguments = recipe_path_argument(path_text);
    arguments["version"] = *version;
    arguments["supported"] = recipe_version;
    return Outcome::failure(recipe_newer_version, std::move(arguments));
  }
  // The value now lies between the lowest 32-bit integer and 1, so the narrowing cannot change it.
  return static_cast<std::int32_t>(version->get<std::int64_t>());
}

}  // namespace recipe_file_detail

// Text outside ASCII is written as UTF-8 rather than as escapes, and the JSON library throws if a
// string is not valid UTF-8.
std::string recipe_text(std::string_view name, json steps, json inputs) {
  using namespace recipe_file_detail;
  json file = {{"format", std::string(recipe_format)}, {"version", recipe_version}, {"name", std::string(name)}};
  file["steps"] = std::move(steps);
  // Leaving the member out matters: read_recipe_inputs takes a missing `inputs` as an empty list,
  // but refuses `"inputs": null` because null is not an array.
  if (!inputs.is_null()) file["inputs"] = std::move(inputs);
  // Object members are kept in ascending byte order of their keys at every depth.
  std::string text = file.dump(2, ' ', false);
  text += '\n';
  return text;
}

// Builds a new array instead of handing back the file's own, so members other than the three known
// ones are dropped. An expression only has to be a string here; it is not evaluated.
std::variant<json, Outcome> read_recipe_inputs(const json& file, std::string_view path_text) {
  using namespace recipe_file_detail;
  json inputs = json::array();
  auto declared = file.find("inputs");
  if (declared == file.end()) return inputs;
  if (!declared->is_array()) {
    // There is no single input to blame when the whole member has the wrong type, so index 0 is
    // reported.
    return Outcome::failure(recipe_input_malformed, recipe_indexed_argument(path_text, 0));
  }
  std::set<std::string> names;
  for (std::size_t index = 0; index < declared->size(); ++index) {
    const json& input = (*declared)[index];
    if (!input.is_object() || !is_string_member(input, "name") || !is_string_member(input, "expression") ||
        !is_string_member(input, "kind") || !doc::parse_parameter_kind(input["kind"].get_ref<const std::string&>())) {
      return Outcome::failure(recipe_input_malformed, recipe_indexed_argument(path_text, index));
    }
    const std::string& name = input["name"].get_ref<const std::string&>();
    // Names are compared exactly, so Width and width are two inputs. With width at 0 and again at
    // 2, the refusal carries index 2, the repeat.
    if (!names.insert(name).second) {
      json arguments = recipe_indexed_argument(path_text, index);
      arguments["name"] = name;
      return Outcome::failure(recipe_input_twice, std::move(arguments));
    }
    inputs.push_back({{"name", name}, {"expression", input["expression"]}, {"kind", input["kind"]}});
  }
  return inputs;
}

std::variant<Recipe, Outcome> read_recipe_file(const std::filesystem::path& path, std::string_view path_text,
                                               const Registry& registry) {
  using namespace recipe_file_detail;
  platform::RegularFileRead read = platform::read_regular_file(path, kMaxRecipeFileBytes);
  // Tested ahead of the other failures because this refusal also tells the user the limit; any
  // other status that is not a full read becomes recipe_unreadable.
  if (read.status == platform::RegularFileRead::too_large) {
    json arguments = recipe_path_argument(path_text);
    arguments["limit"] = kMaxRecipeFileBytes;
    return Outcome::failure(recipe_too_large, std::move(arguments));
  }
  if (read.status != platform::RegularFileRead::read) {
    return Outcome::failure(recipe_unreadable, recipe_path_argument(path_text));
  }
  std::optional<json> parsed = parse_json_capped(read.contents);
  // The raw text can be as large as the limit, so it is let go before the steps are copied out of
  // the parsed tree.
  read.contents = std::string();
  if (!parsed || !parsed->is_object()) {
    return Outcome::failure(recipe_not_json, recipe_path_argument(path_text));
  }
  const json& file = *parsed;
  // Format comes before version, and both before the contents, so foreign JSON is called foreign
  // and a newer recipe is not judged by this build's rules for steps.
  if (std::optional<Outcome> refused = refuse_recipe_format(file, path_text)) return std::move(*refused);
  std::variant<std::int32_t, Outcome> version = read_recipe_version(file, path_text);
  if (Outcome* refused = std::get_if<Outcome>(&version)) return std::move(*refused);

  auto steps = file.find("steps");
  // An empty `steps` array is refused like a missing one, while an empty string still counts as a
  // name.
  if (!is_string_member(file, "name") || steps == file.end() || !steps->is_array() || steps->empty()) {
    return Outcome::failure(recipe_no_name_or_steps, recipe_path_argument(path_text));
  }
  Recipe recipe;
  recipe.name = file["name"].get<std::string>();
  recipe.version = std::get<std::int32_t>(version);
  for (std::size_t index = 0; index < steps->size(); ++index) {
    const json& step = (*steps)[index];
    auto arguments = step.is_object() ? step.find("arguments") : step.end();
    // The object test comes first because is_string_member needs an object. `arguments` must be
    // present even when a command takes none, as an empty object.
    if (!step.is_object() || !is_string_member(step, "command") || arguments == step.end() ||
        !arguments->is_object()) {
      return Outcome::failure(recipe_step_malformed, recipe_indexed_argument(path_text, index));
    }
    const std::string& command = step["command"].get_ref<const std::string&>();
    // One refused step refuses the whole file, and the steps already collected are discarded with
    // `recipe`.
    if (std::optional<Outcome> refused = check_recipe_step(registry, RecipeUse::read, index, command, *arguments)) {
      return std::move(*refused);
    }
    // Only these two members are kept, with the arguments as the file has them, expressions
    // included, and not the filled copy the check works on.
    recipe.steps.push_back({{"command", command}, {"arguments", *arguments}});
  }
  // Inputs are read last, so a file with both a bad step and a repeated input is refused for the
  // step.
  std::variant<json, Outcome> inputs = read_recipe_inputs(file, path_text);
  if (Outcome* refused = std::get_if<Outcome>(&inputs)) return std::move(*refused);
  recipe.inputs = std::move(std::get<json>(inputs));
  return recipe;
}

}  // namespace kelvo::bus
