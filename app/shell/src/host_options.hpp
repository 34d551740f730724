#pragma once
// How this process was launched, read once at start-up and kept for the whole run: safe mode and
// the language the installer ran in. Also the window program's data folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace kelvo::shell::host_options {

inline constexpr std::string_view safe_mode_argument = "--safe-mode";
inline constexpr std::string_view safe_mode_line =
    "started with --safe-mode: no viewport, and the core this window spawns keeps no journal";

struct HostOptions {
  bool safe_mode = false;
  std::optional<std::string> installer_language;  // "en" or "fr"
};

// Only the whole argument "--safe-mode", exactly spelled, turns safe mode on; the language is left
// absent for the caller to fill in.
HostOptions parse_host_options(const std::vector<std::string>& arguments_after_program);

// {"safeMode": ..., "installerLanguage": ... or null}, in that order.
json to_json(const HostOptions& options);

// KELVO_DATA_DIR when set and not empty, else Kelvo's folder in the user's settings folder.
std::optional<std::filesystem::path> data_folder();

}  // namespace kelvo::shell::host_options
