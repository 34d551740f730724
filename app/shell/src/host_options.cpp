#include "host_options.hpp"

#include <algorithm>

#include "build_values.hpp"
#include "platform.hpp"

namespace kelvo::shell::host_options {

HostOptions parse_host_options(const std::vector<std::string>& arguments) {
  HostOptions options;
  options.safe_mode = std::find(arguments.begin(), arguments.end(), safe_mode_argument) != arguments.end();
  return options;
}

json to_json(const HostOptions& options) {
  json value = json::object();
  value["safeMode"] = options.safe_mode;
  value["installerLanguage"] = options.installer_language ? json(*options.installer_language) : json(nullptr);
  return value;
}

std::optional<std::filesystem::path> data_folder() {
  if (auto folder = platform::env_nonempty("KELVO_DATA_DIR")) return std::filesystem::path(*folder);
  if (auto base = platform::user_config_folder()) return *base / std::string(build::data_folder_name());
  return std::nullopt;
}

}  // namespace kelvo::shell::host_options
