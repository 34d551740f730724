/*
 * Turns the preferences store into JSON text and back. Loading goes through reported_load, which
 * reads and parses the file and hands the root to parse_preferences; that checks the file as a
 * whole first, then each entry by itself. Saving passes the text of serialize_preferences to
 * write_store_file. Problems come back as sentences for a person.
 */
#include "preference_store.hpp"

#include "base/build_info.hpp"
#include "bus/settings/preference_checks.hpp"
#include "bus/settings/preference_registry.hpp"
#include "settings_files.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

std::vector<std::string> load_preferences(bus::Preferences& store, const fs::path& path) {
  static constexpr ReportedStoreTexts texts{
      " could not be read, so every preference is at its shipped default. Check its permissions, or delete it and set "
      "your preferences again.",
      "), so every preference is at its shipped default. Fix it by hand, or change any preference and Kelvo will write "
      "a fresh file."};
  return reported_load(path, texts, [&store](const json& root) { return parse_preferences(store, root); });
}

std::vector<std::string> parse_preferences(bus::Preferences& store, const json& root) {
  if (!root.is_object()) {
    return {"The stored preferences are not an object, so every preference is at its shipped default. Change any "
            "preference and Kelvo will write a fresh file."};
  }
  auto version = root.find("version");
  // A file without a version reaches the check as a null pointer, so a missing version and a wrong
  // one share one refusal.
  const json* found = version == root.end() ? nullptr : &*version;
  if (!is_store_version_one(found)) {
    return {"The stored preferences are version " + store_version_text(found) +
            ", which this build of Kelvo does not understand, so every preference is at its shipped default. The "
            "file was left alone: a newer Kelvo probably wrote it."};
  }
  auto stored = root.find("preferences");
  if (stored == root.end() || !stored->is_object()) {
    return {"The stored preferences carry no `preferences` object, so every preference is at its shipped default. "
            "Change any preference and Kelvo will write a fresh file."};
  }
  // Up to here nothing has been written to the store, so each whole-file refusal above leaves it
  // as it was given; from here on a bad entry is skipped and the loop goes on.
  std::vector<std::string> warnings;
  for (const auto& [key, value] : stored->items()) {
    bus::MessageWithHint check = bus::check_preference(key, value);
    if (check.ok) {
      // The value kept is the one the check hands back, not the raw JSON from the file.
      store.set(key, std::move(check.value));
    } else {
      warnings.push_back("Ignoring the stored " + key + ": " + check.message +
                         " Every other stored preference still applies.");
    }
  }
  return warnings;
}

std::string serialize_preferences(const bus::Preferences& store) {
  json changed = json::object();
  for (const bus::PreferenceSpec& preference : bus::preference_specs()) {
    const json& value = store.entry(preference.key);
    // A preference set back to its default drops out of the file: with a default of 5, an 8 is
    // written and a 5 is not.
    if (value != preference.default_value) changed[preference.key] = value;
  }
  return store_file_text("preferences", std::move(changed));
}

std::string save_preferences(const bus::Preferences& store, const fs::path& path) {
  std::string failure = write_store_file(path, serialize_preferences(store));
  if (failure.empty()) return {};
  return "Your preferences were changed but could not be saved to " + path_to_utf8(path) + " (" + failure +
         "), so they will be back to their previous values next time Kelvo starts. Check that the folder is "
         "writable.";
}

}  // namespace kelvo::settings
