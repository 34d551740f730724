#include "shortcut_store.hpp"

#include <map>

#include "base/build_info.hpp"
#include "settings_files.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

namespace {

std::string ignoring_stored(const std::string& id, const std::string& why) {
  return "Ignoring the stored " + id + ": " + why + " Every other stored shortcut still applies.";
}

}  // namespace

std::vector<std::string> load_shortcuts(bus::Shortcuts& store, const fs::path& path) {
  static constexpr ReportedStoreTexts texts{
      " could not be read, so every shortcut is at its shipped key. Check its permissions, or delete it and set your "
      "shortcuts again.",
      "), so every shortcut is at its shipped key. Fix it by hand, or change any shortcut and Kelvo will write a "
      "fresh file."};
  return reported_load(path, texts, [&store](const json& root) { return parse_shortcuts(store, root); });
}

std::vector<std::string> parse_shortcuts(bus::Shortcuts& store, const json& root) {
  if (!root.is_object()) {
    return {"The stored keyboard shortcuts are not an object, so every shortcut is at its shipped key. Change any "
            "shortcut and Kelvo will write a fresh file."};
  }
  auto version = root.find("version");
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
  // Warnings by id, so they come out in id order whichever test gave them.
  std::map<std::string, std::string, std::less<>> warnings;
  bus::BindingMap stored_bindings;
  for (const auto& [id, value] : stored->items()) {
    if (bus::find_shipped_shortcut(id) == nullptr) {
      warnings.emplace(id, ignoring_stored(id, "this build of Kelvo has no such shortcut."));
    } else if (!value.is_string()) {
      warnings.emplace(id, ignoring_stored(id, "its key is not text."));
    } else if (bus::BindingCheck check = bus::check_binding(value.get_ref<const std::string&>()); !check.ok) {
      warnings.emplace(id, ignoring_stored(id, check.message));
    } else {
      stored_bindings.emplace(id, std::move(check.binding));
    }
  }

  // The stored overrides are tried together, as core.set_shortcuts judged them when it wrote them:
  // tried one at a time, the first half of a swap would meet the other action still at its shipped
  // key and a person's swapped keys would be lost at every start. Of a colliding pair the stored
  // override gives way; of two stored ones, the later id.
  for (;;) {
    bus::Shortcuts trial = store;
    for (const auto& [id, binding] : stored_bindings) trial.set(id, binding);
    const bus::BindingClash clash = bus::find_binding_clash(bus::effective_bindings(trial));
    const bool second_stored = clash.found() && stored_bindings.contains(clash.second);
    if (!second_stored && !(clash.found() && stored_bindings.contains(clash.first))) {
      // No clash, or one the store held before this file was read, which is not the file's to settle.
      store = std::move(trial);
      break;
    }
    const std::string& ignored = second_stored ? clash.second : clash.first;
    const std::string& other = second_stored ? clash.first : clash.second;
    warnings.emplace(ignored, ignoring_stored(ignored, clash.binding + " is " + other +
                                                           "'s, and the two are answered in the same place. This "
                                                           "build's shipped keys have moved since the file was "
                                                           "written. Set it again to a free key."));
    stored_bindings.erase(ignored);
  }

  std::vector<std::string> in_id_order;
  for (auto& [id, warning] : warnings) in_id_order.push_back(std::move(warning));
  return in_id_order;
}

std::string serialize_shortcuts(const bus::Shortcuts& store) {
  json overrides = json::object();
  for (const auto& [id, binding] : store.overrides) overrides[id] = binding;
  return store_file_text("shortcuts", std::move(overrides));
}

std::string save_shortcuts(const bus::Shortcuts& store, const fs::path& path) {
  std::string failure = write_store_file(path, serialize_shortcuts(store));
  if (failure.empty()) return {};
  return "Your keyboard shortcuts were changed but could not be saved to " + path_to_utf8(path) + " (" + failure +
         "), so they will be back to their previous keys next time Kelvo starts. Check that the folder is writable.";
}

}  // namespace kelvo::settings
