/*
 * Converts recipes, JSON arrays of steps with a command and its args, to text and journal records,
 * and cuts a recipe out of a live journal. It also handles the file links a step may carry:
 * relative link paths are resolved against the recipe's source file, and links can be listed or
 * repointed. pack_recipe works by position, one entry per record with an empty text where there is
 * no link, whereas recipe_links leaves such records out.
 */
#include "assembly/recipe.hpp"

#include <algorithm>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::assembly {

RecipeValue recipe_step(std::string command, RecipeValue args) {
  return {{"command", std::move(command)}, {"args", std::move(args)}};
}

// The replace handler writes the Unicode replacement character for invalid UTF-8, where the
// default handler would throw.
std::string recipe_text(const RecipeValue& steps) { return steps.dump(-1, ' ', false, json::error_handler_t::replace); }

std::vector<journal::Record> recipe_records(const RecipeValue& steps, const std::string& client_id) {
  std::vector<journal::Record> records;
  if (!steps.is_array()) return records;
  records.reserve(steps.size());
  for (const json& step : steps) {
    journal::Record& record = records.emplace_back();
    // Read after emplace_back, so numbering starts at 1 and a malformed step still takes its
    // number, keeping records aligned with the array.
    record.seq = records.size();
    record.clientId = client_id;
    record.args = nullptr;
    if (!step.is_object()) {
      record.command.clear();
      continue;
    }
    if (const auto command = step.find("command"); command != step.end() && command->is_string()) {
      record.command = command->get<std::string>();
    }
    if (const auto args = step.find("args"); args != step.end()) record.args = *args;
  }
  return records;
}

// Keeps the steps up to and including the first record carrying the feature: with features 3, 4, 4
// and a request for 4, the third record is left out. nullopt means no record carries it, while an
// empty array means that all the kept ones were filtered out.
std::optional<RecipeValue> recipe_cut_at(const std::vector<journal::Record>& live, std::uint64_t feature) {
  const auto cut = std::find_if(live.begin(), live.end(),
                                [feature](const journal::Record& record) { return record.feature == feature; });
  if (cut == live.end()) return std::nullopt;
  RecipeValue steps = RecipeValue::array();
  for (auto step = live.begin(); step != std::next(cut); ++step) {
    if (step->command != "doc.new" && step->command != "feature.rollback_marker") {
      steps.push_back({{"command", step->command}, {"args", step->args}});
    }
  }
  return steps;
}

void resolve_recipe_links(RecipeValue& steps, const std::filesystem::path& source_file) {
  if (source_file.empty()) return;
  for (RecipeValue& step : steps) {
    RecipeValue* args = step.is_object() && step.contains("args") ? &step["args"] : nullptr;
    if (!args || !args->is_object()) continue;
    const auto link = args->find("link");
    const auto path = args->find("path");
    // Only a step whose link is exactly true is touched.
    if (link == args->end() || *link != true || path == args->end() || !path->is_string()) continue;
    const std::string text = path->get<std::string>();
    if (text.empty() || is_absolute_path_text(text)) continue;
    (*args)["path"] = path_to_utf8(resolve_path_text(source_file, text));
  }
}

std::vector<RecipeLink> recipe_links(const std::vector<journal::Record>& records) {
  std::vector<RecipeLink> links;
  for (const journal::Record& record : records) {
    std::string stored = journal::record_link_path(record);
    if (stored.empty()) continue;
    RecipeLink& link = links.emplace_back();
    link.path = std::move(stored);
    const auto name = record.args.find("name");
    if (name != record.args.end() && name->is_string()) link.name = name->get<std::string>();
    link.command = record.command;
    link.feature = record.feature;
  }
  return links;
}

PackRecipe pack_recipe(std::vector<journal::Record> records,
                       std::function<std::string(const std::vector<journal::Record>& records)> serialise) {
  PackRecipe recipe;
  for (const journal::Record& record : records) recipe.links.push_back(journal::record_link_path(record));
  recipe.write = [records = std::move(records), serialise = std::move(serialise)](const std::vector<std::string>& links) {
    // Works on a copy, so write can be called again with other links.
    std::vector<journal::Record> pointed = records;
    for (std::size_t i = 0; i < pointed.size() && i < links.size(); ++i) {
      // Entries for records without a link are ignored, and a short list leaves later records with
      // the paths they had.
      if (!journal::record_link_path(pointed[i]).empty()) pointed[i].args["path"] = links[i];
    }
    return serialise(pointed);
  };
  return recipe;
}

void RecipeFailure::set_message(std::string_view message_id, std::string_view message_template) {
  text = render_message(message_template, json::object());
  message = message_payload(text, message_id, json::object());
}

}  // namespace kelvo::assembly
