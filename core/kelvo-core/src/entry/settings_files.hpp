#pragma once
// Where the settings files live, and the load and save steps start-up performs for the two user
// stores (preferences and keyboard shortcuts).
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "bus/session_startup.hpp"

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

// Fill the store from its file and return the warnings for a person, in the order they arose.
// Until the preference registry and the shortcut table exist there is nothing to check a stored
// value against, so nothing is read yet and nothing is reported.
std::vector<std::string> load_preferences(bus::Preferences& store, const std::filesystem::path& path);
std::vector<std::string> load_shortcuts(bus::Shortcuts& store, const std::filesystem::path& path);

// Write the store's file in one piece; empty on success, else the sentence for the log.
std::string save_preferences(const bus::Preferences& store, const std::filesystem::path& path);
std::string save_shortcuts(const bus::Shortcuts& store, const std::filesystem::path& path);

}  // namespace kelvo::settings
