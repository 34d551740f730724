/*
 * Loads, checks and saves the shortcuts a user has changed. Loading hands the parsed file to
 * parse_shortcuts, which applies entries to the store one at a time and returns a warning for each
 * it turns down. Saving goes the other way, through serialize_shortcuts to write_store_file.
 * Problems come back as text for the user, and an empty result means all went well.
 */
#include "shortcut_store.hpp"

#include "build_info.hpp"
#include "settings_files.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

namespace {

// The reason passed in must be a full sentence with its own stop, since another follows it.
std::string ignoring_stored(const std::string& id, const std::string& why) {
  return "Ignoring the stored " + id + ": " + why + " Every other stored shortcut still applies.";
}

}  // namespace

// Both texts are tails that begin mid-sentence, so their leading space and bracket belong to the
// wording.
std::vector<std::string> load_shortcuts(bus::Shortcuts& store, const fs::path& path) {
  static constexpr ReportedStoreTexts texts{
      " could not be read, so every shortcut is at its shipped key. Check its permissions, or delete it and set your "
      "shortcuts again.",
      "), so every shortcut is at its shipped key. Fix it by hand, or change any shortcut and Kelvo will write a "
      "fresh file."};
  return reported_load(path, texts, [&store](const json& root) { return parse_shortcuts(store, root); });
}

// Adds to the store and never clears it, so it should arrive without overrides: the early returns
// leave it untouched while telling the user that shipped keys apply.
std::vector<std::string> parse_shortcuts(bus::Shortcuts& store, const json& root) {
  if (!root.is_object()) {
    return {"The stored keyboard shortcuts are not an object, so every shortcut is at its shipped key. Change any "
            "shortcut and Kelvo will write a fresh file."};
  }
  auto version = root.find("version");
  // Null stands for a missing version, which is thereby told apart from one that is present but
  // wrong.
  const json* found = version == root.end() ? nullptr : &*version;
  if (!is_store_version_one(found)) {
    return {"The stored keyboard shortcuts are version " + store_version_text(found) +
            ", which this build of Kelvo does not understand, so every shortcut is at its shipped key. The file was "
            "left alone: a newer Kelvo probably wrote it."};
  }
  auto stored = root.find("shortcuts");
  if (stored == root.end() || !stored->is_object()) {
    return {"The stored keyboard shortcuts carry no `shortcuts` object, so every shortcut is at its shipped key. "
            "Change any shortcut and Kelvo will write a fresh file."};
  }
  std::vector<std::string> warnings;
  for (const auto& [id, value] : stored->items()) {
    if (bus::find_shipped_shortcut(id) == nullptr) {
      warnings.push_back(ignoring_stored(id, "this build of Kelvo has no such shortcut."));
      continue;
    }
    if (!value.is_string()) {
      warnings.push_back(ignoring_stored(id, "its key is not text."));
      continue;
    }
    bus::BindingCheck check = bus::check_binding(value.get_ref<const std::string&>());
    if (!check.ok) {
      warnings.push_back(ignoring_stored(id, check.message));
      continue;
    }
    // Overrides applied before this one take part in its trial, so of two that claim one key in the
    // same place the later id is the one ignored.
    bus::Shortcuts trial = store;
    // Set on the copy, so a clash is dropped with it and the store stays as it was. The test
    // covers all effective bindings, shipped ones included, not just the overrides.
    trial.set(id, check.binding);
    const bus::BindingClash clash = bus::find_binding_clash(bus::effective_bindings(trial));
    if (clash.found()) {
      // The clash may list this id first or second; the warning names the other one.
      const std::string& other = clash.first == id ? clash.second : clash.first;
      warnings.push_back(ignoring_stored(id, clash.binding + " is " + other +
                                                 "'s, and the two are answered in the same place. This build's shipped "
                                                 "keys have moved since the file was written. Set it again to a free "
                                                 "key."));
      continue;
    }
    // Stores the form check_binding returned, not the raw text from the file.
    store.set(id, check.binding);
  }
  return warnings;
}

std::string serialize_shortcuts(const bus::Shortcuts& store) {
  // Started as an object because a default json is null: with no overrides that would be written
  // as null, which parse_shortcuts refuses on the next load.
  json overrides = json::object();
  for (const auto& [id, binding] : store.overrides) overrides[id] = binding;
  return store_file_text("shortcuts", std::move(overrides));
}

// Returns an empty string on success. After a failure the store keeps the change, so it lasts only
// for this session.
std::string save_shortcuts(const bus::Shortcuts& store, const fs::path& path) {
  std::string failure = write_store_file(path, serialize_shortcuts(store));
  if (failure.empty()) return {};
  return "Your keyboard shortcuts were changed but could not be saved to " + path_to_utf8(path) + " (" + failure +
         "), so they will be back to their previous keys next time Kelvo starts. Check that the folder is writable.";
}

}  // namespace kelvo::settings
