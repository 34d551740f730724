/*
 * Works out where each settings file lives from the environment, and runs the load shared by the
 * stores that report their problems. The path functions differ only in the variable and default
 * name they pass to `place`. reported_load reads and parses the file, leaves the meaning of the
 * JSON to the caller's parser and adds the path to whatever warnings come back.
 */
#include "settings_files.hpp"

#include <optional>

#include "base/platform.hpp"
#include "kelvo/json.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

namespace {

// A value from the environment replaces the whole path, folder and name together; the data folder
// is looked up only when there is none.
fs::path place(const EnvSnapshot& env, std::string_view variable, std::string_view default_name) {
  if (const std::string* value = env.find(variable)) return fs::path(*value);
  return user_data_folder(env) / default_name;
}

// The reported stores hold a few dozen values; this is far past any file Kelvo writes, and keeps a
// file that is something else entirely out of memory.
constexpr std::size_t max_store_file_bytes = 4u << 20;

}  // namespace

fs::path preferences_file_path(const EnvSnapshot& env) {
  return place(env, "KELVO_PREFERENCES_FILE", "preferences.json");
}
fs::path shortcuts_file_path(const EnvSnapshot& env) { return place(env, "KELVO_SHORTCUTS_FILE", "shortcuts.json"); }
fs::path recent_file_path(const EnvSnapshot& env) { return place(env, "KELVO_RECENT_FILE", "recent.json"); }
fs::path thumbnails_file_path(const EnvSnapshot& env) {
  return place(env, "KELVO_THUMBNAIL_FILE", "thumbnails.json");
}
fs::path shape_index_path(const EnvSnapshot& env) { return place(env, "KELVO_SHAPE_INDEX", "shape-index.json"); }
fs::path templates_folder_path(const EnvSnapshot& env) { return place(env, "KELVO_TEMPLATES_DIR", "templates"); }
fs::path fit_calibrations_file_path(const EnvSnapshot& env) {
  return place(env, "KELVO_FIT_CALIBRATIONS", "fit-calibrations.json");
}
fs::path printers_file_path(const EnvSnapshot& env) { return place(env, "KELVO_PRINTERS", "printers.json"); }

std::vector<std::string> reported_load(const fs::path& path, const ReportedStoreTexts& texts,
                                       const StorePayloadParser& parse) {
  // The cap is 4 x 1048576 = 4194304 bytes; a larger file comes back as too_large and gets the
  // same sentence as an unreadable one.
  platform::RegularFileRead file = platform::read_regular_file(path, max_store_file_bytes);
  switch (file.status) {
    case platform::RegularFileRead::absent: return {};
    case platform::RegularFileRead::unreadable:
    case platform::RegularFileRead::too_large: return {path_to_utf8(path) + std::string(texts.unreadable)};
    case platform::RegularFileRead::read: break;
  }
  std::string error;
  std::optional<json> root = parse_json_capped(file.contents, error);
  // The bracket opened here is closed by the first character of texts.invalid_json, so a new
  // store's text must begin with ')'.
  if (!root) return {path_to_utf8(path) + " is not valid JSON (" + error + std::string(texts.invalid_json)};
  std::vector<std::string> warnings = parse(*root);
  const std::string prefix = path_to_utf8(path) + ": ";
  for (std::string& warning : warnings) warning.insert(0, prefix);
  return warnings;
}

}  // namespace kelvo::settings
