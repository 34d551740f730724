#pragma once
// The preferences a person changed, kept across runs in "preferences.json": only the values that
// differ from their shipped defaults, so a preference never changed follows the defaults of
// whichever build reads the file.
#include <filesystem>
#include <string>
#include <vector>

#include "bus/session/session_startup.hpp"
#include "kelvo/json.hpp"

namespace kelvo::settings {

// Fills the store from the file at start-up; the warnings for a person, in the order they arose.
// Every stored value passes the same check as a client's, and a refused one costs only itself.
std::vector<std::string> load_preferences(bus::Preferences& store, const std::filesystem::path& path);
// The payload step of the load, on the file's parsed root; its warnings are not yet behind the path.
std::vector<std::string> parse_preferences(bus::Preferences& store, const json& root);

std::string serialize_preferences(const bus::Preferences& store);
// Empty on success, else the sentence for the log.
std::string save_preferences(const bus::Preferences& store, const std::filesystem::path& path);

}  // namespace kelvo::settings
