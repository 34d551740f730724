#pragma once
// A part's recipe in the document file's own form: its steps as the file writes its operations,
// each {"command", "args"} with the arguments of any command at all, and a replayed step's refusal
// as that command worded it. The recipes a component keeps, a standard part is built from and a
// mirror writes pass through this library unread, held as `doc::Recorded`; this header reads and
// writes them, and is the only one of the library that names the JSON library.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/links.hpp"
#include "base/journal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::assembly {

// The steps of a recipe (null for none), one step, or an argument of one.
using RecipeValue = json;
// The message object of the step a replay stopped at.
using RecipeFailurePayload = json;

// {"command": command, "args": args}.
RecipeValue recipe_step(std::string command, RecipeValue args);

// The recipe as compact JSON, what a build is keyed by.
std::string recipe_text(const RecipeValue& steps);

// One record per step, `seq` counting from 1, each carrying `client_id`. A step without "command"
// gives an empty command and one without "args" null arguments; a null recipe gives no records. A
// step that is not an object gives a record with an empty command, which a replay refuses.
std::vector<journal::Record> recipe_records(const RecipeValue& steps, const std::string& client_id);

// What a derive takes from another document's recipe: the steps of `live` (a recipe without its
// undone steps) up to and including the first step of `feature`, each {"command", "args"}, leaving
// out "doc.new" and rollback markers. None when no step is of that feature.
std::optional<RecipeValue> recipe_cut_at(const std::vector<journal::Record>& live, std::uint64_t feature);

// A source read from a file keeps its own relative links: each linked step's relative path is made
// to point beside `source_file`, the only base it can have once the recipe is replayed elsewhere.
void resolve_recipe_links(RecipeValue& steps, const std::filesystem::path& source_file);

// The steps of `records` that link a file, in recipe order: a step whose "link" is true and whose
// "path" is a text that is not empty.
std::vector<RecipeLink> recipe_links(const std::vector<journal::Record>& records);

// `records` for a pack: their link paths, and a writer that puts the paths it is given in place of
// theirs and passes the records to `serialise`.
PackRecipe pack_recipe(std::vector<journal::Record> records,
                       std::function<std::string(const std::vector<journal::Record>& records)> serialise);

// Why a recipe did not give the faces or the build it was to give: the sentence (its first letter
// lowered, as it sits inside another) and its message payload.
struct RecipeFailure {
  std::string text;
  RecipeFailurePayload message;

  // A failure of a fixed sentence that takes no arguments.
  void set_message(std::string_view message_id, std::string_view message_template);
};

}  // namespace kelvo::assembly
