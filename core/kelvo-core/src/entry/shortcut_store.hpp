#pragma once
// The keyboard shortcuts a person moved, kept across runs in "shortcuts.json": only the actions
// whose key differs from the shipped one, so a build that ships new keys still gives them to every
// action the person never touched.
#include <filesystem>
#include <string>
#include <vector>

#include "bus/settings/shortcut_table.hpp"
#include "kelvo/json.hpp"

namespace kelvo::settings {

// Fills the store from the file at start-up; the warnings for a person, in the order they arose.
// Every stored override is checked again against this build's actions and keys, and a refused one
// costs only itself.
std::vector<std::string> load_shortcuts(bus::Shortcuts& store, const std::filesystem::path& path);
// The payload step of the load, on the file's parsed root; its warnings are not yet behind the path.
std::vector<std::string> parse_shortcuts(bus::Shortcuts& store, const json& root);

std::string serialize_shortcuts(const bus::Shortcuts& store);
// Empty on success, else the sentence for the log.
std::string save_shortcuts(const bus::Shortcuts& store, const std::filesystem::path& path);

}  // namespace kelvo::settings
