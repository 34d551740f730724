#pragma once
// Where the settings files live, and the load and save steps start-up performs for the two user
// stores (preferences and keyboard shortcuts).
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.hpp"
#include "kelvo/json.hpp"
#include "stores/store_files.hpp"

namespace kelvo::settings {

// Each is the value of its variable when set and not empty (used as it stands, so a relative
// value stays relative), else its default name in the data folder.
std::filesystem::path preferences_file_path(const EnvSnapshot& env);    // KELVO_PREFERENCES_FILE
std::filesystem::path shortcuts_file_path(const EnvSnapshot& env);      // KELVO_SHORTCUTS_FILE
std::filesystem::path recent_file_path(const EnvSnapshot& env);         // KELVO_RECENT_FILE
std::filesystem::path thumbnails_file_path(const EnvSnapshot& env);     // KELVO_THUMBNAIL_FILE
std::filesystem::path shape_index_path(const EnvSnapshot& env);         // KELVO_SHAPE_INDEX
std::filesystem::path templates_folder_path(const EnvSnapshot& env);    // KELVO_TEMPLATES_DIR
std::filesystem::path fit_calibrations_file_path(const EnvSnapshot& env);  // KELVO_FIT_CALIBRATIONS
std::filesystem::path printers_file_path(const EnvSnapshot& env);       // KELVO_PRINTERS

// The two stores that live in memory are read once, at start-up, and report what they could not
// use; these are the words that tell one store's file-level warnings from the other's.
struct ReportedStoreTexts {
  std::string_view unreadable;    // follows the path: " could not be read, so every ..."
  std::string_view invalid_json;  // follows the parser's description: "), so every ..."
};
using StorePayloadParser = std::function<std::vector<std::string>(const json& root)>;

// Reads the file and hands its JSON to `parse`, which fills the store entry by entry. No file is the
// ordinary first run and says nothing; a file that cannot be read or parsed leaves the store as it
// was with one warning; each warning of `parse` is put behind the path and ": ". A folder or a FIFO
// at the path is unreadable, found without waiting on it.
std::vector<std::string> reported_load(const std::filesystem::path& path, const ReportedStoreTexts& texts,
                                       const StorePayloadParser& parse);

}  // namespace kelvo::settings
