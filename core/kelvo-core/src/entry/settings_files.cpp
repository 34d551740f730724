#include "settings_files.hpp"

#include "base/files.hpp"
#include "kelvo/json.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

namespace {

fs::path place(const EnvSnapshot& env, std::string_view variable, std::string_view default_name) {
  if (const std::string* value = env.find(variable)) return fs::path(*value);
  return user_data_folder(env) / default_name;
}

// The written form of every settings file: two-space indentation, members in ascending order,
// UTF-8 as it is, one final line feed. Empty on success, else the writer's sentence.
std::string write_store_file(const fs::path& path, std::string_view payload_name, json payload) {
  json root = json::object();
  root[std::string(payload_name)] = std::move(payload);
  root["version"] = 1;
  files::AtomicWriteResult written = files::atomic_write(path, dump_json(root, 2) + "\n");
  return written.status == files::AtomicWriteResult::replaced ? std::string() : written.message;
}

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

std::vector<std::string> load_preferences(bus::Preferences&, const fs::path&) { return {}; }
std::vector<std::string> load_shortcuts(bus::Shortcuts&, const fs::path&) { return {}; }

std::string save_preferences(const bus::Preferences& store, const fs::path& path) {
  std::string failure = write_store_file(path, "preferences", store.values);
  if (failure.empty()) return {};
  return "Your preferences were changed but could not be saved to " + path_to_utf8(path) + " (" + failure +
         "), so they will be back to their previous values next time Kelvo starts. Check that the folder is "
         "writable.";
}

std::string save_shortcuts(const bus::Shortcuts& store, const fs::path& path) {
  json overrides = json::object();
  for (const auto& [action, binding] : store.overrides) overrides[action] = binding;
  std::string failure = write_store_file(path, "shortcuts", std::move(overrides));
  if (failure.empty()) return {};
  return "Your keyboard shortcuts were changed but could not be saved to " + path_to_utf8(path) + " (" + failure +
         "), so they will be back to their previous keys next time Kelvo starts. Check that the folder is writable.";
}

}  // namespace kelvo::settings
