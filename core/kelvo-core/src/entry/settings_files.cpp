#include "settings_files.hpp"

#include <optional>

#include "base/files.hpp"
#include "base/platform.hpp"
#include "kelvo/json.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

namespace {

fs::path place(const EnvSnapshot& env, std::string_view variable, std::string_view default_name) {
  if (const std::string* value = env.find(variable)) return fs::path(*value);
  return user_data_folder(env) / default_name;
}

// The reported stores hold a few dozen values; this is far past any file Kelvo writes, and keeps a
// file that is something else entirely out of memory.
constexpr std::size_t max_store_file_bytes = 4u << 20;
// The quiet stores carry pictures: fifty previews of a few hundred kilobytes each, and the pinned
// templates beside them, stay well below it.
constexpr std::size_t max_quiet_store_bytes = 64u << 20;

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
  platform::RegularFileRead file = platform::read_regular_file(path, max_store_file_bytes);
  switch (file.status) {
    case platform::RegularFileRead::absent: return {};
    case platform::RegularFileRead::unreadable:
    case platform::RegularFileRead::too_large: return {path_to_utf8(path) + std::string(texts.unreadable)};
    case platform::RegularFileRead::read: break;
  }
  std::string error;
  std::optional<json> root = parse_json_capped(file.contents, error);
  if (!root) return {path_to_utf8(path) + " is not valid JSON (" + error + std::string(texts.invalid_json)};
  std::vector<std::string> warnings = parse(*root);
  const std::string prefix = path_to_utf8(path) + ": ";
  for (std::string& warning : warnings) warning.insert(0, prefix);
  return warnings;
}

std::vector<json> quiet_read(const fs::path& path, std::string_view payload_name,
                             std::initializer_list<std::string_view> required_texts) {
  if (path.empty()) return {};
  platform::RegularFileRead file = platform::read_regular_file(path, max_quiet_store_bytes);
  if (file.status != platform::RegularFileRead::read) return {};
  std::optional<json> root = parse_json_capped(file.contents);
  if (!root || !root->is_object()) return {};
  auto version = root->find("version");
  if (!is_store_version_one(version == root->end() ? nullptr : &*version)) return {};
  auto payload = root->find(payload_name);
  if (payload == root->end() || !payload->is_array()) return {};
  std::vector<json> entries;
  for (json& element : *payload) {
    if (!element.is_object()) continue;
    bool complete = true;
    for (std::string_view member : required_texts) {
      auto text = element.find(member);
      complete = complete && text != element.end() && text->is_string();
    }
    if (complete) entries.push_back(std::move(element));
  }
  return entries;
}

bool is_store_version_one(const json* version) {
  return version != nullptr && version->is_number() && version->get<double>() == 1.0;
}

std::string store_version_text(const json* version) {
  if (version == nullptr) return "missing";
  if (version->is_number() || version->is_string()) return dump_json(*version);
  return "not a number";
}

std::string store_file_text(std::string_view payload_name, json payload) {
  json root = json::object();
  root[std::string(payload_name)] = std::move(payload);
  root["version"] = 1;
  return dump_json(root, 2) + "\n";
}

std::string write_store_file(const fs::path& path, std::string_view text) {
  if (path.empty()) return {};
  // Six tries, the first retry after 20 ms and each wait doubled; no rescue copy beside the target.
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = false;
  files::AtomicWriteResult written = files::atomic_write(path, text, options);
  return written.status == files::AtomicWriteResult::replaced ? std::string() : written.message;
}

}  // namespace kelvo::settings
